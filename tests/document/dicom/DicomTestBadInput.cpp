// Malformed DICOM files: every one is refused with a message naming the file
// (and the element where there is one); none ends the program, reads past
// the end or allocates more than the file can hold.

#include "document/DicomFixtures.h"

#include "document/dicom/DicomExport.h"
#include "document/dicom/DicomFile.h"
#include "document/dicom/DicomRename.h"
#include "document/dicom/DicomWalker.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>

using namespace dcmtest;

namespace {

// Only a name for the messages: the bytes are handed to the reader from memory, so no file has to
// exist at this path. It stands above kBadCases because that table copies it while it is being
// initialised, and globals of one source file are initialised in the order they are written.
const std::string kPath = "/data/bad.dcm";

// The elements of a small valid 16-bit image of 4 x 6 pixels.
std::vector<TestElement> ValidElements(Encoding enc)
{
    // The order is relied on by position elsewhere. Index 3 is Slice Thickness, 5 is Samples per
    // Pixel, 8 is Columns, and the Pixel Data is last, where back(), pop_back() and end() - 1
    // reach it. An element added in the middle shifts these, and the cases that insert or erase by
    // index then change something else.
    std::vector<TestElement> e;
    e.push_back(Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.4"));
    e.push_back(Text(0x0008, 0x0018, "UI", "1.2.3.4"));
    e.push_back(Text(0x0008, 0x0060, "CS", "MR"));
    e.push_back(Text(0x0018, 0x0050, "DS", "1.5"));
    e.push_back(Text(0x0020, 0x0032, "DS", "1\\2\\3"));
    e.push_back(US(0x0028, 0x0002, 1, enc));
    e.push_back(Text(0x0028, 0x0004, "CS", "MONOCHROME2"));
    e.push_back(US(0x0028, 0x0010, 4, enc));
    e.push_back(US(0x0028, 0x0011, 6, enc));
    e.push_back(Text(0x0028, 0x0030, "DS", "0.5\\0.5"));
    // Of 16 bits allocated 12 are stored, and the high bit is the stored count less one, 11.
    e.push_back(US(0x0028, 0x0100, 16, enc));
    e.push_back(US(0x0028, 0x0101, 12, enc));
    e.push_back(US(0x0028, 0x0102, 11, enc));
    // 4 rows x 6 columns x 2 bytes give 48 bytes of value, the number the truncation cases count
    // with. The length is left unset here, and the cases that need a wrong header set it to a
    // number that does not match the value.
    e.push_back({0x7FE0, 0x0010, "OW", RawPixels(FixturePixels(4, 6, 12, 3), 16), std::nullopt});
    return e;
}

// Gives a pointer into the vector, good only until an element is inserted or erased. WithLength
// and WithValue use it without a test for null, so they may be given only tags that ValidElements
// has.
TestElement* Find(std::vector<TestElement>& elements, std::uint16_t g, std::uint16_t e)
{
    for (TestElement& el : elements)
        if (el.group == g && el.element == e)
            return &el;
    return nullptr;
}

// The syntax argument has three meanings: "meta" writes a file header with the transfer syntax
// that belongs to enc, "none" returns the bare data set without a header, and other text is
// written as the transfer syntax itself. In the last case the elements are still encoded as enc,
// so header and data can be made to disagree.
std::string Encode(const std::vector<TestElement>& elements, Encoding enc, const std::string& syntax = "meta")
{
    DataSetWriter w(enc);
    for (const TestElement& el : elements)
        w.Add(el);
    if (syntax == "none")
        return w.Bytes();
    return w.File(syntax == "meta" ? SyntaxOf(enc) : syntax);
}

struct BadCase {
    const char* name;
    // A function and not a finished string, so the bytes are built when the test runs and not
    // while the table is initialised.
    std::function<std::string()> make;
    // Each part must occur somewhere in the message; their order and the text between them are not
    // checked.
    std::vector<std::string> expected;  // parts of the message
};

// A valid file with one change to its elements.
std::function<std::string()> Changed(std::function<void(std::vector<TestElement>&)> change,
                                     Encoding enc = Encoding::ExplicitLittle, std::string syntax = "meta")
{
    // Captures by value, because the returned function is stored in the table and runs long after
    // the arguments of this call are gone. Each run starts from fresh valid elements, so no case
    // sees the change of another.
    return [=] {
        std::vector<TestElement> e = ValidElements(enc);
        change(e);
        return Encode(e, enc, syntax);
    };
}

std::function<std::string()> WithLength(std::uint16_t g, std::uint16_t el, std::uint32_t length,
                                        Encoding enc = Encoding::ExplicitLittle)
{
    // Changes only the length written in the element's header; the value keeps its bytes. With a
    // length of 1 on the two-byte Bits Stored, for example, the header and the bytes after it no
    // longer agree.
    return Changed([=](std::vector<TestElement>& e) { Find(e, g, el)->length = length; }, enc);
}

std::function<std::string()> WithValue(std::uint16_t g, std::uint16_t el, std::string value)
{
    // Replaces the value and leaves the length unset, so the header tells the true size of the new
    // bytes: ten bytes of Pixel Data are reported as "holds 10 bytes", not as a truncated file.
    return Changed([=](std::vector<TestElement>& e) { Find(e, g, el)->value = value; });
}

std::function<std::string()> Compressed(const char* uid)
{
    // The Pixel Data, last in the list, gets an undefined length, and the items that follow it in
    // the list become its content. The uid goes into the meta header, so the refusal can name the
    // compression.
    return Changed(
        [](std::vector<TestElement>& e) {
            // Encapsulated pixel data: an item table, one fragment, the delimiter.
            e.back() = {0x7FE0, 0x0010, "OB", "", kDicomUndefinedLength};
            // Items and delimiters have no VR in DICOM, hence the empty strings. This first item
            // is the offset table, which may be empty.
            e.push_back({0xFFFE, 0xE000, "", "", 0u});
            e.push_back({0xFFFE, 0xE000, "", std::string(8, '\x55'), std::nullopt});
            // The sequence delimiter with length 0 ends the value of undefined length opened
            // above.
            e.push_back({0xFFFE, 0xE0DD, "", "", 0u});
        },
        Encoding::ExplicitLittle, uid);
}

std::string Deflated()
{
    // A meta header naming deflate, and a data set of compressed bytes in
    // which no Pixel Data tag can be seen.
    DataSetWriter w(Encoding::ExplicitLittle);
    // No element was added to the writer, so this is the file header alone, and the noise is
    // appended directly behind it.
    std::string file = w.File("1.2.840.10008.1.2.1.99");
    // The fixed seed gives the same bytes on every run. They lie between 0x20 and 0x5F (0x20 +
    // 63), so none of the bytes 7F, E0 and 10 of the Pixel Data tag can turn up by chance.
    std::mt19937 rng(4);
    for (int i = 0; i < 300; ++i)
        file += static_cast<char>(0x20 + rng() % 64);
    return file;
}

// The first text of each row becomes part of the test's name, so it has to be unique and made of
// letters and digits only, as the test framework demands. String literals that contain zero bytes
// are given with their length; without it the string would end at the first zero.
const BadCase kBadCases[] = {
    // Sizes with a length other than 2 (they used to end the program).
    {"RowsOfFourBytes", WithValue(0x0028, 0x0010, std::string("\4\0\0\0", 4)), {kPath, "(0028,0010) Rows", "length of 4"}},
    {"ColumnsEmpty", WithValue(0x0028, 0x0011, ""), {kPath, "(0028,0011) Columns", "length of 0"}},
    {"BitsAllocatedOfFourBytes", WithValue(0x0028, 0x0100, std::string("\x10\0\0\0", 4)), {kPath, "(0028,0100) Bits Allocated"}},
    {"BitsStoredOfOneByte", WithLength(0x0028, 0x0101, 1), {kPath, "(0028,0101) Bits Stored"}},
    {"HighBitUndefined", WithLength(0x0028, 0x0102, kDicomUndefinedLength, Encoding::ImplicitLittle),
     {kPath, "(0028,0102) High Bit"}},
    // Bits Allocated other than 8, 12, 16.
    {"BitsAllocated32", WithValue(0x0028, 0x0100, std::string("\x20\0", 2)),
     {"Unable to decode the used packing scheme:\n bit depth 32\n byte swapping: 0\n", kPath, "(0028,0100) Bits Allocated"}},
    {"BitsAllocated1", WithValue(0x0028, 0x0100, std::string("\1\0", 2)), {"bit depth 1", kPath}},
    {"ColourImage", WithValue(0x0028, 0x0002, std::string("\3\0", 2)), {kPath, "(0028,0002) Samples per Pixel is 3"}},
    {"RowsZero", WithValue(0x0028, 0x0010, std::string("\0\0", 2)), {kPath, "(0028,0010) Rows is missing or 0"}},
    {"NoColumns", Changed([](auto& e) { e.erase(e.begin() + 8); }), {kPath, "(0028,0011) Columns is missing"}},
    // Pixel Representation, Number of Frames and the rescale.
    {"PixelRepresentationOfFourBytes",
     Changed([](auto& e) { e.insert(e.end() - 1, {0x0028, 0x0103, "US", std::string("\1\0\0\0", 4), std::nullopt}); }),
     {kPath, "(0028,0103) Pixel Representation", "length of 4"}},
    {"MultiFrame", Changed([](auto& e) { e.insert(e.begin() + 5, Text(0x0028, 0x0008, "IS", "176")); }),
     {"ERROR: File >  " + kPath + "  <", "multi-frame image of 176 frames", "exported as single images"}},
    {"NumberOfFramesUndefined",
     Changed([](auto& e) { e.insert(e.begin() + 5, {0x0028, 0x0008, "IS", "", kDicomUndefinedLength}); },
             Encoding::ImplicitLittle),
     {kPath, "(0028,0008) Number of Frames", "undefined length"}},
    {"RescaleSlopeBeyondTheEnd",
     Changed([](auto& e) { e.insert(e.end() - 1, {0x0028, 0x1053, "UN", "20", 900000u}); }),
     {kPath, "truncated", "(0028,1053) Rescale Slope"}},
    // Lengths that do not fit.
    {"OddLength", WithLength(0x0008, 0x0060, 3), {"ERROR:", kPath, "(0008,0060)", "odd value length 3"}},
    {"ElementBeyondTheEnd",
     Changed([](auto& e) { e.insert(e.begin() + 3, TestElement{0x0009, 0x0010, "OB", "", 500000u}); }),
     {"ERROR:", kPath, "truncated", "(0009,0010)", "500000"}},
    {"ElementTooLarge",
     Changed([](auto& e) { e.insert(e.begin() + 3, TestElement{0x0009, 0x0010, "OB", "", 2000000u}); }),
     {"ERROR: Element size too large, problems interpreting/reading this DICOM file!", kPath, "(0009,0010)"}},
    {"SliceThicknessUndefined", WithLength(0x0018, 0x0050, kDicomUndefinedLength, Encoding::ImplicitLittle),
     {"ERROR:", kPath, "(0018,0050) Slice Thickness", "undefined length"}},
    {"HeaderCutOff",
     [] {
         const std::string full = Encode(ValidElements(Encoding::ExplicitLittle), Encoding::ExplicitLittle);
         // Cut where Slice Thickness begins, and put the tag of the Pixel
         // Data (with its "OW") there: too short for an element header.
         const std::size_t at = full.find(std::string("\x18\x00\x50\x00", 4));
         // These are the tag in little-endian order and the VR, 6 bytes in all. An explicit header
         // for OW takes 12: tag, VR, two reserved bytes and a four-byte length.
         return full.substr(0, at) + std::string("\xE0\x7F\x10\x00OW", 6);
     },
     {"ERROR: Read past the end of file !", kPath}},
    {"NoPixelData", Changed([](auto& e) { e.pop_back(); }), {"ERROR:", kPath, "no Pixel Data element (7FE0,0010)"}},
    {"PixelDataBeyondTheEnd",
     [] {
         const std::string full = Encode(ValidElements(Encoding::ExplicitLittle), Encoding::ExplicitLittle);
         // The Pixel Data ends the file, so the cut takes only pixels: 48 - 10 leaves the 38 bytes
         // the message must count.
         return full.substr(0, full.size() - 10);
     },
     {"ERROR:", kPath, "truncated", "Pixel Data", "38 bytes are left"}},
    {"PixelDataTooShort", WithValue(0x7FE0, 0x0010, std::string(10, '\1')), {"ERROR:", kPath, "holds 10 bytes", "48 bytes"}},
    {"EncapsulatedWithoutMeta",
     [] {
         // Without a meta header no transfer syntax tells of compression; the undefined length of
         // the Pixel Data is the sign left to go by.
         std::vector<TestElement> e = ValidElements(Encoding::ExplicitLittle);
         e.back() = {0x7FE0, 0x0010, "OB", "", kDicomUndefinedLength};
         e.push_back({0xFFFE, 0xE000, "", "", 0u});
         e.push_back({0xFFFE, 0xE0DD, "", "", 0u});
         return Encode(e, Encoding::ExplicitLittle, "none");
     },
     {"ERROR:", kPath, "compressed (encapsulated)"}},
    // Compressed transfer syntaxes, named.
    {"JpegBaseline", Compressed("1.2.840.10008.1.2.4.50"), {"ERROR:", kPath, "JPEG Baseline", "1.2.840.10008.1.2.4.50"}},
    {"JpegLossless", Compressed("1.2.840.10008.1.2.4.70"), {"JPEG Lossless", kPath}},
    {"JpegLs", Compressed("1.2.840.10008.1.2.4.80"), {"JPEG-LS Lossless", kPath}},
    {"Jpeg2000", Compressed("1.2.840.10008.1.2.4.91"), {"JPEG 2000", kPath}},
    {"Rle", Compressed("1.2.840.10008.1.2.5"), {"RLE Lossless", kPath}},
    {"Deflate", Deflated, {"ERROR:", kPath, "Deflated Explicit VR Little Endian", "1.2.840.10008.1.2.1.99"}},
    // Meta header and empty files.
    {"DicmWithoutMetaGroup",
     [] { return std::string(128, '\0') + "DICM" + Encode(ValidElements(Encoding::ExplicitLittle), Encoding::ExplicitLittle, "none"); },
     {"ERROR: Could not find expected metaheader group", kPath}},
    {"Empty", [] { return std::string(); }, {"ERROR:", kPath, "no Pixel Data"}},
    {"PreambleOnly", [] { return std::string(128, '\0') + "DICM"; }, {"ERROR:", kPath, "no Pixel Data"}},
    {"PixelTagOnly", [] { return std::string("\xE0\x7F\x10\x00", 4); }, {"ERROR: Read past the end of file !", kPath}},
};

// The cases below run as Faults/DicomBadInput, a suite apart from the plain DicomBadInput tests in
// this file. A test filter of "DicomBadInput.*" therefore does not run them.
class DicomBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(DicomBadInput, RefusedWithAMessage)
{
    const BadCase& c = GetParam();
    // Kept in a variable because the reader gets a bare pointer and a size into this string.
    const std::string bytes = c.make();
    DicomReadOptions options;
    options.nPosSlot = 2;
    DicomSeriesGeometry geometry;
    DicomImageData image;
    DicomMessage message;
    EXPECT_FALSE(ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kPath,
                                     options, geometry, image, message));
    for (const std::string& part : c.expected)
        EXPECT_NE(message.text.find(part), std::string::npos) << "\"" << part << "\" not in: " << message.text;
    // A refused read must not hand over pixels, so a caller that looks only at the image does not
    // take a partial one for real.
    EXPECT_TRUE(image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, DicomBadInput, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// The cases above are the faults of one element each; the valid file they
// start from is read (and DCMTK reads it too, where installed).
TEST(DicomBadInput, TheUnchangedFileIsValid)
{
    // The same elements in three encodings, so a failure in the fault cases can be put down to the
    // change they make and not to the fixture.
    for (Encoding enc : {Encoding::ExplicitLittle, Encoding::ExplicitBig, Encoding::ImplicitLittle}) {
        const std::string bytes = Encode(ValidElements(enc), enc);
        DicomSeriesGeometry geometry;
        DicomImageData image;
        DicomMessage message;
        EXPECT_TRUE(ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kPath,
                                        DicomReadOptions{}, geometry, image, message))
            << message.text;
        // Rows and columns differ on purpose: with a square image an exchange of the two would go
        // unnoticed.
        EXPECT_EQ(image.nDimY, 4);
        EXPECT_EQ(image.nDimX, 6);
        const std::string dcmdump = FindTool("dcmdump");
        // Without the tool this part is left out and the test still passes on the reader's result
        // alone.
        if (!dcmdump.empty()) {
            TempDir dir;
            WriteFile(dir / "valid.dcm", bytes);
            ToolResult run;
            DcmdumpValues(dcmdump, dir / "valid.dcm", &run);
            EXPECT_TRUE(run.Clean()) << run.err;
        }
    }
}

// Only a file that is not there is "not found"; a pipe, a folder or a limit
// of the process met on the open is named as what it is, so the user does not
// look for a file that is there.
TEST(DicomBadInput, AFileThatCanNotBeOpenedIsNamedForWhyItCanNot)
{
    TempDir dir;
    const std::string fifo = dir / "fifo";
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The reader has to find out what the path is without such a wait, or the test
    // hangs.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = dir / "good.dcm";
    WriteFile(good, Encode(ValidElements(Encoding::ExplicitLittle), Encoding::ExplicitLittle));
    struct Case {
        const char* what;
        std::string path;
        bool noFilesLeft;  // read with the limit of open files reached
        // The whole message for the first three cases, but only a part of it for the limit of open
        // files.
        std::string told;
    } cases[] = {
        {"missing", dir / "missing.dcm", false, "ERROR: File >  " + (dir / "missing.dcm") + "  < not found !"},
        {"a pipe", fifo, false,
         "ERROR: File >  " + fifo + "  < can not be read: it is no regular file (a device, a pipe or a socket)."},
        {"a folder", dir.Path(), false,
         "ERROR: File >  " + dir.Path() + "  < can not be read: it is a folder, not a file."},
        {"the limit of open files", good, true, "as many files open as its limit allows (ulimit -n)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DicomSeriesGeometry geometry;
        DicomImageData image;
        DicomMessage message;
        struct rlimit before {};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
        if (c.noFilesLeft) {
            // The lowest free descriptor is the limit: no file can be opened.
            const int lowestFree = ::dup(0);
            // dup gives the lowest free descriptor, so its number shows where the next open would
            // land. It is closed again at once and used only as a number.
            ASSERT_GE(lowestFree, 0);
            ::close(lowestFree);
            // The limit is one above the highest descriptor allowed. If the lowest free one is 5,
            // a limit of 5 permits 0 to 4, which are all taken. Only the soft limit is lowered, so
            // the process may raise it again without special rights.
            struct rlimit low = before;
            low.rlim_cur = static_cast<rlim_t>(lowestFree);
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        }
        const bool read = ReadDicomImage(c.path, DicomReadOptions{}, geometry, image, message);
        // Comes before the checks: a limit left low would carry over to the following cases and
        // tests, which could then open no files.
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        EXPECT_FALSE(read);
        if (c.noFilesLeft) {
            EXPECT_NE(message.text.find(c.told), std::string::npos) << message.text;
            EXPECT_EQ(message.text.find("not found"), std::string::npos) << message.text;
        } else {
            EXPECT_EQ(message.text, c.told);
        }
        EXPECT_EQ(message.type, static_cast<unsigned>(MB_ICONERROR));
    }
}

// Every cut of a valid file gives an image (only when the whole Pixel Data is
// there) or a message; flipped bytes in the header give one or the other.
TEST(DicomBadInput, TruncationsAndCorruptionsNeverCrash)
{
    for (Encoding enc : {Encoding::ExplicitLittle, Encoding::ExplicitBig, Encoding::ImplicitLittle}) {
        const std::string full = Encode(ValidElements(enc), enc);
        const std::size_t complete = full.size();
        // Started anew with the same seed for each encoding, so a failing trial can be repeated.
        std::mt19937 rng(11);
        std::vector<std::size_t> lengths;
        // Both ends belong to the range: 0 is the empty file, and the full length is the one that
        // must succeed.
        for (std::size_t n = 0; n <= complete; ++n)
            lengths.push_back(n);
        for (std::size_t n : lengths) {
            const std::string cut = full.substr(0, n);
            DicomSeriesGeometry geometry;
            DicomImageData image;
            DicomMessage message;
            const bool ok = ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), kPath,
                                                DicomReadOptions{}, geometry, image, message);
            // The Pixel Data is last and its length exact, so even one missing byte has to be
            // noticed.
            EXPECT_EQ(ok, n == complete) << "cut at " << n;
            if (!ok) {
                EXPECT_NE(message.text.find(kPath), std::string::npos) << "cut at " << n << ": " << message.text;
            }
        }
        for (int trial = 0; trial < 3000; ++trial) {
            std::string bad = full;
            const int flips = 1 + static_cast<int>(rng() % 4);
            // The positions run from 128, just behind the preamble, to the byte before the last
            // 48. The damage therefore hits the "DICM" mark, the meta header and the elements but
            // leaves the pixels alone.
            for (int k = 0; k < flips; ++k)
                bad[128 + rng() % (complete - 48 - 128)] = static_cast<char>(rng());
            DicomSeriesGeometry geometry;
            DicomImageData image;
            DicomMessage message;
            const bool ok = ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), kPath,
                                                DicomReadOptions{}, geometry, image, message);
            if (ok) {
                // A changed Rows or Columns may still give a readable image, so the dimensions are
                // not fixed here, only their agreement with the pixel count. The cast keeps the
                // product from overflowing an int.
                EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.nDimX) * image.nDimY);
            } else {
                EXPECT_FALSE(message.text.empty());
            }
            // The other two walkers on the same bytes.
            DicomIds ids;
            // The result is ignored: with random damage either outcome is right, and the point is
            // that the call returns.
            ReadDicomIdsBytes(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), ids);
            // The slice itself has the 256 x 256 size the export asks for, so a refusal comes from
            // the damaged template.
            std::vector<std::uint8_t> slice(256 * 256, 7);
            DicomExportState state;
            std::string out;
            DicomMessage exportMessage;
            if (!FormatDicomSlice(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), kPath, 1,
                                  {slice.data(), 256, 256, 256}, state, out, exportMessage)) {
                EXPECT_FALSE(exportMessage.text.empty());
            }
        }
    }
}

} // namespace
