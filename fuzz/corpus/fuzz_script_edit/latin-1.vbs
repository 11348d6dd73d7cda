' Grьяe
MsgBox "йtй"
