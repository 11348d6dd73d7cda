Dim a : a = 5
If a > 3 Then MsgBox "big" Else MsgBox "small"
If a = 1 Then
    MsgBox "one"
ElseIf a = 5 Then
    MsgBox "five"
Else
    MsgBox "else"
End If
If a < 0 Then MsgBox "neg": MsgBox "still"
MsgBox "done"
