' Opens a head volume, prepares its boundary and saves the surface
Option Explicit
Dim app, doc, i, total, name
Const Steps = 250, Scale = 1.5E2
REM Settings of the morphing
Set app = CreateObject("Gyrolux.1")
Set doc = app.OpenDocument("C:\data\head.vmr")   ' a backslash stays inside the string
If doc Is Nothing Then
    MsgBox "could not open ""head.vmr"""
End If
total = 0
For i = 1 To 10 Step 2
    total = total + i * 3.25 / &H1F
Next
name = "subject" & CStr(total) & "_" & Hex(255)
doc.MorphMesh Steps, 0.5, 1.0e3
rem lower-case remark too
MsgBox name, vbOKOnly, "Done"
