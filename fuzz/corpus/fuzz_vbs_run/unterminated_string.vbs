MsgBox "first"
x = "open
