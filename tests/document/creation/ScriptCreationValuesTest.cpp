// The Create Project values a script's creation call becomes: file type,
// source folder and prefix from the first file, the target folder, the
// counts of each kind, and the script's pseudo-anatomy choice passed on.
#include "document/creation/CreateProjectValues.h"
#include "document/creation/ScriptProjectCreation.h"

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
