program mode_names;
{$mode default}
{ a { b } c }
begin
  writeln('nested');
end.
