Function Fact(n)
    If n <= 1 Then
        Fact = 1
    Else
        Fact = n * Fact(n - 1)
    End If
End Function
Sub Show(t)
    MsgBox t
    Exit Sub
    MsgBox "not reached"
End Sub
Show Fact(10)
Show UCase(Left("hello", 3)) & Mid("hello", 2, 2) & Right("hello", 1)
Show Replace("a.b.c", ".", "/") & InStr("abcabc", "c") & InStrRev("abcabc", "c")
Show CInt(2.5) & " " & CInt(3.5) & " " & Round(2.567, 2) & " " & Int(-2.5) & " " & Fix(-2.5)
Show Hex(255) & " " & Asc("A") & " " & Chr(66) & " " & Abs(-3) & " " & Sqr(16)
Show Year(DateSerial(2024, 14, 1)) & "-" & Month(DateSerial(2024, 14, 1))
