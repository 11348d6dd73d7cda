Function Kind(v)
    Select Case v
        Case 1, 2
            Kind = "small"
        Case "x"
            Kind = "letter"
        Case Else
            Kind = "other"
    End Select
End Function
MsgBox Kind(2)
MsgBox Kind("x")
MsgBox Kind(7)
