// The readers and lookups that match keywords, extensions, switches and
// member names without case give the same result under a Turkish locale as
// under any other. There std::toupper('i') is 'i' and std::tolower('I') is
// 'I' (their capital and small letters are the dotted and dotless ones), so a
// comparison through them no longer finds "FileVersion:", ".IMG" or
// "LINKVTC". The program keeps the user's LC_CTYPE, as every test here does
// while it runs. This is the one Qt-free test program that links every
// subsystem's readers, so the table stands here.

#include "app/core/CommandLine.h"
#include "app/core/HelpUpdate.h"
#include "app/core/ReferencedFile.h"
#include "common/PythonScript.h"
#include "document/creation/SourceFileNames.h"
#include "platform/AsciiCase.h"
#include "preprocessing/protocols/ProtocolImports.h"
#include "scripting/automation/MemberTable.h"
#include "surface/eeg/EegFiles.h"
#include "surface/eeg/HeadFrameFit.h"
#include "volume/transforms/SameSessionPosition.h"
#include "volume/transforms/TrfFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test of the suite runs with the Turkish character classes in place of
// the program's own; scripts/install-deps.sh generates the locale.
class TurkishLocale : public ::testing::Test {
public:
    void SetUp() override
    {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        m_previous = current ? current : "C";
        ASSERT_NE(std::setlocale(LC_CTYPE, "tr_TR.UTF-8"), nullptr)
            << "the locale tr_TR.UTF-8 is missing: scripts/install-deps.sh generates it";
        // The locale is in force: its case mapping leaves the ASCII i alone.
        ASSERT_EQ(std::toupper('i'), 'i');
        ASSERT_EQ(std::tolower('I'), 'I');
        m_dir = gytest::TempPath("any_locale");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::setlocale(LC_CTYPE, m_previous.c_str());
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Make(const std::string& name, const std::string& text = "x")
    {
        const fs::path p = m_dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    std::string m_previous;
    fs::path m_dir;
};

// One row: what is read and whether the reader found what the file says
// (false with the reason).
struct LocaleRow {
    const char* what;
    std::function<bool(TurkishLocale&, std::string&)> check;
};

TEST(AsciiCase, OnlyTheAsciiLettersChangeCase)
{
    EXPECT_EQ(gy::AsciiUpper("FileVersion: 2 \xc4\xb1i"), "FILEVERSION: 2 \xc4\xb1I");
    EXPECT_EQ(gy::AsciiLower("IMG \xc3\x84Z"), "img \xc3\x84z");
    EXPECT_TRUE(gy::AsciiEqualsNoCase("LinkVTC", "LINKVTC"));
    EXPECT_FALSE(gy::AsciiEqualsNoCase("LinkVTC", "LinkVT"));
    EXPECT_FALSE(gy::AsciiEqualsNoCase("\xc4\xb0", "i"));  // the dotted capital I is no ASCII 'I'
    EXPECT_TRUE(gy::AsciiEndsWithNoCase("/data/T1.IMG", ".img"));
    EXPECT_FALSE(gy::AsciiEndsWithNoCase("img", ".img"));
}

TEST_F(TurkishLocale, ReadersAndLookupsMatchAsciiWordsWithoutCase)
{
    const LocaleRow rows[] = {
        {"the version line of a .trf",
         [](TurkishLocale&, std::string& why) {
             gy::TrfRecord written;
             written.slices = 25;
             gy::TrfRecord read;
             int version = 0;
             if (!gy::ParseTrf(gy::FormatTrf(written), read, "t.trf", why, &version))
                 return false;
             why = "version " + std::to_string(version) + ", " + std::to_string(read.slices) + " slices";
             return version == 2 && read.slices == 25;
         }},
        {"the version line of a .pos",
         [](TurkishLocale&, std::string& why) {
             const std::string text =
                 "FileVersion: 2\nProjectType: fmr\nNrOfSlices: 25\n"
                 "TranslationX: 1\nTranslationY: 2\nTranslationZ: 3\nRowDirX: 1\nRowDirY: 0\nRowDirZ: 0\n"
                 "ColDirX: 0\nColDirY: 1\nColDirZ: 0\nMatrixRows: 64\nMatrixCols: 64\nFoVRows: 192\n"
                 "FoVCols: 192\nSliceThickness: 3\nGapThickness: 0.5\nCoordinateSystem: 1\n";
             gy::PosFileValues pos;
             if (!gy::ParsePosText(text, true, pos, "f.pos", why))
                 return false;
             why = "version 2: " + std::to_string(pos.bVersion2) + ", type " + pos.strProjectType +
                   ", coordinate system read: " + std::to_string(pos.bHasCoordinateSystem);
             return pos.bVersion2 && pos.nSlices == 25 && pos.strProjectType == "FMR" && pos.bHasCoordinateSystem;
         }},
        {"the keys and events of an IFIS run log",
         [](TurkishLocale&, std::string& why) {
             const std::string log = "RunId IfisVolumeDuration 2000\n"
                                     "RunId IfisFmriAnalysisTests Analysis:Visit\n"
                                     "120000 Scan VisitStart Rest\n"
                                     "150000 Scan Visit Rest 30000\n"
                                     "160000 Scan RunEnd\n";
             gy::IFISImport in;
             if (!gy::ParseIFISRunLog(log, "run.log", GyStimulationProtocol(), in, why))
                 return false;
             const auto& p = in.protocol;
             why = "TR " + std::to_string(in.TR) + ", " + std::to_string(p.m_nConditions) + " conditions";
             return in.hasTR && in.TR == 2000 && p.m_nConditions == 1;
         }},
        {"a bus member named in capitals",
         [](TurkishLocale&, std::string& why) {
             why = "LINKVTC not found";
             return FindAutomationMember(AutomationInterface::Document, "LINKVTC", MemberKind::Method) != nullptr;
         }},
        {"the command line's switches in capitals",
         [](TurkishLocale&, std::string& why) {
             CGyroluxCommandLineInfo info;
             ParseCommandLine(info, {"-AUTOMATION", "/EMBEDDING"});
             why = std::to_string(info.m_unknownSwitches.size()) + " switches unknown";
             return info.m_bRunAutomated && info.m_bRunEmbedded && info.m_unknownSwitches.empty();
         }},
        {"a referenced file whose name differs in case",
         [](TurkishLocale& t, std::string& why) {
             // The run's folder was moved from a Windows disk and kept its
             // name, so the protocol is looked for beside the run.
             const std::string fmr = t.Make("place/run.fmr");
             const std::string prt = t.Make("place/visual.prt");
             const gy::ResolvedReference r = gy::ResolveReference(fmr, "D:\\old\\place\\VISUAL.prt");
             why = r.found ? "found " + r.path : "not found";
             return r.found && r.path == prt;
         }},
        {"an extension of the user's guide in capitals",
         [](TurkishLocale&, std::string& why) {
             why = HelpFileNameProblem("FIGURE.GIF", DefaultHelpFileExtensions());
             return why.empty();
         }},
        {"the .IMG and .HDR of an ANALYZE pair",
         [](TurkishLocale& t, std::string& why) {
             t.Make("T1.IMG");
             t.Make("T1.HDR");
             const std::vector<std::string> list = ListSourceFolder(t.m_dir.string(), "ANALYZE", '-');
             why = std::to_string(list.size()) + " files listed";
             return list.size() == 2;
         }},
        {"a fiducial labelled in capitals",
         [](TurkishLocale&, std::string& why) {
             gy::SurfacePointsFile file;
             gy::SurfacePoint nasion;
             nasion.label = "NASION";
             nasion.y = 90.0f;
             file.points.push_back(nasion);
             Eigen::Vector3d head;
             why = "NASION not taken for the nasion";
             return gy::FindSfhFiducial(file, 1, head) && head.y() == 90.0;
         }},
    };
    for (const LocaleRow& row : rows) {
        std::string why;
        EXPECT_TRUE(row.check(*this, why)) << row.what << ": " << why;
    }
}

}  // namespace
