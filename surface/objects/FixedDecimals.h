#pragma once
// Numbers written into the text exports as the C library's printf writes
// them, without its cost per call: "%<width>.<decimals>f" and "%i".

#include <cstddef>
#include <string>

namespace gy {

// The room WriteFixed and WriteInt need at p for one number (characters may
// be stored past the end they return, within this room).
inline constexpr std::size_t kFixedMaxChars = 400;

// Writes the value at p exactly as snprintf with "%<width>.<decimals>f" does
// (decimals 0..9, width 0..64): the same rounding, "-0.000" for a small
// negative number, padding with blanks on the left to the width; returns the
// end of what was written (at most kFixedMaxChars characters). Values whose
// rounding is too close to call, very large values, infinities and NaN go
// through snprintf itself.
char* WriteFixed(char* p, double value, int width, int decimals);
// Writes the value as "%i" does; returns the end.
char* WriteInt(char* p, long long value);

// The same, appended to a string.
void AppendFixed(std::string& out, double value, int width, int decimals);
void AppendInt(std::string& out, long long value);

}  // namespace gy
