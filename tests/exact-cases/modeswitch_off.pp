program modeswitch_off;
{$mode objfpc}
{$modeswitch nestedcomments off}
begin
  { a { b } writeln('flat'); { c }
end.
