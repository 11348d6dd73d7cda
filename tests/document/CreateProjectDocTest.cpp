// The Create Project wizard on a document, from the dialog's value record: the
// functional project with its first-volume pseudo-anatomy, its header and
// "Delete after reading"; the refusals and a failing run that leaves nothing.
#include "document/CreateProjectValues.h"
#include "document/CreationFixtures.h"
#include "document/DocumentHooks.h"
#include "document/FmrHeader.h"
#include "document/GyroluxDoc.h"
#include "document/STCFile.h"

#include "app/ComputingDlg.h"
#include "app/core/Settings.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Tests creating a functional project from DICOM images through CGyroluxDoc, checking the
// document's fields, the files on disk and the messages. For each test the fixture writes a fresh
// series of 10 volumes x 8 slices and keeps its paths and pixels as the expected answer. Values()
// turns that series into a filled-in value record, which a test adjusts before passing it to
// CreateProjectFromValues. Listing() then compares whole folders, so a surplus file fails a test
// just as a lost one does.
class CreateProjectDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        DCMTK_REQUIRE("dump2dcm");
        m_cwd = fs::current_path();
        // Creating a project stores the dialog's values as the new defaults, so the settings are
        // reset before and after each test to keep one test's choices out of the next.
        ResetSettingsToDefaults();
        RegisterDocument();
        CComputingDlg::SetShowWindow(false);
        std::string error;
        // 80 files of 32 x 32 pixels; a failed ASSERT here keeps the test body from running
        // without its sources.
        ASSERT_TRUE(creationtest::WriteFunctionalSeries(m_sources.Path(), m_scratch, 10, 8, 32, 32, m_series, error))
            << error;
    }
    void TearDown() override
    {
        fs::current_path(m_cwd);
        ResetSettingsToDefaults();
    }

    // The dialog's values after choosing the first image of the series.
    CreateProjectValues Values(const std::string& target)
    {
        CreateProjectValues v;
        v.m_strFileType = "DICOM";
        v.SetProjectKind(CreateProjectKind::FMR);
        v.SetSchema(1);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(v.ProbeFirstSourceFile(m_series.paths.front(), false));
        // Set after the probe, so these counts hold whatever the probe filled in. The 10 volumes
        // include the 2 skipped ones, which leaves 8 in the project.
        v.m_nSlices = 8;
        v.m_nVolumes = 10;
        v.m_nSkipVolumes = 2;
        v.m_strTargetDirectory = target;
        return v;
    }

    // Bare names in a set, so the order in which the folder is read does not matter; subfolders
    // would be listed but not entered.
    static std::set<std::string> Listing(const std::string& folder)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    fs::path m_cwd;
    dcmtest::TempDir m_sources;
    // The template file is made here, apart from m_sources, so that a listing of m_sources shows
    // the series alone.
    dcmtest::TempDir m_scratch;
    creationtest::DicomSeries m_series;
};

}  // namespace

TEST_F(CreateProjectDoc, FunctionalProjectWithItsFirstVolumeAnatomyAndDeletedSources)
{
    dcmtest::TempDir target;
    CreateProjectValues v = Values(target.Path());
    // Values() does not assign the prefix or the first volume itself; the first file is
    // "func-0001-0001.dcm".
    EXPECT_EQ(v.m_strPrefix, "func");
    EXPECT_EQ(v.m_nFirstVol, 1u);
    v.m_bCreatePseudoAMR = 1;
    v.m_bDeleteAfterReading = 1;
    MessageRecorder messages;
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.CreateProjectFromValues(v)) << messages.LastText();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();

    EXPECT_TRUE(doc.IsFMR());
    EXPECT_EQ(doc.m_strFileName, "untitled.fmr");
    EXPECT_EQ(doc.m_strFMRPath, target / "untitled.fmr");
    EXPECT_EQ(doc.m_nVolumes, 8);
    EXPECT_EQ(doc.m_nSkippedVolumes, 2);
    EXPECT_EQ(doc.m_nSlices, 8);
    EXPECT_EQ(doc.m_nDimX, 32);
    EXPECT_EQ(doc.m_nLegacyValue1, 3);
    EXPECT_EQ(doc.m_strPrefix, "untitled-");
    EXPECT_EQ(doc.m_strLoadAMRFile, "untitled_firstvol_as_anat.amr");
    EXPECT_EQ(doc.m_nCreateFailed, 0);
    // Index 7 is the last of the 8 slices; ASSERT, since the next line dereferences it.
    ASSERT_NE(doc.m_apAMRSlices[7], nullptr);
    EXPECT_EQ(doc.m_apAMRSlices[7]->GetWidth(), 256);
    // The defaults the dialog's values became.
    EXPECT_EQ(g_strDefaultCreateType, "DICOM");
    EXPECT_EQ(g_nDefaultCreateNamingScheme, 1);
    EXPECT_EQ(g_nCreateProjectSkipNVolumes, 2);

    // The header names the slice files and the first volume's slice stack.
    FmrHeader h;
    ASSERT_EQ(ReadFmrHeaderFile(target / "untitled.fmr", h).status, FmrReadStatus::Ok);
    EXPECT_EQ(h.nVolumes, 8);
    EXPECT_EQ(h.nSlices, 8);
    EXPECT_EQ(h.strPrefix, "untitled-");
    EXPECT_EQ(h.strLoadAMRFile, "untitled_firstvol_as_anat.amr");
    FmrHeader first;
    ASSERT_EQ(ReadFmrHeaderFile(target / "untitled_firstvol.fmr", first).status, FmrReadStatus::Ok);
    EXPECT_EQ(first.nVolumes, 1);
    EXPECT_EQ(first.strPrefix, "untitled_firstvol-");

    // The first-volume project holds the first image of each slice.
    std::vector<std::uint16_t> image(32 * 32);
    for (int n = 1; n <= 8; ++n) {
        ASSERT_EQ(ReadSTCImage(target / ("untitled_firstvol-" + std::to_string(n) + ".stc"), 32, 32, 0, image.data()),
                  STCError::None);
        // Pixels are stored in image order, so entries 0 to 7 are volume 1: the anatomy comes from
        // the very first volume, although the project itself starts at volume 3.
        EXPECT_EQ(image, m_series.pixels[static_cast<std::size_t>(n - 1)]) << n;
    }
    // 4 single files and 2 x 8 slice files, 20 in all.
    std::set<std::string> expected = {"untitled.fmr", "untitled_firstvol.fmr", "untitled_firstvol_as_anat.amr",
                                      "untitled_FMR.pos"};
    for (int n = 1; n <= 8; ++n) {
        expected.insert("untitled-" + std::to_string(n) + ".stc");
        expected.insert("untitled_firstvol-" + std::to_string(n) + ".stc");
    }
    EXPECT_EQ(Listing(target.Path()), expected);

    // Every source that was read is gone; the skipped volume 2 was never read.
    std::set<std::string> left;
    // Volume 2 holds images 1 x 8 + 1 = 9 to 16. Volume 1 is skipped as well, but was read for the
    // first-volume project and so is deleted.
    for (int i = 9; i <= 16; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "func-0002-%04d.dcm", i);
        left.insert(name);
    }
    EXPECT_EQ(Listing(m_sources.Path()), left);
}

TEST_F(CreateProjectDoc, NoVolumesLeftAfterTheSkippedOnes)
{
    dcmtest::TempDir target;
    CreateProjectValues v = Values(target.Path());
    // 2 volumes less the 2 skipped leave 0.
    v.m_nVolumes = 2;
    MessageRecorder messages;
    CGyroluxDoc doc;
    EXPECT_FALSE(doc.CreateProjectFromValues(v));
    EXPECT_EQ(messages.LastText(), "ERROR: No volumes to process specified!");
    // Still 0, unlike the failing run below, which sets it to 1: this request is refused.
    EXPECT_EQ(doc.m_nCreateFailed, 0);
    EXPECT_TRUE(Listing(target.Path()).empty());
}

TEST_F(CreateProjectDoc, AFailingRunLeavesNeitherProjectNorFirstVolumeProjectAndDeletesNothing)
{
    dcmtest::TempDir target;
    // Index 6 x 8 + 4 = 52 is "func-0007-0053.dcm", past the skipped volumes, so the project needs
    // it.
    fs::remove(m_series.paths[6 * 8 + 4]);  // an image of volume 7
    CreateProjectValues v = Values(target.Path());
    v.m_bCreatePseudoAMR = 1;
    v.m_bDeleteAfterReading = 1;
    MessageRecorder messages;
    CGyroluxDoc doc;
    EXPECT_FALSE(doc.CreateProjectFromValues(v));
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_TRUE(messages.Has("ERROR: File >  " + m_series.paths[6 * 8 + 4] + "  < not found !")) << messages.LastText();
    EXPECT_EQ(doc.m_nCreateFailed, 1);
    EXPECT_FALSE(doc.IsFMR());
    EXPECT_TRUE(Listing(target.Path()).empty());
    // 80 images less the one removed above: a failed run must not have deleted even the sources it
    // had already read.
    EXPECT_EQ(Listing(m_sources.Path()).size(), 79u);
}
