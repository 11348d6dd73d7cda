#pragma once
// Small helpers of the document tests: a temporary folder, files as bytes,
// and .vmr / .fmr fixtures made by code.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "common/FileBytes.h"

namespace doctest {

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void PutU16(std::string& b, unsigned v)
{
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}

inline void PutU32(std::string& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Voxel i gets the value (i * 7 + seed) mod 256.
inline std::string Voxels(std::size_t n, unsigned seed)
{
    std::string v(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<char>((i * 7 + seed) & 0xff);
    return v;
}

// A first-layout volume file.
inline std::string VmrV1(unsigned x, unsigned y, unsigned z)
{
    std::string b;
    PutU16(b, x);
    PutU16(b, y);
    PutU16(b, z);
    return b + Voxels(std::size_t(x) * y * z, 3);
}

// A version-2 volume file with 17 distinct header values.
inline std::string VmrV2(unsigned x, unsigned y, unsigned z)
{
    std::string b;
    PutU16(b, 2);
    PutU16(b, x);
    PutU16(b, y);
    PutU16(b, z);
    for (std::uint32_t i = 0; i < 17; ++i)
        PutU32(b, 0x01020304u * (i + 1));
    return b + Voxels(std::size_t(x) * y * z, 5);
}

// A first-layout volume with the second block of lags.
inline std::string VmrLags(unsigned lags, unsigned x, unsigned y, unsigned z)
{
    std::string b;
    PutU16(b, 0);
    PutU16(b, lags);
    PutU16(b, x);
    PutU16(b, y);
    PutU16(b, z);
    const std::size_t n = std::size_t(x) * y * z;
    return b + Voxels(n, 9) + Voxels(n, 200);
}

// A new empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gyrolux-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("can not create a temporary folder");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string Path() const { return m_path + "/"; }
    std::string File(const std::string& name) const { return Path() + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

private:
    std::string m_path;
};

}  // namespace doctest
