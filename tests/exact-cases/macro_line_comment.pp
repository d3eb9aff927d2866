program macro_line_comment;
{$macro on}
{$define SKIPREST:=//}
var x: integer;
begin
  x := 1; { a }
  SKIPREST x := 2; {
  x := 3; // }
  writeln(x);
end.
