Function F(n)
  If n <= 1 Then F = 1 Else F = n * F(n - 1)
End Function
Sub S(ByRef a, ByVal b)
  a = a + 1 : b = b + 1
End Sub
x = 1 : y = 1 : S x, y
MsgBox F(10) & x & y
On Error Resume Next
z = 1 / 0
MsgBox Err.Number & Err.Description
Err.Clear
Err.Raise 5, "me", "why"
MsgBox Err.Source
On Error GoTo 0
Select Case x
Case 1, 2
  MsgBox "low"
Case Else
  MsgBox "high"
End Select
i = 0
Do Until i > 5 : i = i + 1 : Loop
While i > 0 : i = i - 2 : Wend
For k = 10 To 1 Step -3 : If k = 4 Then Exit For
Next
MsgBox i & k
