#pragma once
// DICOM test files made by DCMTK's dump2dcm and img2dcm from a text dump and
// raw pixels that the test chooses.

#include "document/DcmtkTools.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace dcmtest {

struct DumpFixture {
    const char* name;
    const char* syntax;   // dump2dcm's output option: "+te", "+tb" or "+ti"
    bool meta;            // with preamble and meta header (+F) or the bare data set (-F)
    int bits;             // Bits Allocated: 8, 12 or 16
    int rows;
    int columns;
    const char* pixelVR;  // "OW" or "OB"
    bool img2dcm = false; // made by img2dcm from an 8-bit BMP instead
};

// Pixel values of a fixture: random below 2^bitsStored, with a bright square
// in the middle (so the statistics see a "brain").
inline std::vector<std::uint16_t> FixturePixels(int rows, int columns, int bitsStored, unsigned seed)
{
    std::mt19937 rng(seed);
    const int top = (1 << bitsStored) - 1;
    std::uniform_int_distribution<int> noise(0, top / 8);
    std::uniform_int_distribution<int> bright(top / 2, top);
    std::vector<std::uint16_t> p(static_cast<std::size_t>(rows) * columns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const bool inside = y > rows / 4 && y < 3 * rows / 4 && x > columns / 4 && x < 3 * columns / 4;
            p[static_cast<std::size_t>(y) * columns + x] = static_cast<std::uint16_t>(inside ? bright(rng) : noise(rng));
        }
    if (!p.empty()) {
        p[1 % p.size()] = 0;
        p.back() = static_cast<std::uint16_t>(top);
    }
    return p;
}

// Two 12-bit pixels in three bytes, low byte first, as little-endian words.
inline std::string Pack12(const std::vector<std::uint16_t>& p)
{
    std::string out;
    for (std::size_t i = 0; i < p.size(); i += 4) {
        std::uint16_t v[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < 4 && i + k < p.size(); ++k)
            v[k] = p[i + k];
        const unsigned char b[6] = {
            static_cast<unsigned char>(v[0] & 0xFF),
            static_cast<unsigned char>(((v[0] >> 8) & 0x0F) | ((v[1] & 0x0F) << 4)),
            static_cast<unsigned char>((v[1] >> 4) & 0xFF),
            static_cast<unsigned char>(v[2] & 0xFF),
            static_cast<unsigned char>(((v[2] >> 8) & 0x0F) | ((v[3] & 0x0F) << 4)),
            static_cast<unsigned char>((v[3] >> 4) & 0xFF),
        };
        out.append(reinterpret_cast<const char*>(b), 6);
    }
    const std::size_t needed = (p.size() * 3 + 1) / 2;
    out.resize(needed + (needed & 1), '\0');
    return out;
}

inline std::string RawPixels(const std::vector<std::uint16_t>& p, int bits)
{
    std::string raw;
    if (bits == 8) {
        for (std::uint16_t v : p)
            raw += static_cast<char>(v);
        if (raw.size() & 1)
            raw += '\0';
    } else if (bits == 12) {
        raw = Pack12(p);
    } else {
        for (std::uint16_t v : p) {
            raw += static_cast<char>(v & 0xFF);
            raw += static_cast<char>(v >> 8);
        }
    }
    return raw;
}

// The geometry written into every dump fixture.
struct FixtureGeometry {
    std::string spacing = "0.9375\\0.8125";
    std::string thickness = "1.25";
    std::string spacingBetween = "1.75";
    std::string position = "-120.5\\-98.25\\45.125";
    std::string orientation = "1\\0\\0\\0\\0.8660254\\-0.5";
};

// An 8-bit grey BMP (bottom-up rows, grey palette).
inline std::string GreyBmp(const std::vector<std::uint16_t>& p, int rows, int columns)
{
    const int stride = (columns + 3) / 4 * 4;
    const std::uint32_t offset = 14 + 40 + 1024;
    const std::uint32_t size = offset + static_cast<std::uint32_t>(stride * rows);
    std::string b;
    auto u16 = [&](unsigned v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>((v >> 8) & 0xFF); };
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF); };
    b += "BM";
    u32(size);
    u32(0);
    u32(offset);
    u32(40);
    u32(static_cast<std::uint32_t>(columns));
    u32(static_cast<std::uint32_t>(rows));
    u16(1);
    u16(8);
    u32(0);
    u32(static_cast<std::uint32_t>(stride * rows));
    u32(2835);
    u32(2835);
    u32(256);
    u32(0);
    for (int i = 0; i < 256; ++i) {
        b += static_cast<char>(i);
        b += static_cast<char>(i);
        b += static_cast<char>(i);
        b += '\0';
    }
    for (int y = rows - 1; y >= 0; --y) {
        for (int x = 0; x < columns; ++x)
            b += static_cast<char>(p[static_cast<std::size_t>(y) * columns + x]);
        b += std::string(static_cast<std::size_t>(stride - columns), '\0');
    }
    return b;
}

// Writes the fixture into the folder; "" with the tool's complaint in error
// when the tool failed. Extra dump lines replace the line of the same tag or
// are added (dump2dcm sorts them); "-(gggg,eeee)" leaves an element out;
// extra options go to dump2dcm.
inline std::string MakeDumpFixture(const TempDir& dir, const DumpFixture& f, const std::vector<std::uint16_t>& pixels,
                                   const FixtureGeometry& g, std::string& error,
                                   const std::vector<std::string>& extraLines = {},
                                   const std::vector<std::string>& extraOptions = {})
{
    const std::string out = dir / (std::string(f.name) + ".dcm");
    if (f.img2dcm) {
        const std::string bmp = dir / (std::string(f.name) + ".bmp");
        WriteFile(bmp, GreyBmp(pixels, f.rows, f.columns));
        const ToolResult r = RunTool({FindTool("img2dcm"), "-i", "BMP", "-k", "0028,0030=" + g.spacing, "-k",
                                      "0018,0050=" + g.thickness, "-k", "0020,0032=" + g.position, "-k",
                                      "0020,0037=" + g.orientation, bmp, out});
        if (r.exitCode != 0) {
            error = r.err;
            return {};
        }
        return out;
    }
    const std::string raw = dir / (std::string(f.name) + ".raw");
    WriteFile(raw, RawPixels(pixels, f.bits));
    std::string dump;
    dump += "(0008,0016) UI [1.2.840.10008.5.1.4.1.1.4]\n";
    dump += "(0008,0018) UI [1.2.826.0.1.3680043.2.1143.1]\n";
    dump += "(0008,0060) CS [MR]\n";
    dump += "(0010,0010) PN [TEST^PATIENT]\n";
    dump += "(0018,0050) DS [" + g.thickness + "]\n";
    dump += "(0018,0088) DS [" + g.spacingBetween + "]\n";
    dump += "(0020,0011) IS [3]\n";
    dump += "(0020,0012) IS [1]\n";
    dump += "(0020,0013) IS [7]\n";
    dump += "(0020,0032) DS [" + g.position + "]\n";
    dump += "(0020,0037) DS [" + g.orientation + "]\n";
    dump += "(0028,0002) US 1\n";
    dump += "(0028,0004) CS [MONOCHROME2]\n";
    dump += "(0028,0010) US " + std::to_string(f.rows) + "\n";
    dump += "(0028,0011) US " + std::to_string(f.columns) + "\n";
    dump += "(0028,0030) DS [" + g.spacing + "]\n";
    dump += "(0028,0100) US " + std::to_string(f.bits) + "\n";
    dump += "(0028,0101) US " + std::to_string(f.bits) + "\n";
    dump += "(0028,0102) US " + std::to_string(f.bits - 1) + "\n";
    dump += "(0028,0103) US 0\n";
    for (const std::string& line : extraLines) {
        if (!line.empty() && line[0] == '-') {
            // "-(gggg,eeee)": leave that element out.
            const std::size_t at = dump.find(line.substr(1, 11));
            if (at != std::string::npos)
                dump.erase(at, dump.find('\n', at) + 1 - at);
            continue;
        }
        const std::size_t at = dump.find(line.substr(0, 11));
        if (at == std::string::npos)
            dump += line + "\n";
        else
            dump.replace(at, dump.find('\n', at) - at, line);
    }
    dump += "(7fe0,0010) " + std::string(f.pixelVR) + " =" + raw + "\n";
    const std::string dumpPath = dir / (std::string(f.name) + ".txt");
    WriteFile(dumpPath, dump);
    std::vector<std::string> argv = {FindTool("dump2dcm"), f.meta ? "+F" : "-F", f.syntax};
    argv.insert(argv.end(), extraOptions.begin(), extraOptions.end());
    argv.push_back(dumpPath);
    argv.push_back(out);
    const ToolResult r = RunTool(argv);
    if (r.exitCode != 0) {
        error = r.err;
        return {};
    }
    return out;
}

// Skips the test when one of the tools is missing.
#define DCMTK_REQUIRE(...)                                                                      \
    do {                                                                                        \
        for (const char* tool_ : {__VA_ARGS__})                                                 \
            if (::dcmtest::FindTool(tool_).empty())                                             \
                GTEST_SKIP() << "DCMTK's " << tool_ << " is not installed (Debian package dcmtk)"; \
    } while (0)

} // namespace dcmtest
