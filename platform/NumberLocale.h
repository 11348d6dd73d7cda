#pragma once
// Numbers in files and texts are written and read with a decimal point,
// whatever the user's locale: printf, strtod and their kin follow LC_NUMERIC,
// and a German or Turkish one would turn "0.5" into "0,5" in every .fmr,
// .prt, .rtc, .trf or .tal file. The application (and every test program that
// stands in for it) calls this once at start, after the Qt application object
// has taken the user's locale and before any other thread runs. The rest of
// the user's locale is kept; the comparisons of keywords that must not follow
// it are in platform/AsciiCase.h.

void UseDecimalPointForNumbers();
