Const Pi2 = 6.28, Name = "gy"
MsgBox Pi2 & Name & vbTab & "|" & Len(vbCrLf) & " " & vbYesNo
MsgBox 1.5E3 & " " & &HFF & " " & -&H10
