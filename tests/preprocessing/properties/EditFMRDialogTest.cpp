// The FMR file specifications dialog on a project of 5 slice files whose
// images hold 100 x the file's number: the renames and what follows them
// (slice images in memory, reference stack, saved header, the project opened
// again), the refusal that leaves every file alone, the prefix change, the
// "Verified" boxes and the reference stack.
#include "PreprocessingTestSupport.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/formats/AMRFile.h"
#include "document/formats/FmrHeader.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "preprocessing/properties/EditFMRCommands.h"
#include "preprocessing/properties/EditFMRDlg.h"
#include "view2d/GyroluxView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The expected orders in the tests are written out for five slices. The odd count matters:
// un-interleaving takes three files for slices 1, 3, 5 and two for 2, 4.
constexpr int kEditFMRSlices = 5;

// Reads the whole file as bytes, so two readings can be compared for an exact match. A file that
// can't be opened gives an empty string.
std::string EditFMRReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a new fixture object and so its own folder, slice files, header and opened
// document; renames in one test can't reach the next. The helpers look at two sides separately:
// FileValues at the files on disk, Pixels at the images a document holds in memory.
class EditFMRDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slice files and the header must both be on disk before the document opens. A failed
        // ASSERT in SetUp also keeps the test body from running.
        pptest::RunData run(kEditFMRSlices, 2, 4, 4);
        for (int s = 0; s < kEditFMRSlices; ++s)
            for (int v = 0; v < 2; ++v) {
                // The hundreds tell the slice and the last digit the volume: slice 3, volume 2 (s
                // = 2, v = 1) holds 301. A value read back later therefore names the file it came
                // from.
                std::fill_n(run.Image(s, v), run.Pixels(), static_cast<std::uint16_t>(100 * (s + 1) + v));
                run.Image(s, v)[run.Pixels() - 1] += 50;  // the last pixel marks the orientation
            }
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
        FmrHeader h;
        h.nVolumes = 2;
        h.nSlices = kEditFMRSlices;
        h.strPrefix = "run";
        h.nDimX = h.nDimY = 4;
        h.fTR = 2000.0f;
        h.fInterSliceTime = 80.0f;
        // 3 x 2 tiles for 5 slices leave the last tile empty. With zoom 2 a 4-pixel image becomes
        // a tile 8 pixels wide, which the tile test counts on.
        h.nLayoutColumns = 3;
        h.nLayoutRows = 2;
        h.nZoomLevel = 2;
        // The temporary stream closes at the end of this statement, so the header is complete on
        // disk when the next line opens it.
        std::ofstream(dir.File("run.fmr"), std::ios::binary) << FormatFmrHeader(h);
        ASSERT_TRUE(doc.OnOpenDocument(dir.File("run.fmr"))) << messages.LastText();
        // The recorder must be empty here, because several tests later compare its total count
        // with 0 or 1.
        ASSERT_EQ(messages.Count(), 0u) << messages.LastText();
    }

    // Builds the dialog's input from the opened document. TR and inter-slice time become whole
    // milliseconds; a fraction would be cut off.
    EditFMRDialogValues Passed() const
    {
        EditFMRDialogValues in;
        in.nVolumes = doc.m_nVolumes;
        in.nSlices = doc.m_nSlices;
        in.nTR = static_cast<int>(doc.m_fTR);
        in.nInterSliceTime = static_cast<int>(doc.m_fInterSliceTime);
        in.fInplaneResolutionX = doc.m_fInplaneResolutionX;
        in.fInplaneResolutionY = doc.m_fInplaneResolutionY;
        in.fSliceThickness = doc.m_fSliceThickness;
        in.fSliceGap = doc.m_fSliceGap;
        in.strLoadAMRFile = doc.m_strLoadAMRFile;
        in.strPrefix = doc.m_strPrefix;
        return in;
    }

    // The first value of each slice file's first image (100 x its old number).
    std::vector<int> FileValues(const std::string& prefix) const
    {
        // Reads from disk, not from the document, so a rename that changed only the images in
        // memory would show up here.
        const pptest::RunData run = pptest::ReadRun(dir.Folder(), prefix, kEditFMRSlices, 2, 4, 4);
        std::vector<int> values;
        for (int s = 0; s < kEditFMRSlices; ++s)
            values.push_back(run.Image(s, 0)[0]);
        return values;
    }

    // First pixel of each slice image in memory, -1 for an empty slot. Static and given the
    // document, so that it serves reopened documents too. Tests compare these with earlier
    // readings, not with the 100 to 500 of the files.
    static std::vector<int> Pixels(const CGyroluxDoc& d)
    {
        std::vector<int> values;
        for (int s = 0; s < kEditFMRSlices; ++s)
            values.push_back(d.m_apAMRSlices[s] ? d.m_apAMRSlices[s]->GetPixelAddress(0, 0)[0] : -1);
        return values;
    }

    // Members are destroyed in reverse order: the document goes first, while the recorder and the
    // folder still exist.
    pptest::CurrentFolderKeeper keep;
    pptest::TempFolder dir;
    MessageRecorder messages;
    CGyroluxDoc doc;
};

TEST_F(EditFMRDialog, UnInterleaveRenamesTheFilesAndTheProjectReopensInTheNewOrder)
{
    // Must be read before the click, which replaces the images in this same document.
    const std::vector<int> before = Pixels(doc);
    CEditFMRDlg dlg(&doc);
    dlg.m_values = MakeEditFMRValues(Passed());
    dlg.ToControls();
    // The dialog's controls are looked up by object name, a number written as text; the tests
    // depend on these names staying the same.
    dlg.findChild<QPushButton*>("1939")->click();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    // File 1 -> slice 1, 2 -> 3, 3 -> 5, 4 -> 2, 5 -> 4.
    EXPECT_EQ(FileValues("run"), (std::vector<int>{100, 400, 200, 500, 300}));
    // Slice 2 now comes from old file 4, hence before[3] in second place, and slice 5 from old
    // file 3, hence before[2] in last place.
    const std::vector<int> expected = {before[0], before[3], before[1], before[4], before[2]};
    EXPECT_EQ(Pixels(doc), expected);
    // The rename saves the header itself, so nothing is left to save.
    EXPECT_FALSE(doc.IsModified());
    // Five slice files and the header: a leftover file under an intermediate name would raise the
    // count.
    EXPECT_EQ(dir.Entries().size(), static_cast<std::size_t>(kEditFMRSlices) + 1);

    CGyroluxDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(dir.File("run.fmr"))) << messages.LastText();
    EXPECT_EQ(Pixels(reopened), expected);
}

TEST_F(EditFMRDialog, TheCommandsDialogUnInterleavesAndTheTilesShowTheNewOrder)
{
    // The document in a shown 2D view, the command run as Ctrl+E runs it.
    auto* shown = new CGyroluxDoc;
    // The test deletes the document itself at the end, so removing its last view must not do so.
    shown->m_bAutoDelete = false;
    CGyroluxView view;
    view.SetDocument(shown);
    shown->AddView(&view);
    view.resize(240, 200);
    view.show();
    ASSERT_TRUE(shown->OnOpenDocument(dir.File("run.fmr"))) << messages.LastText();
    const std::vector<int> before = Pixels(*shown);
    RegisterEditFMRDialog();
    bool clicked = false;
    // The command blocks in the modal dialog, so the clicks are queued beforehand and run once the
    // dialog's event loop starts.
    QTimer::singleShot(0, [&clicked] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->objectName(), "155");
        dialog->findChild<QPushButton*>("1939")->click();
        // An ASSERT inside the lambda leaves only the lambda; this flag lets the test body see
        // whether the click was reached.
        clicked = true;
        // Ends the dialog so that the command returns. The new order was already in place after
        // the click on 1939.
        dialog->findChild<QPushButton*>("2")->click();
    });
    shown->OnEditFMRInfos();
    // The hook is global; resetting it keeps the dialog from staying registered for other tests.
    g_hookRunEditFMRDialog.Reset();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    const std::vector<int> expected = {before[0], before[3], before[1], before[4], before[2]};
    EXPECT_EQ(Pixels(*shown), expected);
    // Tile n (3 x 2 tiles of 4 x 4 pixels at zoom 2) shows slice n.
    view.RenderBuffer();
    const CDIB* buffer = view.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    // Offset 3 at zoom 2 falls on source pixel 1, clear of the marked last pixel. Tile 4, for
    // example, lies in column 1, row 1 and is read at (11, 11).
    for (int n = 0; n < kEditFMRSlices; ++n)
        EXPECT_EQ(buffer->GetPixelAddress((n % 3) * 8 + 3, (n / 3) * 8 + 3)[0], expected[static_cast<std::size_t>(n)])
            << "tile " << n;
    // Document and view are detached from each other before the delete, since the view lives until
    // the end of the test.
    shown->RemoveView(&view);
    view.SetDocument(nullptr);
    delete shown;

    CGyroluxDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(dir.File("run.fmr"))) << messages.LastText();
    EXPECT_EQ(Pixels(reopened), expected);
}

TEST_F(EditFMRDialog, RotateOptionsProtocolButtonsReachTheirRoutines)
{
    CEditFMRDlg dlg(&doc);
    dlg.m_values = MakeEditFMRValues(Passed());
    dlg.ToControls();
    // Rotate by 180 (the angle the dialog starts with): the marked last pixel comes first.
    dlg.findChild<QPushButton*>("1985")->click();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    // 100 + 50 = 150 comes first in file 1. The hundreds still rise in order, so the images turned
    // but the files kept their places.
    EXPECT_EQ(FileValues("run"), (std::vector<int>{150, 250, 350, 450, 550}));

    // "Options...": the verified voxel size proposes FOV 4 x 2 = 8; FOV 12 gives 3 mm pixels, unverified.
    dlg.m_values.m_fInplaneX = dlg.m_values.m_fInplaneY = 2.0f;
    // Ticked beforehand so that the check below can show that a new field of view unticks it.
    dlg.m_values.m_bVoxelVerified = 1;
    dlg.ToControls();
    QString proposed;
    // Capturing by reference works because the click on 2446 returns only after this lambda has
    // closed the inner dialog.
    QTimer::singleShot(0, [&proposed] {
        QWidget* fov = QApplication::activeModalWidget();
        ASSERT_NE(fov, nullptr);
        proposed = fov->findChild<QLineEdit*>("FOVX")->text();
        fov->findChild<QLineEdit*>("FOVX")->setText("12");
        fov->findChild<QPushButton*>("1")->click();
    });
    dlg.findChild<QPushButton*>("2446")->click();
    EXPECT_EQ(proposed, "8");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("2598")->text(), "3");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("2599")->text(), "3");
    EXPECT_FALSE(dlg.findChild<QCheckBox*>("1050")->isChecked());

    // "&Edit protocol..." opens the protocol window and marks the project changed.
    doc.SetModifiedFlag(false);
    dlg.findChild<QPushButton*>("1205")->click();
    // The click returns with the window still open, unlike the field of view dialog.
    EXPECT_FALSE(doc.m_pProtocolWindow.isNull());
    EXPECT_TRUE(doc.IsModified());
    if (doc.m_pProtocolWindow)
        doc.m_pProtocolWindow->close();
}

TEST_F(EditFMRDialog, ReverseWithALinkedStackRewritesTheStackInTheNewOrder)
{
    // Two slices more than the run: they are kept as they are.
    std::vector<AMRSlice> stack;
    // Seven slices with the values 20 to 26, so each one can be recognised after the reversal.
    for (int s = 0; s < kEditFMRSlices + 2; ++s) {
        stack.emplace_back(4, 4);
        std::fill(stack.back().pixels.begin(), stack.back().pixels.end(), static_cast<std::uint8_t>(20 + s));
    }
    ASSERT_EQ(WriteAMRFile(dir.File("ref.amr"), stack), AMRError::None);
    gy::EditFMRValues v = MakeEditFMRValues(Passed());
    // The stack lies in the project's folder, so only its file name is kept as the reference.
    ASSERT_TRUE(LoadEditFMRReference(doc, v, dir.File("ref.amr"))) << messages.LastText();
    EXPECT_EQ(v.m_strAMRFile, "ref.amr");
    ASSERT_TRUE(ReverseSTCFiles(doc, v)) << messages.LastText();
    EXPECT_EQ(FileValues("run"), (std::vector<int>{500, 400, 300, 200, 100}));
    std::vector<AMRSlice> read;
    ASSERT_EQ(ReadAMRFile(dir.File("ref.amr"), read), AMRError::None);
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kEditFMRSlices) + 2);
    // Slice 0 now holds 24, the old fifth slice, and slice 4 holds 20.
    for (int s = 0; s < kEditFMRSlices; ++s)
        EXPECT_EQ(read[static_cast<std::size_t>(s)].pixels[0], 24 - s);
    EXPECT_EQ(read[kEditFMRSlices].pixels[0], 25);
    EXPECT_EQ(read[kEditFMRSlices + 1].pixels[0], 26);
    FmrHeader h;
    ASSERT_EQ(ReadFmrHeaderFile(dir.File("run.fmr"), h).status, FmrReadStatus::Ok);
    EXPECT_EQ(h.strLoadAMRFile, "ref.amr");
}

TEST_F(EditFMRDialog, ARefusedRenameReportsAndLeavesFilesStackAndHeaderAlone)
{
    const std::string header = EditFMRReadText(dir.File("run.fmr"));
    const std::vector<int> pixels = Pixels(doc);
    ::chmod(dir.File("run3.stc").c_str(), 0444);
    // File 3 is read-only now, and un-interleaving would have to move it to slice 5.
    gy::EditFMRValues v = MakeEditFMRValues(Passed());
    EXPECT_FALSE(UnInterleaveSTCFiles(doc, v));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.LastText().find("read-only"), std::string::npos) << messages.LastText();
    // Files 1 and 2 are in place as well: the refusal leaves no half-renamed run behind.
    EXPECT_EQ(FileValues("run"), (std::vector<int>{100, 200, 300, 400, 500}));
    EXPECT_EQ(Pixels(doc), pixels);
    EXPECT_EQ(EditFMRReadText(dir.File("run.fmr")), header);
}

TEST_F(EditFMRDialog, NewPrefixMovesEveryFileAndTheSamePrefixKeepsThem)
{
    gy::EditFMRValues v = MakeEditFMRValues(Passed());
    // No new prefix has been entered yet; the call still succeeds and the files keep their names.
    ASSERT_TRUE(ChangeSTCPrefix(doc, v));
    EXPECT_EQ(FileValues("run"), (std::vector<int>{100, 200, 300, 400, 500}));

    v.m_strNewPrefix = "fixed_";
    ASSERT_TRUE(ChangeSTCPrefix(doc, v)) << messages.LastText();
    EXPECT_EQ(doc.m_strPrefix, "fixed_");
    EXPECT_EQ(FileValues("fixed_"), (std::vector<int>{100, 200, 300, 400, 500}));
    FmrHeader h;
    // Only the slice files take the new prefix. The header stays run.fmr and names the prefix
    // inside.
    ASSERT_EQ(ReadFmrHeaderFile(dir.File("run.fmr"), h).status, FmrReadStatus::Ok);
    EXPECT_EQ(h.strPrefix, "fixed_");
    EXPECT_EQ(dir.Entries().size(), static_cast<std::size_t>(kEditFMRSlices) + 1);
}

TEST_F(EditFMRDialog, VerifiedBoxesWriteTheHeaderAtOnceAndEditingUnticksThem)
{
    CEditFMRDlg dlg(&doc);
    dlg.m_values = MakeEditFMRValues(Passed());
    dlg.ToControls();
    auto* tr = dlg.findChild<QLineEdit*>("2485");
    auto* time = dlg.findChild<QCheckBox*>("2000");
    auto* inplaneX = dlg.findChild<QLineEdit*>("2598");
    auto* thickness = dlg.findChild<QLineEdit*>("2600");
    auto* voxel = dlg.findChild<QCheckBox*>("1050");
    // All five are used below without another check, so a missing control stops the test here.
    ASSERT_TRUE(tr && time && inplaneX && thickness && voxel);

    // Selecting first makes the typed keys replace the old text instead of adding to it.
    tr->selectAll();
    QTest::keyClicks(tr, "2500");
    time->click();
    FmrHeader h;
    // Read straight after the click: ticking the box alone writes the header, without saving the
    // dialog.
    ASSERT_EQ(ReadFmrHeaderFile(dir.File("run.fmr"), h).status, FmrReadStatus::Ok);
    EXPECT_FLOAT_EQ(h.fTR, 2500.0f);
    EXPECT_EQ(h.bTimeResolutionVerified, 1);
    EXPECT_TRUE(time->isChecked());
    // One more digit turns 2500 into 25000; the tick stood for the old value and goes.
    QTest::keyClicks(tr, "0");
    EXPECT_FALSE(time->isChecked());

    inplaneX->selectAll();
    QTest::keyClicks(inplaneX, "2.5");
    thickness->selectAll();
    QTest::keyClicks(thickness, "4");
    voxel->click();
    ASSERT_EQ(ReadFmrHeaderFile(dir.File("run.fmr"), h).status, FmrReadStatus::Ok);
    EXPECT_FLOAT_EQ(h.fInplaneResolutionX, 2.5f);
    EXPECT_FLOAT_EQ(h.fSliceThickness, 4.0f);
    EXPECT_EQ(h.bVoxelResolutionVerified, 1);
    EXPECT_FLOAT_EQ(doc.m_fSliceDistance, 4.0f);
    QTest::keyClicks(thickness, "5");
    EXPECT_FALSE(voxel->isChecked());

    // A field that is not a positive number is refused and the box stays unticked.
    const std::size_t shown = messages.Count();
    thickness->selectAll();
    QTest::keyClicks(thickness, "-1");
    voxel->click();
    EXPECT_EQ(messages.Count(), shown + 1);
    EXPECT_FALSE(voxel->isChecked());
    ASSERT_EQ(ReadFmrHeaderFile(dir.File("run.fmr"), h).status, FmrReadStatus::Ok);
    // Still the 4 from the last accepted tick: neither the typed 45 nor the refused -1 reached the
    // file.
    EXPECT_FLOAT_EQ(h.fSliceThickness, 4.0f);
}

TEST_F(EditFMRDialog, SaveToFileWithoutAStackBuildsItFromTheFirstVolumes)
{
    gy::EditFMRValues v = MakeEditFMRValues(Passed());
    v.m_nSegmentSize = 12;
    v.m_nTR = 1500;
    // With no slice images in memory, saving has to build the stack from the run.
    doc.ClearAMRSlices();
    ASSERT_TRUE(ApplyEditFMRValues(doc, v)) << messages.LastText();
    EXPECT_EQ(doc.m_bShowAMRFile, 1);
    // The last slot is checked because it shows that the building got through to the final slice.
    EXPECT_NE(doc.m_apAMRSlices[kEditFMRSlices - 1], nullptr);
    FmrHeader h;
    ASSERT_EQ(ReadFmrHeaderFile(dir.File("run.fmr"), h).status, FmrReadStatus::Ok);
    EXPECT_FLOAT_EQ(h.fTR, 1500.0f);
    EXPECT_EQ(h.nSegmentSize, 12);

    // An inter-slice time of 0 is refused, and the header keeps its 80 ms.
    v.m_nInterSliceTime = 0;
    EXPECT_FALSE(ApplyEditFMRValues(doc, v));
    ASSERT_EQ(ReadFmrHeaderFile(dir.File("run.fmr"), h).status, FmrReadStatus::Ok);
    EXPECT_FLOAT_EQ(h.fInterSliceTime, 80.0f);
}

TEST_F(EditFMRDialog, StackReferencesThatCannotBeReadOrWrittenAreReported)
{
    gy::EditFMRValues v = MakeEditFMRValues(Passed());
    // Both the dialog's values and the document get a name first, to show that a failed load
    // changes neither.
    v.m_strAMRFile = "kept.amr";
    doc.m_strLoadAMRFile = "kept.amr";
    EXPECT_FALSE(LoadEditFMRReference(doc, v, dir.File("missing.amr")));
    EXPECT_EQ(messages.LastText(), "Error loading .AMR reference file");
    EXPECT_EQ(v.m_strAMRFile, "kept.amr");
    EXPECT_EQ(doc.m_strLoadAMRFile, "kept.amr");

    // A stack elsewhere keeps its full path.
    pptest::TempFolder other;
    std::vector<AMRSlice> stack(kEditFMRSlices, AMRSlice(4, 4));
    ASSERT_EQ(WriteAMRFile(other.File("far.amr"), stack), AMRError::None);
    ASSERT_TRUE(LoadEditFMRReference(doc, v, other.File("far.amr"))) << messages.LastText();
    EXPECT_EQ(v.m_strAMRFile, other.File("far.amr"));

    // A stack that cannot be rewritten says so.
    const std::size_t shown = messages.Count();
    // The folder doesn't exist, so the write must fail and add one message.
    v.m_strAMRFile = dir.File("no-such-folder/ref.amr");
    EXPECT_FALSE(SaveEditFMRReference(doc, v));
    EXPECT_EQ(messages.Count(), shown + 1);
    EXPECT_NE(messages.LastText().find("ERROR"), std::string::npos);
}

}  // namespace
