program mode_padded;
{$mode                                                                                                        delphi}
begin
  { a { b } writeln('flat'); { c }
end.
