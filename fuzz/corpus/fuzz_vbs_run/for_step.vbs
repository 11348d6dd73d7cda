Dim i, s
For i = 10 To 1 Step -3
    s = s & i & ","
Next
MsgBox s & " " & i
s = ""
For i = 1 To 10
    If i = 4 Then Exit For
    s = s & i
Next
MsgBox s
