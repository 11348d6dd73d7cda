x = Split("ÿab", "B", -1, 1)
