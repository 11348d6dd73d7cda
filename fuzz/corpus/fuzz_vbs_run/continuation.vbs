REM a remark
Dim s ' a comment
s = "a" & _
    "b" & _
    "c"
MsgBox s : MsgBox Len(s)
MsgBox "say ""hi"""
