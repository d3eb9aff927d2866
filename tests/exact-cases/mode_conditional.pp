program mode_conditional;
{$mode delphi}
{$ifdef NEVER}{$mode objfpc}{$endif}
{$if defined(NEVER)}{$modeswitch nestedcomments}{$endif}
begin
  { a { b } writeln('flat'); { c }
end.
