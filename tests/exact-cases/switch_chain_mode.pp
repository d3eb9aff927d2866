program switch_chain_mode;
{$H+,MODE DELPHI}
begin
  { a { b } writeln('flat'); { c }
end.
