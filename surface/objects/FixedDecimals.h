#pragma once
// Numbers written into the text exports as the C library's printf writes
// them, without its cost per call: "%<width>.<decimals>f" and "%i".

#include <string>

namespace gy {

// Appends the value exactly as snprintf with "%<width>.<decimals>f" does
// (decimals 0..9): the same rounding, "-0.000" for a small negative number,
// padding with blanks on the left to the width. Values whose rounding is
// too close to call, very large values, infinities and NaN go through
// snprintf itself.
void AppendFixed(std::string& out, double value, int width, int decimals);
// Appends the value as "%i" writes it.
void AppendInt(std::string& out, long long value);

}  // namespace gy
