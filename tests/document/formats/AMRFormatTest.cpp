// AMR slice stacks: the file layout (checked against Python's struct module),
// round trips, refusals, rescaling and mirroring.

#include "common/FileBytes.h"
#include "document/formats/AMRFile.h"
#include "document/edits/AMRRescale.h"
#include "tests/document/STCTestSupport.h"
#include "platform/DIB.h"
#include "platform/DisplayPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

using stctest::PythonWithNumpy;
using stctest::RunPython;

namespace {

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    const std::string bytes = gytest::StreamBytes(in);
    return {bytes.begin(), bytes.end()};
}

AMRSlice MakeSlice(int w, int h, int seed)
{
    AMRSlice s(w, h);
    for (int i = 0; i < 256; ++i)
        s.SetColor(i, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.At(x, y) = static_cast<std::uint8_t>(10 + (x * 3 + y * 5 + seed * 11) % 216);
    return s;
}

// Python writes an .amr of three slices (widths with and without row padding)
// whose pixel (x, y) from the top is (x * 3 + y * 5 + 11 k) % 216 + 10 and whose
// colour i is (i, 255 - i, i // 2).
const char* kPythonAMRWriter = R"(
import sys, struct
sizes = [(5, 3), (64, 64), (7, 2)]
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<H", len(sizes)))
    for k, (w, h) in enumerate(sizes):
        row = (w + 3) // 4 * 4
        f.write(b"BM" + struct.pack("<IHHI", 1078 + row * h, 0, 0, 1078))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, row * h, 0, 0, 256, 0))
        for i in range(256):
            f.write(bytes([i // 2, 255 - i, i, 0]))
        for y in range(h - 1, -1, -1):
            f.write(bytes([(x * 3 + y * 5 + 11 * k) % 216 + 10 for x in range(w)]) + bytes(row - w))
)";

}  // namespace

TEST(AMRFormat, ReadsStackWrittenByIndependentWriter)
{
    // Why: .amr files come from other tools and older versions; the layout must be read as documented.
    if (PythonWithNumpy().empty())
        GTEST_SKIP() << "python3 is not installed";
    stctest::TempFolder dir;
    ASSERT_EQ(RunPython(dir, kPythonAMRWriter, "'" + (dir / "py.amr").string() + "'"), 0);
    std::vector<AMRSlice> slices;
    ASSERT_EQ(ReadAMRFile(dir / "py.amr", slices), AMRError::None);
    ASSERT_EQ(slices.size(), 3u);
    const int sizes[3][2] = {{5, 3}, {64, 64}, {7, 2}};
    for (int k = 0; k < 3; ++k) {
        const AMRSlice expected = MakeSlice(sizes[k][0], sizes[k][1], k);
        EXPECT_EQ(slices[k].width, expected.width);
        EXPECT_EQ(slices[k].height, expected.height);
        EXPECT_EQ(slices[k].pixels, expected.pixels) << "slice " << k;
        EXPECT_EQ(slices[k].colorTable, expected.colorTable) << "slice " << k;
    }
    int count = 0;
    ASSERT_EQ(ReadAMRSliceCount(dir / "py.amr", count), AMRError::None);
    EXPECT_EQ(count, 3);

    // Written again, the file is the same byte for byte.
    ASSERT_EQ(WriteAMRFile(dir / "again.amr", slices), AMRError::None);
    EXPECT_EQ(FileBytes(dir / "again.amr"), FileBytes(dir / "py.amr"));
}

TEST(AMRFormat, SaveAndLoadAreByteIdentical)
{
    // Why: saving a stack that was loaded must not alter a single byte.
    stctest::TempFolder dir;
    std::vector<AMRSlice> slices = {MakeSlice(256, 256, 0), MakeSlice(13, 9, 1), MakeSlice(1, 1, 2)};
    slices[1].xPelsPerMeter = 2835;
    slices[1].yPelsPerMeter = 2835;
    ASSERT_EQ(WriteAMRFile(dir / "a.amr", slices), AMRError::None);
    std::vector<AMRSlice> loaded;
    ASSERT_EQ(ReadAMRFile(dir / "a.amr", loaded), AMRError::None);
    ASSERT_EQ(loaded.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(loaded[k].pixels, slices[k].pixels);
    ASSERT_EQ(WriteAMRFile(dir / "b.amr", loaded), AMRError::None);
    const auto a = FileBytes(dir / "a.amr");
    EXPECT_EQ(a, FileBytes(dir / "b.amr"));
    // Layout of the first slice: count, "BM", file size, pixel offset 1078.
    ASSERT_GT(a.size(), 20u);
    EXPECT_EQ(a[0] | (a[1] << 8), 3);
    EXPECT_EQ(a[2], 'B');
    EXPECT_EQ(a[3], 'M');
    EXPECT_EQ(a[4] | (a[5] << 8) | (a[6] << 16) | (a[7] << 24), 1078 + 256 * 256);
    EXPECT_EQ(a[12] | (a[13] << 8), 1078);
    EXPECT_EQ(a.size(), 2u + (1078 + 256 * 256) + (1078 + 16 * 9) + (1078 + 4 * 1));
}

TEST(AMRFormat, MissingSlicesAreNotCounted)
{
    // Why: the count at the start must equal the bitmaps that follow, or the file cannot be read again.
    stctest::TempFolder dir;
    AMRSlice a = MakeSlice(4, 4, 0), c = MakeSlice(4, 4, 2);
    ASSERT_EQ(WriteAMRFile(dir / "gap.amr", std::vector<const AMRSlice*>{&a, nullptr, &c}), AMRError::None);
    std::vector<AMRSlice> loaded;
    ASSERT_EQ(ReadAMRFile(dir / "gap.amr", loaded), AMRError::None);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].pixels, c.pixels);
}

TEST(AMRFormat, RefusesDamagedFiles)
{
    // Why: a slice count beyond the 256 slots, a cut file or a non-8-bit slice must be refused, not read.
    stctest::TempFolder dir;
    std::vector<AMRSlice> slices = {MakeSlice(8, 8, 0), MakeSlice(8, 8, 1)};
    ASSERT_EQ(WriteAMRFile(dir / "ok.amr", slices), AMRError::None);
    std::vector<std::uint8_t> bytes = FileBytes(dir / "ok.amr");
    std::vector<AMRSlice> out;

    std::vector<std::uint8_t> many = bytes;
    many[0] = 300 & 0xFF;
    many[1] = 300 >> 8;
    EXPECT_EQ(DecodeAMRStack(many.data(), many.size(), out), AMRError::TooManySlices);
    EXPECT_TRUE(out.empty());

    std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(DecodeAMRStack(cut.data(), cut.size(), out), AMRError::Truncated);

    std::vector<std::uint8_t> notBmp = bytes;
    notBmp[2] = 'X';
    EXPECT_EQ(DecodeAMRStack(notBmp.data(), notBmp.size(), out), AMRError::Malformed);

    std::vector<std::uint8_t> deep = bytes;
    deep[2 + 14 + 14] = 24;  // bits per pixel of slice 0
    EXPECT_EQ(DecodeAMRStack(deep.data(), deep.size(), out), AMRError::NotEightBit);

    std::vector<std::uint8_t> huge = bytes;
    huge[2 + 14 + 8 + 3] = 0x7F;  // height of slice 0 far beyond the file
    EXPECT_NE(DecodeAMRStack(huge.data(), huge.size(), out), AMRError::None);

    EXPECT_EQ(ReadAMRFile(dir / "none.amr", out), AMRError::CannotOpen);
}

TEST(AMRFormat, ReadsOlderCoreHeader)
{
    // Why: the bitmap reader also takes the 12-byte information header with three-byte colours.
    std::vector<std::uint8_t> f = {1, 0, 'B', 'M'};
    const int w = 3, h = 2, row = 4;
    const std::uint32_t offset = 14 + 12 + 256 * 3;
    const std::uint32_t size = offset + row * h;
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    f.insert(f.end(), {0, 0, 0, 0});
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
    f.insert(f.end(), {12, 0, 0, 0, w, 0, h, 0, 1, 0, 8, 0});
    for (int i = 0; i < 256; ++i)
        f.insert(f.end(), {static_cast<std::uint8_t>(i), 0, 0});
    f.insert(f.end(), {1, 2, 3, 0, 4, 5, 6, 0});  // bottom row first
    std::vector<AMRSlice> out;
    ASSERT_EQ(DecodeAMRStack(f.data(), f.size(), out), AMRError::None);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].At(0, 0), 4);
    EXPECT_EQ(out[0].At(2, 1), 3);
    EXPECT_EQ(out[0].colorTable[4 * 7], 7);  // blue of colour 7
}

TEST(AMRFormat, StackCheckedOnItsHeadersGivesTheReadersVerdictAndSlices)
{
    // Why: a linked stack is checked on its headers when a run opens and decoded slice by slice later; the check
    // must refuse exactly what the whole read refuses (with the same error), and each slice decoded later must
    // equal the whole read's, over a table of damaged files and of older and padded slices.
    stctest::TempFolder dir;
    std::vector<AMRSlice> slices = {MakeSlice(8, 8, 0), MakeSlice(13, 5, 1), MakeSlice(3, 7, 2)};
    ASSERT_EQ(WriteAMRFile(dir / "ok.amr", slices), AMRError::None);
    const std::vector<std::uint8_t> ok = FileBytes(dir / "ok.amr");
    const std::size_t second = 2 + 1078 + 8 * 8;  // where slice 1 begins
    const auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {{"whole", ok}, {"empty file", {}}, {"count only", {0, 0}}, {"one byte", {3}}};
    for (const std::size_t cut : {std::size_t(2), std::size_t(5), std::size_t(17), std::size_t(60), std::size_t(1077),
                                  std::size_t(1078), second - 1, second, second + 30, ok.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), std::vector<std::uint8_t>(ok.begin(), ok.begin() + long(cut))});
    const auto changed = [&](const std::string& name, auto edit) {
        Case c{name, ok};
        edit(c.bytes);
        cases.push_back(c);
    };
    changed("300 slices", [](auto& b) { b[0] = 300 & 0xFF, b[1] = 300 >> 8; });
    changed("4 slices named", [](auto& b) { b[0] = 4; });
    changed("no BM", [](auto& b) { b[2] = 'X'; });
    changed("second slice no BM", [&](auto& b) { b[second + 1] = 'Q'; });
    changed("24 bits", [](auto& b) { b[2 + 28] = 24; });
    changed("second slice 4 bits", [&](auto& b) { b[second + 28] = 4; });
    changed("height far beyond", [&](auto& b) { put32(b, 2 + 22, 0x7F000000); });
    changed("width 0", [&](auto& b) { put32(b, 2 + 18, 0); });
    changed("compressed", [&](auto& b) { put32(b, 2 + 30, 1); });
    changed("300 colours", [&](auto& b) { put32(b, 2 + 46, 300); });
    changed("pixels inside the headers", [&](auto& b) { put32(b, 2 + 10, 100); });
    changed("file size below the pixels", [&](auto& b) { put32(b, 2 + 2, 1000); });
    changed("file size beyond the file", [&](auto& b) { put32(b, 2 + 2, 1u << 30); });
    changed("unknown header size", [&](auto& b) { put32(b, 2 + 14, 64); });
    changed("trailing bytes in a slice", [&](auto& b) {
        put32(b, 2 + 2, 1078 + 64 + 8);  // slice 0 takes 8 bytes of slice 1: slice 1 begins inside its pixels
    });
    changed("16 colours used", [&](auto& b) { put32(b, 2 + 46, 16); });

    int refused = 0;
    for (const Case& c : cases) {
        const std::filesystem::path file = dir / "case.amr";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        std::vector<AMRSlice> whole;
        const AMRError expected = ReadAMRFile(file, whole);
        AMRStackBytes stack;
        EXPECT_EQ(ReadAMRStackBytes(file, stack), expected) << c.name;
        refused += expected != AMRError::None;
        if (expected != AMRError::None) {
            EXPECT_TRUE(stack.offsets.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(stack.offsets.size(), whole.size()) << c.name;
        for (std::size_t k = whole.size(); k-- > 0;) {  // in any order
            AMRSlice later;
            ASSERT_EQ(DecodeAMRStackSlice(stack, k, later), AMRError::None) << c.name << " " << k;
            EXPECT_EQ(later.width, whole[k].width);
            EXPECT_EQ(later.height, whole[k].height);
            EXPECT_EQ(later.pixels, whole[k].pixels) << c.name << " " << k;
            EXPECT_EQ(later.colorTable, whole[k].colorTable) << c.name << " " << k;
            EXPECT_EQ(later.colorsUsed, whole[k].colorsUsed);
            EXPECT_EQ(later.sizeImage, whole[k].sizeImage);
        }
    }
    EXPECT_GE(refused, 20);
    AMRStackBytes none;
    EXPECT_EQ(ReadAMRStackBytes(dir / "none.amr", none), AMRError::CannotOpen);
}

TEST(AMRRescale, UpsampledFunctionalSlicesStayInGreyRange)
{
    // Why: a 64 x 64 x 25 project converted to 256 x 256 must give grey levels 10..225 only.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grey(10, 225);
    AMRRescaleOptions o;  // bilinear, pixel centres, threshold 40
    std::vector<std::uint8_t> src(64 * 64), dst(256 * 256);
    for (int slice = 0; slice < 25; ++slice) {
        for (std::size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<std::uint8_t>(slice % 2 ? grey(rng) : ((i / 64 + i) % 2 ? 225 : 10));
        RescaleAMRPixels(src.data(), 64, 64, dst.data(), o);
        const auto [lo, hi] = std::minmax_element(dst.begin(), dst.end());
        EXPECT_GE(*lo, 10) << "slice " << slice;
        EXPECT_LE(*hi, 225) << "slice " << slice;
    }
    // Edge rows and columns repeat the border instead of extrapolating.
    std::vector<std::uint8_t> ramp = {10, 225};
    std::vector<std::uint8_t> out(4);
    o.newWidth = 4;
    o.newHeight = 1;
    o.threshold = 0;
    RescaleAMRPixels(ramp.data(), 2, 1, out.data(), o);  // positions -0.25, 0.25, 0.75, 1.25
    EXPECT_EQ(out, (std::vector<std::uint8_t>{10, 63, 171, 225}));
}

TEST(AMRRescale, StackRescaleUsesCornerPositions)
{
    // Why: rescaling a stack samples at c / W' x W - 0.5, unlike the conversion.
    std::vector<std::uint8_t> src = {20, 100, 180, 220};
    std::vector<std::uint8_t> out(8);
    AMRRescaleOptions o;
    o.newWidth = 8;
    o.newHeight = 1;
    o.threshold = 0;
    o.sampling = AMRRescaleOptions::Sampling::PixelCorners;
    RescaleAMRPixels(src.data(), 4, 1, out.data(), o);
    // x = c / 2 - 0.5: -0.5 (clamped 0), 0, 0.5, 1, 1.5, 2, 2.5, 3
    EXPECT_EQ(out, (std::vector<std::uint8_t>{20, 20, 60, 100, 140, 180, 200, 220}));
}

TEST(AMRRescale, NearestWithEqualSizeCopies)
{
    // Why: rescaling with bilinear off and equal sizes copies every slice unchanged.
    AMRSlice s = MakeSlice(49, 37, 3);
    AMRRescaleOptions o;
    o.newWidth = 49;
    o.newHeight = 37;
    o.bilinear = false;
    o.threshold = 0;
    for (auto sampling : {AMRRescaleOptions::Sampling::PixelCentres, AMRRescaleOptions::Sampling::PixelCorners}) {
        o.sampling = sampling;
        const AMRSlice r = RescaleAMRSlice(s, o);
        EXPECT_EQ(r.pixels, s.pixels);
    }
}

TEST(AMRRescale, ThresholdAndInversion)
{
    // Why: the background below the threshold becomes black (or white), and inversion mirrors the grey ramp.
    const std::uint8_t src[6] = {5, 39, 40, 100, 225, 230};
    std::uint8_t out[6];
    AMRRescaleOptions o;
    o.newWidth = 6;
    o.newHeight = 1;
    o.bilinear = false;
    o.threshold = 40;
    RescaleAMRPixels(src, 6, 1, out, o);
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{10, 10, 40, 100, 225, 230}));
    o.invert = true;
    RescaleAMRPixels(src, 6, 1, out, o);
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{225, 225, 195, 135, 10, 10}));
    o.invert = false;
    o.invertBackground = true;
    RescaleAMRPixels(src, 6, 1, out, o);
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{225, 225, 40, 100, 225, 230}));
}

TEST(AMRFlip, MirrorsAndTwiceGivesTheOriginal)
{
    // Why: a horizontally flipped copy flipped again must equal the document's slices.
    const AMRSlice s = MakeSlice(5, 3, 1);
    const AMRSlice h = FlipAMRSliceHorizontally(s);
    const AMRSlice v = FlipAMRSliceVertically(s);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(h.At(x, y), s.At(4 - x, y));
            EXPECT_EQ(v.At(x, y), s.At(x, 2 - y));
        }
    EXPECT_EQ(FlipAMRSliceHorizontally(h).pixels, s.pixels);
    EXPECT_EQ(FlipAMRSliceVertically(v).pixels, s.pixels);
}

namespace {

void PutU32At(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The bytes the program's bitmap class writes for a bitmap.
std::vector<std::uint8_t> DIBBytes(const CDIB& dib)
{
    std::ostringstream out;
    EXPECT_EQ(dib.Write(out), 1);
    const std::string s = out.str();
    return {s.begin(), s.end()};
}

// The colour table of a new image of the bitmap class.
std::array<std::uint8_t, 1024> NewImageColourTable()
{
    RGBQuad table[256];
    BuildDisplayColorTable(table);
    std::array<std::uint8_t, 1024> t{};
    for (int i = 0; i < 256; ++i) {
        t[4 * i + 0] = table[i].rgbBlue;
        t[4 * i + 1] = table[i].rgbGreen;
        t[4 * i + 2] = table[i].rgbRed;
        t[4 * i + 3] = table[i].rgbReserved;
    }
    return t;
}

}  // namespace

TEST(AMRFormat, ReadsSlicesThatEndAtTheirFileSize)
{
    // Why: a slice ends where its file header's size says, which may count
    // bytes after the pixels; the bitmap class reads such a slice on its own,
    // so the stack reader must take it and find the next slice after it.
    std::vector<AMRSlice> slices = {MakeSlice(6, 3, 0), MakeSlice(5, 4, 1)};
    std::vector<std::uint8_t> first, second;
    EncodeAMRBitmap(slices[0], first);
    EncodeAMRBitmap(slices[1], second);
    const std::size_t padding = 6;
    first.insert(first.end(), padding, 0xEE);
    PutU32At(first, 2, static_cast<std::uint32_t>(first.size()));

    CDIB alone;
    ASSERT_EQ(alone.ReadFromMemory(first.data(), first.size()), 1) << alone.GetLastReadError();
    EXPECT_EQ(alone.GetWidth(), 6);

    std::vector<std::uint8_t> stack = {2, 0};
    stack.insert(stack.end(), first.begin(), first.end());
    stack.insert(stack.end(), second.begin(), second.end());
    std::vector<AMRSlice> out;
    ASSERT_EQ(DecodeAMRStack(stack.data(), stack.size(), out), AMRError::None);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].pixels, slices[0].pixels);
    EXPECT_EQ(out[1].pixels, slices[1].pixels);
    EXPECT_EQ(out[1].width, 5);
}

TEST(AMRFormat, WritesEachSliceAsTheBitmapClassWritesIt)
{
    // Why: the header fields of a slice (image size, colour count) must be the
    // ones the bitmap class writes, for a new image and for a read one.
    AMRSlice fresh(7, 3);
    CDIB dib;
    ASSERT_EQ(dib.CreateImage(7, 3), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            fresh.At(x, y) = static_cast<std::uint8_t>(20 + x + 9 * y);
            *dib.GetPixelAddress(x, y) = static_cast<std::uint8_t>(20 + x + 9 * y);
        }
    std::vector<std::uint8_t> encoded;
    EncodeAMRBitmap(fresh, encoded);
    EXPECT_EQ(encoded, DIBBytes(dib));
    EXPECT_EQ(fresh.colorTable, NewImageColourTable());

    // A bitmap with unusual header values is written back as the class writes it.
    BitmapInfo* info = dib.GetBitmapInfo();
    info->bmiHeader.biSizeImage = 0;
    info->bmiHeader.biClrUsed = 236;
    info->bmiHeader.biClrImportant = 12;
    info->bmiHeader.biXPelsPerMeter = 3780;
    const std::vector<std::uint8_t> file = DIBBytes(dib);
    std::vector<std::uint8_t> stack = {1, 0};
    stack.insert(stack.end(), file.begin(), file.end());
    std::vector<AMRSlice> out;
    ASSERT_EQ(DecodeAMRStack(stack.data(), stack.size(), out), AMRError::None);
    encoded.clear();
    EncodeAMRBitmap(out[0], encoded);
    CDIB reread;
    ASSERT_EQ(reread.ReadFromMemory(file.data(), file.size()), 1);
    EXPECT_EQ(encoded, DIBBytes(reread));
}

TEST(AMRRescale, RescaledAndFlippedCopiesCarryTheColoursOfANewImage)
{
    // Why: the copies are new images: they take the default colour table and
    // header values, not those of the source slice.
    AMRSlice s = MakeSlice(6, 4, 2);
    s.xPelsPerMeter = 2835;
    s.colorsImportant = 7;
    const auto table = NewImageColourTable();
    ASSERT_NE(s.colorTable, table);
    AMRRescaleOptions o;
    o.newWidth = 12;
    o.newHeight = 8;
    const AMRSlice copies[] = {RescaleAMRSlice(s, o), FlipAMRSliceHorizontally(s), FlipAMRSliceVertically(s)};
    for (const AMRSlice& c : copies) {
        EXPECT_EQ(c.colorTable, table);
        EXPECT_EQ(c.xPelsPerMeter, 0);
        EXPECT_EQ(c.colorsImportant, 0u);
        std::vector<std::uint8_t> fromCopy, fromNew;
        EncodeAMRBitmap(c, fromCopy);
        AMRSlice fresh(c.width, c.height);
        fresh.pixels = c.pixels;
        EncodeAMRBitmap(fresh, fromNew);
        EXPECT_EQ(fromCopy, fromNew);
    }
}
