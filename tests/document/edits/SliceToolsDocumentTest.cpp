// The slice stack tools and the orientation edits on documents: Move/rotate
// and Align through the command route with their dialogs, the alignment's log
// and movie in the project's folder, and the edits of a project's slice files
// and stack.
#include "app/Registry.h"
#include "document/formats/AMRFile.h"
#include "document/edits/AMRSliceTools.h"
#include "document/edits/AlignSlicesDlg.h"
#include "document/edits/InplaneResolutionFromFOVDlg.h"
#include "document/edits/MoveRotateSlicesDlg.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "tests/document/DocTestSupport.h"
#include "tests/document/DocumentTestView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

using doccmdtest::DialogAnswer;
using doccmdtest::Enabled;
using doccmdtest::RecordingView;
using doccmdtest::Execute;

namespace {

class SliceToolsFolderKeeper {
public:
    SliceToolsFolderKeeper() : m_path(std::filesystem::current_path()) {}
    ~SliceToolsFolderKeeper() { std::filesystem::current_path(m_path); }

private:
    std::filesystem::path m_path;
};

// A stack of `count` slices of w x h noise in grey levels 10 .. 225.
std::vector<AMRSlice> Stack(int count, int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<AMRSlice> slices;
    for (int k = 0; k < count; ++k) {
        AMRSlice s(w, h);
        for (auto& p : s.pixels)
            p = static_cast<uint8_t>(10 + rng() % 216);
        slices.push_back(s);
    }
    return slices;
}

class SliceTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        GyRegistry().Clear();
        RegisterDocument();
    }
    void TearDown() override
    {
        GyRegistry().Clear();
        // Opening a document makes its folder current; the folder goes with the test.
        std::filesystem::current_path(m_folder);
    }

    // An .amr document opened from dir/name with a recording view.
    std::unique_ptr<CGyroluxDoc> Open(const std::string& path)
    {
        auto doc = std::make_unique<CGyroluxDoc>();
        doc->m_bAutoDelete = false;
        EXPECT_TRUE(doc->OnOpenDocument(path));
        doc->AddView(&m_view);
        return doc;
    }

    RecordingView m_view;
    std::filesystem::path m_folder = std::filesystem::temp_directory_path();
};

// A functional project of `slices` files run-N.stc with a document on it.
void MakeProject(CGyroluxDoc& doc, const std::string& folder, int slices, int size, int volumes)
{
    for (int n = 1; n <= slices; ++n) {
        std::vector<std::vector<uint16_t>> images(volumes, std::vector<uint16_t>(size * size));
        std::vector<const uint16_t*> pointers;
        for (int v = 0; v < volumes; ++v) {
            for (int i = 0; i < size * size; ++i)
                images[v][i] = static_cast<uint16_t>(i + 100 * v + 1000 * n);
            pointers.push_back(images[v].data());
        }
        ASSERT_EQ(WriteSTCFile(STCSliceFileName(folder, "run-", n), size, size, volumes, pointers.data()),
                  STCError::None);
    }
    doc.m_bAutoDelete = false;
    doc.m_strDataType = ".fmr";
    doc.m_bFMRLoaded = 1;
    doc.m_strProjectFolder = folder;
    doc.m_strPrefix = "run-";
    doc.m_nSlices = slices;
    doc.m_nDimX = doc.m_nDimY = size;
    doc.m_nVolumes = volumes;
}

}  // namespace

TEST_F(SliceTools, MoveRotateThroughTheCommandRouteReplacesTheSlices)
{
    // Why: the command opens dialog 207 and moves every slice by what the user entered; the document changes.
    doctest::TempFolder dir;
    const std::vector<AMRSlice> stack = Stack(3, 256, 256, 1);
    ASSERT_EQ(WriteAMRFile(dir.File("a.amr"), stack), AMRError::None);
    auto doc = Open(dir.File("a.amr"));
    ASSERT_TRUE(Enabled(*doc, ID_OPTIONS_MOVE_ROTATE_SLICES));
    DialogAnswer answer(QStringLiteral("207"), [](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("TranslationX"))->setText(QStringLiteral("5"));
        d.findChild<QRadioButton*>(QStringLiteral("Dimension2D"))->setChecked(true);
        d.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    const int drawsBefore = m_view.draws;
    ASSERT_TRUE(Execute(*doc, ID_OPTIONS_MOVE_ROTATE_SLICES));
    EXPECT_TRUE(answer.answered());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_GT(m_view.draws, drawsBefore);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(*doc->m_apAMRSlices[s]->GetPixelAddress(40, 100), stack[static_cast<std::size_t>(s)].At(35, 100));
        EXPECT_EQ(*doc->m_apAMRSlices[s]->GetPixelAddress(4, 100), 0);
    }
}

TEST_F(SliceTools, MoveRotateRefusesTooManySlices)
{
    // Why: more than 100 slices are refused with "Too many .amr slices!" and the stack is kept.
    doctest::TempFolder dir;
    ASSERT_EQ(WriteAMRFile(dir.File("many.amr"), Stack(101, 256, 256, 2)), AMRError::None);
    auto doc = Open(dir.File("many.amr"));
    const CDIB* first = doc->m_apAMRSlices[0];
    MessageRecorder messages;
    EXPECT_FALSE(doc->MoveRotateSlices(MoveRotateSlicesValues{}));
    EXPECT_TRUE(messages.Has("Too many .amr slices!"));
    EXPECT_EQ(doc->m_apAMRSlices[0], first);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(SliceTools, AlignWritesItsLogAndMovieIntoTheProjectFolder)
{
    // Why: aligning a stack to itself stops after one iteration; the log holds one block and the movie that
    // frame and the reference, both in the project's folder whatever the current folder is.
    doctest::TempFolder dir, elsewhere;
    ASSERT_EQ(WriteAMRFile(dir.File("a.amr"), Stack(2, 64, 64, 3)), AMRError::None);
    std::filesystem::create_directory(dir.File("other"));
    ASSERT_EQ(WriteAMRFile(dir.File("other/b.amr"), Stack(2, 64, 64, 3)), AMRError::None);
    auto doc = Open(dir.File("a.amr"));
    SliceToolsFolderKeeper keep;
    std::filesystem::current_path(elsewhere.Path());
    DialogAnswer answer(QStringLiteral("210"), [&](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("ToBeAligned"))->text(),
                  QStringLiteral("TranslX_5_0_RotZ_20_0.amr"));
        d.findChild<QLineEdit*>(QStringLiteral("ToBeAligned"))->setText(QString::fromStdString(dir.File("other/b.amr")));
        d.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    ASSERT_TRUE(Execute(*doc, ID_OPTIONS_ALIGN_SLICES));
    EXPECT_TRUE(answer.answered());
    const std::string log = doctest::ReadBytes(dir.File("realign_movie_params.log"));
    EXPECT_EQ(log.rfind("# it: 1   Error: 0.000000\n", 0), 0u) << log;
    EXPECT_EQ(log.find("# it: 2"), std::string::npos);
    std::vector<AMRSlice> movie;
    ASSERT_EQ(ReadAMRFile(dir.File("AlignMovie.amr"), movie), AMRError::None);
    ASSERT_EQ(movie.size(), 2u);
    EXPECT_EQ(movie[1].pixels, Stack(2, 64, 64, 3)[0].pixels);
    EXPECT_FALSE(elsewhere.Exists("realign_movie_params.log"));
    EXPECT_FALSE(elsewhere.Exists("AlignMovie.amr"));
    EXPECT_FALSE(doc->IsModified());

    // Running again replaces both files.
    ASSERT_TRUE(doc->AlignSlices(AlignSlicesValues{dir.File("other/b.amr")}));
}

TEST_F(SliceTools, AlignReportsFilesItCanNotReadOrWrite)
{
    // Why: a missing file gives "Error loading .AMR file"; a movie or log that can not be written is reported
    // instead of being skipped in silence.
    doctest::TempFolder dir;
    ASSERT_EQ(WriteAMRFile(dir.File("a.amr"), Stack(2, 64, 64, 4)), AMRError::None);
    auto doc = Open(dir.File("a.amr"));
    {
        MessageRecorder messages;
        EXPECT_FALSE(doc->AlignSlices(AlignSlicesValues{dir.File("none.amr")}));
        EXPECT_TRUE(messages.Has("Error loading .AMR file"));
    }
    {
        // Other slice counts are not aligned (and nothing is written).
        ASSERT_EQ(WriteAMRFile(dir.File("three.amr"), Stack(3, 64, 64, 4)), AMRError::None);
        MessageRecorder messages;
        EXPECT_FALSE(doc->AlignSlices(AlignSlicesValues{dir.File("three.amr")}));
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_FALSE(dir.Exists("AlignMovie.amr"));
    }
    std::filesystem::create_directory(dir.File("AlignMovie.amr"));
    std::filesystem::create_directory(dir.File("realign_movie_params.log"));
    MessageRecorder messages;
    EXPECT_FALSE(doc->AlignSlices(AlignSlicesValues{dir.File("a.amr")}));
    EXPECT_TRUE(messages.Has("ERROR: Can not write the alignment log"));
    EXPECT_TRUE(messages.Has("ERROR: Can not write the alignment movie"));
}

TEST_F(SliceTools, STCEditsRewriteTheProjectFolderWhateverTheCurrentFolder)
{
    // Why: the slice files are rewritten where the project lives, not in the current folder, and the slice held
    // in memory shows the new files.
    doctest::TempFolder dir, elsewhere;
    CGyroluxDoc doc;
    MakeProject(doc, dir.Path(), 3, 8, 2);
    ASSERT_TRUE(doc.LoadSTCSlice(2));
    const uint16_t corner = doc.m_ppSliceTimeCourse[1][0];
    SliceToolsFolderKeeper keep;
    std::filesystem::current_path(elsewhere.Path());
    ASSERT_TRUE(doc.RotateSTCImages(180));
    EXPECT_EQ(std::filesystem::directory_iterator(elsewhere.Path()), std::filesystem::directory_iterator());
    EXPECT_EQ(doc.m_ppSliceTimeCourse[1][63], corner);
    std::vector<uint16_t> image(64);
    uint16_t* target = image.data();
    ASSERT_EQ(ReadSTCImages(doc.GetSTCFileName(3), 8, 8, 1, 1, &target), STCError::None);
    EXPECT_EQ(image[0], 63 + 100 + 3000);

    ASSERT_TRUE(doc.ShiftSTCImagesX(3, true));
    ASSERT_EQ(ReadSTCImages(doc.GetSTCFileName(3), 8, 8, 1, 1, &target), STCError::None);
    EXPECT_EQ(image[3], 63 + 100 + 3000);  // column 0 moved by 3
    ASSERT_TRUE(doc.FlipSTCImagesVertically());
    ASSERT_TRUE(doc.FlipSTCImagesHorizontally());
    ASSERT_TRUE(doc.ShiftSTCImagesY(-2, false));
    ASSERT_TRUE(doc.ShiftSTCRowsCyclic());
}

TEST_F(SliceTools, STCEditFailuresAreReportedAndChangeNoFile)
{
    // Why: a read-only slice file or an edit that does not fit gives a message and leaves every file as it was;
    // a rotation by 45 degrees is refused for the files and for the stack.
    doctest::TempFolder dir;
    CGyroluxDoc doc;
    MakeProject(doc, dir.Path(), 4, 8, 2);
    std::vector<std::string> before;
    for (int n = 1; n <= 4; ++n)
        before.push_back(doctest::ReadBytes(doc.GetSTCFileName(n)));
    ::chmod(doc.GetSTCFileName(3).c_str(), 0444);
    {
        MessageRecorder messages;
        EXPECT_FALSE(doc.RotateSTCImages(90));
        EXPECT_TRUE(messages.Has("ERROR: The .stc file > " + doc.GetSTCFileName(3) + " < is read-only"));
        EXPECT_FALSE(doc.ShiftSTCImagesX(-8, false));
        EXPECT_TRUE(messages.Has("ERROR: A shift by -8 pixels does not fit"));
    }
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(doctest::ReadBytes(doc.GetSTCFileName(n)), before[static_cast<std::size_t>(n - 1)]) << n;

    {
        MessageRecorder messages;
        EXPECT_FALSE(doc.RotateSTCImages(45));
        EXPECT_FALSE(doc.RotateAMRImages(45));
        ASSERT_EQ(messages.Count(), 2u);
        EXPECT_EQ(messages.Entries()[0].text, "ERROR: Only rotations of 90, 180 and 270 are supported");
        EXPECT_EQ(messages.Entries()[1].text, "ERROR: No AMR images founc!");
    }
    for (int n = 0; n < 4; ++n) {
        auto* dib = new CDIB;
        ASSERT_EQ(dib->CreateImage(6, 6), 1);
        doc.SetAMRSlice(n, dib);
    }
    {
        MessageRecorder messages;
        EXPECT_FALSE(doc.RotateSTCImages(45));
        EXPECT_FALSE(doc.RotateAMRImages(45));
        ASSERT_EQ(messages.Count(), 2u);
        EXPECT_EQ(messages.Entries()[1].text, "ERROR: Only rotations of 90, 180 and 270 are supported");
    }
}

TEST_F(SliceTools, AMREditsTurnTheBitmapsInMemory)
{
    // Why: the stack's bitmaps are rotated and mirrored like the slice files; non-square bitmaps are refused.
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    doc.m_nSlices = 2;
    for (int n = 0; n < 2; ++n) {
        auto* dib = new CDIB;
        ASSERT_EQ(dib->CreateImage(5, 5), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                dib->SetPixel(x, y, static_cast<uint8_t>(10 + x + 5 * y + n));
        doc.SetAMRSlice(n, dib);
    }
    ASSERT_TRUE(doc.RotateAMRImages(90));
    // new (x, y) = old (N - 1 - y, x)
    EXPECT_EQ(*doc.m_apAMRSlices[1]->GetPixelAddress(1, 0), 10 + 4 + 5 * 1 + 1);
    ASSERT_TRUE(doc.RotateAMRImages(270));
    EXPECT_EQ(*doc.m_apAMRSlices[0]->GetPixelAddress(3, 2), 10 + 3 + 10);
    ASSERT_TRUE(doc.FlipAMRImagesVertically());
    EXPECT_EQ(*doc.m_apAMRSlices[0]->GetPixelAddress(3, 0), 10 + 3 + 20);
    ASSERT_TRUE(doc.FlipAMRImagesHorizontally());
    EXPECT_EQ(*doc.m_apAMRSlices[0]->GetPixelAddress(0, 0), 10 + 4 + 20);

    auto* wide = new CDIB;
    ASSERT_EQ(wide->CreateImage(6, 5), 1);
    doc.SetAMRSlice(0, wide);
    MessageRecorder messages;
    EXPECT_FALSE(doc.FlipAMRImagesVertically());
    EXPECT_TRUE(messages.Has("This spatial transformation workd currently only with square images."));
    EXPECT_EQ(doc.m_apAMRSlices[0], wide);
}

TEST(SliceToolDialogs, FieldOfViewDialogFollowsFOVXAndShowsThePixelSizes)
{
    // Why: with FOV X 192 and a matrix of 64 the dialog shows 3.000000 and FOV Y follows FOV X.
    CInplaneResolutionFromFOVDlg dlg;
    dlg.m_values.nMatrixX = 64;
    dlg.m_values.nMatrixY = 48;
    QString pixelX, pixelY, fovY;
    DialogAnswer answer(QStringLiteral("369"), [&](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("FOVX"))->setText(QStringLiteral("192"));
        fovY = d.findChild<QLineEdit*>(QStringLiteral("FOVY"))->text();
        pixelX = d.findChild<QLineEdit*>(QStringLiteral("PixelX"))->text();
        pixelY = d.findChild<QLineEdit*>(QStringLiteral("PixelY"))->text();
        d.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(fovY, QStringLiteral("192"));
    EXPECT_EQ(pixelX, QStringLiteral("3.000000"));
    EXPECT_EQ(pixelY, QStringLiteral("4.000000"));
    EXPECT_EQ(dlg.m_values.nFOVY, 192);
    EXPECT_FLOAT_EQ(dlg.m_values.fPixelX, 3.0f);
    EXPECT_FLOAT_EQ(dlg.m_values.fPixelY, 4.0f);
}

TEST(SliceToolDialogs, MoveRotateAndAlignDialogsShowTheirDefaultsAndRefuseNonNumbers)
{
    // Why: the dialogs start with the tools' defaults, and a field that is no number keeps the dialog open.
    CMoveRotateSlicesDlg move;
    QString resolution, gap;
    bool threeD = false, stillOpen = false;
    {
        MessageRecorder messages;
        DialogAnswer answer(QStringLiteral("207"), [&](QDialog& d) {
            resolution = d.findChild<QLineEdit*>(QStringLiteral("ResolutionX"))->text();
            gap = d.findChild<QLineEdit*>(QStringLiteral("GapThickness"))->text();
            threeD = d.findChild<QRadioButton*>(QStringLiteral("Dimension3D"))->isChecked();
            d.findChild<QLineEdit*>(QStringLiteral("RotationZ"))->setText(QStringLiteral("ten"));
            d.findChild<QPushButton*>(QStringLiteral("1"))->click();
            stillOpen = d.isVisible();
            d.findChild<QLineEdit*>(QStringLiteral("RotationZ"))->setText(QStringLiteral("-12.5"));
            d.findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        EXPECT_EQ(move.DoModal(), IDOK);
        EXPECT_TRUE(messages.Has("\"ten\" is not a number. Please enter a number, with a point before the decimals (as in 2.5)."));
    }
    EXPECT_EQ(resolution, QStringLiteral("1.72"));
    EXPECT_EQ(gap, QStringLiteral("1"));
    EXPECT_TRUE(threeD);
    EXPECT_TRUE(stillOpen);
    EXPECT_FLOAT_EQ(move.m_values.fRotationZ, -12.5f);
    EXPECT_TRUE(move.m_values.b3D);

    CAlignSlicesDlg align;
    DialogAnswer cancel(QStringLiteral("210"), [](QDialog& d) { d.reject(); });
    EXPECT_EQ(align.DoModal(), IDCANCEL);
    EXPECT_EQ(align.m_values.strToBeAligned, "TranslX_5_0_RotZ_20_0.amr");
}

TEST(SliceToolDialogs, RescaleDialogStartsWithEachCommandsSizesAndThreshold)
{
    // Why: "Convert func to AMR" without a target file shows 256 x 256 that can not be changed;
    // "Rescale/Transform AMR..." proposes twice the size, threshold 60, sizes editable.
    CGyroluxDoc doc;
    doc.m_nDimX = 64;
    doc.m_nDimY = 48;
    struct Seen {
        int oldWidth = 0, newWidth = 0, newHeight = 0, threshold = 0;
        bool sizesEnabled = true, bilinear = false;
    };
    auto look = [](Seen& seen) {
        return [&seen](QDialog& d) {
            seen.oldWidth = d.findChild<QSpinBox*>(QStringLiteral("1501"))->value();
            seen.newWidth = d.findChild<QSpinBox*>(QStringLiteral("1503"))->value();
            seen.newHeight = d.findChild<QSpinBox*>(QStringLiteral("1504"))->value();
            seen.sizesEnabled = d.findChild<QSpinBox*>(QStringLiteral("1503"))->isEnabled() &&
                                d.findChild<QSpinBox*>(QStringLiteral("1504"))->isEnabled();
            seen.threshold = d.findChild<QSpinBox*>(QStringLiteral("1561"))->value();
            seen.bilinear = d.findChild<QCheckBox*>(QStringLiteral("1560"))->isChecked();
            d.reject();
        };
    };
    Seen convert;
    {
        DialogAnswer answer(QStringLiteral("187"), look(convert));
        EXPECT_FALSE(doc.RunConvertFuncToAMRDialog(std::string()));
    }
    EXPECT_EQ(convert.oldWidth, 64);
    EXPECT_EQ(convert.newWidth, 256);
    EXPECT_EQ(convert.newHeight, 256);
    EXPECT_FALSE(convert.sizesEnabled);
    EXPECT_EQ(convert.threshold, 40);
    EXPECT_TRUE(convert.bilinear);

    Seen rescale;
    {
        DialogAnswer answer(QStringLiteral("187"), look(rescale));
        doc.OnRescaleAMR();
    }
    EXPECT_EQ(rescale.newWidth, 128);
    EXPECT_EQ(rescale.newHeight, 96);
    EXPECT_TRUE(rescale.sizesEnabled);
    EXPECT_EQ(rescale.threshold, 60);
}
