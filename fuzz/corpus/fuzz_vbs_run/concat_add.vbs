MsgBox "1" + 1
MsgBox "1" & 1
MsgBox 1 + 1 & 1
MsgBox TypeName("1" + 1)
MsgBox 7 \ 2 & " " & 7 Mod 3 & " " & -7 \ 2 & " " & 2 ^ 10
MsgBox "a" < "b"
MsgBox 10 > 9 And "10" < "9"
