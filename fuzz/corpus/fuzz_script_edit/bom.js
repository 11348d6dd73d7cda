var s = "€"; // euro
