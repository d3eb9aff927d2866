program asmmode_inside_asm;
procedure p; assembler; nostackframe;
asm
  {$asmmode intel}
  .ascii "\"{x}"
  ret
end;
begin
  { c }
  writeln('ok');
end.
