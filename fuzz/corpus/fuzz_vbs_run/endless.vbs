On Error Resume Next
Do
  s = s & "x"
Loop
