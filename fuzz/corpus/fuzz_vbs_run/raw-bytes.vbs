s = "ÿþabÃ" & Chr(65)
MsgBox Split(s, "B", -1, 1)(1) & Replace(s, "A", "-", 1, -1, 1)
MsgBox InStr(1, s, "b", 1) & InStrRev(s, "þ", -1, 1) & StrComp("þ", "ÿ", 1)
MsgBox UCase(s) & LCase(s) & Len(s) & Mid(s, 2, 2) & StrReverse(s)
