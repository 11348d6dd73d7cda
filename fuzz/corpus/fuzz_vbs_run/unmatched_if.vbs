MsgBox "first"
If 1 = 1 Then
    MsgBox "in"
