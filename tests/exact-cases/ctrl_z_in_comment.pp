program ctrl_z_in_comment;
begin
  writeln(1); { a
  b  }
end.
