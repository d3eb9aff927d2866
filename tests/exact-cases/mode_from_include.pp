program mode_from_include;
{$I mode_from_include.inc}
begin
  { a { b } writeln('flat'); { c }
end.
