program caret_quote;
var c: char;
begin
  c := ^'; writeln('{ not a comment }', ord(c));
end.
