program message_quoted;
{$MESSAGE 'x } y'}
{$MESSAGE WARN 'a } b'}
begin
  writeln('{ kept }'); { gone }
end.
