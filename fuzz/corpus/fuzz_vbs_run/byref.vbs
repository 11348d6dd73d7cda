Sub Bump(ByRef a, ByVal b)
    a = a + 1
    b = b + 1
End Sub
Dim x, y
x = 1 : y = 1
Bump x, y
MsgBox x & " " & y
Call Bump(x, y)
MsgBox x & " " & y
Bump (x), y
MsgBox x
Dim arr(2)
arr(1) = 5
Bump arr(1), 0
MsgBox arr(1)
