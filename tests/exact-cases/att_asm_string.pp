program att_asm_string;
{$asmmode att}
procedure p; assembler; nostackframe;
asm
  .ascii "a\"{x}"
  ret
end;
begin
  { c }
  writeln('ok');
end.
