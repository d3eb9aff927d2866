{$I casemode.inc}
program include_upper_case;
begin
  { a { b } writeln('kept'); { c }
  writeln('after');
end.
