program macro_braces;
{$mode delphi}
{$macro on}
var x: integer;
begin
  x := 1;
  {$define M:={a} x := 2; // }
  writeln(x);
end.
