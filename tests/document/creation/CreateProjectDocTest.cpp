// The Create Project wizard on a document, from the dialog's value record: the
// functional project with its first-volume pseudo-anatomy, its header and
// "Delete after reading"; the refusals and a failing run that leaves nothing.
#include "document/creation/CreateProjectValues.h"
#include "document/CreationFixtures.h"
#include "document/DocumentHooks.h"
#include "document/formats/FmrHeader.h"
#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "document/formats/VmrFile.h"

#include "app/ComputingDlg.h"
#include "common/KilledChange.h"
#include "app/core/Settings.h"
#include "platform/DIB.h"
#include "platform/FileChangeJournal.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

class CreateProjectDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        DCMTK_REQUIRE("dump2dcm");
        m_cwd = fs::current_path();
        ResetSettingsToDefaults();
        RegisterDocument();
        CComputingDlg::SetShowWindow(false);
        std::string error;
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
        EXPECT_TRUE(v.ProbeFirstSourceFile(m_series.paths.front(), false));
        v.m_nSlices = 8;
        v.m_nVolumes = 10;
        v.m_nSkipVolumes = 2;
        v.m_strTargetDirectory = target;
        return v;
    }

    // Makes a project of the kind from the series that starts with first
    // (scheme 1, no volume skipped) into target through the dialog's values,
    // collecting the status lines it shows; false with the last message.
    static bool CreateFrom(CGyroluxDoc& doc, CreateProjectKind kind, const std::string& first, unsigned slices,
                           unsigned volumes, const std::string& target, std::vector<std::string>& status,
                           std::string& message)
    {
        CreateProjectValues v;
        v.m_strFileType = "DICOM";
        v.SetProjectKind(kind);
        v.SetSchema(1);
        MessageRecorder messages;
        if (!v.ProbeFirstSourceFile(first, false)) {
            message = "the probe refused " + first + ": " + messages.LastText();
            return false;
        }
        v.m_nSlices = slices;
        v.m_nVolumes = volumes;
        v.m_nSkipVolumes = 0;
        v.m_strTargetDirectory = target;
        const StatusTextHandler old = SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
        const bool created = doc.CreateProjectFromValues(v);
        SetStatusTextHandler(old);
        message = messages.LastText();
        return created;
    }

    static std::set<std::string> Listing(const std::string& folder)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    fs::path m_cwd;
    dcmtest::TempDir m_sources;
    dcmtest::TempDir m_scratch;
    creationtest::DicomSeries m_series;
};

}  // namespace

TEST_F(CreateProjectDoc, FunctionalProjectWithItsFirstVolumeAnatomyAndDeletedSources)
{
    dcmtest::TempDir target;
    CreateProjectValues v = Values(target.Path());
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
        EXPECT_EQ(image, m_series.pixels[static_cast<std::size_t>(n - 1)]) << n;
    }
    std::set<std::string> expected = {"untitled.fmr", "untitled_firstvol.fmr", "untitled_firstvol_as_anat.amr",
                                      "untitled_FMR.pos"};
    for (int n = 1; n <= 8; ++n) {
        expected.insert("untitled-" + std::to_string(n) + ".stc");
        expected.insert("untitled_firstvol-" + std::to_string(n) + ".stc");
    }
    EXPECT_EQ(Listing(target.Path()), expected);

    // Every source that was read is gone; the skipped volume 2 was never read.
    std::set<std::string> left;
    for (int i = 9; i <= 16; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "func-0002-%04d.dcm", i);
        left.insert(name);
    }
    EXPECT_EQ(Listing(m_sources.Path()), left);
}

TEST_F(CreateProjectDoc, AKillAtAnyMomentLeavesNoHeaderWithoutTheFilesItNames)
{
    // Why: the first volume's project (with the slice stack the new project
    // links) and the project itself were committed one after the other, the
    // linking one first: a kill between the two left untitled.fmr linking
    // untitled_firstvol_as_anat.amr, which the next open in the folder then
    // removed with the rest of the interrupted first-volume project.
    int kills = 0;
    for (std::size_t n = 0; n < 200; ++n) {
        SCOPED_TRACE("killed at moment " + std::to_string(n) + " of the creation");
        dcmtest::TempDir target;
        CreateProjectValues v = Values(target.Path());
        v.m_bCreatePseudoAMR = 1;
        if (!gytest::RunKilledAtMoment(n, [&v] {
                MessageRecorder quiet;
                CGyroluxDoc doc;
                doc.CreateProjectFromValues(v);
            }))
            break;
        ++kills;
        fs::current_path(m_cwd);
        MessageRecorder quiet;
        RecoverInterruptedChanges(target.Path());
        for (const char* header : {"untitled.fmr", "untitled_firstvol.fmr"}) {
            if (!fs::exists(target / header))
                continue;
            FmrHeader h;
            ASSERT_EQ(ReadFmrHeaderFile(target / header, h).status, FmrReadStatus::Ok) << header;
            for (int s = 1; s <= h.nSlices; ++s)
                EXPECT_TRUE(fs::exists(target / (h.strPrefix + std::to_string(s) + ".stc"))) << header << " " << s;
            if (!h.strLoadAMRFile.empty() && h.strLoadAMRFile != "<none>") {
                EXPECT_TRUE(fs::exists(target / h.strLoadAMRFile)) << header << " links " << h.strLoadAMRFile;
            }
        }
    }
    EXPECT_GE(kills, 6);
}

TEST_F(CreateProjectDoc, RunOfDicomFilesWithRepetitionTime2000IsWrittenWithTR2000)
{
    // Why: a run made of DICOM files whose Repetition Time is 2000 ms was
    // written with "TR: 3000" and 100 ms between slices, with no word; the
    // response model and the slice scan time correction then used the wrong
    // timing. The status line says where the values came from.
    dcmtest::TempDir sources, target;
    creationtest::DicomSeries series;
    std::string error;
    ASSERT_TRUE(creationtest::WriteFunctionalSeries(sources.Path(), m_scratch, 3, 20, 32, 32, series, error, 3,
                                                    {"(0018,0080) DS [2000]"}))
        << error;
    std::vector<std::string> status;
    std::string message;
    CGyroluxDoc doc;
    ASSERT_TRUE(CreateFrom(doc, CreateProjectKind::FMR, series.paths.front(), 20, 3, target.Path(), status, message))
        << message;
    EXPECT_FLOAT_EQ(doc.m_fTR, 2000.0f);
    EXPECT_FLOAT_EQ(doc.m_fInterSliceTime, 100.0f);
    FmrHeader h;
    ASSERT_EQ(ReadFmrHeaderFile(target / "untitled.fmr", h).status, FmrReadStatus::Ok);
    EXPECT_FLOAT_EQ(h.fTR, 2000.0f);
    EXPECT_FLOAT_EQ(h.fInterSliceTime, 100.0f);
    const bool said = std::any_of(status.begin(), status.end(), [](const std::string& t) {
        return t.find("TR 2000 ms") != std::string::npos && t.find("Repetition Time (0018,0080)") != std::string::npos;
    });
    EXPECT_TRUE(said) << (status.empty() ? std::string("no status line") : status.back());
}

TEST_F(CreateProjectDoc, StatusLineCountsTheClippedValuesAndNamesTheRescaleNotApplied)
{
    // Why: signed pixels (12 bits stored, so values from 2048 on are
    // negative) were read as large positive values and the files' rescale was
    // dropped, both with no word. After a run and after a volume the status
    // line says how many values were read as 0 and names the rescale.
    const std::vector<std::string> extra = {"(0028,0101) US 12", "(0028,0102) US 11", "(0028,0103) US 1",
                                            "(0028,1052) DS [-1024]", "(0028,1053) DS [2]"};
    for (const CreateProjectKind kind : {CreateProjectKind::FMR, CreateProjectKind::VMR}) {
        const bool fmr = kind == CreateProjectKind::FMR;
        SCOPED_TRACE(fmr ? "run" : "volume");
        dcmtest::TempDir sources, target;
        creationtest::DicomSeries series;
        std::string error;
        ASSERT_TRUE(fmr ? creationtest::WriteFunctionalSeries(sources.Path(), m_scratch, 2, 4, 32, 32, series, error,
                                                              5, extra)
                        : creationtest::WriteAnatomicalSeries(sources.Path(), m_scratch, 4, 32, 32, series, error, 5,
                                                              extra))
            << error;
        long long negatives = 0;
        for (const auto& image : series.pixels)
            negatives += std::count_if(image.begin(), image.end(), [](std::uint16_t v) { return v >= 2048; });
        ASSERT_GT(negatives, 0);
        std::vector<std::string> status;
        std::string message;
        CGyroluxDoc doc;
        ASSERT_TRUE(CreateFrom(doc, kind, series.paths.front(), 4, 2, target.Path(), status, message)) << message;
        ASSERT_FALSE(status.empty());
        const std::string& line = status.back();
        EXPECT_NE(line.find(std::to_string(negatives) + " negative values of " + std::to_string(series.paths.size()) +
                            " signed DICOM files were read as 0."),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find("Rescale Slope 2, Intercept -1024 of " + std::string(fmr ? "func-" : "anat-")),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(".dcm (and " + std::to_string(series.paths.size() - 1) + " more files) not applied"),
                  std::string::npos)
            << line;
        if (fmr) {
            EXPECT_NE(line.find("TR 3000 ms"), std::string::npos) << line;
        }
    }
}

TEST_F(CreateProjectDoc, FirstVolumeSliceStackEqualsTheOneReadFromTheSliceFiles)
{
    // Why: the project's slice stack comes from the images the run had in
    // memory; it must equal, pixel for pixel, the one made from the slice
    // files (MakeAMRFromFirstVolumes), with either thresholding.
    for (const int automatic : {1, 0}) {
        dcmtest::TempDir target;
        g_bAutoThresholding = automatic;
        MessageRecorder messages;
        CGyroluxDoc doc;
        CreateProjectValues v = Values(target.Path());
        v.m_bCreatePseudoAMR = 0;
        ASSERT_TRUE(doc.CreateProjectFromValues(v)) << messages.LastText();
        std::vector<std::vector<std::uint8_t>> made;
        for (int n = 0; n < 8; ++n) {
            const CDIB* dib = doc.m_apAMRSlices[n];
            ASSERT_NE(dib, nullptr) << n;
            ASSERT_EQ(dib->GetWidth(), 32);
            ASSERT_EQ(dib->GetHeight(), 32);
            made.emplace_back();
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    made.back().push_back(*dib->GetPixelAddress(x, y));
        }
        ASSERT_TRUE(doc.MakeAMRFromFirstVolumes()) << messages.LastText();
        std::set<int> indexes;
        for (int n = 0; n < 8; ++n) {
            const CDIB* dib = doc.m_apAMRSlices[n];
            ASSERT_NE(dib, nullptr) << n;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    ASSERT_EQ(made[static_cast<std::size_t>(n)][static_cast<std::size_t>(y * 32 + x)],
                              *dib->GetPixelAddress(x, y))
                        << "automatic " << automatic << ", slice " << n << " at " << x << ", " << y;
                    indexes.insert(*dib->GetPixelAddress(x, y));
                }
        }
        EXPECT_GT(indexes.size(), 2u);
        EXPECT_EQ(doc.m_bShowAMRFile, 1);
    }
}

TEST_F(CreateProjectDoc, NoVolumesLeftAfterTheSkippedOnes)
{
    dcmtest::TempDir target;
    CreateProjectValues v = Values(target.Path());
    v.m_nVolumes = 2;
    MessageRecorder messages;
    CGyroluxDoc doc;
    EXPECT_FALSE(doc.CreateProjectFromValues(v));
    EXPECT_EQ(messages.LastText(), "ERROR: No volumes to process specified!");
    EXPECT_EQ(doc.m_nCreateFailed, 0);
    EXPECT_TRUE(Listing(target.Path()).empty());
}

TEST_F(CreateProjectDoc, AFailingRunLeavesNeitherProjectNorFirstVolumeProjectAndDeletesNothing)
{
    dcmtest::TempDir target;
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
    EXPECT_EQ(Listing(m_sources.Path()).size(), 79u);
}

TEST_F(CreateProjectDoc, ABrokenImageOfTheFirstVolumeIsReportedOnce)
{
    // Why: the first-volume project and the run both read volume 1; a
    // truncated image there failed both and showed the same error twice.
    dcmtest::TempDir target;
    const std::string broken = m_series.paths[4];  // volume 1, slice 5
    const std::string bytes = dcmtest::ReadFile(broken);
    dcmtest::WriteFile(broken, bytes.substr(0, bytes.size() - 100));
    CreateProjectValues v = Values(target.Path());
    v.m_nSkipVolumes = 0;
    v.m_bCreatePseudoAMR = 1;
    MessageRecorder messages;
    CGyroluxDoc doc;
    EXPECT_FALSE(doc.CreateProjectFromValues(v));
    ASSERT_EQ(messages.Count(), 1u) << messages.LastText();
    EXPECT_NE(messages.LastText().find(broken), std::string::npos) << messages.LastText();
    EXPECT_EQ(doc.m_nCreateFailed, 1);
    EXPECT_TRUE(Listing(target.Path()).empty());
}

TEST_F(CreateProjectDoc, VolumeFromDicomKeepsItsSlicePositionsWhenSaved)
{
    // Why: a volume made from a DICOM series records its slice geometry in
    // "untitled_VMR.pos" and in its 17 version-2 header values, and saving the
    // volume keeps them.
    dcmtest::TempDir anatomy, target;
    creationtest::DicomSeries series;
    std::string error;
    ASSERT_TRUE(creationtest::WriteAnatomicalSeries(anatomy.Path(), m_scratch, 64, 64, 64, series, error)) << error;
    CreateProjectValues v;
    v.m_strFileType = "DICOM";
    v.SetProjectKind(CreateProjectKind::VMR);
    v.SetSchema(1);
    ASSERT_TRUE(v.ProbeFirstSourceFile(series.paths.front(), false));
    EXPECT_EQ(v.m_strPrefix, "anat");
    EXPECT_EQ(v.m_nResX, 64);
    v.m_nSlices = 64;
    v.m_strTargetDirectory = target.Path();
    MessageRecorder messages;
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.CreateProjectFromValues(v)) << messages.LastText();
    EXPECT_TRUE(messages.Has("INFO: Original image dimensions do not equal 256."));
    EXPECT_TRUE(doc.IsVMR());
    EXPECT_EQ(doc.m_strFileName, "untitled.vmr");
    EXPECT_EQ(doc.m_nDimX, 256);
    EXPECT_EQ(doc.m_nDimY, 256);
    EXPECT_EQ(doc.m_nDimZ, 64);
    ASSERT_NE(doc.m_pVMRData, nullptr);
    ASSERT_NE(doc.m_pV16Data, nullptr);
    // The first image sits in the middle of plane 0.
    EXPECT_EQ(doc.m_pV16Data[96 * 256 + 96], series.pixels[0][0]);
    EXPECT_EQ(doc.m_pV16Data[95 * 256 + 96], 0);
    EXPECT_EQ(doc.m_pV16Data[256 * 256 * 63 + 96 * 256 + 96 + 63], series.pixels[63][63]);

    // Slice centres z = -20 and z = 295, each image's centre half the field
    // of view (200 mm) less half a pixel (3.125 mm) from its first pixel at
    // (-100, -100): the slab centre (-1.5625, -1.5625, 137.5).
    auto f = [&](int i) {
        float x;
        std::memcpy(&x, &doc.m_aVMRHeader[i], 4);
        return x;
    };
    EXPECT_EQ(doc.m_aVMRHeader[0], 1u);
    EXPECT_EQ(doc.m_aVMRHeader[1], 1u);
    EXPECT_FLOAT_EQ(f(2), -1.5625f);
    EXPECT_FLOAT_EQ(f(3), -1.5625f);
    EXPECT_FLOAT_EQ(f(4), 137.5f);
    EXPECT_FLOAT_EQ(f(5), 1.0f);
    EXPECT_FLOAT_EQ(f(9), 1.0f);
    EXPECT_EQ(doc.m_aVMRHeader[11], 256u);
    // The field of view of the 256-pixel planes the 64-pixel images of
    // 200 mm were centred in: the matrix and its own field of view.
    EXPECT_FLOAT_EQ(f(13), 800.0f);
    EXPECT_FLOAT_EQ(f(15), 4.0f);
    EXPECT_FLOAT_EQ(f(16), 1.0f);
    EXPECT_NE(dcmtest::ReadFile(target / "untitled_VMR.pos").find("TranslationZ:     137.500000\n"),
              std::string::npos);

    // Saved under its name, the volume keeps the values and its positions file follows it.
    ASSERT_TRUE(doc.OnSaveDocument(target / "head.vmr"));
    VmrVolume back;
    std::string message;
    ASSERT_TRUE(ReadVmrFile(target / "head.vmr", back, message)) << message;
    EXPECT_EQ(back.nVersion, 2);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(back.header[i], doc.m_aVMRHeader[i]) << i;
    EXPECT_EQ(back.voxels.size(), 256u * 256 * 64);
    EXPECT_TRUE(fs::exists(target / "head_VMR.pos"));
}

TEST_F(CreateProjectDoc, SliceStackFromDicomImages)
{
    dcmtest::TempDir anatomy, target;
    creationtest::DicomSeries series;
    std::string error;
    ASSERT_TRUE(creationtest::WriteAnatomicalSeries(anatomy.Path(), m_scratch, 12, 48, 64, series, error)) << error;
    CreateProjectValues v;
    v.m_strFileType = "DICOM";
    v.SetProjectKind(CreateProjectKind::AMR);
    v.SetSchema(4);
    ASSERT_TRUE(v.ProbeFirstSourceFile(series.paths.front(), false));
    v.m_nSlices = 12;
    v.m_strTargetDirectory = target.Path();
    MessageRecorder messages;
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.CreateProjectFromValues(v)) << messages.LastText();
    EXPECT_TRUE(doc.IsAMR());
    EXPECT_EQ(doc.m_strFileName, "untitled.amr");
    EXPECT_EQ(doc.m_nImageCount, 12);
    EXPECT_EQ(doc.m_nDimX, 64);
    EXPECT_EQ(doc.m_nDimY, 48);
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(doc.m_apAMRSlices[i], nullptr) << i;
        EXPECT_EQ(doc.m_apAMRSlices[i]->GetWidth(), 64);
        EXPECT_EQ(doc.m_apAMRSlices[i]->GetHeight(), 48);
    }
    // Brighter source pixels are never darker on the slice: the grey window is monotonic.
    const auto& p = series.pixels[5];
    for (int k = 1; k < 48 * 64; ++k) {
        const int a = *doc.m_apAMRSlices[5]->GetPixelAddress(k % 64, k / 64);
        const int b = *doc.m_apAMRSlices[5]->GetPixelAddress(0, 0);
        if (p[static_cast<std::size_t>(k)] >= p[0]) {
            ASSERT_GE(a, b);
        }
        ASSERT_GE(a, 10);
        ASSERT_LE(a, 225);
    }
    EXPECT_TRUE(Listing(target.Path()).empty());  // nothing written until the stack is saved
}
