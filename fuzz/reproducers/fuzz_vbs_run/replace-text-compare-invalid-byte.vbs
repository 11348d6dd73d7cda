x = Replace("ÿab", "B", "c", 1, -1, 1)
