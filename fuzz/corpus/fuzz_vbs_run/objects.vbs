On Error Resume Next
Set o = CreateObject("Scripting.FileSystemObject")
MsgBox IsObject(o) & (o Is Nothing)
Set n = Nothing
MsgBox TypeName(n) & VarType(n) & IsEmpty(e) & IsNull(Null)
MsgBox InputBox("name", "title", "default") & MsgBox("q", 4)
