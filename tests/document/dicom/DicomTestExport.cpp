// Slices exported as copies of a DICOM template: DCMTK reads every exported
// file without complaint and finds the rewritten values and the slice; the
// program's reader reads them back; every element not rewritten is the
// template's.

#include "document/DicomFixtures.h"

#include "document/dicom/DicomExport.h"
#include "document/dicom/DicomFile.h"
#include "document/dicom/DicomWalker.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace dcmtest;

namespace {

// A 256 x 256 slice (with a wider row stride, as bitmaps have) whose values
// depend on the image number.
struct Slice {
    // 260 bytes a row for 256 pixels, 66560 bytes in all.
    explicit Slice(int seed) : bytes(260 * 256)
    {
        // The four bytes beyond the width are filled by the same formula and not with zeros. Code
        // that takes the rows as 256 bytes apart reads values shifted by 4 more in each row, which
        // the pixel comparison shows. As an example, seed 4 at x = 3, y = 0 gives 9 + 0 + 44 = 53.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 260; ++x)
                bytes[static_cast<std::size_t>(y) * 260 + x] = static_cast<std::uint8_t>((x * 3 + y * 7 + seed * 11) & 0xFF);
    }
    // Width, height and stride over a pointer into bytes; the Slice must live as long as the
    // bitmap is used. A temporary as in Slice(1).Bitmap() lasts until the end of the whole call it
    // is an argument of, which is long enough.
    DicomSliceBitmap Bitmap() const { return {bytes.data(), 256, 256, 260}; }
    int At(int x, int y) const { return bytes[static_cast<std::size_t>(y) * 260 + x]; }
    std::vector<std::uint8_t> bytes;
};

struct TemplateCase {
    const char* name;
    DumpFixture fixture;
    std::string imageNumber;  // the template's Image Number text
    std::string windowWidth;  // the template's Window Width text
    bool groupLengths;        // the template has group length elements
    // The element keeps the template's length, so what can be written depends on it. "400" takes
    // four bytes with its padding and becomes "2048"; the six bytes of "1200.5" give "  2048", set
    // to the right; the two bytes of "99" have no room for 2048, and "99" is expected.
    std::string expectedWindowWidth;
};

// Names the case in test output (without it the test framework prints the
// object's bytes, padding included, which are never initialised).
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class DicomExportVsDcmtk : public ::testing::TestWithParam<TemplateCase> {};

// Tags in the form dcmdump prints them, with small hex letters, since they are looked up among its
// output. The group length (0028,0000) is left out on purpose: these templates' rewritten elements
// of that group keep their lengths, so the stored sum must stay the template's.
const std::set<std::string> kRewritten = {"(0020,0000)", "(7fe0,0000)", "(0020,0013)", "(0020,0032)", "(0028,0010)",
                                          "(0028,0011)", "(0028,0100)", "(0028,0101)", "(0028,0102)",
                                          "(0028,1051)", "(7fe0,0010)"};

// The group length of a group that the file's elements add up to, and the
// stored one.
std::uint32_t GroupLength(const std::string& bytes, std::uint16_t group, std::uint32_t& stored)
{
    // The walker needs to know the encoding and where the data set begins, so the layout is probed
    // first.
    DicomLayout layout;
    ProbeDicomLayout(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), layout);
    DicomElementWalker walker(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), layout);
    DicomElement e;
    std::uint32_t sum = 0;
    stored = 0;
    // Next reads an element's header and Skip moves past its value, so both are needed for each
    // step. An element counts with its header (valueOffset - offset) and its value; the group
    // length element itself is not part of the sum.
    while (walker.Next(e)) {
        if (e.group == group && e.element == 0x0000)
            stored = walker.ValueU32(e);
        else if (e.group == group)
            sum += static_cast<std::uint32_t>(e.valueOffset - e.offset) + e.length;
        // Stops only after the Pixel Data has been counted, so the function works for group 7FE0
        // too.
        if (e.Is(0x7FE0, 0x0010))
            break;
        walker.Skip(e);
    }
    return sum;
}

TEST_P(DicomExportVsDcmtk, ExportedFilesReadBackWithTheWrittenValues)
{
    DCMTK_REQUIRE("dump2dcm", "dcmdump", "dcm2pnm");
    const TemplateCase& c = GetParam();
    TempDir dir;
    FixtureGeometry g;
    // The z text ends in a zero that a number would lose. It lets the check at the end tell
    // whether the text itself was kept or a number printed again.
    g.position = "-120.5\\-98.25\\-45.1250";
    std::string error;
    const DumpFixture& f = c.fixture;
    // An empty path means that the tool failed, with the reason in error. The bracketed lines set
    // elements of the dump by their tag, and +g or -g makes dump2dcm write the group lengths or
    // leave them out.
    const std::string templatePath = MakeDumpFixture(
        dir, f, FixturePixels(f.rows, f.columns, f.bits, 3), g, error,
        {"(0028,1050) DS [40]", "(0028,1051) DS [" + c.windowWidth + "]", "(0020,0013) IS [" + c.imageNumber + "]"},
        {c.groupLengths ? "+g" : "-g"});
    ASSERT_FALSE(templatePath.empty()) << error;
    const auto templateValues = DcmdumpValues(FindTool("dcmdump"), templatePath);
    ASSERT_EQ(templateValues.at("(0020,0013)"), c.imageNumber);

    // One state for all three images, as in a real export: image 1 stores the position text, and
    // images 12 and 345 compute their z from it. The order of the loop therefore matters.
    DicomExportState state;
    for (int number : {1, 12, 345}) {
        SCOPED_TRACE("image " + std::to_string(number));
        const Slice slice(number);
        const std::string out = dir / DicomExportFileName("Dicom-", number, "dcm");
        DicomMessage message;
        ASSERT_TRUE(SaveDicom(templatePath, out, number, slice.Bitmap(), state, message)) << message.text;
        EXPECT_TRUE(message.Empty());

        // DCMTK reads the file without an error or a warning.
        ToolResult run;
        const auto values = DcmdumpValues(FindTool("dcmdump"), out, &run);
        ASSERT_TRUE(run.Clean()) << run.err;
        EXPECT_EQ(run.err.find("W: "), std::string::npos) << run.err;
        char text[8];
        // Image Number is written right-aligned in four characters: "   1", "  12", " 345". The
        // first template has only two bytes there, so its file grows.
        std::snprintf(text, sizeof text, "%4d", number);
        EXPECT_EQ(values.at("(0020,0013)"), text);
        // The slice decides these five values, whatever the template has, such as 64 x 64 pixels
        // of 8 bits in the big-endian case.
        EXPECT_EQ(values.at("(0028,0010)"), "256");
        EXPECT_EQ(values.at("(0028,0011)"), "256");
        EXPECT_EQ(values.at("(0028,0100)"), "16");
        EXPECT_EQ(values.at("(0028,0101)"), "12");
        EXPECT_EQ(values.at("(0028,0102)"), "11");
        EXPECT_EQ(values.at("(0028,1051)"), c.expectedWindowWidth);
        // The position keeps its length and its text up to the last backslash;
        // z = z1 + (n - 1) x slice thickness.
        const std::string position = values.at("(0020,0032)");
        // "-120.5\" and "-98.25\" are 7 characters each, so z begins at character 14.
        EXPECT_EQ(position.substr(0, 14), "-120.5\\-98.25\\");
        // With a thickness of 1.25, image 12 lies at -45.125 + 11 x 1.25 = -31.375 and image 345
        // at -45.125 + 344 x 1.25 = 384.875.
        EXPECT_NEAR(std::strtod(position.substr(14).c_str(), nullptr), -45.125 + (number - 1) * 1.25, 1e-9);
        // Every other element is the template's.
        for (const auto& [tag, value] : templateValues) {
            if (kRewritten.count(tag))
                continue;
            // ASSERT and not EXPECT, since at() on a missing tag would throw and hide which tag
            // was lost.
            ASSERT_TRUE(values.count(tag)) << tag;
            EXPECT_EQ(values.at(tag), value) << tag;
        }
        // The length of group 0020 may change its value, but the export must neither add the
        // element to a template without it nor drop it.
        EXPECT_EQ(values.count("(0020,0000)"), templateValues.count("(0020,0000)"));

        const std::string bytes = ReadFile(out);
        if (c.groupLengths) {
            for (std::uint16_t group : {0x0020, 0x0028, 0x7FE0}) {
                std::uint32_t stored = 0;
                // The call fills stored, which the comparison takes by reference, so both sides
                // come from the same walk over the file.
                EXPECT_EQ(GroupLength(bytes, group, stored), stored) << "group " << group;
                // Rules out that a group which is not in the file passes with 0 equal to 0.
                EXPECT_GT(stored, 0u);
            }
        }
        // A template without preamble gives a copy without one.
        EXPECT_EQ(bytes.size() >= 132 && bytes.compare(128, 4, "DICM") == 0, f.meta);
        if (f.meta) {
            EXPECT_EQ(bytes.substr(0, 128), std::string(128, '\0'));
        }

        // The slice: 8 x the bitmap's values, as DCMTK decodes them.
        int width = 0, height = 0;
        // Asked for 12 bits, the stored depth. The largest value, 8 x 255 = 2040, fits into that.
        const auto pixels = Dcm2pnmPixels(FindTool("dcm2pnm"), out, 12, width, height);
        ASSERT_TRUE(pixels.has_value());
        ASSERT_EQ(width, 256);
        ASSERT_EQ(height, 256);
        // Mismatches are counted, so one wrong stride gives a single failure and not up to 65536
        // of them.
        int wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                wrong += (*pixels)[static_cast<std::size_t>(y) * 256 + x] != 8 * slice.At(x, y);
        EXPECT_EQ(wrong, 0);

        // The program's reader finds the same.
        DicomReadOptions options;
        options.nPosSlot = 1;
        DicomSeriesGeometry geometry;
        DicomImageData image;
        ASSERT_TRUE(ReadDicomImage(out, options, geometry, image, message)) << message.text;
        EXPECT_EQ(image.nDimX, 256);
        EXPECT_EQ(image.nDimY, 256);
        EXPECT_EQ(image.nBitsAllocated, 16);
        EXPECT_EQ(image.bBigEndian, std::string(f.syntax) == "+tb");
        // Reader and DCMTK are compared with each other directly; together with the check above,
        // both then agree with the slice.
        EXPECT_EQ(std::vector<int>(image.pixels.begin(), image.pixels.end()), *pixels);
        EXPECT_NEAR(geometry.dPosFirstSlice[2], -45.125 + (number - 1) * 1.25, 1e-9);
        EXPECT_FLOAT_EQ(geometry.fInplaneResolutionY, 0.9375f);
    }
    // After images 12 and 345 the state still has the texts of image 1. If each image stored its
    // own z, the offsets would add up from one to the next.
    EXPECT_EQ(state.m_strDicomPosPrefix, "-120.5\\-98.25\\");
    EXPECT_EQ(state.m_strDicomPosZ, "-45.1250");
}

// The rows vary what the export has to cope with: explicit and implicit VR, both byte orders, a
// file with no preamble, several sizes and depths, and group lengths present or not. The last text
// of each row follows from the Window Width text before it.
const TemplateCase kTemplates[] = {
    // Image Number of 2 bytes ("7 "): group 0020 grows by 2.
    {"ExplicitLittle512", {"tle", "+te", true, 16, 512, 512, "OW"}, "7", "400", true, "2048"},
    {"ExplicitBig8BitOB", {"tbe", "+tb", true, 8, 64, 64, "OB"}, "1234", "1200.5", false, "  2048"},
    {"ImplicitLittle", {"tli", "+ti", true, 16, 256, 256, "OW"}, "12", "99", true, "99"},
    {"ImplicitNoPreamble", {"tnp", "+ti", false, 12, 128, 128, "OW"}, "3", "2000", true, "2048"},
};

INSTANTIATE_TEST_SUITE_P(Templates, DicomExportVsDcmtk, ::testing::ValuesIn(kTemplates),
                         [](const ::testing::TestParamInfo<TemplateCase>& info) { return std::string(info.param.name); });

// ---- Templates the export refuses ----------------------------------------------------

std::vector<TestElement> TemplateElements(Encoding enc)
{
    // Some changes below work by index: 2 is Slice Thickness, 3 Image Number, 5 Samples per Pixel,
    // 7 Rows, and the Pixel Data is last. An element added here shifts them.
    std::vector<TestElement> e;
    e.push_back(Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.4"));
    e.push_back(Text(0x0008, 0x0018, "UI", "1.2.3.4"));
    // Thickness 2 and the first z of 10 are what the expected positions further down are computed
    // from.
    e.push_back(Text(0x0018, 0x0050, "DS", "2"));
    e.push_back(Text(0x0020, 0x0013, "IS", "1"));
    e.push_back(Text(0x0020, 0x0032, "DS", "0\\0\\10"));
    e.push_back(US(0x0028, 0x0002, 1, enc));
    e.push_back(Text(0x0028, 0x0004, "CS", "MONOCHROME2"));
    e.push_back(US(0x0028, 0x0010, 2, enc));
    e.push_back(US(0x0028, 0x0011, 2, enc));
    e.push_back(US(0x0028, 0x0100, 16, enc));
    e.push_back(US(0x0028, 0x0101, 16, enc));
    e.push_back(US(0x0028, 0x0102, 15, enc));
    e.push_back(Text(0x0028, 0x1051, "DS", "100"));
    // 2 x 2 pixels of 2 bytes; the export replaces them with the slice.
    e.push_back({0x7FE0, 0x0010, "OW", std::string(8, '\0'), std::nullopt});
    return e;
}

std::string TemplateBytes(const std::function<void(std::vector<TestElement>&)>& change,
                          Encoding enc = Encoding::ExplicitLittle)
{
    std::vector<TestElement> e = TemplateElements(enc);
    // The change sees the elements before they are written, so it can also give lengths that
    // contradict the values.
    change(e);
    DataSetWriter w(enc);
    for (const TestElement& el : e)
        w.Add(el);
    return w.File(SyntaxOf(enc));
}

// Returns a reference, so a case can change a value or a length in place. It holds only until the
// next insert or erase.
TestElement& Element(std::vector<TestElement>& e, std::uint16_t g, std::uint16_t el)
{
    for (TestElement& x : e)
        if (x.group == g && x.element == el)
            return x;
    // A tag mistyped in a case stops the test here; otherwise the template would go out unchanged
    // and the case would test nothing.
    throw std::runtime_error("no such element");
}

struct RefusedTemplate {
    const char* name;
    std::function<void(std::vector<TestElement>&)> change;
    // Image 1 and later images take the position from different places, so some cases name a later
    // number.
    int imageNumber;
    std::vector<std::string> expected;
};

// Each row changes one valid template so that the export must stop. In the last one z would be 1 +
// 9998 x 0.333333, about 3333.66, while the template has two characters for it; even rounded to
// 3334 it does not fit.
const RefusedTemplate kRefused[] = {
    // An Image Position without a backslash ended the program; now it ends this file.
    {"PositionWithoutBackslash", [](auto& e) { Element(e, 0x0020, 0x0032).value = "12.5"; }, 1,
     {"ERROR:", "Image Position (Patient)", "no backslash", "t.dcm"}},
    {"PositionWithoutBackslashLaterImage", [](auto& e) { Element(e, 0x0020, 0x0032).value = "12.5"; }, 5,
     {"no backslash"}},
    {"NoImageNumber", [](auto& e) { e.erase(e.begin() + 3); }, 1,
     {"ERROR: Read past the end of file !", "Image Number element (0020,0013)", "t.dcm"}},
    {"RowsOfFourBytes", [](auto& e) { Element(e, 0x0028, 0x0010).value = std::string(4, '\0'); }, 1,
     {"ERROR: Unexpected parsing result in routine \"SaveDicom\".", "(0028,0010)", "t.dcm"}},
    {"HighBitOfOneByte", [](auto& e) { Element(e, 0x0028, 0x0102).length = 1u; }, 1,
     {"ERROR: Unexpected parsing result in routine \"SaveDicom\".", "(0028,0102)"}},
    {"WindowWidthOfOneByte",
     [](auto& e) {
         // One byte is too few to prepare a width in. The element added behind it has one byte as
         // well, so the two odd lengths add up to an even number.
         Element(e, 0x0028, 0x1051).value = "9";
         e.insert(e.end() - 1, TestElement{0x0029, 0x0010, "LO", "A", std::nullopt});
     },
     1,
     {"ERROR: Could not prepare window width value in routine \"SaveDicom\".", "(0028,1051)"}},
    {"SkippedElementTooLarge",
     [](auto& e) { e.insert(e.begin() + 2, TestElement{0x0009, 0x0010, "OB", "", 2000000u}); }, 1,
     {"ERROR: Element size too large, problems interpreting/reading this DICOM file!"}},
    {"SkippedElementBeyondTheEnd",
     [](auto& e) { e.insert(e.begin() + 2, TestElement{0x0009, 0x0010, "OB", "", 40000u}); }, 1,
     {"ERROR:", "truncated", "(0009,0010)"}},
    {"CompressedPixelData",
     [](auto& e) {
         // An undefined length marks the Pixel Data as encapsulated; the delimiter added next
         // closes it without a fragment.
         e.back() = {0x7FE0, 0x0010, "OB", "", kDicomUndefinedLength};
         e.push_back({0xFFFE, 0xE0DD, "", "", 0u});
     },
     1, {"ERROR:", "compressed (encapsulated)"}},
    {"ZNotFitting", [](auto& e) { Element(e, 0x0020, 0x0032).value = "0\\0\\1 "; Element(e, 0x0018, 0x0050).value = "0.333333"; }, 9999,
     {"ERROR:", "does not fit"}},
};

class DicomExportRefused : public ::testing::TestWithParam<RefusedTemplate> {};

TEST_P(DicomExportRefused, EndsThisFileWithAMessageAndKeepsTheOldFile)
{
    const RefusedTemplate& c = GetParam();
    TempDir dir;
    const std::string templatePath = dir / "t.dcm";
    WriteFile(templatePath, TemplateBytes(c.change));
    const std::string out = dir / "out.dcm";
    // Stands for the result of an earlier export, which a failed one must leave as it is.
    WriteFile(out, "old");
    DicomExportState state;
    DicomMessage message;
    EXPECT_FALSE(SaveDicom(templatePath, out, c.imageNumber, Slice(1).Bitmap(), state, message));
    for (const std::string& part : c.expected)
        EXPECT_NE(message.text.find(part), std::string::npos) << "\"" << part << "\" not in: " << message.text;
    // Holds only if the old file is not touched before the new content is complete.
    EXPECT_EQ(ReadFile(out), "old");
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path()))
        ++files;
    // The two are the template and the old output.
    EXPECT_EQ(files, 2);
}

INSTANTIATE_TEST_SUITE_P(Faults, DicomExportRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedTemplate>& info) { return std::string(info.param.name); });

TEST(DicomExport, TemplatesTheReaderRefusesAreRefused)
{
    // Why: the export wrote files its own reader (and others) can not read:
    // values of odd length (a three-byte Window Width, a one-byte element
    // after it) copied as they are, or no Rows at all. A template is checked
    // with the image reader's walk before anything is written.
    struct Case {
        const char* what;
        std::function<void(std::vector<TestElement>&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"odd lengths",
         [](auto& e) {
             // "100" has three bytes and the "A" after it one, so both lengths are odd while their
             // sum is even.
             Element(e, 0x0028, 0x1051).value = "100";
             e.insert(e.end() - 1, TestElement{0x0029, 0x0010, "LO", "A", std::nullopt});
         },
         "odd value length"},
        {"no Rows", [](auto& e) { e.erase(e.begin() + 7); }, "has no Rows (0028,0010)"},
        // An enhanced multi-frame template gave files that claimed its frame
        // count for their one slice, which no reader reads.
        {"multi-frame", [](auto& e) { e.insert(e.begin() + 7, Text(0x0028, 0x0008, "IS", "176")); },
         "multi-frame image of 176 frames"},
    };
    // A new folder and a new state for each case, so nothing kept from one template can help or
    // hurt the next.
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "t.dcm", TemplateBytes(c.change));
        WriteFile(dir / "o.dcm", "old");
        DicomExportState state;
        DicomMessage message;
        EXPECT_FALSE(SaveDicom(dir / "t.dcm", dir / "o.dcm", 1, Slice(2).Bitmap(), state, message)) << c.what;
        // rfind with position 0 finds the text only at the very start, so the message has to begin
        // with the words that blame the template.
        EXPECT_EQ(message.text.rfind("ERROR: The header template", 0), 0u) << c.what << ": " << message.text;
        EXPECT_NE(message.text.find(c.expected), std::string::npos) << c.what << ": " << message.text;
        EXPECT_EQ(ReadFile(dir / "o.dcm"), "old") << c.what;
    }
}

TEST(DicomExport, ColourTemplatesGiveGreySlices)
{
    // Why: an RGB template kept Samples per Pixel 3 over the 16-bit grey
    // slice. The copy says 1 sample, MONOCHROME2, with its group length.
    for (const Encoding enc : {Encoding::ExplicitLittle, Encoding::ExplicitBig, Encoding::ImplicitLittle}) {
        const std::string bytes = TemplateBytes(
            [enc](auto& e) {
                // Replaced as a whole by US, since the two bytes have to be in the order of this
                // encoding.
                Element(e, 0x0028, 0x0002) = US(0x0028, 0x0002, 3, enc);
                Element(e, 0x0028, 0x0004).value = "RGB ";
                Element(e, 0x0028, 0x0100) = US(0x0028, 0x0100, 8, enc);
                e.insert(e.begin() + 7, US(0x0028, 0x0006, 0, enc));  // Planar Configuration
                // Eight bytes of header for each element hold for all three encodings: tag, VR and
                // a two-byte length when explicit, tag and a four-byte length when implicit. The
                // sum is taken before the group length element is inserted, because it does not
                // count itself.
                std::uint32_t group = 0;
                for (const TestElement& x : e)
                    if (x.group == 0x0028)
                        group += static_cast<std::uint32_t>(x.value.size()) + 8;
                std::string length(4, '\0');
                // Writes the number byte by byte, lowest first, and from the other end for big
                // endian.
                for (int i = 0; i < 4; ++i)
                    length[enc == Encoding::ExplicitBig ? 3 - i : i] = static_cast<char>((group >> (8 * i)) & 0xFF);
                // Index 5 is the first element of group 0028, and a group length has to lead its
                // group.
                e.insert(e.begin() + 5, TestElement{0x0028, 0x0000, "UL", length, std::nullopt});
            },
            enc);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        std::uint32_t stored = 0;
        // Checks the fixture first: if the template's own sum were wrong, the same check on the
        // copy would say nothing about the export.
        ASSERT_EQ(GroupLength(bytes, 0x0028, stored), stored) << "the template's own group length";
        DicomExportState state;
        DicomMessage message;
        std::string out;
        ASSERT_TRUE(FormatDicomSlice(data, bytes.size(), "t", 1, Slice(4).Bitmap(), state, out, message))
            << message.text;
        // With its padding the new text has 12 bytes where "RGB " had 4, so group 0028 grows by 8
        // and its stored length has to follow.
        EXPECT_NE(out.find("MONOCHROME2 "), std::string::npos);
        EXPECT_EQ(out.find("RGB "), std::string::npos);
        EXPECT_EQ(GroupLength(out, 0x0028, stored), stored);
        DicomReadOptions options;
        DicomSeriesGeometry geometry;
        DicomImageData image;
        ASSERT_TRUE(ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(out.data()), out.size(), "o",
                                        options, geometry, image, message))
            << message.text;
        EXPECT_EQ(image.nDimX, 256);
        // Slice(4) has 53 at x = 3 in the first row, so the pixel must be 424.
        EXPECT_EQ(image.pixels[3], 8 * Slice(4).At(3, 0));
    }
}

// The top-level elements before the Pixel Data, by tag, each as its bytes
// (header and value).
std::map<std::uint32_t, std::string> TopElementBytes(const std::string& bytes)
{
    DicomLayout layout;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ProbeDicomLayout(data, bytes.size(), layout);
    DicomElementWalker walker(data, bytes.size(), layout);
    std::map<std::uint32_t, std::string> elements;
    DicomElement e;
    // Ends at the Pixel Data, which differs in every export and would only fill the map.
    while (walker.Next(e) && !e.Is(0x7FE0, 0x0010)) {
        // Elements inside sequences are left out: they can repeat a tag of the top level and would
        // overwrite its entry. Those of undefined length have no byte count to cut out.
        if (e.depth == 0 && !e.Undefined())
            elements[(std::uint32_t(e.group) << 16) | e.element] =
                bytes.substr(e.offset, e.valueOffset - e.offset + e.length);
        walker.Skip(e);
    }
    return elements;
}

TEST(DicomExport, TheTemplatesRescaleIsNotCarriedOver)
{
    // Why: a template with Rescale Slope 2 and Intercept -1024 passed them on
    // to the exported slices, whose values (8 x the slice's) every other
    // reader then turned into 16 v - 1024. The copy says Slope 1 and
    // Intercept 0 in the template's lengths; dcmdump reads them so.
    for (const Encoding enc : {Encoding::ExplicitLittle, Encoding::ExplicitBig, Encoding::ImplicitLittle}) {
        const std::string bytes = TemplateBytes(
            [](auto& e) {
                // Both go in front of the Pixel Data and behind Window Width, so the tags stay in
                // rising order.
                e.insert(e.end() - 1, Text(0x0028, 0x1052, "DS", "-1024"));
                e.insert(e.end() - 1, Text(0x0028, 0x1053, "DS", "2"));
            },
            enc);
        DicomExportState state;
        DicomMessage message;
        std::string out;
        ASSERT_TRUE(FormatDicomSlice(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "t", 1,
                                     Slice(5).Bitmap(), state, out, message))
            << message.text;
        DicomSeriesGeometry geometry;
        DicomImageData image;
        ASSERT_TRUE(ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(out.data()), out.size(), "o",
                                        DicomReadOptions{}, geometry, image, message))
            << message.text;
        // Slope 1 and intercept 0 count as no rescale, so the values are the stored ones.
        EXPECT_FALSE(image.values.Rescaled());
        // Slice(5) has 76 at x = 7, stored as 608. With the template's slope and intercept it
        // would be read as 2 x 608 - 1024 = 192.
        EXPECT_EQ(image.pixels[7], 8 * Slice(5).At(7, 0));
        // The rescale keeps its lengths; every element the export does not
        // rewrite is the template's, byte for byte.
        const auto before = TopElementBytes(bytes), after = TopElementBytes(out);
        // Makes sure the template really has the two elements before at() asks for them.
        ASSERT_TRUE(before.count(0x00281052) && before.count(0x00281053));
        EXPECT_EQ(after.at(0x00281052).size(), before.at(0x00281052).size());
        EXPECT_EQ(after.at(0x00281053).size(), before.at(0x00281053).size());
        // Longer than kRewritten: it also has Samples per Pixel, Photometric Interpretation and
        // the two rescale elements, and the length of group 0028, which can change with them. The
        // keys are group and element in one number, as TopElementBytes builds them.
        const std::set<std::uint32_t> rewritten = {0x00200000, 0x00200013, 0x00200032, 0x00280000, 0x00280002,
                                                   0x00280004, 0x00280010, 0x00280011, 0x00280100, 0x00280101,
                                                   0x00280102, 0x00281051, 0x00281052, 0x00281053, 0x7FE00000};
        for (const auto& [tag, element] : before) {
            if (rewritten.count(tag))
                continue;
            ASSERT_TRUE(after.count(tag)) << std::hex << tag;
            // Compares the header too, so a changed VR or length is noticed even when the value is
            // the same.
            EXPECT_EQ(after.at(tag), element) << std::hex << tag;
        }
        const std::string dcmdump = FindTool("dcmdump");
        if (!dcmdump.empty()) {
            TempDir dir;
            WriteFile(dir / "o.dcm", out);
            ToolResult run;
            const auto values = DcmdumpValues(dcmdump, dir / "o.dcm", &run);
            EXPECT_TRUE(run.Clean()) << run.err;
            ASSERT_TRUE(values.count("(0028,1052)") && values.count("(0028,1053)"));
            EXPECT_EQ(values.at("(0028,1052)"), "0");
            EXPECT_EQ(values.at("(0028,1053)"), "1");
        }
    }
}

TEST(DicomExport, FilesThatCannotBeOpenedOrWritten)
{
    TempDir dir;
    // An unchanged, valid template, so the second failure below can only come from the output
    // path.
    WriteFile(dir / "t.dcm", TemplateBytes([](auto&) {}));
    DicomExportState state;
    DicomMessage message;
    EXPECT_FALSE(SaveDicom(dir / "missing.dcm", dir / "o.dcm", 1, Slice(1).Bitmap(), state, message));
    EXPECT_EQ(message.text, "ERROR: File >  " + (dir / "missing.dcm") + "  < not found !");
    EXPECT_EQ(message.type, static_cast<unsigned>(MB_ICONERROR));
    const std::string out = dir / "no-such-folder/o.dcm";
    EXPECT_FALSE(SaveDicom(dir / "t.dcm", out, 1, Slice(1).Bitmap(), state, message));
    // An exact comparison with the same message object as before: the new text has to replace the
    // old one and not be added to it.
    EXPECT_EQ(message.text, "ERROR: Could not open file >  " + out + "  < !");
    EXPECT_EQ(message.type, static_cast<unsigned>(MB_ICONERROR));
}

TEST(DicomExport, ImageNumbersAndSlicesOutOfRange)
{
    // The spaces behind the 10 leave eight characters for z. Image 9999 needs them: 10 + 9998 x 2
    // = 20006 has five digits.
    const std::string bytes = TemplateBytes([](auto& e) { Element(e, 0x0020, 0x0032).value = "0\\0\\10      "; });
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    DicomExportState state;
    DicomMessage message;
    std::string out;
    std::vector<std::uint8_t> small(255 * 256);
    // The number has four characters in the file, so 1 to 9999 is the range; these are the values
    // just outside it and a negative one.
    for (int number : {0, -1, 10000})
        EXPECT_FALSE(FormatDicomSlice(data, bytes.size(), "t", number, Slice(1).Bitmap(), state, out, message));
    // One column short of the 256 x 256 the export requires, with a stride that matches.
    EXPECT_FALSE(FormatDicomSlice(data, bytes.size(), "t", 1, {small.data(), 255, 256, 255}, state, out, message));
    EXPECT_NE(message.text.find("256 x 256"), std::string::npos);
    // A null pointer with correct dimensions must be refused before it is read.
    EXPECT_FALSE(FormatDicomSlice(data, bytes.size(), "t", 1, {nullptr, 256, 256, 256}, state, out, message));
    // The upper end of the range still works, and after the refused calls with the same state.
    EXPECT_TRUE(FormatDicomSlice(data, bytes.size(), "t", 9999, Slice(1).Bitmap(), state, out, message)) << message.text;
}

// Image n without an image 1 before it takes the position of the template
// itself; image 1 then sets the position text that later images use.
TEST(DicomExport, LaterImagesUseThePositionKeptByImageOne)
{
    const std::string bytes = TemplateBytes([](auto&) {});
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    DicomExportState state;
    DicomMessage message;
    std::string out;
    ASSERT_TRUE(FormatDicomSlice(data, bytes.size(), "t", 3, Slice(1).Bitmap(), state, out, message));
    // The template's own position is the base: 10 + (3 - 1) x 2 = 14.
    EXPECT_NE(out.find("0\\0\\14"), std::string::npos);
    // Only image 1 stores the position. Had image 3 done so, its z or the template's would be
    // taken as the start for later images in whatever order they came.
    EXPECT_TRUE(state.m_strDicomPosPrefix.empty());
    ASSERT_TRUE(FormatDicomSlice(data, bytes.size(), "t", 1, Slice(1).Bitmap(), state, out, message));
    EXPECT_EQ(state.m_strDicomPosPrefix, "0\\0\\");
    EXPECT_EQ(state.m_strDicomPosZ, "10");
    // Texts that differ from the template's show which source image 2 uses: 20 + 1 x 2 = 22 comes
    // from the state, while the template would give 12.
    state.m_strDicomPosPrefix = "5\\5\\";
    state.m_strDicomPosZ = "20";
    ASSERT_TRUE(FormatDicomSlice(data, bytes.size(), "t", 2, Slice(1).Bitmap(), state, out, message));
    EXPECT_NE(out.find("5\\5\\22"), std::string::npos);
}

TEST(DicomExport, DecimalsFitTheirWidth)
{
    struct Case {
        double z;
        std::size_t width;
        const char* text;
    };
    // Digits are given up until the text fits. -1234.5678 in six characters has no room for
    // "-1234.6", which is seven, and becomes "-1235". A text shorter than the width comes back
    // without padding.
    const Case cases[] = {
        {384.875, 8, "384.875"}, {-31.375, 8, "-31.375"}, {14.0, 2, "14"},   {0.1 + 0.2, 8, "0.3"},
        {-1234.5678, 6, "-1235"}, {1e-7, 6, "1e-07"},     {2.5, 1, "2"},     {123456.0, 16, "123456"},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(FormatDicomDecimal(c.z, c.width, text)) << c.z;
        EXPECT_EQ(text, c.text) << c.z;
        EXPECT_LE(text.size(), c.width);
    }
    std::string text;
    // Rounding can not save this one: even one digit with an exponent, "-1e+04", needs six
    // characters, and cutting digits off would give another number. A width of 0 has room for
    // nothing.
    EXPECT_FALSE(FormatDicomDecimal(-12345.0, 3, text));
    EXPECT_FALSE(FormatDicomDecimal(5.0, 0, text));
}

// ---- The dialog's values ---------------------------------------------------------------

TEST(ExportDicomValuesTest, DefaultsAndFileNames)
{
    const ExportDicomValues v;
    EXPECT_EQ(v.m_strTemplateFile, "");
    EXPECT_EQ(v.m_strFilePrefix, "Dicom-");
    EXPECT_EQ(v.m_strFileExtension, "dcm");
    EXPECT_FALSE(v.m_bShow3DCursor);
    // The directory ends in a slash, because the file name is put directly behind it.
    EXPECT_EQ(v.m_strExportDirectory, fs::current_path().string() + "/");
    EXPECT_EQ(DicomExportFileName("Dicom-", 12, "dcm"), "Dicom-12.dcm");
    // An empty extension also drops the point.
    EXPECT_EQ(DicomExportFileName("s", 3, ""), "s3");
    ExportDicomValues w;
    w.SetExportDirectory("/tmp/x");
    // The slash missing from "/tmp/x" is supplied on the way to the path.
    EXPECT_EQ(w.OutputPath(7), "/tmp/x/Dicom-7.dcm");
    DicomExportState state;
    w.m_strTemplateFile = "t.dcm";
    // Apply copies prefix, extension and template from the dialog's values into the state.
    state.Apply(w);
    EXPECT_EQ(state.m_strDicomPrefix, "Dicom-");
    EXPECT_EQ(state.m_strDicomExtension, "dcm");
    EXPECT_EQ(state.m_strDicomTemplate, "t.dcm");
}

TEST(ExportDicomValuesTest, Validation)
{
    TempDir dir;
    // One byte is enough: validation asks for a readable file and does not look at its content as
    // DICOM.
    WriteFile(dir / "t.dcm", "x");
    struct Case {
        const char* name;
        std::function<void(ExportDicomValues&)> change;
        const char* expected;  // "" when valid
    };
    // Not static, because some of the changes refer to the folder of this run.
    const Case cases[] = {
        {"Valid", [](auto&) {}, ""},
        {"NoTemplate", [](auto& v) { v.m_strTemplateFile.clear(); }, "ERROR: Please name a DICOM file"},
        {"TemplateMissing", [&](auto& v) { v.m_strTemplateFile = dir / "none"; }, "is not a readable file"},
        {"TemplateIsFolder", [&](auto& v) { v.m_strTemplateFile = dir.Path(); }, "is not a readable file"},
        {"PrefixWithSlash", [](auto& v) { v.m_strFilePrefix = "../x"; }, "file prefix"},
        {"PrefixWithControl", [](auto& v) { v.m_strFilePrefix = "a\nb"; }, "file prefix"},
        {"ExtensionWithPoint", [](auto& v) { v.m_strFileExtension = ".dcm"; }, "file extension"},
        {"ExtensionWithSlash", [](auto& v) { v.m_strFileExtension = "a/b"; }, "file extension"},
        {"EmptyExtension", [](auto& v) { v.m_strFileExtension.clear(); }, ""},
        {"NoDirectory", [&](auto& v) { v.SetExportDirectory(dir / "none"); }, "is not a folder"},
    };
    for (const Case& c : cases) {
        ExportDicomValues v;
        // Template and folder are made valid first, then the case spoils one value, so the message
        // can only be about that one.
        v.m_strTemplateFile = dir / "t.dcm";
        v.SetExportDirectory(dir.Path());
        c.change(v);
        std::string message;
        EXPECT_EQ(v.Validate(message), std::string(c.expected).empty()) << c.name;
        // An empty text is found in every string, so for the valid cases this line proves nothing
        // and the result above decides.
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
    }
}

} // namespace
