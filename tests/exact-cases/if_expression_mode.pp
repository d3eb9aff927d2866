{$IF DEFINED(FPC) and (FPC_FULLVERSION >= 30000) and not defined(NOSUCH)}{$MODE DELPHI}{$IFEND}
program if_expression_mode;
begin
  { a { b } writeln('flat'); { c }
end.
