Dim a
a = 1MsgBox a
