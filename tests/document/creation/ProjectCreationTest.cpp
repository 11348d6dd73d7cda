// Project creation from a folder of DICOM files: the slice files hold exactly
// the source pixels (as DCMTK decodes them), the slice position file and the
// voxel sizes come from the images, and a run that fails leaves the target
// folder and the sources as they were.
#include "document/creation/ProjectCreation.h"

#include "document/CoreTestSupport.h"
#include "document/CreationFixtures.h"
#include "document/dicom/DicomFile.h"
#include "document/formats/STCFile.h"
#include "document/formats/STCImageStatistics.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr int kVolumes = 10, kSlices = 8, kSide = 64, kSkip = 2;

// The functional series of the tests, written once.
class ProjectCreationFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (dcmtest::FindTool("dump2dcm").empty())
            return;
        s_sources = new dcmtest::TempDir;
        s_scratch = new dcmtest::TempDir;
        std::string error;
        s_ok = creationtest::WriteFunctionalSeries(s_sources->Path(), *s_scratch, kVolumes, kSlices, kSide, kSide,
                                                   s_series, error);
        if (!s_ok)
            s_error = error;
    }
    static void TearDownTestSuite()
    {
        delete s_sources;
        delete s_scratch;
        s_sources = s_scratch = nullptr;
    }
    void SetUp() override
    {
        DCMTK_REQUIRE("dump2dcm", "dcm2pnm");
        ASSERT_TRUE(s_ok) << s_error;
    }

    // The settings of an FMR project of the series: scheme 1, 2 volumes skipped.
    CreateProjectSettings Settings(const std::string& target) const
    {
        CreateProjectSettings s;
        s.createFMR = true;
        s.slices = kSlices;
        s.skipVolumes = kSkip;
        s.volumes = kVolumes - kSkip;
        s.firstFile = 1;
        s.firstVolume = 1;
        s.fileDigits = 4;
        s.volumeDigits = 4;
        s.prefix = "func";
        s.delimiter = "-";
        s.extension = "dcm";
        s.sourceType = "DICOM";
        s.sourceFolder = s_sources->Path() + "/";
        s.firstSourceFile = s_series.paths.front();
        s.targetFolder = target;
        s.namingScheme = 1;
        s.statistics.autoThresholding = false;
        return s;
    }

    // Every file of the folder, by name.
    static std::set<std::string> Listing(const std::string& folder)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    // Slice n of volume j of the created project equals the source image.
    void ExpectSliceFilesHoldTheSources(const std::string& folder, const std::string& prefix)
    {
        std::vector<std::uint16_t> image(kSide * kSide);
        for (int n = 1; n <= kSlices; ++n) {
            STCFileInfo info;
            ASSERT_EQ(ReadSTCFileInfo(STCSliceFileName(folder, prefix, n), info), STCError::None);
            EXPECT_EQ(info.rows, kSide);
            EXPECT_EQ(info.columns, kSide);
            EXPECT_EQ(info.VolumeCount(), static_cast<std::uint64_t>(kVolumes - kSkip));
            for (int j = 0; j < kVolumes - kSkip; ++j) {
                ASSERT_EQ(ReadSTCImage(STCSliceFileName(folder, prefix, n), kSide, kSide, j, image.data()),
                          STCError::None);
                const std::size_t source = static_cast<std::size_t>((j + kSkip) * kSlices + n - 1);
                ASSERT_EQ(image, s_series.pixels[source]) << "slice " << n << " volume " << j;
            }
        }
    }

    static dcmtest::TempDir* s_sources;
    static dcmtest::TempDir* s_scratch;
    static creationtest::DicomSeries s_series;
    static bool s_ok;
    static std::string s_error;
};

dcmtest::TempDir* ProjectCreationFixture::s_sources = nullptr;
dcmtest::TempDir* ProjectCreationFixture::s_scratch = nullptr;
creationtest::DicomSeries ProjectCreationFixture::s_series;
bool ProjectCreationFixture::s_ok = false;
std::string ProjectCreationFixture::s_error;

}  // namespace

TEST_F(ProjectCreationFixture, DCMTKDecodesTheSourcesAsWritten)
{
    // Why: the slice files are compared with the pixel arrays below; those are
    // what DCMTK reads from the files (first, middle and last image).
    for (std::size_t i : {std::size_t(0), s_series.paths.size() / 2, s_series.paths.size() - 1}) {
        int width = 0, height = 0;
        const auto pixels = dcmtest::Dcm2pnmPixels(dcmtest::FindTool("dcm2pnm"), s_series.paths[i], 16, width, height);
        ASSERT_TRUE(pixels.has_value()) << s_series.paths[i];
        ASSERT_EQ(width, kSide);
        ASSERT_EQ(height, kSide);
        for (std::size_t k = 0; k < pixels->size(); ++k)
            ASSERT_EQ((*pixels)[k], s_series.pixels[i][k]) << s_series.paths[i] << " pixel " << k;
    }
}

TEST_F(ProjectCreationFixture, FunctionalProjectHoldsTheSourcePixelsAndTheSlicePositions)
{
    dcmtest::TempDir target;
    MessageRecorder messages;
    ProjectCreationJob job(Settings(target.Path()));
    ASSERT_TRUE(job.Run()) << messages.LastText();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    ExpectSliceFilesHoldTheSources(target.Path() + "/", "untitled-");

    const CreateProjectResult& r = job.result;
    EXPECT_EQ(r.kind, ProjectKind::FMR);
    EXPECT_EQ(r.dimX, kSide);
    EXPECT_EQ(r.dimY, kSide);
    EXPECT_EQ(r.slices, kSlices);
    EXPECT_EQ(r.volumes, kVolumes - kSkip);
    EXPECT_FLOAT_EQ(r.inplaneResolutionX, 3.125f);
    EXPECT_FLOAT_EQ(r.inplaneResolutionY, 3.125f);
    EXPECT_FLOAT_EQ(r.sliceThickness, 4.0f);
    EXPECT_FLOAT_EQ(r.sliceGap, 1.0f);
    EXPECT_EQ(r.voxelResolutionVerified, 1);
    // Read from the sources: the images of volumes 3 to 10, none of the skipped ones.
    EXPECT_EQ(r.sourcesRead.size(), static_cast<std::size_t>((kVolumes - kSkip) * kSlices));
    EXPECT_EQ(r.sourcesRead.front(), s_series.paths[kSkip * kSlices]);

    // The last image becomes the document's current one with its statistics,
    // as the reader gives them for that file alone.
    {
        DicomReadOptions o = Settings(target.Path()).dicomOptions;
        DicomSeriesGeometry geometry;
        DicomImageData last;
        DicomMessage message;
        ASSERT_TRUE(ReadDicomImage(s_series.paths.back(), o, geometry, last, message)) << message.text;
        EXPECT_EQ(r.lastImage.pixels, last.pixels);
        EXPECT_GT(last.dImageMean, 0.0);
        EXPECT_DOUBLE_EQ(r.lastImage.statistics.mean, last.dImageMean);
        EXPECT_DOUBLE_EQ(r.lastImage.statistics.sd, last.dImageSD);
        EXPECT_EQ(r.lastImage.statistics.minimum, last.nImageMin);
        EXPECT_EQ(r.lastImage.statistics.maximum, last.nImageMax);
        EXPECT_EQ(r.lastImage.statistics.count, last.nCounted);
    }

    // Slice centres: image positions (the centres of the first pixels) moved
    // by half the field of view (200 mm) less half a pixel (3.125 mm) along
    // the row and the column direction; the gap from their distance.
    ASSERT_EQ(r.positionFile, target / "untitled_FMR.pos");
    const std::string pos = dcmtest::ReadFile(r.positionFile);
    for (const char* line : {"ProjectType:             FMR\n", "NrOfSlices:                8\n",
                             "TranslationX:      -1.562500\n", "TranslationY:      -1.562500\n",
                             "TranslationZ:      -2.500000\n", "RowDirX:            1.000000\n",
                             "ColDirY:            1.000000\n", "MatrixRows:               64\n",
                             "FoVRows:                 200\n", "SliceThickness:     4.000000\n",
                             "GapThickness:       1.000000\n", "CoordinateSystem:          1\n"})
        EXPECT_NE(pos.find(line), std::string::npos) << line << pos;

    // Nothing but the project in the target folder; the sources are all there.
    job.Commit();
    std::set<std::string> expected = {"untitled_FMR.pos"};
    for (int n = 1; n <= kSlices; ++n)
        expected.insert("untitled-" + std::to_string(n) + ".stc");
    EXPECT_EQ(Listing(target.Path()), expected);
    for (const std::string& p : s_series.paths)
        EXPECT_TRUE(fs::exists(p)) << p;
}

TEST_F(ProjectCreationFixture, FirstVolumeSliceStackEqualsTheOneReadBackFromTheSliceFiles)
{
    // Why: the run makes the grey slice stack of the first volume while it has
    // the images; it must be, index for index, what the document makes from
    // volume 0 of the slice files (their statistics, the window over the
    // slices, the grey index of every pixel), for every statistics setting.
    struct Case {
        const char* what;
        bool autoThresholding;
        std::uint16_t threshold;
        double brightnessScale;
        float devScale;
    };
    const Case cases[] = {
        {"automatic threshold", true, 100, 1.3, 2.0f},
        {"fixed threshold", false, 250, 1.0, 2.0f},
        {"narrow window", true, 100, 1.3, 0.25f},
        {"threshold above every pixel", false, 65535, 1.3, 2.0f},
    };
    for (const Case& c : cases) {
        dcmtest::TempDir target;
        CreateProjectSettings s = Settings(target.Path());
        s.firstVolumeStatistics.autoThresholding = c.autoThresholding;
        s.firstVolumeStatistics.defaultThreshold = c.threshold;
        s.firstVolumeStatistics.brightnessScale = c.brightnessScale;
        s.funcDevScale = c.devScale;
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << c.what << ": " << messages.LastText();

        const std::string folder = target.Path() + "/";
        std::vector<std::vector<std::uint16_t>> images(kSlices, std::vector<std::uint16_t>(kSide * kSide));
        STCProjectWindow window(c.devScale);
        for (int n = 1; n <= kSlices; ++n) {
            std::vector<std::uint16_t>& image = images[static_cast<std::size_t>(n - 1)];
            ASSERT_EQ(ReadSTCImage(STCSliceFileName(folder, "untitled-", n), kSide, kSide, 0, image.data()),
                      STCError::None);
            const STCImageStatistics st = ComputeSTCImageStatistics(image.data(), kSide, kSide, s.firstVolumeStatistics);
            window.Add(st.mean, st.sd);
        }
        const STCGreyWindow w = window.Window();
        std::set<int> indexes;
        ASSERT_EQ(job.result.firstVolumeGrey.size(), static_cast<std::size_t>(kSlices)) << c.what;
        for (int n = 0; n < kSlices; ++n) {
            const std::vector<std::uint8_t>& grey = job.result.firstVolumeGrey[static_cast<std::size_t>(n)];
            ASSERT_EQ(grey.size(), static_cast<std::size_t>(kSide * kSide)) << c.what;
            for (int i = 0; i < kSide * kSide; ++i) {
                const std::uint16_t v = images[static_cast<std::size_t>(n)][static_cast<std::size_t>(i)];
                ASSERT_EQ(grey[static_cast<std::size_t>(i)], STCGreyIndex(v, w.low, w.high))
                    << c.what << ": slice " << n + 1 << ", pixel " << i << ", value " << v;
                indexes.insert(grey[static_cast<std::size_t>(i)]);
            }
        }
        // A window of some width (where no pixel is counted it is 0 to 0).
        if (c.threshold != 65535) {
            EXPECT_GT(indexes.size(), 2u) << c.what;
        }
        job.Commit();
    }
}

TEST_F(ProjectCreationFixture, AlphanumericSortingReadsTheSameImages)
{
    dcmtest::TempDir target;
    CreateProjectSettings s = Settings(target.Path());
    s.namingScheme = 4;
    s.stcPrefix = "sorted-";
    MessageRecorder messages;
    ProjectCreationJob job(s);
    ASSERT_TRUE(job.Run()) << messages.LastText();
    ExpectSliceFilesHoldTheSources(target.Path() + "/", "sorted-");
    EXPECT_TRUE(fs::exists(s_sources->Path() + "/sorted_file_list.txt"));
    job.Commit();
    fs::remove(s_sources->Path() + "/sorted_file_list.txt");
}

TEST_F(ProjectCreationFixture, AFailedRunLeavesTheTargetAndTheSourcesAsTheyWere)
{
    // Why: a missing or unreadable image in the middle of the series must give
    // a message, write nothing and delete nothing (also with "Delete after
    // reading"), and a slice file of an earlier project stays as it was.
    struct Case {
        const char* what;
        std::size_t image;   // the source image that is damaged
        bool remove;         // removed, or its bytes replaced by text
        const char* message;
    };
    const Case cases[] = {
        {"missing image", 5 * kSlices + 3, true, "ERROR: File >  "},
        {"unreadable image", 9 * kSlices + 7, false, "ERROR: File >  "},
    };
    for (const Case& c : cases) {
        dcmtest::TempDir target;
        const std::string earlier = target / "untitled-1.stc";
        dcmtest::WriteFile(earlier, "earlier project");
        const std::string damaged = s_series.paths[c.image];
        const std::string original = dcmtest::ReadFile(damaged);
        if (c.remove)
            fs::remove(damaged);
        else
            dcmtest::WriteFile(damaged, "not a DICOM file at all");
        CreateProjectSettings s = Settings(target.Path());
        s.deleteSources = true;
        {
            MessageRecorder messages;
            ProjectCreationJob job(s);
            EXPECT_FALSE(job.Run()) << c.what;
            EXPECT_EQ(messages.Count(), 1u) << c.what;
            EXPECT_TRUE(messages.Has(c.message)) << c.what << ": " << messages.LastText();
            EXPECT_NE(messages.LastText().find(damaged), std::string::npos) << messages.LastText();
            EXPECT_TRUE(job.result.filesWritten.empty());
        }
        EXPECT_EQ(Listing(target.Path()), (std::set<std::string>{"untitled-1.stc"})) << c.what;
        EXPECT_EQ(dcmtest::ReadFile(earlier), "earlier project") << c.what;
        dcmtest::WriteFile(damaged, original);
        for (const std::string& p : s_series.paths)
            ASSERT_TRUE(fs::exists(p)) << c.what << ": " << p;
    }
}

TEST_F(ProjectCreationFixture, ADiscardedProjectPutsBackWhatItReplaced)
{
    // Why: the caller discards a project whose header it could not write; the
    // slice files it replaced come back.
    dcmtest::TempDir target;
    dcmtest::WriteFile(target / "untitled-3.stc", "earlier slice 3");
    ProjectCreationJob job(Settings(target.Path()));
    ASSERT_TRUE(job.Run());
    EXPECT_NE(dcmtest::ReadFile(target / "untitled-3.stc"), "earlier slice 3");
    job.TrackNewFile(target / "untitled.fmr");
    std::string error;
    ASSERT_TRUE(WriteFileReplacing(target / "untitled.fmr", "header", error)) << error;  // as the header is written
    job.Discard();
    EXPECT_EQ(Listing(target.Path()), (std::set<std::string>{"untitled-3.stc"}));
    EXPECT_EQ(dcmtest::ReadFile(target / "untitled-3.stc"), "earlier slice 3");
}

TEST_F(ProjectCreationFixture, SettingsOutsideTheLimitsAreRefused)
{
    dcmtest::TempDir target;
    struct Case {
        const char* what;
        std::function<void(CreateProjectSettings&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"no slices", [](CreateProjectSettings& s) { s.slices = 0; }, "\"NrOfSlices\""},
        {"more slices than a project holds", [](CreateProjectSettings& s) { s.slices = 300; }, "\"NrOfSlices\""},
        {"no volumes", [](CreateProjectSettings& s) { s.volumes = 0; }, "\"NrOfVolumes\""},
        {"no target folder", [](CreateProjectSettings& s) { s.targetFolder = "/nonexistent/gyrolux/"; },
         "ERROR: The target folder"},
        {"an unknown type without description", [](CreateProjectSettings& s) { s.sourceType = "NoSuchType"; },
         "No USER file format defined"},
        {"more images than the folder holds (scheme 4)",
         [](CreateProjectSettings& s) { s.namingScheme = 4; s.volumes = 20; }, "ERROR: The alphanumerically"},
    };
    for (const Case& c : cases) {
        CreateProjectSettings s = Settings(target.Path());
        c.change(s);
        MessageRecorder messages;
        ProjectCreationJob job(s);
        EXPECT_FALSE(job.Run()) << c.what;
        EXPECT_NE(messages.LastText().find(c.message), std::string::npos) << c.what << ": " << messages.LastText();
        EXPECT_TRUE(Listing(target.Path()).empty()) << c.what;
    }
    fs::remove(s_sources->Path() + "/sorted_file_list.txt");
}

namespace {

// An FMR project of one volume of the slices of a series in folder, scheme 1.
CreateProjectSettings OneVolumeSettings(const std::string& folder, const creationtest::DicomSeries& series,
                                        int slices, const std::string& target)
{
    CreateProjectSettings s;
    s.createFMR = true;
    s.slices = slices;
    s.volumes = static_cast<int>(series.paths.size()) / slices;
    s.skipVolumes = 0;
    s.firstFile = 1;
    s.firstVolume = 1;
    s.fileDigits = s.volumeDigits = 4;
    s.prefix = "func";
    s.delimiter = "-";
    s.extension = "dcm";
    s.sourceType = "DICOM";
    s.sourceFolder = folder + "/";
    s.firstSourceFile = series.paths.front();
    s.targetFolder = target;
    s.namingScheme = 1;
    s.statistics.autoThresholding = false;
    return s;
}

}  // namespace

TEST(ProjectCreationCentring, SlicePositionsGiveTheCentredMatrixWithItsFieldOfView)
{
    // Why: images of 48 x 64 pixels of 3.125 mm are centred in 64 x 64
    // matrices; the position file and the volume header must give a matrix
    // with its own field of view (64 x 3.125 = 200 mm both ways), not the
    // centred matrix with the field of view of the smaller images (150 mm).
    DCMTK_REQUIRE("dump2dcm");
    dcmtest::TempDir sources, scratch, target, volumeTarget;
    creationtest::DicomSeries series;
    std::string error;
    ASSERT_TRUE(creationtest::WriteFunctionalSeries(sources.Path(), scratch, 1, 3, 48, 64, series, error)) << error;
    ASSERT_EQ(series.paths.size(), 3u);
    CreateProjectSettings s = OneVolumeSettings(sources.Path(), series, 3, target.Path());
    {
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << messages.LastText();
        EXPECT_TRUE(messages.Has("Original image dimensions (48 x 64) are not both power of 2.")) << messages.LastText();
        // The centred images are not the ones read: the slice stack is left
        // to be read back from the slice files.
        EXPECT_TRUE(job.result.firstVolumeGrey.empty());
        const std::string pos = dcmtest::ReadFile(job.result.positionFile);
        for (const char* line : {"MatrixRows:               64\n", "MatrixCols:               64\n",
                                 "FoVRows:                 200\n", "FoVCols:                 200\n"})
            EXPECT_NE(pos.find(line), std::string::npos) << line << pos;
        job.Commit();
    }

    // A volume of images of the same size centred in 256 x 256 planes: 800 mm both ways.
    dcmtest::TempDir anatomy;
    creationtest::DicomSeries slices;
    ASSERT_TRUE(creationtest::WriteAnatomicalSeries(anatomy.Path(), scratch, 3, 48, 64, slices, error)) << error;
    s.createFMR = false;
    s.createVMR = true;
    s.prefix = "anat";
    s.sourceFolder = anatomy.Path() + "/";
    s.firstSourceFile = slices.paths.front();
    s.targetFolder = volumeTarget.Path();
    s.sourceResX = 64;
    s.sourceResY = 48;
    MessageRecorder messages;
    ProjectCreationJob job(s);
    ASSERT_TRUE(job.Run()) << messages.LastText();
    const std::string pos = dcmtest::ReadFile(job.result.positionFile);
    for (const char* line : {"MatrixRows:              256\n", "FoVRows:                 800\n",
                             "FoVCols:                 800\n"})
        EXPECT_NE(pos.find(line), std::string::npos) << line << pos;
    ASSERT_TRUE(job.result.vmrHeaderFromPositions);
    float fov[2];
    std::memcpy(fov, &job.result.vmrHeader[13], sizeof fov);
    EXPECT_FLOAT_EQ(fov[0], 800.0f);
    EXPECT_FLOAT_EQ(fov[1], 800.0f);
    job.Commit();
}

TEST(ProjectCreationSourceList, AFirstFileTheListLacksIsNamedWithItsFolder)
{
    // Why: under alphanumeric sorting an ANALYZE header without its image, a
    // first file that is not in the folder and a folder without images ended
    // with a message that named neither the file looked for nor the folder.
    struct Case {
        const char* what;
        const char* type;
        std::vector<std::string> files;
        const char* first;
        std::vector<std::string> expected;  // parts of the one message
    };
    const Case cases[] = {
        {"ANALYZE header without its image", "ANALYZE", {"head.hdr", "other.hdr", "other.img"}, "head.hdr",
         {"ERROR: Could not find specified first source file!", ">  head.img  <", "head.IMG", ">  head.hdr  <",
          "holds 3 files"}},
        {"first file not in the folder", "DICOM", {"run-0001.dcm"}, "run-0002.dcm",
         {"ERROR: Could not find specified first source file!", ">  run-0002.dcm  <", "holds 1 file)"}},
        {"folder without files", "DICOM", {}, "run-0001.dcm",
         {"ERROR: Could not find files in current directory!", "holds no files."}},
        {"folder without ANALYZE files", "ANALYZE", {"notes.txt"}, "head.hdr",
         {"ERROR: Could not find files in current directory!", "holds no .img or .hdr files."}},
    };
    for (const Case& c : cases) {
        dcmtest::TempDir sources, target;
        for (const std::string& name : c.files)
            dcmtest::WriteFile(sources / name, "bytes of " + name);
        CreateProjectSettings s;
        s.createVMR = true;
        s.slices = 4;
        s.sourceResX = s.sourceResY = 64;
        s.delimiter = "-";
        s.sourceType = c.type;
        s.sourceFolder = sources.Path() + "/";
        s.firstSourceFile = sources / c.first;
        s.targetFolder = target.Path();
        s.namingScheme = 4;
        MessageRecorder messages;
        ProjectCreationJob job(s);
        EXPECT_FALSE(job.Run()) << c.what;
        ASSERT_EQ(messages.Count(), 1u) << c.what << ": " << messages.LastText();
        const std::string text = messages.LastText();
        for (const std::string& part : c.expected)
            EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << part << "\n" << text;
        EXPECT_NE(text.find(sources.Path() + "/"), std::string::npos) << c.what << ": " << text;
        EXPECT_TRUE(fs::is_empty(target.Path())) << c.what;
    }
}

namespace {

double PositionValue(const std::string& pos, const std::string& key)
{
    const std::size_t at = pos.find(key);
    return at == std::string::npos ? std::nan("") : std::atof(pos.c_str() + at + key.size());
}

}  // namespace

TEST(ProjectCreationTiming, RunTakesTheRepetitionTimeItsDicomFilesGive)
{
    // Why: a run of DICOM files with Repetition Time 2000 ms was given the TR
    // 3000 ms and 100 ms between slices, with no word, and the response model
    // and the slice scan time correction then worked with the wrong timing.
    // Files without the element keep the defaults, and the line that reports
    // the timing says where it came from.
    DCMTK_REQUIRE("dump2dcm");
    struct Case {
        const char* what;
        std::vector<std::string> extraLines;
        double tr;
        float expectTR, expectInterSlice;
        const char* says;
    };
    const Case cases[] = {
        {"Repetition Time 2000", {"(0018,0080) DS [2000]"}, 2000.0, 2000.0f, 250.0f, "Repetition Time (0018,0080)"},
        {"Repetition Time 1500.5", {"(0018,0080) DS [1500.5]"}, 1500.5, 1500.5f, 1500.5f / 8.0f, "func-0001-0001.dcm"},
        {"no Repetition Time", {}, 0.0, 3000.0f, 100.0f, "give no repetition time"},
    };
    for (const Case& c : cases) {
        dcmtest::TempDir sources, scratch, target;
        creationtest::DicomSeries series;
        std::string error;
        ASSERT_TRUE(creationtest::WriteFunctionalSeries(sources.Path(), scratch, 2, 8, 32, 32, series, error, 1,
                                                        c.extraLines))
            << error;
        MessageRecorder messages;
        ProjectCreationJob job(OneVolumeSettings(sources.Path(), series, 8, target.Path()));
        ASSERT_TRUE(job.Run()) << c.what << ": " << messages.LastText();
        EXPECT_DOUBLE_EQ(job.result.geometry.repetitionTime, c.tr) << c.what;
        float tr = 0.0f, interSlice = 0.0f;
        const std::string text = CreationTimingText(job.result.geometry, job.result.slices, tr, interSlice);
        EXPECT_FLOAT_EQ(tr, c.expectTR) << c.what;
        EXPECT_FLOAT_EQ(interSlice, c.expectInterSlice) << c.what;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.what << ": " << text;
    }
}

TEST(ProjectCreationPositions, RunTakesItsSliceGapFromTheFiles)
{
    // Why: a run of DICOM files without Spacing Between Slices, its slices
    // 4.5 mm thick and 5 mm apart, was saved with SliceGap 0 while its slice
    // position file said 0.5; the preprocessing then proposed 0. The gap comes
    // from Spacing Between Slices minus Slice Thickness, else from the slice
    // positions (the series' slices lie 5 mm apart), and only a series that
    // gives neither keeps the default 0 unverified.
    DCMTK_REQUIRE("dump2dcm");
    struct Case {
        const char* what;
        std::vector<std::string> extraLines;
        float gap;
        int verified;
        const char* posGap;
    };
    const Case cases[] = {
        {"Spacing Between Slices 5, 4 mm thick", {}, 1.0f, 1, "GapThickness:       1.000000\n"},
        // A Spacing Between Slices that the positions (5 mm apart) contradict: the positions hold.
        {"Spacing Between Slices 4.75, 4 mm thick", {"(0018,0088) DS [4.75]"}, 1.0f, 1, "GapThickness:       1.000000\n"},
        {"no spacing, 4 mm thick", {"-(0018,0088)"}, 1.0f, 1, "GapThickness:       1.000000\n"},
        {"no spacing, 4.5 mm thick", {"-(0018,0088)", "(0018,0050) DS [4.5]"}, 0.5f, 1,
         "GapThickness:       0.500000\n"},
        {"no spacing, 5 mm thick", {"-(0018,0088)", "(0018,0050) DS [5]"}, 0.0f, 1, "GapThickness:       0.000000\n"},
        {"no spacing, no thickness", {"-(0018,0088)", "-(0018,0050)"}, 0.0f, 0, nullptr},
    };
    for (const Case& c : cases) {
        dcmtest::TempDir sources, scratch, target;
        creationtest::DicomSeries series;
        std::string error;
        ASSERT_TRUE(creationtest::WriteFunctionalSeries(sources.Path(), scratch, 2, 8, 32, 32, series, error, 1,
                                                        c.extraLines))
            << error;
        MessageRecorder messages;
        ProjectCreationJob job(OneVolumeSettings(sources.Path(), series, 8, target.Path()));
        ASSERT_TRUE(job.Run()) << c.what << ": " << messages.LastText();
        EXPECT_NEAR(job.result.sliceGap, c.gap, 1e-5) << c.what;
        EXPECT_EQ(job.result.voxelResolutionVerified, c.verified) << c.what;
        // Where the Spacing Between Slices and the positions disagree, the creation says which it took.
        const bool contradicted = std::string(c.what).find("4.75") != std::string::npos;
        EXPECT_EQ(CreationValuesText(job.result).find("the project takes the gap of the positions, 1 mm") !=
                      std::string::npos,
                  contradicted)
            << c.what << ": " << CreationValuesText(job.result);
        if (c.posGap) {
            ASSERT_FALSE(job.result.positionFile.empty()) << c.what;
            const std::string pos = dcmtest::ReadFile(job.result.positionFile);
            EXPECT_NE(pos.find(c.posGap), std::string::npos) << c.what << ": " << pos;
        }
    }
}

TEST(ProjectCreationPositions, SlabCentreIsTheMatrixCentreThatNibabelGives)
{
    // Why: Image Position (Patient) is the centre of the first pixel; the slab
    // centre added half the field of view to it, as if it were the pixel's
    // corner, and a run aligned from its positions landed half a pixel off
    // in-plane. The position file's translation must be the midpoint of the
    // first and the last slice's matrix centre as nibabel's DICOM reading
    // gives them, for an oblique, non-square series (rows and columns of
    // their own spacing) and for a 512 x 512 series, which is halved.
    DCMTK_REQUIRE("dump2dcm");
    struct Case {
        const char* what;
        int rows, columns, slices;
        std::vector<std::string> extraLines;
        int step;  // 2: the image is halved
    };
    const Case cases[] = {
        {"oblique 48 x 64", 48, 64, 5,
         {"(0020,0037) DS [0.8660254\\0.5\\0\\-0.4330127\\0.75\\0.5]", "(0028,0030) DS [3.5\\2.5]"}, 1},
        {"axial 64 x 64", 64, 64, 4, {}, 1},
        {"axial 512 x 512, halved", 512, 512, 2, {"(0028,0030) DS [0.5\\0.5]"}, 2},
    };
    for (const Case& c : cases) {
        dcmtest::TempDir sources, scratch, target;
        creationtest::DicomSeries series;
        std::string error;
        ASSERT_TRUE(creationtest::WriteFunctionalSeries(sources.Path(), scratch, 1, c.slices, c.rows, c.columns,
                                                        series, error, 1, c.extraLines))
            << error;
        MessageRecorder messages;
        ProjectCreationJob job(OneVolumeSettings(sources.Path(), series, c.slices, target.Path()));
        ASSERT_TRUE(job.Run()) << c.what << ": " << messages.LastText();
        ASSERT_FALSE(job.result.positionFile.empty()) << c.what;
        const std::string pos = dcmtest::ReadFile(job.result.positionFile);

        const std::string out = target.Path() + "/centres.txt";
        ASSERT_TRUE(coretest::RunReferenceScript("creation_reference.py",
                                                 {"centres", out, std::to_string(c.step), series.paths.front(),
                                                  series.paths.back()}, error))
            << error;
        std::ifstream in(out);
        double first[3], last[3];
        int rows = 0, columns = 0;
        in >> first[0] >> first[1] >> first[2] >> rows >> columns >> last[0] >> last[1] >> last[2];
        ASSERT_TRUE(in) << c.what;
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(columns, c.columns);
        const char* keys[3] = {"TranslationX:", "TranslationY:", "TranslationZ:"};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(PositionValue(pos, keys[k]), (first[k] + last[k]) / 2.0, 2e-6)
                << c.what << " " << keys[k] << "\n"
                << pos;
        fs::remove(out);
    }
}

TEST(ProjectCreationValues, SignedRunHoldsZerosForNegativeValuesAndSaysWhatItDidNotApply)
{
    // Why: Pixel Representation was never read (a pixel of -905 became
    // 64631, the brightest value of the run) and the files' Rescale Slope
    // and Intercept were dropped with no word. The slice files must hold
    // pydicom's values with the negative ones 0, and the status line must
    // say how many were clipped and name the rescale that was not applied.
    dcmtest::TempDir sources, target;
    std::string error;
    ASSERT_TRUE(coretest::RunReferenceScript("creation_reference.py", {"signed", sources.Path()}, error)) << error;
    creationtest::DicomSeries series;
    series.paths = {sources / "func-0001-0001.dcm", sources / "func-0001-0002.dcm"};
    MessageRecorder messages;
    ProjectCreationJob job(OneVolumeSettings(sources.Path(), series, 2, target.Path()));
    ASSERT_TRUE(job.Run()) << messages.LastText();
    long long negatives = 0;
    for (int n = 1; n <= 2; ++n) {
        const std::string base = sources / ("func-0001-000" + std::to_string(n));
        std::ifstream txt(base + ".txt");
        int rows = 0, columns = 0;
        long long count = 0;
        txt >> rows >> columns >> count;
        negatives += count;
        const std::string expectedBytes = dcmtest::ReadFile(base + ".expected");
        std::vector<std::uint16_t> expected(expectedBytes.size() / 2), image(16 * 16);
        std::memcpy(expected.data(), expectedBytes.data(), expectedBytes.size());
        ASSERT_EQ(ReadSTCImage(STCSliceFileName(target.Path() + "/", "untitled-", n), 16, 16, 0, image.data()),
                  STCError::None);
        EXPECT_EQ(image, expected) << "slice " << n;
    }
    ASSERT_GT(negatives, 0);
    EXPECT_EQ(job.result.clippedValues, negatives);
    EXPECT_EQ(job.result.clippedFiles, 2);
    EXPECT_EQ(job.result.rescaledFiles, 2);
    const std::string text = CreationValuesText(job.result);
    EXPECT_NE(text.find(std::to_string(negatives) + " negative values of 2 signed DICOM files were read as 0."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Rescale Slope 2, Intercept -1024 of func-0001-0001.dcm (and 1 more files) not applied"),
              std::string::npos)
        << text;

    // Unsigned files without a rescale give no such line.
    EXPECT_EQ(CreationValuesText(CreateProjectResult{}), "");
}

TEST(ProjectCreationValues, EnhancedMultiFrameFileIsRefusedWithItsFrameCount)
{
    // Why: an enhanced MR image of many frames was taken as one image and
    // the creation succeeded with no word.
    dcmtest::TempDir sources, target;
    std::string error;
    ASSERT_TRUE(coretest::RunReferenceScript("creation_reference.py", {"signed", sources.Path()}, error)) << error;
    fs::rename(sources / "frames.dcm", sources / "func-0001-0001.dcm");
    creationtest::DicomSeries series;
    series.paths = {sources / "func-0001-0001.dcm"};
    MessageRecorder messages;
    ProjectCreationJob job(OneVolumeSettings(sources.Path(), series, 1, target.Path()));
    EXPECT_FALSE(job.Run());
    EXPECT_NE(messages.LastText().find("ERROR: File >  " + series.paths.front() + "  <"), std::string::npos)
        << messages.LastText();
    EXPECT_NE(messages.LastText().find("multi-frame image of 4 frames"), std::string::npos) << messages.LastText();
    EXPECT_TRUE(fs::is_empty(target.Path()));
}

TEST(ProjectCreationSources, OnlyTheFilesThatWereReadAreDeleted)
{
    // Why: "delete the source files after reading" removed each source by its
    // name, so a file changed or put in its place after it was read (an export
    // still writing into the folder, another series of the same names) was
    // lost. Now only a file that is still the one read goes; the others stay
    // and a warning names them.
    dcmtest::TempDir folder;
    const auto path = [&](const char* name) { return (fs::path(folder.Path()) / name).string(); };
    const auto write = [](const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    const char* names[] = {"same.dcm", "written-over.dcm", "replaced.dcm", "gone.dcm", "unstamped.dcm"};
    std::vector<std::string> sources;
    std::vector<FileStamp> stamps;
    for (const char* n : names) {
        write(path(n), "as read");
        sources.push_back(path(n));
        stamps.push_back(FileStampOf(path(n)));
    }
    stamps.back() = FileStamp();
    write(path("written-over.dcm"), "a new export, longer");
    fs::remove(path("replaced.dcm"));
    write(path("replaced.dcm"), "as read");
    fs::remove(path("gone.dcm"));
    MessageRecorder messages;
    DeleteSourcesRead(sources, stamps);
    EXPECT_FALSE(fs::exists(path("same.dcm")));
    for (const char* n : {"written-over.dcm", "replaced.dcm", "unstamped.dcm"})
        EXPECT_TRUE(fs::exists(path(n))) << n;
    ASSERT_EQ(messages.Count(), 1u) << messages.LastText();
    EXPECT_NE(messages.LastText().find("3 source file(s) changed or were replaced after they were read"),
              std::string::npos)
        << messages.LastText();
    EXPECT_NE(messages.LastText().find(path("written-over.dcm")), std::string::npos) << messages.LastText();
}

namespace {

// A point of a project made from scanner images, placed by its slice
// position file: column c, row r and slice k (from 0) of a matrix of
// MatrixCols x MatrixRows pixels of FoVCols / MatrixCols x FoVRows /
// MatrixRows mm, the slices SliceThickness + GapThickness apart along the
// direction from the first to the last slice centre the file records
// (FirstSlice, LastSlice), the slab's centre at the Translation.
void PlaceByPositionFile(const std::string& pos, double c, double r, double k, double out[3])
{
    const double row[3] = {PositionValue(pos, "RowDirX:"), PositionValue(pos, "RowDirY:"),
                           PositionValue(pos, "RowDirZ:")};
    const double col[3] = {PositionValue(pos, "ColDirX:"), PositionValue(pos, "ColDirY:"),
                           PositionValue(pos, "ColDirZ:")};
    double n[3] = {PositionValue(pos, "LastSliceX:") - PositionValue(pos, "FirstSliceX:"),
                   PositionValue(pos, "LastSliceY:") - PositionValue(pos, "FirstSliceY:"),
                   PositionValue(pos, "LastSliceZ:") - PositionValue(pos, "FirstSliceZ:")};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& v : n)
        v /= length;
    const double rows = PositionValue(pos, "MatrixRows:"), cols = PositionValue(pos, "MatrixCols:");
    const double pr = PositionValue(pos, "FoVRows:") / rows, pc = PositionValue(pos, "FoVCols:") / cols;
    const double step = PositionValue(pos, "SliceThickness:") + PositionValue(pos, "GapThickness:");
    const double slices = PositionValue(pos, "NrOfSlices:");
    const char* keys[3] = {"TranslationX:", "TranslationY:", "TranslationZ:"};
    for (int a = 0; a < 3; ++a)
        out[a] = PositionValue(pos, keys[a]) + (c - (cols - 1) / 2.0) * pc * row[a] +
                 (r - (rows - 1) / 2.0) * pr * col[a] + (k - (slices - 1) / 2.0) * step * n[a];
}

// The place (column, row, slice from 0) of the largest value of a stack of
// images of columns x rows values each.
struct MarkerPlace {
    int x = -1, y = -1, z = -1;
    bool operator==(const MarkerPlace& o) const { return x == o.x && y == o.y && z == o.z; }
};
MarkerPlace FindMarker(const std::vector<std::uint16_t>& values, int columns, int rows)
{
    MarkerPlace m;
    if (values.empty())
        return m;
    const std::size_t at = static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
    m.x = static_cast<int>(at % std::size_t(columns));
    m.y = static_cast<int>((at / std::size_t(columns)) % std::size_t(rows));
    m.z = static_cast<int>(at / (std::size_t(columns) * std::size_t(rows)));
    return m;
}

// Volume 0 of slice files 1 to slices of a project in `folder`.
std::vector<std::uint16_t> FirstVolume(const std::string& folder, const std::string& prefix, int slices, int side)
{
    std::vector<std::uint16_t> values;
    for (int n = 1; n <= slices; ++n) {
        std::vector<std::uint16_t> image(std::size_t(side) * std::size_t(side));
        if (ReadSTCImage(STCSliceFileName(folder + "/", prefix, n), side, side, 0, image.data()) != STCError::None)
            return {};
        values.insert(values.end(), image.begin(), image.end());
    }
    return values;
}

}  // namespace

TEST(ProjectCreationPositions, SlicesFollowTheirPositionsWhateverTheFileOrder)
{
    // Why: the slices of a DICOM series were stored in the order of the files
    // and their direction recorded nowhere: a sagittal series whose first
    // file lies at the left gave a mirrored volume with the same _VMR.pos as
    // the correct one, and a run stored head to feet the _FMR.pos of one
    // stored feet to head. Whatever the order of the files, a marker pixel
    // must lie where nibabel's reading of its DICOM file puts it, placed by
    // the project's slice position file; both orders give the same project.
    struct Case {
        const char* orientation;
        const char* order;
        bool volume;  // an anatomical volume (else a functional run)
    };
    const Case cases[] = {
        {"sagittal", "up", false},  {"sagittal", "down", false}, {"coronal", "up", false},
        {"coronal", "down", false}, {"axial", "up", false},      {"axial", "down", false},
        {"sagittal", "up", true},   {"sagittal", "down", true},
    };
    constexpr int kSize = 16, kSlices = 6;
    std::map<std::string, std::vector<std::uint16_t>> made;  // by orientation and kind
    for (const Case& c : cases) {
        const std::string what = std::string(c.orientation) + " " + c.order + (c.volume ? ", volume" : ", run");
        dcmtest::TempDir sources, target;
        std::string error;
        ASSERT_TRUE(coretest::RunReferenceScript(
            "creation_reference.py", {"stack", sources.Path(), c.orientation, c.order, std::to_string(kSize)}, error))
            << error;
        double truth[3];
        {
            std::ifstream in(sources / "marker.txt");
            in >> truth[0] >> truth[1] >> truth[2];
            ASSERT_TRUE(in) << what;
        }
        creationtest::DicomSeries series;
        for (int k = 1; k <= kSlices; ++k)
            series.paths.push_back(sources / ("func-0001-000" + std::to_string(k) + ".dcm"));
        CreateProjectSettings s = OneVolumeSettings(sources.Path(), series, kSlices, target.Path());
        if (c.volume) {
            s.createFMR = false;
            s.createVMR = true;
            s.prefix = "func-0001";
            s.fileDigits = 4;
        }
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << what << ": " << messages.LastText();
        ASSERT_FALSE(job.result.positionFile.empty()) << what;
        const std::string pos = dcmtest::ReadFile(job.result.positionFile);
        // The marker: the brightest value of the project.
        std::vector<std::uint16_t> values;
        int columns = kSize, rows = kSize;
        if (c.volume) {
            values.assign(job.result.volume16.begin(), job.result.volume16.end());
            columns = job.result.dimX;
            rows = job.result.dimY;
        } else {
            for (int n = 1; n <= kSlices; ++n) {
                std::vector<std::uint16_t> image(kSize * kSize);
                ASSERT_EQ(ReadSTCImage(STCSliceFileName(target.Path() + "/", "untitled-", n), kSize, kSize, 0,
                                       image.data()),
                          STCError::None);
                values.insert(values.end(), image.begin(), image.end());
            }
        }
        const std::size_t at = static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
        const double x = double(at % std::size_t(columns));
        const double y = double((at / std::size_t(columns)) % std::size_t(rows));
        const double z = double(at / (std::size_t(columns) * std::size_t(rows)));
        double placed[3];
        PlaceByPositionFile(pos, x, y, z, placed);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(placed[a], truth[a], 0.01) << what << ", axis " << a << "\n" << pos;
        // Both orders of the files give the same project.
        const std::string kind = std::string(c.orientation) + (c.volume ? " volume" : " run");
        if (made.count(kind)) {
            EXPECT_EQ(made[kind], values) << what;
        } else {
            made[kind] = values;
        }
        // A reordered series says so (the sagittal files lie against the normal when "up").
        const bool reordered = (std::string(c.order) == "down") != (std::string(c.orientation) == "sagittal");
        EXPECT_EQ(CreationValuesText(job.result).find("the files lie in the reverse order") != std::string::npos,
                  reordered)
            << what << ": " << CreationValuesText(job.result);
        job.Discard();
    }
}

TEST(ProjectCreationPositions, SliceOrderIsKnownAtAnyTiltForRunStackAndPseudoAnatomy)
{
    // Why: the slice order was assumed where it had to be known. The sign of
    // the normal flipped at 45 degrees of tilt, so a transversal slab tilted
    // further towards coronal had slice 1 at its top; the first-volume
    // project (the run's pseudo anatomy) and slice stacks kept the order of
    // the files, so their slice k was the run's slice n + 1 - k; only volume
    // 1's positions were read, so a volume stored the other way came in
    // reversed. Every run, at every tilt and in both storage orders, must put
    // its marker where nibabel's reading of the DICOM file puts it, placed by
    // the position file's record; the pseudo anatomy and the slice stack must
    // hold it in the same slice; a transversal slab tilted towards coronal
    // runs from foot to head; a volume in another order is refused, named.
    struct Case {
        std::string orientation, order, axis;
        int degrees;
        int otherVolume;  // 0: every volume in the order of volume 1
    };
    std::vector<Case> cases;
    for (const char* orientation : {"sagittal", "coronal", "axial"})
        for (const char* order : {"up", "down"}) {
            cases.push_back({orientation, order, "none", 0, 0});
            for (const char* axis : {"x", "y", "z"})
                for (int degrees : {20, 40, 50, -50})
                    cases.push_back({orientation, order, axis, degrees, 0});
            cases.push_back({orientation, order, "xy", 20, 0});
        }
    cases.push_back({"axial", "down", "none", 0, 2});
    cases.push_back({"sagittal", "up", "x", 20, 3});
    constexpr int kSize = 16, kSlices = 6, kVolumes = 3;
    auto name = [](const Case& c) {
        return c.orientation + "-" + c.order + "-" + c.axis + "-" + std::to_string(c.degrees) + "-" +
               std::to_string(c.otherVolume);
    };
    dcmtest::TempDir sources;
    std::vector<std::string> specs{"series", sources.Path()};
    for (const Case& c : cases)
        specs.push_back(name(c) + ":" + c.orientation + ":" + c.order + ":" + c.axis + ":" + std::to_string(c.degrees) +
                        ":" + std::to_string(kVolumes) + ":" + std::to_string(c.otherVolume) + ":none:" +
                        std::to_string(kSize));
    std::string error;
    ASSERT_TRUE(coretest::RunReferenceScript("creation_reference.py", specs, error)) << error;
    std::map<std::string, std::vector<std::uint16_t>> made;  // the run of each geometry, by its name less the order
    for (const Case& c : cases) {
        const std::string what = name(c);
        SCOPED_TRACE(what);
        const std::string folder = sources / what;
        double truth[3];
        {
            std::ifstream in(folder + "/marker.txt");
            in >> truth[0] >> truth[1] >> truth[2];
            ASSERT_TRUE(in);
        }
        creationtest::DicomSeries series;
        series.paths.push_back(folder + "/func-0001-0001.dcm");
        CreateProjectSettings s = OneVolumeSettings(folder, series, kSlices, "");
        s.volumes = kVolumes;
        s.namingScheme = 2;
        s.imageNumberPerVolume = true;

        dcmtest::TempDir target;
        s.targetFolder = target.Path();
        MessageRecorder messages;
        ProjectCreationJob job(s);
        if (c.otherVolume != 0) {
            ASSERT_FALSE(job.Run());
            EXPECT_NE(messages.LastText().find("Volume " + std::to_string(c.otherVolume) +
                                               " is not stored in the order of volume 1"),
                      std::string::npos)
                << messages.LastText();
            EXPECT_FALSE(fs::exists(target / "untitled-1.stc"));
            continue;
        }
        ASSERT_TRUE(job.Run()) << messages.LastText();
        ASSERT_FALSE(job.result.positionFile.empty());
        const std::string pos = dcmtest::ReadFile(job.result.positionFile);
        const std::vector<std::uint16_t> run = FirstVolume(target.Path(), "untitled-", kSlices, kSize);
        const MarkerPlace marker = FindMarker(run, kSize, kSize);
        double placed[3];
        PlaceByPositionFile(pos, marker.x, marker.y, marker.z, placed);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(placed[a], truth[a], 0.01) << "axis " << a << "\n" << pos;
        // A transversal slab tilted towards coronal runs from foot to head.
        if (c.orientation == "axial" && c.axis == "x") {
            EXPECT_GT(PositionValue(pos, "LastSliceZ:") - PositionValue(pos, "FirstSliceZ:"), 1.0) << pos;
        }
        // Both storage orders give one run.
        const std::string geometry = c.orientation + "-" + c.axis + "-" + std::to_string(c.degrees);
        if (made.count(geometry))
            EXPECT_EQ(made[geometry], run);
        else
            made[geometry] = run;
        EXPECT_NE(pos.find("SliceFileOrder:"), std::string::npos) << pos;
        job.Discard();

        // The pseudo anatomy: the first-volume project of the same files.
        CreateProjectSettings f = s;
        f.firstVolumeProject = true;
        f.firstVolumeProjectVolumes = kVolumes;
        f.volumes = 1;
        f.stcPrefix = "untitled_firstvol-";
        dcmtest::TempDir firstTarget;
        f.targetFolder = firstTarget.Path();
        ProjectCreationJob first(f);
        ASSERT_TRUE(first.Run()) << messages.LastText();
        EXPECT_TRUE(first.result.positionFile.empty());
        EXPECT_EQ(FindMarker(FirstVolume(firstTarget.Path(), "untitled_firstvol-", kSlices, kSize), kSize, kSize),
                  marker);
        first.Discard();

        // The slice stack of volume 1's files.
        CreateProjectSettings a = s;
        a.createFMR = false;
        a.createAMR = true;
        a.prefix = "func-0001";
        a.namingScheme = 1;
        a.imageNumberPerVolume = false;
        dcmtest::TempDir stackTarget;
        a.targetFolder = stackTarget.Path();
        ProjectCreationJob stack(a);
        ASSERT_TRUE(stack.Run()) << messages.LastText();
        std::vector<std::uint16_t> slices;
        for (const auto& image : stack.result.amrSlices)
            slices.insert(slices.end(), image.begin(), image.end());
        EXPECT_EQ(FindMarker(slices, kSize, kSize), marker);
        stack.Discard();
    }
}

TEST(ProjectCreationValues, FilesOnDifferentScalesAreNamed)
{
    // Why: the Rescale Slope of the first file with one was named, and a
    // series whose files are on different scales became a run whose values
    // do not compare, with no word of it. A file whose rescale differs from
    // the first file's is named with its values; a series on one scale says
    // nothing of it.
    const std::string dcmodify = dcmtest::FindTool("dcmodify");
    if (dcmodify.empty())
        GTEST_SKIP() << "dcmodify is not installed";
    for (const bool differ : {false, true}) {
        dcmtest::TempDir sources, target;
        std::string error;
        ASSERT_TRUE(coretest::RunReferenceScript("creation_reference.py",
                                                 {"stack", sources.Path(), "axial", "up", "8"}, error))
            << error;
        if (differ) {
            ASSERT_TRUE(dcmtest::RunTool({dcmodify, "-nb", "-i", "(0028,1053)=2", "-i", "(0028,1052)=0",
                                          sources / "func-0001-0004.dcm"})
                            .Clean());
        }
        creationtest::DicomSeries series;
        for (int k = 1; k <= 6; ++k)
            series.paths.push_back(sources / ("func-0001-000" + std::to_string(k) + ".dcm"));
        CreateProjectSettings s = OneVolumeSettings(sources.Path(), series, 6, target.Path());
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << messages.LastText();
        const std::string text = CreationValuesText(job.result);
        EXPECT_EQ(text.find("func-0001-0004.dcm has Rescale Slope 2, Intercept 0") != std::string::npos, differ)
            << text;
        EXPECT_EQ(text.find("different scales") != std::string::npos, differ) << text;
        job.Discard();
    }
}
