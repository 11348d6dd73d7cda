// The AVI reader: movies written by the program's writer read back frame for
// frame; bad inputs (truncated, sizes beyond the file, other formats,
// hostile sizes) give a message and no crash.

#include "common/FileBytes.h"
#include "platform/AviFile.h"
#include "platform/AviReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// The written movie's path together with its whole content, so tests can change a copy of the
// bytes and parse that without touching the disk.
struct AviReaderMovieFile {
    std::string path;
    std::string bytes;
};

// Three frames of 5 x 3 pixels with a 4-colour table, written and read in.
AviReaderMovieFile AviReaderWriteSample(std::vector<std::vector<std::uint8_t>>& frames)
{
    std::random_device rd;
    AviReaderMovieFile f;
    f.path = (std::filesystem::temp_directory_path() / ("gy-avi-read-" + std::to_string(rd()) + ".avi")).string();
    frames.clear();
    std::vector<AviFrameView> views;
    for (int n = 0; n < 3; ++n) {
        std::vector<std::uint8_t> pixels(15);
        // The remainder keeps each index within 0 to 3, the four colours of the table; adding n
        // makes the three frames differ.
        for (int i = 0; i < 15; ++i)
            pixels[std::size_t(i)] = std::uint8_t((i * 7 + n) % 4);
        frames.push_back(pixels);
    }
    // The views are taken only once all frames are stored, so their pointers lead to the final
    // buffers.
    for (const auto& p : frames)
        views.push_back({5, 3, p.data(), 0});
    std::vector<RGBQuad> colors(4);
    for (int i = 0; i < 4; ++i)
        colors[std::size_t(i)] = {std::uint8_t(i * 10), std::uint8_t(i * 20), std::uint8_t(i * 30), 0};
    std::string message;
    // EXPECT and not ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(WriteAviMovie(f.path, views, colors, message)) << message;
    std::ifstream in(f.path, std::ios::binary);
    f.bytes = gytest::StreamBytes(in);
    return f;
}

// Overwrites four bytes in place, lowest first. The length stays the same, so offsets found
// earlier remain valid.
void AviReaderPut32(std::string& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(AviReader, WrittenMovieReadsBack)
{
    std::vector<std::vector<std::uint8_t>> frames;
    const AviReaderMovieFile f = AviReaderWriteSample(frames);
    AviMovie movie;
    std::string message;
    ASSERT_TRUE(ReadAviMovie(f.path, movie, message)) << message;
    EXPECT_EQ(movie.width, 5);
    EXPECT_EQ(movie.height, 3);
    EXPECT_EQ(movie.microsecondsPerFrame, 40000);
    ASSERT_EQ(movie.colors.size(), 4u);
    // Red of colour 3 is 3 * 30.
    EXPECT_EQ(movie.colors[3].rgbRed, 90);
    // Rows come back top-down and without the padding from 5 to 8 bytes.
    EXPECT_EQ(movie.frames, frames);
    std::filesystem::remove(f.path);
    // The file is gone now, so reading it must fail with a message.
    EXPECT_FALSE(ReadAviMovie(f.path, movie, message));
    EXPECT_FALSE(message.empty());
}

TEST(AviReader, BadInputsGiveAMessage)
{
    std::vector<std::vector<std::uint8_t>> frames;
    const AviReaderMovieFile f = AviReaderWriteSample(frames);
    std::filesystem::remove(f.path);
    const std::size_t strf = f.bytes.find("strf");
    // The first match is the first frame's chunk header; the index repeats the tag, but further
    // back.
    const std::size_t movi = f.bytes.find("00db");
    ASSERT_NE(strf, std::string::npos);
    ASSERT_NE(movi, std::string::npos);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"RIFF only", "RIFF"},
        {"not an AVI", "RIFF\x10\0\0\0WAVEfmt "},
        {"header cut", f.bytes.substr(0, strf + 20)},
        {"first frame cut", f.bytes.substr(0, movi + 12)},
    };
    std::string bits16 = f.bytes;
    // The bit count is 14 bytes into the format, behind the 8-byte chunk header. Its upper byte is
    // zero already.
    bits16[strf + 8 + 14] = 16;
    cases.push_back({"16-bit frames", bits16});
    std::string wide = f.bytes;
    AviReaderPut32(wide, strf + 8 + 4, 0x7FFFFFFF);
    cases.push_back({"width beyond range", wide});
    std::string beyond = f.bytes;
    AviReaderPut32(beyond, movi + 4, 0xFFFFFFF0u);
    cases.push_back({"frame chunk size beyond the file", beyond});
    std::string shortFrame = f.bytes;
    // Three bytes, where the image needs 8 * 3 = 24.
    AviReaderPut32(shortFrame, movi + 4, 3);
    cases.push_back({"frame shorter than the image", shortFrame});
    std::string colours = f.bytes;
    // The number of colours used, 32 bytes into the bitmap header.
    AviReaderPut32(colours, strf + 8 + 32, 100000);
    cases.push_back({"hostile colour count", colours});
    std::string noFormat = f.bytes;
    // A tag of the same length keeps all sizes and offsets right, so only the format is missing.
    noFormat.replace(strf, 4, "junk");
    cases.push_back({"no frame format", noFormat});
    for (const Case& c : cases) {
        AviMovie movie;
        std::string message;
        EXPECT_FALSE(ParseAviMovie(c.bytes, movie, message)) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
        // A refused movie must not hand over any frames.
        EXPECT_TRUE(movie.frames.empty()) << c.what;
    }
    // A RIFF size beyond the file reads what is there.
    std::string longRiff = f.bytes;
    AviReaderPut32(longRiff, 4, 0xFFFFFFF0u);
    AviMovie movie;
    std::string message;
    EXPECT_TRUE(ParseAviMovie(longRiff, movie, message)) << message;
    EXPECT_EQ(movie.frames.size(), 3u);
}
