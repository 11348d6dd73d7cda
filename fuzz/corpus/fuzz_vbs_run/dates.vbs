d = DateSerial(2003, 2, 29) : t = TimeSerial(25, 61, 61)
MsgBox d & t & Year(d) & Month(d) & Day(d) & Weekday(d) & WeekdayName(2) & MonthName(12)
MsgBox DateAdd("m", 1, #1/31/2003#) & DateDiff("d", #1/1/2000#, #3/1/2000#) & DatePart("ww", d)
MsgBox FormatDateTime(d, 1) & CDate("2004-02-29") & IsDate("31/31/2000") & DateValue("1/2/2003")
MsgBox Hour(t) & Minute(t) & Second(t) & TimeValue("12:30") & Rnd(-1) & Rnd
Randomize 5
