program mode_ifdef_fpc;
{$IFNDEF FPC}{$ELSE}{$MODE OBJFPC}{$ENDIF}
begin
  { a { b } c } writeln('nested');
end.
