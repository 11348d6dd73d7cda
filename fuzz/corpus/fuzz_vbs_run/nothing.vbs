Dim o
Set o = Nothing
MsgBox o Is Nothing
MsgBox IsObject(o)
MsgBox IsEmpty(Empty) & " " & IsNull(Null)
