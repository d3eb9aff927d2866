program directive_apostrophe;
{$WARNING don't}
(* } { *)
const t = '}{ c }';
begin
  {$IFDEF NEVER} x {$ENDIF don't}
  writeln(t); { c }
end.
