#pragma once
// A whole file, or the rest of a stream, as bytes, read in large pieces. A
// stream iterator reads one character at a time; unoptimised and
// instrumented, a test reading files of megabytes that way spent most of its
// time there.

#include <fstream>
#include <istream>
#include <string>

namespace gytest {

// The stream's bytes from where it stands to its end ("" when it cannot be
// read).
inline std::string StreamBytes(std::istream& in)
{
    std::string bytes;
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        bytes.append(piece, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The file's bytes ("" when it cannot be opened).
inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return StreamBytes(in);
}

}  // namespace gytest
