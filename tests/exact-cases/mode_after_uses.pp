program mode_after_uses;
{$mode delphi}
uses sysutils;
{$mode objfpc}
{$modeswitch nestedcomments}
begin
  { a { b } writeln('flat'); { c }
end.
