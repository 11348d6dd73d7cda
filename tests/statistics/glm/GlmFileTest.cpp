// The .glm file and its version-1 form: write -> read -> write gives the same
// bytes for both kinds with and without serial correction, the header bytes
// of a single-study VTC fit, a hand-made version-1 FMR file, and a table of
// bad inputs that are refused with a message and leave the output untouched.
#include "statistics/glm/GlmFile.h"

#include "GlmFileFixture.h"
#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using glmtest::MakeGlmFileContent;
using glmtest::MakeGlmFileStack;
using glmtest::ReadGlmTestBytes;
using glmtest::WriteGlmTestBytes;

class GlmFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = gytest::TempPath("gy_glm_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string File(const std::string& name) const { return (m_dir / name).string(); }

    static gy::GlmFileTarget Vmr() { return gy::GlmFileTarget{false, true, 0, 0, 0}; }
    static gy::GlmFileTarget Fmr(int x = 4, int y = 3, int slices = 2) { return gy::GlmFileTarget{true, false, x, y, slices}; }

    std::filesystem::path m_dir;
};

// The value every refusal must leave in the outputs.
struct GlmFileUntouched {
    gy::GlmFileContent content;
    gy::GlmStackBuffer stack;
    GlmFileUntouched()
    {
        content.glm.predictors = 99;
        stack.reset(static_cast<float*>(std::malloc(sizeof(float))));
        *stack = 42.0f;
    }
    bool Kept() const { return content.glm.predictors == 99 && stack && *stack == 42.0f; }
};

}  // namespace

TEST_F(GlmFileTest, WriteReadWriteGivesTheSameBytes)
{
    // Why: a GLM saved, loaded and saved again must be the same file for
    // every layout, or fits are silently altered between sessions.
    struct Case {
        const char* name;
        int kind, version;
        bool serial;
    };
    const Case cases[] = {{"vtc", gy::GlmKindVTC, 2, false},  {"vtc-ar1", gy::GlmKindVTC, 2, true},
                          {"fmr", gy::GlmKindFMR, 2, false},  {"fmr-ar1", gy::GlmKindFMR, 2, true},
                          {"ica", gy::GlmKindVTC, 1, false},  {"fmr-v1", gy::GlmKindFMR, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gy::GlmFileContent content = MakeGlmFileContent(c.kind, c.version, c.serial);
        const std::vector<float> stack = MakeGlmFileStack(content);
        std::string message;
        ASSERT_TRUE(gy::WriteGlmFile(File("a.glm"), content, stack.data(), message)) << message;
        gy::GlmFileContent read;
        gy::GlmStackBuffer maps;
        ASSERT_TRUE(gy::ReadGlmFile(File("a.glm"), c.kind == gy::GlmKindFMR ? Fmr() : Vmr(), read, maps, message))
            << message;
        EXPECT_EQ(read.version, c.version);
        EXPECT_EQ(read.glm.fileVersion, c.version);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.dims, content.dims);
        EXPECT_EQ(read.glm.serialCorrection, c.serial && c.version == 2);
        EXPECT_EQ(read.MapCount(), c.version == 1 ? 5u : (c.serial ? 10u : 9u));
        EXPECT_EQ(read.glm.voxels, 24u);
        EXPECT_EQ(read.glm.predictorNames, content.glm.predictorNames);
        EXPECT_EQ(read.glm.predictorLabels, content.glm.predictorLabels);
        EXPECT_EQ(read.glm.predictorGreen, content.glm.predictorGreen);
        EXPECT_EQ(read.glm.studyFiles, content.glm.studyFiles);
        EXPECT_EQ(read.glm.studyDesignFiles, content.glm.studyDesignFiles);
        EXPECT_EQ(read.glm.design, content.glm.design);
        EXPECT_EQ(read.glm.inverse, content.glm.inverse);
        EXPECT_EQ(read.glm.fittedVoxels, content.glm.fittedVoxels);
        EXPECT_EQ(read.maskFile, content.maskFile);
        EXPECT_EQ(std::memcmp(maps.get(), stack.data(), stack.size() * sizeof(float)), 0);
        ASSERT_TRUE(gy::WriteGlmFile(File("b.glm"), read, maps.get(), message)) << message;
        EXPECT_TRUE(ReadGlmTestBytes(File("a.glm")) == ReadGlmTestBytes(File("b.glm")));
    }
}

TEST_F(GlmFileTest, HeaderBytesOfASingleStudyVtcFit)
{
    // Why: other programs read these files by their byte layout; the header
    // of a two-predictor fit of 200 volumes without a mask is fixed.
    gy::GlmFileContent c = MakeGlmFileContent(gy::GlmKindVTC, 2, false, 3, 200);
    c.glm.separation = 0;
    c.glm.zTransformation = 0;
    c.glm.fittedVoxels = 21;
    c.glm.studyFiles = {"run.vtc"};
    const std::vector<float> stack = MakeGlmFileStack(c);
    std::string message;
    ASSERT_TRUE(gy::WriteGlmFile(File("h.glm"), c, stack.data(), message)) << message;
    const std::string bytes = ReadGlmTestBytes(File("h.glm"));
    static const char kExpected[] = "\x02\x00"
                                    "\x01"
                                    "\xC8\x00\x00\x00"
                                    "\x03\x00\x00\x00"
                                    "\x01\x00\x00\x00"
                                    "\x00"
                                    "\x00"
                                    "\x03\x00"
                                    "\x00"
                                    "\x00\x00\x00\xC0"
                                    "\x00\x00\x00\xC0"
                                    "\x3C\x00\x48\x00\x3C\x00\x42\x00\x3C\x00\x45\x00"
                                    "\x00"
                                    "\x15\x00\x00\x00"
                                    "\x00"
                                    "\xC8\x00\x00\x00"
                                    "run.vtc\x00"
                                    "Interactive\x00"
                                    "Predictor: 1\x00";
    const std::string expected(kExpected, sizeof kExpected - 1);
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_TRUE(bytes.compare(0, expected.size(), expected) == 0);
    // Three predictor records, 200 x 3 + 3 x 3 floats, then 9 maps of 24 voxels.
    std::size_t predictors = 0;
    for (int i = 0; i < 3; ++i)
        predictors += c.glm.predictorLabels[i].size() + c.glm.predictorNames[i].size() + 2 + 12;
    EXPECT_EQ(bytes.size(), 70 + predictors + 4 * (600 + 9) + 4 * 9 * 24);
}

TEST_F(GlmFileTest, VersionOneFmrFileWithItsMarker)
{
    // Why: a version-1 FMR file has no kind byte: FF FF, two ignored words and
    // then the image size; it carries no inverse and n + 2 maps.
    ByteWriter w;
    w.U16(1);
    w.I32(4);  // T
    w.I32(2);  // n
    w.I32(1);  // studies
    w.U8(0);
    w.U8(1);
    w.U16(3);
    for (int v : {0xFFFF, 7, 9, 4, 3, 2})
        w.U16(static_cast<std::uint16_t>(v));
    w.I32(4);
    w.Text("run.fmr", true);
    w.Text("design.rtc", true);
    for (const char* name : {"a", "Constant"}) {
        w.Text("Predictor", true);
        w.Text(name, true);
        w.I32(1), w.I32(2), w.I32(3);
    }
    for (int i = 0; i < 8; ++i)
        w.F32(static_cast<float>(i));
    for (int i = 0; i < 4 * 24; ++i)
        w.F32(static_cast<float>(i) * 0.5f);
    WriteGlmTestBytes(File("v1.glm"), w.Data());
    gy::GlmFileContent c;
    gy::GlmStackBuffer maps;
    std::string message;
    ASSERT_TRUE(gy::ReadGlmFile(File("v1.glm"), Fmr(), c, maps, message)) << message;
    EXPECT_EQ(c.kind, gy::GlmKindFMR);
    EXPECT_EQ(c.glm.fileVersion, 1);
    EXPECT_EQ((std::array<int, 3>{c.dims[0], c.dims[1], c.dims[2]}), (std::array<int, 3>{4, 3, 2}));
    EXPECT_TRUE(c.glm.inverse.empty());
    EXPECT_EQ(c.glm.fittedVoxels, -1);
    EXPECT_FALSE(c.glm.serialCorrection);
    EXPECT_EQ(c.glm.zTransformation, 1);
    EXPECT_EQ(c.MapCount(), 4u);
    // A relative name means the file beside the GLM.
    EXPECT_EQ(c.glm.studyDesignFiles[0], File("design.rtc"));
    EXPECT_EQ(maps.get()[4 * 24 - 1], 47.5f);
    // The same words in a VTC document are refused as an FMR GLM.
    EXPECT_FALSE(gy::ReadGlmFile(File("v1.glm"), Vmr(), c, maps, message));
    EXPECT_EQ(message, gy::kGlmFmrIntoVmrError);
}

TEST_F(GlmFileTest, BadInputsAreRefusedWithAMessage)
{
    // Why: a damaged or hostile file must give a message, allocate nothing
    // beyond the file and leave what the caller held.
    const gy::GlmFileContent good = MakeGlmFileContent(gy::GlmKindVTC, 2, true);
    std::string header;
    std::string message;
    ASSERT_TRUE(gy::FormatGlmFileHeader(good, header, message));
    const std::vector<float> stack = MakeGlmFileStack(good);
    std::string whole = header;
    whole.append(reinterpret_cast<const char*>(stack.data()), stack.size() * sizeof(float));
    auto patched = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
        std::string b = whole;
        std::size_t i = at;
        for (unsigned char v : bytes)
            b[i++] = static_cast<char>(v);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        gy::GlmFileTarget target;
        const char* messageStart;
    };
    const gy::GlmFileTarget vmr = Vmr();
    std::vector<Case> cases = {
        {"vtc kind into fmr", whole, Fmr(), gy::kGlmVmrIntoFmrError},
        {"unknown version", patched(0, {3, 0}), vmr, "ERROR: The GLM file has version 3"},
        {"version 0", patched(0, {0, 0}), vmr, "ERROR: The GLM file has version 0"},
        {"unknown kind", patched(2, {7}), vmr, "ERROR: The GLM file has the unknown data kind 7"},
        {"T int max", patched(3, {0xFF, 0xFF, 0xFF, 0x7F}), vmr, "ERROR: The GLM file is shorter"},
        {"n int max", patched(7, {0xFF, 0xFF, 0xFF, 0x7F}), vmr, "ERROR: The GLM file is shorter"},
        {"n negative", patched(7, {0xFF, 0xFF, 0xFF, 0xFF}), vmr, "ERROR: The GLM file's counts"},
        {"n 40000", patched(7, {0x40, 0x9C, 0x00, 0x00}), vmr, "ERROR: The GLM file is shorter"},
        {"studies int max", patched(11, {0xFF, 0xFF, 0xFF, 0x7F}), vmr, "ERROR: The GLM file's counts"},
        {"studies beyond n", patched(11, {4, 0, 0, 0}), vmr, "ERROR: The GLM file's counts"},
        {"resolution 0", patched(17, {0, 0}), vmr, "ERROR: The VTC box of the GLM file does not fit"},
        {"box reversed", patched(28, {0x50, 0x00}), vmr, "ERROR: The VTC box of the GLM file does not fit"},
        {"box huge", patched(30, {0xFF, 0xFF}), vmr, "ERROR: The GLM file is shorter"},
        {"empty file", std::string(), vmr, "ERROR: The GLM file ends before its header"},
    };
    // kind 0 with the project of another size; a name one byte over the limit.
    {
        gy::GlmFileContent fmr = MakeGlmFileContent(gy::GlmKindFMR, 2, false);
        std::string h;
        ASSERT_TRUE(gy::FormatGlmFileHeader(fmr, h, message));
        const std::vector<float> s = MakeGlmFileStack(fmr);
        h.append(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(float));
        cases.push_back({"fmr of another image size", h, Fmr(4, 4, 2), gy::kGlmFmrDimensionsError});
        cases.push_back({"fmr of other slices", h, Fmr(4, 3, 3), gy::kGlmFmrDimensionsError});
        cases.push_back({"fmr kind into vmr", h, vmr, gy::kGlmFmrIntoVmrError});
        const std::string name = "/data/subject1/run1.vtc";
        std::string longName = whole;
        const std::size_t at = longName.find(name);
        ASSERT_NE(at, std::string::npos);
        longName.replace(at, name.size(), std::string(gy::kGlmMaxStringLength + 1, 'x'));
        static const std::string longMessage =
            "ERROR: A name in the GLM file is longer than " + std::to_string(gy::kGlmMaxStringLength);
        cases.push_back({"name over the limit", longName, vmr, longMessage.c_str()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteGlmTestBytes(File("bad.glm"), c.bytes);
        GlmFileUntouched out;
        std::string msg;
        EXPECT_FALSE(gy::ReadGlmFile(File("bad.glm"), c.target, out.content, out.stack, msg));
        EXPECT_EQ(msg.rfind(c.messageStart, 0), 0u) << msg;
        EXPECT_TRUE(out.Kept());
    }
    // A missing file.
    GlmFileUntouched out;
    EXPECT_FALSE(gy::ReadGlmFile(File("none.glm"), vmr, out.content, out.stack, message));
    EXPECT_EQ(message, gy::kGlmReadOpenError);
    EXPECT_TRUE(out.Kept());
}

TEST_F(GlmFileTest, EveryTruncationIsRefused)
{
    // Why: a file cut anywhere (a full disk, a copy broken off) must be
    // refused, not read with the missing part left undefined.
    for (int version : {1, 2}) {
        const gy::GlmFileContent c = MakeGlmFileContent(gy::GlmKindVTC, version, version == 2, 2, 3);
        const std::vector<float> stack = MakeGlmFileStack(c);
        std::string message;
        ASSERT_TRUE(gy::WriteGlmFile(File("full.glm"), c, stack.data(), message));
        const std::string whole = ReadGlmTestBytes(File("full.glm"));
        // Every length up to a little into the stack, then cuts inside it.
        const std::size_t stackAt = whole.size() - 4 * stack.size();
        std::vector<std::size_t> lengths;
        for (std::size_t length = 0; length < stackAt + 6; ++length)
            lengths.push_back(length);
        for (std::size_t length = stackAt + 6; length < whole.size(); length += 37)
            lengths.push_back(length);
        lengths.push_back(whole.size() - 1);
        for (std::size_t length : lengths) {
            WriteGlmTestBytes(File("cut.glm"), whole.substr(0, length));
            GlmFileUntouched out;
            ASSERT_FALSE(gy::ReadGlmFile(File("cut.glm"), Vmr(), out.content, out.stack, message)) << length;
            ASSERT_EQ(message.rfind("ERROR: The GLM file", 0), 0u) << length << ": " << message;
            ASSERT_TRUE(out.Kept());
        }
    }
}

TEST_F(GlmFileTest, WriterRefusesWhatCanNotBeReadBack)
{
    // Why: a name over the limit of stored names, a box beyond 16 bits or lists shorter
    // than the counts would make a file that cannot be read; the old file
    // stays.
    const gy::GlmFileContent good = MakeGlmFileContent(gy::GlmKindVTC, 2, false);
    const std::vector<float> stack = MakeGlmFileStack(good);
    std::string message;
    ASSERT_TRUE(gy::WriteGlmFile(File("keep.glm"), good, stack.data(), message));
    const std::string before = ReadGlmTestBytes(File("keep.glm"));
    const std::vector<std::function<void(gy::GlmFileContent&)>> faults = {
        [](gy::GlmFileContent& c) { c.glm.predictorNames[0] = std::string(gy::kGlmMaxStringLength + 1, 'n'); },
        [](gy::GlmFileContent& c) { c.maskFile = std::string(gy::kGlmMaxStringLength + 1, 'm'); },
        [](gy::GlmFileContent& c) { c.dims[1] = 70000; },
        [](gy::GlmFileContent& c) { c.glm.design.pop_back(); },
        [](gy::GlmFileContent& c) { c.glm.inverse.clear(); },
        [](gy::GlmFileContent& c) { c.glm.studies = 4; },
        [](gy::GlmFileContent& c) { c.version = 3; },
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        gy::GlmFileContent c = good;
        faults[i](c);
        message.clear();
        EXPECT_FALSE(gy::WriteGlmFile(File("keep.glm"), c, stack.data(), message)) << i;
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << message;
        EXPECT_TRUE(ReadGlmTestBytes(File("keep.glm")) == before) << i;
    }
    // A name of exactly the limit is written and read back.
    gy::GlmFileContent c = good;
    c.glm.predictorNames[1] = std::string(gy::kGlmMaxStringLength, 'k');
    ASSERT_TRUE(gy::WriteGlmFile(File("long.glm"), c, stack.data(), message)) << message;
    gy::GlmFileContent read;
    gy::GlmStackBuffer maps;
    ASSERT_TRUE(gy::ReadGlmFile(File("long.glm"), Vmr(), read, maps, message)) << message;
    EXPECT_EQ(read.glm.predictorNames[1], c.glm.predictorNames[1]);
}
