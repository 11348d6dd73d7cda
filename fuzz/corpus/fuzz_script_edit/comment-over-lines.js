a = 1; /* one
two
*/ b = "/* no */";
