{******************************************}
{ Demo: click OK                           }
{ Tip: use the clipboard for code transfer }
{******************************************}

unit
1(*comment1*)1
2{ comment2 }2
3//comment3
4(* {
  multilines and combined 
} *)4

  { if comment2 in first position or has $ 
then is ignored, else is stripped: }

type
  {$EXTERNALSYM WCHAR}

implementation

{ TMyClass }