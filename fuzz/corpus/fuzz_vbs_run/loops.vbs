Dim n
n = 0
Do While n < 3
    n = n + 1
Loop
MsgBox n
Do
    n = n - 1
Loop Until n <= 0
MsgBox n
While n < 5
    n = n + 2
Wend
MsgBox n
Do
    n = n + 1
    If n > 8 Then Exit Do
Loop
MsgBox n
