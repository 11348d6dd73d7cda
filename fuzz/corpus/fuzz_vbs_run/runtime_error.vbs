Dim a(2)
MsgBox "before"
a(5) = 1
MsgBox "after"
