program paren_directive_first_close;
(*$DEFINE A (* a directive ends at its first closer *)
{$mode delphi}
{ *) }
begin
  { a { b } writeln('flat'); { c }
end.
