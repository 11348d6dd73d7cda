// The .rtc reader and writers: version 1 and 2 round trips, a design matrix
// written by numpy, the predictor-name reader, CR LF files and a table of bad
// inputs.
#include "common/PythonScript.h"
#include "view2d/timecourses/RtcFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using gy::RtcFile;
using gy::RtcReadStatus;
using gy::RtcType;

struct RtcFolder {
    std::filesystem::path dir = gytest::TempPath("gy_rtcfile");
    RtcFolder() { std::filesystem::create_directories(dir); }
    ~RtcFolder() { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

RtcFile Parsed(const std::string& text)
{
    RtcFile f;
    std::string message;
    EXPECT_EQ(gy::ParseRtcText(text, "t.rtc", f, message), RtcReadStatus::Ok) << message;
    return f;
}

std::string Formatted(const RtcFile& f)
{
    std::string text, message;
    EXPECT_TRUE(gy::FormatRtcText(f, text, message)) << message;
    return text;
}

TEST(RtcFileFormat, Version1RoundTrip)
{
    // Why: the ROI window's layout reads back with its details; a source
    // name with blanks is quoted so that it stays one name.
    RtcFile f;
    f.version = 1;
    f.nCount = 2;
    f.nTimePoints = 3;
    f.curves = {{1.5f, -2.25f, 100.0f}, {0, 0.125f, 7}};
    f.origins = {{"run1.fmr", 3, 42, 10, 20, 15, 25}, {"my  run.fmr", -1, 8, 1, 2, 3, 4}};
    const std::string text = Formatted(f);
    const std::string start = "NrOfRTCs:\n   2\nNrOfValues:\n 3\n\nFromFile:   run1.fmr\nFromSlice:  3\n"
                              "NrOfPixels: 42\nX1:  10   Y1: 20\nX2:  15   Y2: 25\n1.500000\n-2.250000\n100.000000\n\n"
                              "FromFile:   \"my  run.fmr\"\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    const RtcFile back = Parsed(text);
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.curves, f.curves);
    EXPECT_EQ(back.origins, f.origins);
    EXPECT_EQ(Formatted(back), text);
}

TEST(RtcFileFormat, Version2RoundTripsOfBothTypes)
{
    RtcFile dm;
    dm.type = RtcType::DesignMatrix;
    dm.nCount = 3;
    dm.nTimePoints = 2;
    dm.names = {"X translation [mm]", "Two  blanks ", ""};
    dm.curves = {{1, 2}, {3, 4}, {-0.5f, 0.000001f}};
    const std::string text = Formatted(dm);
    EXPECT_EQ(text, "FileVersion:     2\nType:            DesignMatrix\nNrOfPredictors:  3\nNrOfDataPoints:  2\n\n"
                    "\"X translation [mm]\" \"Two  blanks \" \"\"\n1.000000 3.000000 -0.500000\n"
                    "2.000000 4.000000 0.000001\n");
    const RtcFile back = Parsed(text);
    EXPECT_EQ(back.type, RtcType::DesignMatrix);
    EXPECT_EQ(back.names, dm.names);
    EXPECT_EQ(back.curves, dm.curves);
    EXPECT_EQ(Formatted(back), text);

    RtcFile ref;
    ref.type = RtcType::CorrelationReference;
    ref.nCount = 1;
    ref.nTimePoints = 4;
    ref.names = {"<noname>"};
    ref.curves = {{-1, 0, 1, 0.5f}};
    const std::string refText = Formatted(ref);
    EXPECT_EQ(Formatted(Parsed(refText)), refText);
    EXPECT_EQ(Parsed(refText).curves, ref.curves);
}

TEST(RtcFileFormat, ADesignMatrixWrittenByNumpyReadsBackEqual)
{
    // Why: an independent writer (numpy's savetxt with "%8.6f" under the
    // header) gives the values we compute here, to the six decimals written.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    RtcFolder t;
    const std::string path = t.Path("numpy.rtc");
    const std::string script = R"(
import sys
import numpy as np
n, k = 40, 3
t = np.arange(n)[:, None]
j = np.arange(k)[None, :]
values = np.sin(0.1 * t * (j + 1)) * (j + 1) - 0.5 * j
with open(sys.argv[1], "w") as f:
    f.write("FileVersion:     2\nType:            DesignMatrix\n")
    f.write("NrOfPredictors:  %i\nNrOfDataPoints:  %i\n\n" % (k, n))
    f.write(" ".join('"Pred %d"' % (c + 1) for c in range(k)) + "\n")
    np.savetxt(f, values, fmt="%8.6f", delimiter=" ")
)";
    ASSERT_TRUE(gytest::RunPython(script, {path}));
    RtcFile f;
    std::string message;
    ASSERT_EQ(gy::ReadRtcFile(path, f, message), RtcReadStatus::Ok) << message;
    ASSERT_EQ(f.curves.size(), 3u);
    EXPECT_EQ(f.names, (std::vector<std::string>{"Pred 1", "Pred 2", "Pred 3"}));
    for (int j = 0; j < 3; ++j)
        for (int tp = 0; tp < 40; ++tp)
            EXPECT_NEAR(f.curves[j][tp], std::sin(0.1 * tp * (j + 1)) * (j + 1) - 0.5 * j, 6e-7) << j << " " << tp;
}

TEST(RtcFileFormat, PredictorNamesTable)
{
    RtcFolder t;
    const std::string dm = "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 3\nNrOfDataPoints: 1\n"
                           "\"Face s\" \"Houses\" \"Constant\"\n";
    const struct {
        const char* name;
        std::string text;  // empty: no file
        const char* names;
        const char* message;
    } cases[] = {
        {"missing", "", " ", "Can not open file !"},
        {"unknown", "Predictors: 3\n", " ", "Error reading file: Unknown file format!"},
        {"version 1", "NrOfRTCs: 1\nNrOfValues: 1\nFromFile: x\n", " ", ""},
        {"reference", "FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 1\n\"R\"\n1\n", " ",
         ""},
        {"version 3", "FileVersion: 3\nType: DesignMatrix\n", "", ""},
        {"design matrix", dm + "1 2 3\n", "Face s, Houses, Constant", ""},
        {"values missing", dm, "Face s, Houses, Constant", ""},
        {"names missing", "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 3\nNrOfDataPoints: 1\n\"A\" \"B\"\n",
         " ", "ERROR: Can not read .rtc file"},
    };
    for (const auto& c : cases) {
        const std::string path = c.text.empty() ? t.Path("none.rtc") : t.Write("names.rtc", c.text);
        std::string message = "left";
        EXPECT_EQ(gy::ReadRTCPredictorNames(path, message), c.names) << c.name;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
        if (*c.message == '\0') {
            EXPECT_EQ(message, "") << c.name;
        }
    }
}

TEST(RtcFileFormat, CRLFReadsLikeLF)
{
    const std::string text = "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 2\nNrOfDataPoints: 2\n"
                             "\"A b\" \"C\"\n1 2\n3 4\n";
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const RtcFile a = Parsed(text), b = Parsed(crlf);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.curves, b.curves);
}

TEST(RtcFileFormat, BadInputsAreRefusedWithAMessage)
{
    const std::string header = "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 2\nNrOfDataPoints: 3\n";
    const struct {
        const char* name;
        std::string text;
        RtcReadStatus status;
        const char* says;
    } cases[] = {
        {"empty", "", RtcReadStatus::UnknownFormat, "Error reading file: Unknown file format!"},
        {"unknown first token", "Hello 2\n", RtcReadStatus::UnknownFormat, "Error reading file: Unknown file format!"},
        {"unknown type", "FileVersion: 2\nType: Movie\nN: 1\nM: 1\n", RtcReadStatus::UnknownFormat, "Error reading"},
        {"version 3", "FileVersion: 3\n", RtcReadStatus::UnsupportedVersion, ""},
        {"truncated header", "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors:", RtcReadStatus::Malformed,
         "ends before the number of time courses"},
        {"shorter than announced", header + "\"A\" \"B\"\n1 2\n3 4\n5\n", RtcReadStatus::Malformed,
         "ends before all its values"},
        {"names missing", header + "\"A\" \"B\n", RtcReadStatus::Malformed, "ends before name 2"},
        {"negative count", "NrOfRTCs: -2\nNrOfValues: 3\n", RtcReadStatus::Malformed, "announces -2 time courses"},
        {"negative points", "NrOfRTCs: 1\nNrOfValues: -3\n", RtcReadStatus::Malformed, "of -3 values"},
        {"huge count", "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 2000000000\nNrOfDataPoints: 3\n\"a\"\n",
         RtcReadStatus::Malformed, "more than it holds"},
        {"huge points", "NrOfRTCs: 3\nNrOfValues: 2147483647\n", RtcReadStatus::Malformed, "more than it holds"},
        {"count no number", "NrOfRTCs: many\n", RtcReadStatus::Malformed, "\"many\""},
        {"300-character name", header + "\"" + std::string(300, 'n') + "\" \"B\"\n", RtcReadStatus::Malformed,
         "more than 256"},
        {"not finite", header + "\"A\" \"B\"\n1 2\nnan 4\n5 6\n", RtcReadStatus::Malformed, "\"nan\""},
        {"beyond a float", header + "\"A\" \"B\"\n1 2\n1e39 4\n5 6\n", RtcReadStatus::Malformed, "\"1e39\""},
        {"word as value", header + "\"A\" \"B\"\n1 2\n3 x4\n5 6\n", RtcReadStatus::Malformed, "\"x4\""},
        {"v1 details cut", "NrOfRTCs: 1\nNrOfValues: 2\nFromFile: a\nFromSlice: 1\nNrOfPixels:",
         RtcReadStatus::Malformed, "ends before the details of time course 1"},
        {"v1 300-character source", "NrOfRTCs: 1\nNrOfValues: 1\nFromFile: " + std::string(300, 's') + "\n",
         RtcReadStatus::Malformed, "names a source"},
    };
    for (const auto& c : cases) {
        RtcFile f;
        f.nTimePoints = 99;
        std::string message;
        EXPECT_EQ(gy::ParseRtcText(c.text, "/d/bad.rtc", f, message), c.status) << c.name;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
        if (c.status == RtcReadStatus::Malformed) {
            EXPECT_EQ(message.rfind("ERROR: Can not read .rtc file > /d/bad.rtc < (line ", 0), 0u) << c.name;
        }
        EXPECT_EQ(f.nTimePoints, 99) << c.name << ": the target is unchanged";
    }
}

TEST(RtcFileFormat, EveryCutOffCopyIsReadOrRefused)
{
    RtcFile f;
    f.version = 1;
    f.nCount = 2;
    f.nTimePoints = 3;
    f.curves = {{1, 2, 3}, {4, 5, 6}};
    f.origins = {{"a b", 1, 2, 3, 4, 5, 6}, {"c", 1, 2, 3, 4, 5, 6}};
    RtcFile dm;
    dm.type = RtcType::DesignMatrix;
    dm.nCount = 2;
    dm.nTimePoints = 2;
    dm.names = {"A", "B"};
    dm.curves = {{1, 2}, {3, 4}};
    for (const RtcFile& whole : {f, dm}) {
        const std::string text = Formatted(whole);
        for (std::size_t n = 0; n < text.size(); ++n) {
            RtcFile out;
            std::string message;
            if (gy::ParseRtcText(text.substr(0, n), "cut.rtc", out, message) == RtcReadStatus::Ok)
                EXPECT_EQ(out.curves, whole.curves) << n;
            else
                EXPECT_FALSE(message.empty()) << n;
        }
    }
}

TEST(RtcFileFormat, WritersRefuseWhatTheReaderCouldNotTakeBack)
{
    RtcFolder t;
    RtcFile dm;
    dm.type = RtcType::DesignMatrix;
    dm.nCount = 1;
    dm.nTimePoints = 1;
    // A double quote inside a name is written twice and reads back; a name
    // longer than the reader takes is refused and nothing is written.
    dm.names = {"say \"hi\""};
    dm.curves = {{1}};
    std::string message;
    ASSERT_TRUE(gy::WriteRtcFile(t.Path("quoted.rtc"), dm, message)) << message;
    RtcFile back;
    ASSERT_EQ(gy::ReadRtcFile(t.Path("quoted.rtc"), back, message), RtcReadStatus::Ok) << message;
    EXPECT_EQ(back.names, dm.names);
    dm.names = {std::string(gy::kRtcMaxNameLength + 1, 'n')};
    EXPECT_FALSE(gy::WriteRtcFile(t.Path("q.rtc"), dm, message));
    EXPECT_NE(message.find(std::to_string(gy::kRtcMaxNameLength) + " bytes"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(t.Path("q.rtc")));
    dm.names = {"fine"};
    dm.curves = {{1, 2}};  // not nTimePoints values
    EXPECT_FALSE(gy::WriteRtcFile(t.Path("q.rtc"), dm, message));
    dm.curves = {{1}};
    EXPECT_FALSE(gy::WriteRtcFile(t.Path("no/folder/q.rtc"), dm, message));
    EXPECT_EQ(message, "Can not open .rtc file !");
    EXPECT_TRUE(gy::WriteRtcFile(t.Path("q.rtc"), dm, message)) << message;
}

}  // namespace
