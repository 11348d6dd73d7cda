// The uncompressed AVI writer: the RIFF tree, the stream header and format,
// the frames' bytes bottom-up and the index, walked back chunk by chunk; and
// the refusals that leave no file behind.

#include "platform/AviFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AviTestFolder {
public:
    AviTestFolder()
    {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("gy-avi-test-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~AviTestFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

std::string AviBytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t AviU32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t AviU16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// One chunk of the walk: its tag (a list's tag is "LIST:<type>"), the offset
// of its data and its size.
struct AviChunk {
    std::string tag;
    std::size_t data = 0;
    std::uint32_t size = 0;
};

// The chunks of [begin, end), each list followed by its own chunks; false
// when a size runs past its parent.
bool WalkAviChunks(const std::string& b, std::size_t begin, std::size_t end, std::vector<AviChunk>& out)
{
    std::size_t at = begin;
    while (at < end) {
        if (at + 8 > end)
            return false;
        AviChunk c;
        c.tag = b.substr(at, 4);
        c.size = AviU32(b, at + 4);
        c.data = at + 8;
        if (c.data + c.size > end)
            return false;
        if (c.tag == "LIST") {
            c.tag += ":" + b.substr(c.data, 4);
            out.push_back(c);
            if (!WalkAviChunks(b, c.data + 4, c.data + c.size, out))
                return false;
        } else {
            out.push_back(c);
        }
        at = c.data + c.size + (c.size & 1u);
    }
    return true;
}

const AviChunk* FindAviChunk(const std::vector<AviChunk>& chunks, const std::string& tag, int nth = 0)
{
    for (const AviChunk& c : chunks)
        if (c.tag == tag && nth-- == 0)
            return &c;
    return nullptr;
}

}  // namespace

TEST(AviFile, FramesWalkBackAsRiffChunks)
{
    AviTestFolder dir;
    const int width = 7, height = 3, count = 4;  // rows padded from 7 to 8 bytes
    std::vector<std::vector<std::uint8_t>> pixels(count);
    std::vector<AviFrameView> frames;
    for (int f = 0; f < count; ++f) {
        pixels[static_cast<std::size_t>(f)].resize(width * height);
        for (int i = 0; i < width * height; ++i)
            pixels[static_cast<std::size_t>(f)][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(f * 50 + i);
        frames.push_back({width, height, pixels[static_cast<std::size_t>(f)].data(), 0});
    }
    std::vector<RGBQuad> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                               static_cast<std::uint8_t>(i / 2), 0};
    const std::string path = dir.File("movie.avi");
    std::string message;
    ASSERT_TRUE(WriteAviMovie(path, frames, colors, message)) << message;

    const std::string b = AviBytesOf(path);
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(AviU32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 4), "AVI ");
    std::vector<AviChunk> chunks;
    ASSERT_TRUE(WalkAviChunks(b, 12, b.size(), chunks));
    std::vector<std::string> order;
    for (const AviChunk& c : chunks)
        if (c.tag != "00db")
            order.push_back(c.tag);
    EXPECT_EQ(order, (std::vector<std::string>{"LIST:hdrl", "avih", "LIST:strl", "strh", "strf", "strn", "LIST:movi",
                                               "idx1"}));

    const AviChunk* avih = FindAviChunk(chunks, "avih");
    ASSERT_TRUE(avih && avih->size == 56u);
    EXPECT_EQ(AviU32(b, avih->data), 40000u);              // 25 frames per second
    EXPECT_EQ(AviU32(b, avih->data + 16), std::uint32_t(count));
    EXPECT_EQ(AviU32(b, avih->data + 24), 1u);             // one stream
    EXPECT_EQ(AviU32(b, avih->data + 32), std::uint32_t(width));
    EXPECT_EQ(AviU32(b, avih->data + 36), std::uint32_t(height));

    const AviChunk* strh = FindAviChunk(chunks, "strh");
    ASSERT_TRUE(strh && strh->size == 56u);
    EXPECT_EQ(b.substr(strh->data, 4), "vids");
    EXPECT_EQ(b.substr(strh->data + 4, 4), "MSVC");
    EXPECT_EQ(AviU32(b, strh->data + 20), 1u);   // scale
    EXPECT_EQ(AviU32(b, strh->data + 24), 25u);  // rate
    EXPECT_EQ(AviU32(b, strh->data + 32), std::uint32_t(count));
    EXPECT_EQ(AviU32(b, strh->data + 40), 0xFFFFFFFFu);  // default quality
    EXPECT_EQ(AviU16(b, strh->data + 52), width);
    EXPECT_EQ(AviU16(b, strh->data + 54), height);

    const AviChunk* strf = FindAviChunk(chunks, "strf");
    ASSERT_TRUE(strf && strf->size == 40u + 4u * 256u);
    EXPECT_EQ(AviU32(b, strf->data), 40u);
    EXPECT_EQ(AviU16(b, strf->data + 14), 8u);  // bits per pixel
    EXPECT_EQ(static_cast<unsigned char>(b[strf->data + 40 + 4 * 10 + 1]), 245u);  // green of colour 10

    const AviChunk* strn = FindAviChunk(chunks, "strn");
    ASSERT_TRUE(strn);
    EXPECT_EQ(std::string(b.c_str() + strn->data), "Gyrolux Movie");

    const AviChunk* movi = FindAviChunk(chunks, "LIST:movi");
    const AviChunk* idx1 = FindAviChunk(chunks, "idx1");
    ASSERT_TRUE(movi && idx1);
    ASSERT_EQ(idx1->size, 16u * count);
    for (int f = 0; f < count; ++f) {
        const AviChunk* frame = FindAviChunk(chunks, "00db", f);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->size, 8u * height);
        // Index: tag, no key-frame flag, offset from the 'movi' tag, size.
        const std::size_t entry = idx1->data + 16u * static_cast<std::size_t>(f);
        EXPECT_EQ(b.substr(entry, 4), "00db");
        EXPECT_EQ(AviU32(b, entry + 4), 0u);
        EXPECT_EQ(movi->data + AviU32(b, entry + 8), frame->data - 8);
        EXPECT_EQ(AviU32(b, entry + 12), frame->size);
        // Rows bottom-up: the file's first row is the frame's last.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(static_cast<unsigned char>(b[frame->data + static_cast<std::size_t>(height - 1 - y) * 8 + x]),
                          pixels[static_cast<std::size_t>(f)][static_cast<std::size_t>(y * width + x)]);
    }
}

TEST(AviFile, RefusalsLeaveNoFile)
{
    AviTestFolder dir;
    std::vector<std::uint8_t> a(12, 1), b(20, 2);
    struct Case {
        const char* name;
        std::vector<AviFrameView> frames;
    };
    const std::vector<Case> cases = {
        {"no frames", {}},
        {"empty frame", {{0, 3, a.data(), 0}}},
        {"sizes differ", {{4, 3, a.data(), 0}, {5, 4, b.data(), 0}}},
        {"no pixels", {{4, 3, nullptr, 0}}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".avi");
        std::string message;
        EXPECT_FALSE(WriteAviMovie(path, c.frames, {}, message)) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        EXPECT_FALSE(fs::exists(path)) << c.name;
    }
    std::string message;
    EXPECT_FALSE(WriteAviMovie(dir.File("missing/folder/movie.avi"), {{4, 3, a.data(), 0}}, {}, message));
    EXPECT_FALSE(message.empty());
}

TEST(AviFile, BitmapFramesKeepTheirColourTable)
{
    AviTestFolder dir;
    CDIB first, second;
    ASSERT_EQ(first.CreateImage(5, 2), 1);
    ASSERT_EQ(second.CreateImage(5, 2), 1);
    first.SetPixel(0, 0, 9);    // top left
    second.SetPixel(4, 1, 17);  // bottom right
    const CDIB* frames[] = {&first, &second};
    const std::string path = dir.File("bitmaps.avi");
    ASSERT_EQ(WriteFramesToAviFile(path, 2, frames), 1);
    const std::string b = AviBytesOf(path);
    std::vector<AviChunk> chunks;
    ASSERT_TRUE(WalkAviChunks(b, 12, b.size(), chunks));
    const AviChunk* f0 = FindAviChunk(chunks, "00db", 0);
    const AviChunk* f1 = FindAviChunk(chunks, "00db", 1);
    ASSERT_TRUE(f0 && f1);
    EXPECT_EQ(static_cast<unsigned char>(b[f0->data + 8 + 0]), 9u);  // top row is stored last (row bytes 8)
    EXPECT_EQ(static_cast<unsigned char>(b[f1->data + 4]), 17u);     // bottom row first
    const AviChunk* strf = FindAviChunk(chunks, "strf");
    ASSERT_TRUE(strf);
    EXPECT_EQ(strf->size, 40u + 4u * static_cast<std::uint32_t>(first.GetNumColors()));
    // An empty name asks for one; cancelling writes nothing.
    g_hookPromptForAviFile.Set([] { return std::string(); });
    EXPECT_EQ(WriteFramesToAviFile("", 2, frames), 0);
    g_hookPromptForAviFile.Reset();
}
