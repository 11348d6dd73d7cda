' Reconstructs the cortex surface of one head and smooths it
Option Explicit
Dim app, doc, report
Set app = CreateObject("Gyrolux.1")
Set doc = app.OpenDocument("head.vmr")
Set report = CreateObject("Scripting.FileSystemObject").CreateTextFile("result.txt")
report.WriteLine app.Documents.Count
report.Close
doc.PrepareBoundaryReconstruction
doc.SwitchToSurfaceModule
doc.ReconstructBoundary
doc.MorphMesh 200, 20, 0.5, 0.1, 100, 0
doc.SaveMesh "head_WM.srf"
app.Exit
