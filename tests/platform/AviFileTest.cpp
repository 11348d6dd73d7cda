// The uncompressed AVI writer: the RIFF tree, the stream header and format,
// the frames' bytes bottom-up and the index, walked back chunk by chunk; and
// the refusals that leave no file behind.

#include "platform/AviFile.h"

#include "common/FileBytes.h"
#include "common/MediaTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives a test its own folder under the system's temporary one and removes it with all its files
// at the end of scope, also when an ASSERT returns early. The tests declare it first, so locals
// that come later, such as a writer with an open file, are destroyed before the folder goes.
class AviTestFolder {
public:
    AviTestFolder()
    {
        // A random number in the name keeps test programs that run at the same time apart.
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("gy-avi-test-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~AviTestFolder()
    {
        // The overload with an error code does not throw when the folder can't be removed; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // Only joins the names and creates nothing, so a test may use the result to check that no file
    // appeared.
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

std::string AviBytesOf(const std::string& path)
{
    // Binary mode matters: translated line ends would shift every offset checked later.
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

// Reads four bytes, lowest first, as RIFF stores its numbers: 40 9C 00 00 in hex gives 40000. The
// caller must make sure that at + 3 lies inside b.
std::uint32_t AviU32(const std::string& b, std::size_t at)
{
    // Each char goes through unsigned char first, since a signed char of 0x80 or more would fill
    // the upper bits with ones.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t AviU16(const std::string& b, std::size_t at)
{
    // Both operands are promoted to int, so the shift loses nothing and the outer cast brings the
    // sum back to 16 bits.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// One chunk of the walk: its tag (a list's tag is "LIST:<type>"), the offset
// of its data and its size.
struct AviChunk {
    std::string tag;
    std::size_t data = 0;
    // As stored in the file: without the eight header bytes and the pad byte, but for a list
    // including the four bytes of its type.
    std::uint32_t size = 0;
};

// The chunks of [begin, end), each list followed by its own chunks; false
// when a size runs past its parent.
bool WalkAviChunks(const std::string& b, std::size_t begin, std::size_t end, std::vector<AviChunk>& out)
{
    std::size_t at = begin;
    while (at < end) {
        // The tag and the size take eight bytes, and both must lie inside the parent before they
        // are read.
        if (at + 8 > end)
            return false;
        AviChunk c;
        c.tag = b.substr(at, 4);
        c.size = AviU32(b, at + 4);
        c.data = at + 8;
        if (c.data + c.size > end)
            return false;
        if (c.tag == "LIST") {
            // The entry of a list keeps its data offset at the type, four bytes before its first
            // child. The index check in FramesWalkBackAsRiffChunks counts from there.
            c.tag += ":" + b.substr(c.data, 4);
            out.push_back(c);
            // The list is stored before the recursion adds its children, so the result is in file
            // order. The list's own end is the limit for the children.
            if (!WalkAviChunks(b, c.data + 4, c.data + c.size, out))
                return false;
        } else {
            out.push_back(c);
        }
        // Chunks start at even offsets: one of 5 bytes takes 6, one of 24 stays 24. If an odd last
        // chunk has no pad byte, the position ends one past the end and the loop simply stops.
        at = c.data + c.size + (c.size & 1u);
    }
    return true;
}

// Finds the match number nth, counted from zero, or gives nullptr when there are fewer. The
// pointer leads into the vector and holds only as long as that isn't changed.
const AviChunk* FindAviChunk(const std::vector<AviChunk>& chunks, const std::string& tag, int nth = 0)
{
    // The count goes down only on a matching tag, because the right side of && is not evaluated
    // for the others.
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
        // Rows are packed without padding here, 7 bytes each; the padding to 8 is up to the
        // writer.
        pixels[static_cast<std::size_t>(f)].resize(width * height);
        // The frames hold 0 to 20, 50 to 70, 100 to 120 and 150 to 170. The ranges don't overlap
        // and nothing wraps, so a swapped frame, row or column shows up as a wrong byte.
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
    // The RIFF size leaves out its own tag and size field, which are eight bytes.
    EXPECT_EQ(AviU32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 4), "AVI ");
    std::vector<AviChunk> chunks;
    // The walk starts behind the tag, the size and the form type, 4 + 4 + 4 bytes.
    ASSERT_TRUE(WalkAviChunks(b, 12, b.size(), chunks));
    // The frames are left out so that the expected order doesn't depend on their number.
    std::vector<std::string> order;
    for (const AviChunk& c : chunks)
        if (c.tag != "00db")
            order.push_back(c.tag);
    EXPECT_EQ(order, (std::vector<std::string>{"LIST:hdrl", "avih", "LIST:strl", "strh", "strf", "strn", "LIST:movi",
                                               "idx1"}));

    const AviChunk* avih = FindAviChunk(chunks, "avih");
    ASSERT_TRUE(avih && avih->size == 56u);
    // Microseconds per frame: 1000000 / 25.
    EXPECT_EQ(AviU32(b, avih->data), 40000u);              // 25 frames per second
    // Total number of frames.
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
    // The right and bottom edges of the frame rectangle, stored as 16-bit numbers behind left and
    // top at 48 and 50.
    EXPECT_EQ(AviU16(b, strh->data + 52), width);
    EXPECT_EQ(AviU16(b, strh->data + 54), height);

    const AviChunk* strf = FindAviChunk(chunks, "strf");
    // A bitmap header of 40 bytes, then four bytes for each of the 256 colours: 1064 in all.
    ASSERT_TRUE(strf && strf->size == 40u + 4u * 256u);
    EXPECT_EQ(AviU32(b, strf->data), 40u);
    EXPECT_EQ(AviU16(b, strf->data + 14), 8u);  // bits per pixel
    // Colour 10 starts at 40 + 4 * 10 = 80 with its blue byte, so green is at 81: 255 - 10 = 245.
    EXPECT_EQ(static_cast<unsigned char>(b[strf->data + 40 + 4 * 10 + 1]), 245u);  // green of colour 10

    const AviChunk* strn = FindAviChunk(chunks, "strn");
    ASSERT_TRUE(strn);
    // Reading through c_str() stops at the first zero, so this also needs the name to be stored
    // with its closing zero.
    EXPECT_EQ(std::string(b.c_str() + strn->data), "Gyrolux Movie");

    const AviChunk* movi = FindAviChunk(chunks, "LIST:movi");
    const AviChunk* idx1 = FindAviChunk(chunks, "idx1");
    ASSERT_TRUE(movi && idx1);
    // Each index entry is four 32-bit fields, so four frames make 64 bytes.
    ASSERT_EQ(idx1->size, 16u * count);
    for (int f = 0; f < count; ++f) {
        const AviChunk* frame = FindAviChunk(chunks, "00db", f);
        ASSERT_TRUE(frame);
        // Seven pixels padded to 8 bytes, times three rows: 24 bytes.
        ASSERT_EQ(frame->size, 8u * height);
        // Index: tag, no key-frame flag, offset from the 'movi' tag, size.
        const std::size_t entry = idx1->data + 16u * static_cast<std::size_t>(f);
        EXPECT_EQ(b.substr(entry, 4), "00db");
        EXPECT_EQ(AviU32(b, entry + 4), 0u);
        // The offset leads to the frame's chunk header, eight bytes before its data. With 24 bytes
        // per frame the first entry holds 4, just behind the 'movi' type, and the second 4 + 8 +
        // 24 = 36.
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
    // Enough bytes for 4 x 3 and 5 x 4 pixels, so that each case below fails for the reason in its
    // name and not for short data.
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
        // Each case has its own file name, so the check for a left-over file can't be confused by
        // another case.
        const std::string path = dir.File(std::string(c.name) + ".avi");
        // A fresh string for each case: text found in it must come from this call.
        std::string message;
        EXPECT_FALSE(WriteAviMovie(path, c.frames, {}, message)) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        EXPECT_FALSE(fs::exists(path)) << c.name;
    }
    std::string message;
    // The frame is valid here, but the folders of the path don't exist, so the file can't be
    // created.
    EXPECT_FALSE(WriteAviMovie(dir.File("missing/folder/movie.avi"), {{4, 3, a.data(), 0}}, {}, message));
    EXPECT_FALSE(message.empty());
}

TEST(AviFile, BitmapFramesKeepTheirColourTable)
{
    AviTestFolder dir;
    CDIB first, second;
    ASSERT_EQ(first.CreateImage(5, 2), 1);
    ASSERT_EQ(second.CreateImage(5, 2), 1);
    // Position is column, row, with row 0 at the top. The two marks sit in opposite corners, so
    // that a mirrored or unturned image is noticed.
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
    // Five pixels are padded to 8 bytes and there are two rows, so the top row starts at offset 8.
    EXPECT_EQ(static_cast<unsigned char>(b[f0->data + 8 + 0]), 9u);  // top row is stored last (row bytes 8)
    // The bottom row starts at offset 0, and column 4 is its last pixel.
    EXPECT_EQ(static_cast<unsigned char>(b[f1->data + 4]), 17u);     // bottom row first
    const AviChunk* strf = FindAviChunk(chunks, "strf");
    ASSERT_TRUE(strf);
    // The table has as many entries as the first bitmap has colours.
    EXPECT_EQ(strf->size, 40u + 4u * static_cast<std::uint32_t>(first.GetNumColors()));
    // An empty name asks for one; cancelling writes nothing.
    g_hookPromptForAviFile.Set([] { return std::string(); });
    EXPECT_EQ(WriteFramesToAviFile("", 2, frames), 0);
    // The hook is shared by the whole program; left in place it would answer the prompts of later
    // tests too.
    g_hookPromptForAviFile.Reset();
}

namespace {

// Frames of 24-bit pixels given top-down (blue, green, red), each pixel a
// pattern of its frame, row and column.
std::vector<std::uint8_t> AviColourFrame(int width, int height, int f)
{
    // Three bytes a pixel without row padding, so frames can be joined and compared directly with
    // decoded pixels.
    std::vector<std::uint8_t> p(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = &p[static_cast<std::size_t>((y * width + x) * 3)];
            // The steps differ for each channel, so swapped channels, rows or columns are noticed.
            // Column 2, row 1 of frame 3 gives blue 2 * 7 + 3 = 17, green 11 + 9 = 20 and red 3 *
            // 5 + 40 = 55. Larger sums wrap at 256.
            q[0] = static_cast<std::uint8_t>(x * 7 + f);
            q[1] = static_cast<std::uint8_t>(y * 11 + 3 * f);
            q[2] = static_cast<std::uint8_t>((x + y) * 5 + 40);
        }
    return p;
}

}  // namespace

TEST(AviFile, TwentyFourBitRowsArePaddedAndTheFormatHasNoColours)
{
    AviTestFolder dir;
    const int width = 101, height = 2;  // 303 bytes of a row padded to 304
    // Rows are rounded up to a multiple of four bytes: 101 * 3 = 303 becomes 304, 5 * 3 = 15
    // becomes 16, and 7 becomes 8.
    EXPECT_EQ(AviRowBytes(width, 24), 304u);
    EXPECT_EQ(AviRowBytes(5, 24), 16u);
    EXPECT_EQ(AviRowBytes(7, 8), 8u);
    const std::vector<std::uint8_t> top = AviColourFrame(width, height, 0);
    AviStreamFormat format;
    format.width = width;
    format.height = height;
    format.bitCount = 24;
    format.rate = 10;
    format.rectLeft = format.rectTop = 1;
    // If these three were written, the format chunk would have 52 bytes instead of the 40 expected
    // below.
    format.colors.resize(3);  // ignored for 24-bit frames
    CAviWriter writer;
    std::string message;
    const std::string path = dir.File("deep.avi");
    ASSERT_TRUE(writer.Open(path, format, message)) << message;
    // The movie gets its final name only on Close, so a reader never finds a half-written one
    // under it.
    EXPECT_FALSE(fs::exists(path));  // only the temporary file while open
    AviFrameView view{width, height, top.data(), 0, 24, false};
    ASSERT_TRUE(writer.AddFrame(view, message)) << message;
    ASSERT_TRUE(writer.AddFrame(view, message)) << message;
    ASSERT_TRUE(writer.Close(message)) << message;

    const std::string b = AviBytesOf(path);
    std::vector<AviChunk> chunks;
    ASSERT_TRUE(WalkAviChunks(b, 12, b.size(), chunks));
    EXPECT_EQ(AviU32(b, 4), b.size() - 8);
    const AviChunk* avih = FindAviChunk(chunks, "avih");
    const AviChunk* strh = FindAviChunk(chunks, "strh");
    const AviChunk* strf = FindAviChunk(chunks, "strf");
    // The second frame, to see that the position after the first one is right as well.
    const AviChunk* frame = FindAviChunk(chunks, "00db", 1);
    ASSERT_TRUE(avih && strh && strf && frame);
    EXPECT_EQ(AviU32(b, avih->data), 100000u);  // 10 frames per second
    EXPECT_EQ(AviU32(b, avih->data + 16), 2u);
    EXPECT_EQ(AviU32(b, strh->data + 24), 10u);
    EXPECT_EQ(AviU32(b, strh->data + 32), 2u);  // length
    EXPECT_EQ(AviU16(b, strh->data + 48), 1u);  // frame rectangle from (1, 1)
    EXPECT_EQ(AviU16(b, strh->data + 50), 1u);
    EXPECT_EQ(strf->size, 40u);
    EXPECT_EQ(AviU16(b, strf->data + 14), 24u);
    EXPECT_EQ(frame->size, 2u * 304u);
    // The file's first row is the frame's bottom row, in blue, green, red, then one zero byte.
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(static_cast<std::uint8_t>(b[frame->data + static_cast<std::size_t>(3 * x + c)]),
                      top[static_cast<std::size_t>((width + x) * 3 + c)]);
    // The row's pixels fill offsets 0 to 302; this is the pad byte.
    EXPECT_EQ(b[frame->data + 303], 0);
}

TEST(AviFile, WriterRefusalsAndFailuresLeaveNoFile)
{
    AviTestFolder dir;
    std::string message;
    struct Case {
        const char* name;
        AviStreamFormat format;
    };
    // A valid format to start from. Each case spoils one thing in a copy, so the refusal can have
    // only that cause.
    AviStreamFormat ok;
    ok.width = 8;
    ok.height = 4;
    ok.bitCount = 24;
    std::vector<Case> cases;
    for (int i = 0; i < 5; ++i)
        cases.push_back({"", ok});
    cases[0] = {"16-bit frames", ok};
    cases[0].format.bitCount = 16;
    cases[1] = {"empty frames", ok};
    cases[1].format.width = 0;
    cases[2] = {"frames beyond the file limit", ok};
    // 32767 * 3 = 98301 bytes are padded to 98304 a row; times 32767 rows that is 3221127168
    // bytes, above the limit of 2147483647.
    cases[2].format.width = cases[2].format.height = 0x7FFF;
    cases[3] = {"too many colours", ok};
    cases[3].format.bitCount = 8;
    // One more than an 8-bit pixel can select.
    cases[3].format.colors.resize(257);
    cases[4] = {"no frame rate", ok};
    // A rate of zero gives no duration for a frame.
    cases[4].format.rate = 0;
    for (const Case& c : cases) {
        // A new writer each time, so that no state is carried from one refusal to the next.
        CAviWriter writer;
        const std::string path = dir.File("refused.avi");
        EXPECT_FALSE(writer.Open(path, c.format, message)) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        EXPECT_FALSE(writer.IsOpen()) << c.name;
        EXPECT_FALSE(fs::exists(path)) << c.name;
    }
    // A folder that does not exist: reported, nothing left.
    CAviWriter missing;
    EXPECT_FALSE(missing.Open(dir.File("no/such/folder.avi"), ok, message));
    EXPECT_NE(message.find("Can not write"), std::string::npos);
    // A frame of another size is refused and the movie goes on.
    CAviWriter writer;
    const std::string path = dir.File("sizes.avi");
    ASSERT_TRUE(writer.Open(path, ok, message));
    const std::vector<std::uint8_t> pixels = AviColourFrame(8, 4, 0);
    // First a wrong width, then a wrong bit count. The good frame after them is accepted, which
    // shows that a refused frame doesn't close the movie.
    EXPECT_FALSE(writer.AddFrame({7, 4, pixels.data(), 0, 24, false}, message));
    EXPECT_FALSE(writer.AddFrame({8, 4, pixels.data(), 0, 8, false}, message));
    EXPECT_TRUE(writer.AddFrame({8, 4, pixels.data(), 0, 24, false}, message));
    // Aborting leaves no file and no temporary one.
    writer.Abort();
    EXPECT_FALSE(fs::exists(path));
    // The folder must be entirely empty. As all cases above used it too, this also covers whatever
    // their refusals might have left.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 0);
}

TEST(AviFile, ASizeLimitEndsTheMovieWithTheFramesSoFar)
{
    AviTestFolder dir;
    AviStreamFormat format;
    format.width = 64;
    format.height = 64;
    format.bitCount = 24;
    CAviWriter writer;
    // A row is 64 * 3 = 192 bytes and needs no padding, so a frame is 192 * 64 = 12288. The limit
    // is 51152 bytes, while five frames need 61440 for their pixels alone. It is set before Open.
    writer.SetMaxFileBytes(4 * 12288 + 2000);  // room for four frames of 12288 bytes and the headers
    std::string message;
    const std::string path = dir.File("limit.avi");
    ASSERT_TRUE(writer.Open(path, format, message));
    const std::vector<std::uint8_t> pixels = AviColourFrame(64, 64, 1);
    int written = 0;
    // Only a refused frame ends this loop, so it relies on the limit set above.
    while (writer.AddFrame({64, 64, pixels.data(), 0, 24, false}, message))
        ++written;
    EXPECT_EQ(written, 4);
    // Tells a full movie from a frame refused for another reason.
    EXPECT_TRUE(writer.ReachedSizeLimit());
    EXPECT_NE(message.find("4 frames"), std::string::npos) << message;
    // The movie can still be finished after the limit was hit, and holds the four frames.
    ASSERT_TRUE(writer.Close(message)) << message;
    EXPECT_LE(fs::file_size(path), 4u * 12288u + 2000u);
    // Offset 48 is 12 bytes of RIFF header, 12 of the 'hdrl' list header, 8 of the avih header and
    // 16 into its data.
    EXPECT_EQ(AviU32(AviBytesOf(path), 48), 4u);  // avih: total frames
}

// Why: a movie larger than an AVI file may be was refused with "The movie is
// too large for an AVI file", which named neither its size nor the format's
// limit. The message now names both; nothing is written.
TEST(AviFile, AMovieLargerThanTheFormatAllowsNamesTheLimit)
{
    AviTestFolder dir;
    // 2100 frames of one megabyte (the same pixels each time: only the views
    // are many).
    const std::vector<std::uint8_t> pixels(1024 * 1024, 7);
    // 2100 * 1048576 = 2202009600 bytes, just over the limit of 2147483647. The views share one
    // buffer, so the test itself needs only a megabyte of pixels.
    const std::vector<AviFrameView> frames(2100, AviFrameView{1024, 1024, pixels.data(), 0});
    std::string message;
    const std::string path = dir.File("long.avi");
    EXPECT_FALSE(WriteAviMovie(path, frames, {}, message));
    // The text is checked in two parts around the byte count, which isn't fixed here.
    EXPECT_NE(message.find("ERROR: The movie is too large for an AVI file: 2100 frames of 1024 x 1024 pixels take "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(" bytes, and an AVI file holds at most 2147483647 bytes; nothing was written."),
              std::string::npos)
        << message;
    EXPECT_FALSE(fs::exists(path));
    // One frame alone larger than the format allows (a recording's).
    AviStreamFormat huge;
    huge.width = huge.height = 0x7FFF;
    huge.bitCount = 24;
    CAviWriter writer;
    EXPECT_FALSE(writer.Open(path, huge, message));
    // A single frame is worded "1 frame", not "1 frames".
    EXPECT_NE(message.find("1 frame of 32767 x 32767 pixels take "), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(path));
}

TEST(AviFile, FfprobeReadsRecordedMoviesAndFfmpegDecodesTheirPixels)
{
    if (!gytest::HaveFfmpegTools())
        GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    AviTestFolder dir;
    const int width = 30, height = 18, count = 50;  // 90 bytes a row padded to 92
    AviStreamFormat format;
    format.width = width;
    // The rate is left at its default, which ffprobe must report as 25/1.
    format.height = height;
    format.bitCount = 24;
    format.rectLeft = format.rectTop = 1;
    CAviWriter writer;
    std::string message;
    const std::string path = dir.File("recorded.avi");
    ASSERT_TRUE(writer.Open(path, format, message)) << message;
    std::vector<std::uint8_t> expected;
    for (int f = 0; f < count; ++f) {
        const std::vector<std::uint8_t> top = AviColourFrame(width, height, f);
        ASSERT_TRUE(writer.AddFrame({width, height, top.data(), 0, 24, false}, message)) << message;
        // Collects the frames top-down and without padding, the layout in which ffmpeg delivers
        // raw bgr24 pixels.
        expected.insert(expected.end(), top.begin(), top.end());
    }
    ASSERT_TRUE(writer.Close(message)) << message;
    const std::string probe = gytest::ProbeMovie(path);
    // 50 frames at 25 per second last two seconds.
    EXPECT_EQ(probe, "codec_name=rawvideo\nwidth=30\nheight=18\npix_fmt=bgr24\nr_frame_rate=25/1\n"
                     "nb_read_frames=50\nduration=2.000000\n");
    std::vector<std::uint8_t> decoded;
    std::string log;
    ASSERT_TRUE(gytest::DecodeMovie(path, "bgr24", dir.File("frames.raw"), decoded, log)) << log;
    // An empty log means that the decoder had nothing to complain about.
    EXPECT_EQ(log, "");
    EXPECT_TRUE(decoded == expected);

    // An 8-bit movie with its 256 colours: a 1064-byte format, decoded through the palette.
    std::vector<RGBQuad> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                               static_cast<std::uint8_t>(i ^ 0x55), 0};
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width * height));
    // Stepping by 13, an odd number, runs through all 256 values before repeating, and there are
    // 540 pixels, so each colour is used.
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i * 13);
    const std::string palettePath = dir.File("palette.avi");
    ASSERT_TRUE(WriteAviMovie(palettePath, {{width, height, indices.data(), 0}, {width, height, indices.data(), 0}},
                              colors, message))
        << message;
    std::vector<AviChunk> chunks;
    const std::string b = AviBytesOf(palettePath);
    ASSERT_TRUE(WalkAviChunks(b, 12, b.size(), chunks));
    ASSERT_TRUE(FindAviChunk(chunks, "strf"));
    EXPECT_EQ(FindAviChunk(chunks, "strf")->size, 1064u);
    EXPECT_NE(gytest::ProbeMovie(palettePath).find("pix_fmt=pal8\n"), std::string::npos);
    EXPECT_EQ(gytest::ProbeMovie(palettePath).find("warning"), std::string::npos);
    ASSERT_TRUE(gytest::DecodeMovie(palettePath, "bgr24", dir.File("palette.raw"), decoded, log)) << log;
    // Two frames of 540 pixels with three bytes each: 3240. The row padding from 30 to 32 bytes
    // must not appear.
    ASSERT_EQ(decoded.size(), 2u * indices.size() * 3u);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Each decoded pixel must be the table's colour for its index, in the order blue, green,
        // red.
        const RGBQuad& c = colors[indices[i]];
        EXPECT_EQ(decoded[3 * i], c.rgbBlue);
        EXPECT_EQ(decoded[3 * i + 1], c.rgbGreen);
        EXPECT_EQ(decoded[3 * i + 2], c.rgbRed);
    }
}
