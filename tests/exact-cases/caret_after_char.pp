program caret_after_char;
var s: string; x: integer;
begin
  x := 0;
  s := #$D^{; x := 1; { c }
  writeln(length(s), x);
  s := ^M^{; x := 2; { c }
  writeln(length(s), x);
end.
