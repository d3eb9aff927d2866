program link_short_quoted;
var s: string; x: integer;
begin
  {$L 'x}y.o'} s := '{'; x := 1; { c }
  writeln(s, x);
end.
