Function F(t)
  s = s & "q" : t = t + "-" : ReDim Preserve a(4) : F = "f"
End Function
ReDim a(1)
s = "a" : a(0) = "b"
For i = 1 To 40
  s = s + CStr(i) & F(s) & ","
  a(0) = a(0) & Mid(s, i, 1) & Len(s)
  ReDim Preserve a(i + 1)
Next
ReDim Preserve a(0)
b = a : b(0) = b(0) + "x"
MsgBox Len(s) & Left(a(0), 5) & Right(b(0), 3) & InStr(20, s, ",")
