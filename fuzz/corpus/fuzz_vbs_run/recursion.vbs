Function G(n)
  G = G(n + 1) & "a"
End Function
MsgBox G(0)
