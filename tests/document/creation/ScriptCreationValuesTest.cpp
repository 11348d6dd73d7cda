// The Create Project values a script's creation call becomes: file type,
// source folder and prefix from the first file, the target folder, the
// counts of each kind, and the script's pseudo-anatomy choice passed on; what
// the look at the first source file adds to them.
#include "document/creation/CreateProjectValues.h"
#include "document/creation/ScriptProjectCreation.h"
#include "document/DicomFixtures.h"
#include "document/scanner/AnalyzeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(ScriptCreationValues, FunctionalValuesFollowTheScriptsArguments)
{
    const CreateProjectValues v = ScriptFunctionalCreationValues(
        "ima", "/data/run/name.0001.ima", 10, 9, 0, 25, "sub1-", 1, 128, 128, 2, "/out/proj", 0, 3, 64, 64);
    EXPECT_EQ(v.m_strFileType, "SIEMENS");
    EXPECT_EQ(v.m_strFirstSourceFile, "/data/run/name.0001.ima");
    EXPECT_EQ(v.m_strSourceFolder, "/data/run/");
    EXPECT_EQ(v.m_strPrefix, "name_0001_ima");
    EXPECT_EQ(v.m_strExtension, "ima");
    EXPECT_EQ(v.m_strTargetDirectory, "/out/proj/");
    EXPECT_EQ(v.NamingScheme(), 4);
    EXPECT_EQ(v.m_nVolumes, 10u);
    EXPECT_EQ(v.m_nSkipVolumes, 9u);
    EXPECT_EQ(v.m_nSlices, 25u);
    EXPECT_EQ(v.m_bCreatePseudoAMR, 0);  // as the script asked
    EXPECT_EQ(v.m_strSTCPrefix, "sub1-");
    EXPECT_EQ(v.m_bByteSwapping, 1);
    EXPECT_EQ(v.m_nResX, 128);
    EXPECT_EQ(v.m_nBytesPerPixel, 2);
    EXPECT_EQ(v.m_nFirstFile, 1u);
    EXPECT_EQ(v.m_nFirstVol, 1u);
    EXPECT_EQ(v.m_nFileNumberDigits, 0);
    EXPECT_EQ(v.m_bDeleteAfterReading, 0);
    EXPECT_EQ(v.m_bFMR, 1);
    EXPECT_EQ(v.m_bMosaic, 0);
    EXPECT_EQ(CreateProjectValues::VolsInImageFromText(v.m_strVolsInIma), 3);

    const struct {
        const char* type;
        const char* target;
        const char* expectedType;
        const char* expectedTarget;
    } cases[] = {
        {"IMA", "/out/", "SIEMENS", "/out/"},     // a target with its '/' gets no second one
        {"DICOM", "", "DICOM", "/data/run/"},     // no target: the source folder
        {"GE_I", "/out", "GE_I", "/out/"},
    };
    for (const auto& c : cases) {
        const CreateProjectValues m = ScriptFunctionalCreationValues(c.type, "/data/run/a.dcm", 4, 0, 1, 2, "x-", 0,
                                                                     64, 64, 2, c.target, 1, 1, 32, 32);
        EXPECT_EQ(m.m_strFileType, c.expectedType);
        EXPECT_EQ(m.m_strTargetDirectory, c.expectedTarget);
        EXPECT_EQ(m.m_bCreatePseudoAMR, 1);
        EXPECT_EQ(m.m_bMosaic, 1);
        EXPECT_EQ(m.m_nSliceResX, 32);
        EXPECT_EQ(CreateProjectValues::VolsInImageFromText(m.m_strVolsInIma), 1);
    }
}

TEST(ScriptCreationValues, AnatomicalValuesAndABareFirstFileName)
{
    const std::string cwd = std::filesystem::current_path().string();
    const CreateProjectValues v = ScriptAnatomicalCreationValues(true, "DICOM", "anat-0001.dcm", 64, 0, 256, 256, 2);
    EXPECT_EQ(v.m_bVMR, 1);
    EXPECT_EQ(v.m_bFMR, 0);
    EXPECT_EQ(v.m_nVolumes, 1u);
    EXPECT_EQ(v.m_nSkipVolumes, 0u);
    EXPECT_EQ(v.m_bCreatePseudoAMR, 0);
    // A bare name lies in the current folder, which is also the target.
    EXPECT_EQ(v.m_strFirstSourceFile, cwd + "/anat-0001.dcm");
    EXPECT_EQ(v.m_strSourceFolder, cwd + "/");
    EXPECT_EQ(v.m_strTargetDirectory, cwd + "/");
    EXPECT_EQ(v.m_strPrefix, "anat-0001_dcm");
    const CreateProjectValues a = ScriptAnatomicalCreationValues(false, "DICOM", "/s/anat.dcm", 20, 0, 256, 256, 2);
    EXPECT_EQ(a.m_bAMR, 1);
    EXPECT_EQ(a.m_bVMR, 0);
    EXPECT_EQ(a.m_strTargetDirectory, "/s/");
}

TEST(ScriptCreationValues, TheFirstFileProbeTakesHeaderFactsAndKeepsTheScriptsChoices)
{
    // Why: the probe is the dialog's, which also switches large DICOM images
    // to mosaics and takes counts from headers; a script's creation takes
    // from it only what the file states (and sizes the script left at 0).
    dcmtest::TempDir dir;
    const std::string d = dir.Path() + "/";

    // No file: nothing to look at, the creation reports it.
    CreateProjectValues missing = ScriptFunctionalCreationValues("ANALYZE", d + "none.hdr", 4, 0, 0, 3, "x-", 0, 0,
                                                                 0, 2, d, 0, 1, 64, 64);
    EXPECT_TRUE(ProbeScriptFirstFile(missing));
    EXPECT_EQ(missing.m_nResX, 0);
    EXPECT_EQ(missing.m_bAnalyze4D, 0);

    // A big-endian 4D pair named by its image file.
    AnalyzeHeader h;
    h.bigEndian = true;
    h.dim = {4, 20, 24, 5, 6, 1, 1, 1};
    h.type = AnalyzeDataType::Int16;
    h.pixdim = {0.0f, 2.0f, 2.5f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    dcmtest::WriteFile(d + "run.hdr", FormatAnalyzeHeader(h));
    dcmtest::WriteFile(d + "run.img", std::string(20 * 24 * 5 * 6 * 2, '\0'));
    CreateProjectValues a =
        ScriptFunctionalCreationValues("ANALYZE", d + "run.img", 3, 0, 0, 0, "x-", 0, 64, 64, 4, d, 0, 1, 64, 64);
    ASSERT_TRUE(ProbeScriptFirstFile(a));
    EXPECT_EQ(a.m_nResX, 20);
    EXPECT_EQ(a.m_nResY, 24);
    EXPECT_EQ(a.m_bByteSwapping, 1);
    EXPECT_EQ(a.m_nBytesPerPixel, 2);
    EXPECT_EQ(a.m_bAnalyze4D, 1);
    EXPECT_EQ(a.m_bAnalyzeSliceFiles, 0);
    EXPECT_EQ(a.m_nSlices, 5u);   // the script gave none
    EXPECT_EQ(a.m_nVolumes, 3u);  // the script's count stays
    EXPECT_FLOAT_EQ(a.m_fProbeVoxelSizeY, 2.5f);
    EXPECT_EQ(a.m_strExtension, "img");
    EXPECT_EQ(a.m_strFirstSourceFile, d + "run.img");
    EXPECT_EQ(a.NamingScheme(), 4);

    // Sizes estimated from a raw file's length fill only sizes left at 0.
    dcmtest::WriteFile(d + "scan.mr", std::string(7904 + 128 * 128 * 2, '\0'));
    for (const auto& [given, expected] : {std::pair<int, int>{64, 64}, {0, 128}}) {
        CreateProjectValues g = ScriptFunctionalCreationValues("GE_MR", d + "scan.mr", 2, 0, 0, 1, "x-", 1, given,
                                                               given, 2, d, 0, 1, 64, 64);
        ASSERT_TRUE(ProbeScriptFirstFile(g));
        EXPECT_EQ(g.m_nResX, expected);
        EXPECT_EQ(g.m_nResY, expected);
        EXPECT_EQ(g.m_bByteSwapping, 1);
    }

    // A large DICOM image: its sizes, but not the dialog's mosaic guess.
    if (dcmtest::FindTool("dump2dcm").empty())
        GTEST_SKIP() << "DCMTK's dump2dcm is not installed (Debian package dcmtk)";
    std::string error;
    const dcmtest::DumpFixture f{"large", "+te", true, 16, 300, 320, "OW"};
    const std::string path =
        dcmtest::MakeDumpFixture(dir, f, std::vector<std::uint16_t>(300 * 320, 5), dcmtest::FixtureGeometry{}, error);
    ASSERT_FALSE(path.empty()) << error;
    CreateProjectValues m =
        ScriptFunctionalCreationValues("DICOM", path, 4, 0, 0, 7, "x-", 0, 100, 100, 2, d, 0, 1, 64, 64);
    ASSERT_TRUE(ProbeScriptFirstFile(m));
    EXPECT_EQ(m.m_nResX, 320);
    EXPECT_EQ(m.m_nResY, 300);
    EXPECT_EQ(m.m_bMosaic, 0);
    EXPECT_EQ(m.m_nSlices, 7u);
    EXPECT_EQ(m.m_nVolumes, 4u);
    EXPECT_EQ(m.m_nSliceResX, 64);
}
