{$I ctrlz.inc}
{$mode delphi}
program include_ends_at_ctrl_z;
begin
  { a { b } writeln('flat'); { c }
end.
