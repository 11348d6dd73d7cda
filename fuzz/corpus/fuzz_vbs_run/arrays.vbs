Dim a(3), m(2, 2)
ReDim b(5)
b(5) = "x"
ReDim Preserve b(10)
For i = 0 To 3 : a(i) = i * i : Next
m(1, 2) = a
MsgBox UBound(m, 2) & LBound(b) & b(5) & IsArray(a)
Erase a
c = Array(1, Array(2, 3), "x")
MsgBox c(1)(1) & UBound(c)
For Each v In c : MsgBox TypeName(v) : Next
