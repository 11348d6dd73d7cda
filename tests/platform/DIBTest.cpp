// The 8-bit bitmap: layout in memory, .bmp round trips (also through Pillow
// and Qt's own reader as independent codecs), malformed files, pixel drawing.
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/MessageBox.h"
#include "platform/DIB.h"
#include "platform/DisplayPalette.h"

namespace {

// Mixes position and width, so a shifted row or an image of another width gives other values. The
// sum wraps to a byte: Pattern(5, 4, 6) is 35 + 52 + 6 = 93.
uint8_t Pattern(int x, int y, int w) { return static_cast<uint8_t>((x * 7 + y * 13 + w) % 256); }

void FillPattern(CDIB& dib)
{
    // Addresses each pixel by its screen position, so the padding at the end of the rows is not
    // written.
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            *dib.GetPixelAddress(x, y) = Pattern(x, y, dib.GetWidth());
}

// Gives the three channels different values for nearly every index, so that swapped channels show
// up: index 60 becomes red 60, green 195 and blue 44 (300 wrapped to a byte).
void SetTestColors(CDIB& dib)
{
    for (int i = 0; i < 256; ++i) {
        RGBQuad& c = dib.GetBitmapInfo()->bmiColors[i];
        c.rgbRed = static_cast<uint8_t>(i);
        c.rgbGreen = static_cast<uint8_t>(255 - i);
        c.rgbBlue = static_cast<uint8_t>((i * 5) % 256);
    }
}

std::string WriteToString(const CDIB& dib)
{
    std::ostringstream out(std::ios::binary);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(dib.Write(out), 1);
    return out.str();
}

// Overwrites two bytes, low byte first, as .bmp headers store numbers. Both bytes must already
// exist in s; then its length and the later offsets stay as they were.
void PutU16(std::string& s, std::size_t at, uint16_t v)
{
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    s.replace(at, 2, bytes, 2);
}
void PutU32(std::string& s, std::size_t at, uint32_t v)
{
    char bytes[4];
    // Low byte first: 1078 (0x436) is stored as 36 04 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    s.replace(at, 4, bytes, 4);
}
uint32_t GetU32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    // Goes from the highest byte down. The cast to uint8_t matters where char is signed: a byte of
    // 0x80 or more would otherwise extend its sign over the upper bits.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// Runs a Python script; returns its standard output, fails the test on error.
std::string RunPython(const QString& script, const QStringList& args = {})
{
    // The system's interpreter, which has the distribution's numpy and Pillow.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, QStringList{"-c", script} + args);
    // Waits up to 60 seconds; a script that hangs or cannot be started fails here.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // A Python assert that fails ends the interpreter with a nonzero code, so checks made inside a
    // script fail the C++ test here, with the traceback as the message.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

}  // namespace

TEST(DIB, NewBitmapIs16x16OfIndexZeroWithDisplayColours)
{
    CDIB dib;
    EXPECT_EQ(dib.GetWidth(), 16);
    EXPECT_EQ(dib.GetHeight(), 16);
    EXPECT_EQ(dib.GetBitmapInfo()->bmiHeader.biBitCount, 8);
    EXPECT_EQ(dib.GetBitmapInfo()->bmiHeader.biSize, 40u);
    EXPECT_EQ(dib.GetBitmapInfo()->bmiHeader.biPlanes, 1);
    EXPECT_EQ(dib.GetBitmapInfo()->bmiHeader.biClrUsed, 0u);
    EXPECT_EQ(dib.GetNumColors(), 256);
    for (std::size_t i = 0; i < dib.GetBitsSize(); ++i)
        ASSERT_EQ(dib.GetBits()[i], 0);
    const RGBQuad& white = dib.GetBitmapInfo()->bmiColors[250];
    EXPECT_EQ(white.rgbRed, 255);
    EXPECT_EQ(white.rgbGreen, 255);
    EXPECT_EQ(white.rgbBlue, 255);
    const DIBRect r = dib.GetRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 16);
    EXPECT_EQ(r.bottom, 16);
}

TEST(DIB, RowsArePaddedAndStoredBottomUp)
{
    CDIB dib;
    ASSERT_EQ(dib.CreateImage(5, 3), 1);
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 8 bytes, and 3 rows take 24.
    EXPECT_EQ(dib.GetStride(), 8u);
    EXPECT_EQ(dib.GetBitsSize(), 24u);
    // Pixel (0, 0) is the top-left on screen: the first pixel of the last row in memory.
    EXPECT_EQ(dib.GetPixelAddress(0, 0), dib.GetBits() + 2 * 8);
    // Row 2 is the bottom one and so the first in memory, which leaves only the x offset of 4.
    EXPECT_EQ(dib.GetPixelAddress(4, 2), dib.GetBits() + 4);
    // Positions just outside the image give null instead of an address in the padding or in
    // another row.
    EXPECT_EQ(dib.GetPixelAddress(5, 0), nullptr);
    EXPECT_EQ(dib.GetPixelAddress(0, 3), nullptr);
    EXPECT_EQ(dib.GetPixelAddress(-1, 0), nullptr);
}

TEST(DIB, WriteThenReadGivesTheSameImage)
{
    // The widths cover every remainder modulo 4, and so every amount of row padding from 0 to 3
    // bytes.
    for (int width : {1, 2, 3, 4, 5, 7, 8, 13, 64}) {
        SCOPED_TRACE(width);
        CDIB dib;
        ASSERT_EQ(dib.CreateImage(width, 3), 1);
        SetTestColors(dib);
        FillPattern(dib);
        const std::string bytes = WriteToString(dib);
        // Rounds up to a multiple of 4: width 5 gives 8, width 8 stays 8, width 13 gives 16.
        const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t(3);
        // 1078 bytes come before the pixels: a 14-byte file header, a 40-byte info header and 256
        // colours of 4 bytes.
        ASSERT_EQ(bytes.size(), stride * 3 + 1078);
        EXPECT_EQ(GetU32(bytes, 2), stride * 3 + 1078);  // bfSize
        EXPECT_EQ(GetU32(bytes, 10), 1078u);             // bfOffBits
        // The bottom row comes first in the file.
        EXPECT_EQ(static_cast<uint8_t>(bytes[1078]), Pattern(0, 2, width));

        CDIB back;
        std::istringstream in(bytes, std::ios::binary);
        ASSERT_EQ(back.Read(in), 1) << back.GetLastReadError();
        EXPECT_EQ(back.GetWidth(), width);
        EXPECT_EQ(back.GetHeight(), 3);
        EXPECT_EQ(std::memcmp(back.GetBitmapInfo()->bmiColors, dib.GetBitmapInfo()->bmiColors, 1024), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(*back.GetPixelAddress(x, y), Pattern(x, y, width));
        // Reading must stop exactly behind the bitmap, because another one may follow in the same
        // stream.
        EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(bytes.size()));
    }
}

TEST(DIB, ReadsSeveralBitmapsOneAfterTheOther)
{
    CDIB a, b;
    a.CreateImage(3, 2);
    b.CreateImage(6, 5);
    FillPattern(a);
    FillPattern(b);
    // One stream holds both bitmaps back to back. Serialize writes when its flag is true and reads
    // when it is false, and the reads must come in the order of the writes.
    std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
    a.Serialize(file, true);
    b.Serialize(file, true);
    file.seekg(0);
    CDIB x, y;
    x.Serialize(file, false);
    y.Serialize(file, false);
    EXPECT_EQ(x.GetWidth(), 3);
    EXPECT_EQ(y.GetWidth(), 6);
    // The last pixel of the second bitmap comes out right only if the first read consumed neither
    // too much nor too little.
    EXPECT_EQ(*y.GetPixelAddress(5, 4), Pattern(5, 4, 6));
}

TEST(DIB, SaveAndLoadThroughFiles)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("round.bmp").toStdString();
    CDIB dib;
    dib.CreateImage(7, 4);
    SetTestColors(dib);
    FillPattern(dib);
    ASSERT_EQ(dib.Save(path), 1);
    // No temporary file may stay beside the target after a successful save.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".tmp~")));
    CDIB back;
    ASSERT_EQ(back.Load(path), 1);
    EXPECT_EQ(*back.GetPixelAddress(6, 3), Pattern(6, 3, 7));

    // Qt's own decoder reads the file the same way.
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 7);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) {
            const int i = Pattern(x, y, 7);
            ASSERT_EQ(image.pixel(x, y), qRgb(i, 255 - i, (i * 5) % 256)) << x << "," << y;
        }
}

TEST(DIB, SaveReportsAFileThatCannotBeCreated)
{
    // Created before the call so that the message Save shows is recorded.
    MessageRecorder messages;
    CDIB dib;
    EXPECT_EQ(dib.Save("/nonexistent-folder/x/y.bmp"), 0);
    EXPECT_EQ(messages.LastText(), "Failed to open file");
}

TEST(DIB, LoadOfAMissingFileFailsSilently)
{
    MessageRecorder messages;
    CDIB dib;
    // A missing file is reported by the return value alone, whereas a file that exists but is
    // malformed also shows a message.
    EXPECT_EQ(dib.Load("/nonexistent-folder/none.bmp"), 0);
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(DIB, PillowWrittenBitmapsAreRead)
{
    QTemporaryDir dir;
    // The script repeats the formulas of Pattern and SetTestColors in Python; a change to either
    // must be made here too, and in the script of the reverse test.
    const QString script = R"PY(
import sys, numpy as np
from PIL import Image
folder = sys.argv[1]
for w in (1, 2, 3, 4, 5, 7, 8, 13):
    h = 5
    a = np.array([[(x * 7 + y * 13 + w) % 256 for x in range(w)] for y in range(h)], dtype=np.uint8)
    im = Image.frombytes('P', (w, h), a.tobytes())
    pal = []
    for i in range(256):
        pal += [i, 255 - i, (i * 5) % 256]
    im.putpalette(pal)
    im.save('%s/pil_%d.bmp' % (folder, w))
)PY";
    RunPython(script, {dir.path()});
    // The same widths as in the script, which writes one file for each.
    for (int w : {1, 2, 3, 4, 5, 7, 8, 13}) {
        SCOPED_TRACE(w);
        CDIB dib;
        ASSERT_EQ(dib.Load(dir.filePath(QString("pil_%1.bmp").arg(w)).toStdString()), 1) << dib.GetLastReadError();
        ASSERT_EQ(dib.GetWidth(), w);
        ASSERT_EQ(dib.GetHeight(), 5);
        ASSERT_EQ(dib.GetBitmapInfo()->bmiHeader.biBitCount, 8);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t i = *dib.GetPixelAddress(x, y);
                ASSERT_EQ(i, Pattern(x, y, w));
                const RGBQuad& c = dib.GetBitmapInfo()->bmiColors[i];
                ASSERT_EQ(c.rgbRed, i);
                ASSERT_EQ(c.rgbGreen, 255 - i);
                ASSERT_EQ(c.rgbBlue, (i * 5) % 256);
            }
    }
}

TEST(DIB, PillowReadsWrittenBitmaps)
{
    QTemporaryDir dir;
    // The script below opens one file per width, so both lists must stay the same.
    for (int w : {1, 3, 4, 6, 9}) {
        CDIB dib;
        dib.CreateImage(w, 4);
        SetTestColors(dib);
        FillPattern(dib);
        ASSERT_EQ(dib.Save(dir.filePath(QString("ours_%1.bmp").arg(w)).toStdString()), 1);
    }
    const QString script = R"PY(
import sys
from PIL import Image
folder = sys.argv[1]
for w in (1, 3, 4, 6, 9):
    im = Image.open('%s/ours_%d.bmp' % (folder, w))
    assert im.mode == 'P', im.mode
    assert im.size == (w, 4), im.size
    pal = im.getpalette()
    for y in range(4):
        for x in range(w):
            i = im.getpixel((x, y))
            assert i == (x * 7 + y * 13 + w) % 256, (w, x, y, i)
            assert pal[3 * i:3 * i + 3] == [i, 255 - i, (i * 5) % 256]
print('OK')
)PY";
    // The script prints OK only after its asserts have passed; print adds the newline.
    EXPECT_EQ(RunPython(script, {dir.path()}), "OK\n");
}

TEST(DIB, ReadsTheOlderCoreHeader)
{
    // A 3 x 2 image with a 12-byte header and 3-byte colour entries (2 colours, 1 bit).
    CDIB reference;
    reference.CreateImage(3, 2);
    std::string s;
    s += "BM";
    s.append(4, '\0');
    s.append(4, '\0');
    s.append(4, '\0');
    s.append(12, '\0');
    // The size field of 12 selects the short header, whose width, height, planes and bit count are
    // 16-bit numbers at offsets 18, 20, 22 and 24. The bit count is 8, so 256 colours follow.
    PutU32(s, 14, 12);
    PutU16(s, 18, 3);
    PutU16(s, 20, 2);
    PutU16(s, 22, 1);
    PutU16(s, 24, 8);
    // 256 colours of 3 bytes: blue, green, red
    for (int i = 0; i < 256; ++i) {
        // Three different ramps make the byte order visible: entry 10 is blue 5, green 10 and red
        // 245, as checked at the end.
        s += static_cast<char>(i / 2);
        s += static_cast<char>(i);
        s += static_cast<char>(255 - i);
    }
    // Taken before the pixels are appended: 14 + 12 bytes of headers and 768 of colours put them
    // at 794.
    const uint32_t offset = static_cast<uint32_t>(s.size());
    // The explicit length is needed because the data holds zero bytes, at which a plain C string
    // would end. Each row is 3 pixels and 1 byte of padding.
    s += std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);  // bottom row first
    PutU32(s, 2, static_cast<uint32_t>(s.size()));
    PutU32(s, 10, offset);

    CDIB dib;
    ASSERT_EQ(dib.ReadFromMemory(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 1) << dib.GetLastReadError();
    // In memory the header has the 40-byte form whatever the file used, and the 3-byte colours are
    // widened to four with a reserved byte of 0.
    EXPECT_EQ(dib.GetBitmapInfo()->bmiHeader.biSize, 40u);
    EXPECT_EQ(dib.GetWidth(), 3);
    EXPECT_EQ(dib.GetHeight(), 2);
    EXPECT_EQ(*dib.GetPixelAddress(0, 0), 4);  // top row is the second in the file
    EXPECT_EQ(*dib.GetPixelAddress(2, 1), 3);
    const RGBQuad& c = dib.GetBitmapInfo()->bmiColors[10];
    EXPECT_EQ(c.rgbBlue, 5);
    EXPECT_EQ(c.rgbGreen, 10);
    EXPECT_EQ(c.rgbRed, 245);
    EXPECT_EQ(c.rgbReserved, 0);
}

// Each malformed file is refused and the bitmap keeps its previous image.
TEST(DIB, MalformedFilesAreRefused)
{
    CDIB good;
    good.CreateImage(5, 3);
    FillPattern(good);
    const std::string valid = WriteToString(good);

    struct Case {
        const char* name;
        // Takes the bytes by value, so each case spoils its own copy and the valid file stays
        // whole for the next.
        std::function<std::string(std::string)> damage;
    };
    // Each case spoils one property of a valid 5 x 3 file of 1102 bytes. The offsets are those of
    // the 40-byte header form: 2 file size, 10 pixel offset, 14 header size, 18 width, 22 height,
    // 28 bit count, 30 compression, 46 colour count. The short pixel block lowers the size field
    // along with the data, to 1094, so the two agree and only the comparison with the image's 24
    // pixel bytes can reveal it.
    const std::vector<Case> cases = {
        {"empty file", [](std::string) { return std::string(); }},
        {"not BM", [](std::string s) { s[0] = 'X'; return s; }},
        {"cut inside file header", [](std::string s) { return s.substr(0, 10); }},
        {"cut inside info header", [](std::string s) { return s.substr(0, 30); }},
        {"unknown header size", [](std::string s) { PutU32(s, 14, 64); return s; }},
        {"file size below pixel offset", [](std::string s) { PutU32(s, 2, 1000); return s; }},
        {"file cut short", [](std::string s) { return s.substr(0, s.size() - 3); }},
        {"file size beyond the file", [](std::string s) { PutU32(s, 2, static_cast<uint32_t>(s.size() + 100)); return s; }},
        {"pixel block shorter than the image",
         [](std::string s) { PutU32(s, 2, static_cast<uint32_t>(s.size() - 8)); return s.substr(0, s.size() - 8); }},
        {"pixel offset inside the colour table", [](std::string s) { PutU32(s, 10, 500); return s; }},
        {"colour count above 256 on a 24-bit header",
         [](std::string s) { PutU16(s, 28, 24); PutU32(s, 46, 100000); return s; }},
        {"colour count above 256 on an 8-bit header", [](std::string s) { PutU32(s, 46, 300); return s; }},
        {"compressed", [](std::string s) { PutU32(s, 30, 1); return s; }},
        {"negative height", [](std::string s) { PutU32(s, 22, static_cast<uint32_t>(-3)); return s; }},
        {"zero width", [](std::string s) { PutU32(s, 18, 0); return s; }},
        {"huge width", [](std::string s) { PutU32(s, 18, 0x7FFFFFFF); return s; }},
        {"zero bit count", [](std::string s) { PutU16(s, 28, 0); return s; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDIB dib;
        // The previous image differs in size from the 5 x 3 file and carries a marker pixel, so a
        // refused read that had already changed something would show.
        dib.CreateImage(2, 2);
        *dib.GetPixelAddress(1, 1) = 77;
        const std::string bad = c.damage(valid);
        std::istringstream in(bad, std::ios::binary);
        EXPECT_EQ(dib.Read(in), 0);
        EXPECT_FALSE(dib.GetLastReadError().empty());
        EXPECT_EQ(dib.GetWidth(), 2);
        EXPECT_EQ(dib.GetHeight(), 2);
        EXPECT_EQ(*dib.GetPixelAddress(1, 1), 77);
        // The same bytes go through the memory reader too, which must refuse them and leave the
        // image alone just like the stream reader.
        EXPECT_EQ(dib.ReadFromMemory(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()), 0);
        EXPECT_EQ(*dib.GetPixelAddress(1, 1), 77);
    }
}

TEST(DIB, LoadingAMalformedFileShowsAMessage)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("bad.bmp").toStdString();
    {
        // The inner block closes the stream, and so flushes the text to disk, before Load opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out << "BM and then nothing that makes sense";
    }
    MessageRecorder messages;
    CDIB dib;
    EXPECT_EQ(dib.Load(path), 0);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_TRUE(messages.Has("ERROR:"));
    // The bitmap still has the 16 x 16 image it was constructed with.
    EXPECT_EQ(dib.GetWidth(), 16);
}

TEST(DIB, WideningAndMappingToAPalette)
{
    CDIB dib;
    dib.CreateImage(4, 1);
    for (int i = 0; i < 256; ++i) {
        // A grey ramp makes each index equal to its brightness, so the expected matches can be
        // worked out by hand.
        RGBQuad& c = dib.GetBitmapInfo()->bmiColors[i];
        c.rgbRed = c.rgbGreen = c.rgbBlue = static_cast<uint8_t>(i);
    }
    *dib.GetPixelAddress(0, 0) = 0;
    *dib.GetPixelAddress(1, 0) = 100;
    *dib.GetPixelAddress(2, 0) = 200;
    *dib.GetPixelAddress(3, 0) = 255;
    CPalette palette;
    palette.Entries() = {{0, 0, 0, 0}, {255, 255, 255, 0}, {90, 90, 90, 0}};
    EXPECT_EQ(dib.MapColorsToPalette(nullptr), 0);
    EXPECT_EQ(dib.SetColorTableFromPalette(nullptr), 0);
    // Pixels move to the palette entry with the nearest colour. 100 is 10 away from the grey 90,
    // giving index 2; 200 is 55 from white but 110 from that grey, giving index 1.
    ASSERT_EQ(dib.MapColorsToPalette(&palette), 1);
    EXPECT_EQ(*dib.GetPixelAddress(0, 0), 0);
    EXPECT_EQ(*dib.GetPixelAddress(1, 0), 2);
    EXPECT_EQ(*dib.GetPixelAddress(2, 0), 1);
    EXPECT_EQ(*dib.GetPixelAddress(3, 0), 1);
    EXPECT_EQ(dib.GetBitmapInfo()->bmiHeader.biClrUsed, 256u);
    // The colour table now holds the palette's colours, so the new indices still show the right
    // ones.
    EXPECT_EQ(dib.GetBitmapInfo()->bmiColors[2].rgbRed, 90);
}

TEST(DIB, CopySkipsTheTransparentIndexAndClips)
{
    CDIB src, dst;
    src.CreateImage(4, 4);
    dst.CreateImage(6, 6);
    dst.Fill(9);
    FillPattern(src);
    *src.GetPixelAddress(1, 1) = 5;
    // Destination position, size, source position, then the transparent index. A 4 x 4 block at
    // (3, 3) would reach past the 6 x 6 target, so only its first 3 x 3 pixels land.
    src.CopyTo(&dst, 3, 3, 4, 4, 0, 0, 5);
    EXPECT_EQ(*dst.GetPixelAddress(3, 3), Pattern(0, 0, 4));
    EXPECT_EQ(*dst.GetPixelAddress(4, 4), 9);  // transparent source pixel
    EXPECT_EQ(*dst.GetPixelAddress(5, 5), Pattern(2, 2, 4));
    EXPECT_EQ(*dst.GetPixelAddress(2, 2), 9);
    // With -1 no index is transparent, so the pixel of value 5 skipped above is copied this time.
    src.CopyTo(&dst, 0, 0, 2, 2, 1, 1, -1);
    EXPECT_EQ(*dst.GetPixelAddress(0, 0), 5);
}

TEST(DIB, LinesAndRectanglesGoIntoThePixels)
{
    CDIB dib;
    dib.CreateImage(10, 10);
    // Both end points belong to the line: the loop expects (0, 0) and (9, 9) to be set.
    dib.DrawLine(0, 0, 9, 9, 250);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*dib.GetPixelAddress(i, i), 250);
    EXPECT_EQ(*dib.GetPixelAddress(1, 0), 0);
    dib.DrawLine(-5, 5, 20, 5, 240, 3);  // clipped, 3 pixels wide
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(*dib.GetPixelAddress(x, 4), 240);
        EXPECT_EQ(*dib.GetPixelAddress(x, 6), 240);
    }
    // A width of 3 around y = 5 covers rows 4 to 6, so row 7 keeps its 0.
    EXPECT_EQ(*dib.GetPixelAddress(3, 7), 0);
    CDIB box;
    box.CreateImage(5, 5);
    // The right and bottom edges are exclusive: a rectangle to 5 draws its border in column 4 and
    // row 4. The inside is not filled.
    box.FrameRect(0, 0, 5, 5, 1);
    EXPECT_EQ(*box.GetPixelAddress(0, 4), 1);
    EXPECT_EQ(*box.GetPixelAddress(4, 2), 1);
    EXPECT_EQ(*box.GetPixelAddress(2, 2), 0);
}

TEST(DIB, OverrideColourTableReplacesEveryEntry)
{
    for (int i = 0; i < 256; ++i)
        g_OverrideColorTable.R[i] = g_OverrideColorTable.G[i] = g_OverrideColorTable.B[i] = static_cast<uint8_t>(i);
    // The flag must be on while the bitmap is made, since that is when its colour table is filled.
    g_bOverrideColorTable = 1;
    CDIB dib;
    dib.CreateImage(256, 256);
    // The flag is global, so it is switched off again before it can affect bitmaps of other tests;
    // the colours already in dib remain.
    g_bOverrideColorTable = 0;
    for (int i : {0, 5, 9, 100, 230, 246, 255}) {
        EXPECT_EQ(dib.GetBitmapInfo()->bmiColors[i].rgbRed, i);
        EXPECT_EQ(dib.GetBitmapInfo()->bmiColors[i].rgbBlue, i);
    }
}
