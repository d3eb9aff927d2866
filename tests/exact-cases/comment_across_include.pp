program comment_across_include;
var x: integer;
begin
  x := 1;
  {$I comment_open.inc} and closed after it // } writeln(x);
end.
