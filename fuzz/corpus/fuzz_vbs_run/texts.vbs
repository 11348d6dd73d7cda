s = "Grüße, Welt; grÜN"
a = Split(s, "e", -1, 1) : b = Split(s, ";")
MsgBox Join(a, "|") & UBound(b) & InStr(3, s, "W", 1) & InStrRev(s, "gr", -1, 1)
MsgBox Replace(s, "GR", "x", 2, 1, 1) & StrComp(s, UCase(s), 1) & StrComp(s, LCase(s))
f = Filter(Array("ab", "AB", "c"), "b", True, 1)
MsgBox Left(s, 3) & Right(s, 2) & Mid(s, 2, 4) & Len(s) & LTrim("  a") & RTrim("b  ") & Trim(" c ")
MsgBox StrReverse(s) & Space(3) & String(4, "z") & Asc("A") & Chr(252) & Hex(255) & Oct(8)
