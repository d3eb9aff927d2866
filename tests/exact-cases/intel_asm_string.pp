program intel_asm_string;
{$asmmode intel}
procedure p; assembler; nostackframe;
asm
  db "\", "{x}", 0
  ret
end;
begin
  { c }
  writeln('ok');
end.
