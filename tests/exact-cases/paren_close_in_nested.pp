program paren_close_in_nested;
{$mode objfpc}
begin
  (* a (*) writeln('kept'); (* c *)
  writeln('end');
end.
