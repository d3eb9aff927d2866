program region_apostrophe;
{%region Bob's code}
const t = '{ c }';
{%endregion}
begin
  writeln(t); { gone }
end.
