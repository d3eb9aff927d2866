program caret_quotes;
const s = ^'''; { c }
begin
  writeln(s, length(s)); // c
  writeln('after');
end.
