MsgBox "first"
Class Foo
End Class
