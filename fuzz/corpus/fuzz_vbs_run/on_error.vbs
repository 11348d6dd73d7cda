On Error Resume Next
Dim z
z = 1 / 0
MsgBox Err.Number & " " & Err.Description
Err.Clear
MsgBox Err.Number
On Error GoTo 0
z = 1 / 0
MsgBox "not reached"
