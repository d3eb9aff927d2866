program skipped_regions;
var x: integer; c: char; s: string;
begin
  x := 0;
{$ifdef NEVER}
  {$message 'a}b'} {
{$else}
  x := x + 1; // }
{$endif}
{$ifdef NEVER}
  c := ^'; {
{$else}
  x := x + 10; // }
{$endif}
{$ifdef NEVER}
  s := '''
{$else}
  x := x + 100; (*
  ''' { *) x := x + 1000; // }
{$endif}
{$ifdef NEVER}
  asm
    db "don't" {
  end;
{$else}
  x := x + 10000; // }
{$endif}
{$ifdef NEVER}
  {$if 'a}b' = ''} {
  {$endif}
{$else}
  x := x + 100000; // }
{$endif}
  writeln(x);
end.
