program caret_brace;
var c: char;
begin
  c := ^{; { x }
  writeln(ord(c));
  writeln('second line');
end.
