program comment_open_at_end;
begin
  writeln(1);
end.
{ never closed
(* nor this
