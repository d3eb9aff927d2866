program caret_across_lines;
type PChar2 = ^Char;
var c: Char; p: PChar2;
begin
  c := 'x';
  p := @c;
  c := p
  ^{ see http://x } ; writeln(c);
  c := p{ a }^{ see http://y } ; writeln(c);
end.
