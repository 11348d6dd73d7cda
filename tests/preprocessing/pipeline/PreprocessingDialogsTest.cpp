// The preprocessing commands' dialogs driven through their widgets: names
// rebuilt after each choice, unit conversions (refused for a TR or voxel
// size of 0), "Overwrite", the "Verified" boxes writing the header at once,
// the scan labels of the slice order dialog, and the commands run from the
// command route with GO.

#include "PreprocessingDocFixture.h"

#include "common/FileBytes.h"
#include "document/DocumentHooks.h"
#include "document/formats/VtcFile.h"
#include "platform/CmdTarget.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/pipeline/FMRPreprocessingDlg.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"
#include "preprocessing/pipeline/VTCPreprocessingDlg.h"
#include "resources/CommandIds.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Drives the FMR, VTC and slice order dialogs by clicking their real widgets, and runs two
// commands from routing to the files on disk. The fixture gives each test a temporary folder
// holding a small run, a document describing it, and a recorder for message boxes. Dialogs made
// directly are filled from values by ToControls before their widgets are read. Command tests
// instead queue a timer callback first, because the routed command stays inside its modal dialog
// until that callback presses the button.
class PreprocessingDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterDocument();
        RegisterPreprocessing();
        // The abort flag is a global, so it is cleared here to keep one test from influencing the
        // next.
        g_bPreprocessingAbort = 0;
        pptest::RunData run(5, 200, 6, 5);
        run.Fill(3, 500, 900);
        ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
        doc.m_strFileName = "run.fmr";
        // The prefix and the file name have different stems, "run1-" and "run.fmr", so a test can
        // tell from which of the two an output name was built.
        doc.m_strPrefix = "run1-";
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run1-", run));
        doc.m_fTR = 2000.0f;
        doc.m_fInterSliceTime = 100.0f;
        doc.m_fInplaneResolutionX = 3.0f;
    }

    // Controls carry their numeric id as object name. The lookup gives null when no child has both
    // that name and the requested class.
    static QCheckBox* Box(QWidget* w, int id) { return w->findChild<QCheckBox*>(QString::number(id)); }
    static QLineEdit* Line(QWidget* w, int id) { return w->findChild<QLineEdit*>(QString::number(id)); }

    // Members are destroyed in reverse order, so the folder outlives the document that refers to
    // files in it.
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    MessageRecorder messages;
};

}  // namespace

TEST_F(PreprocessingDialogs, FmrDialogBuildsNamesAndConvertsUnits)
{
    CFMRPreprocessingDlg dlg(&doc);
    dlg.m_values = FMRPreprocessingValuesOf(doc);
    dlg.ToControls();
    EXPECT_EQ(Line(&dlg, 1382)->text(), "run1_3DMC_SCSAI_LTR_THP3c-");
    EXPECT_EQ(Line(&dlg, 1383)->text(), "run_3DMC_SCSAI_LTR_THP3c.fmr");
    EXPECT_FALSE(dlg.IsExpanded());
    dlg.findChild<QPushButton*>("1714")->click();
    EXPECT_TRUE(dlg.IsExpanded());
    EXPECT_EQ(dlg.findChild<QPushButton*>("1714")->text(), "Advanced <<");

    // Spatial smoothing with an unverified voxel size of 3 mm: 4 mm -> 1.33 px.
    Box(&dlg, 1398)->click();
    EXPECT_TRUE(Box(&dlg, 2584)->isChecked());
    EXPECT_NE(Line(&dlg, 1382)->text().indexOf("_SD3DSS1.33px"), -1) << Line(&dlg, 1382)->text().toStdString();
    // Switching the unit converts the number in the field, so returning to millimetres must show
    // the original 4 again.
    Box(&dlg, 2583)->click();  // back to mm
    EXPECT_EQ(Line(&dlg, 1359)->text(), "4");

    // 0.01 Hz x 200 volumes x TR 2000 = 4 cycles.
    Box(&dlg, 2590)->click();
    Line(&dlg, 1712)->setText("0.01");
    Box(&dlg, 2603)->click();
    EXPECT_EQ(Line(&dlg, 1712)->text(), "4");
    EXPECT_NE(Line(&dlg, 1382)->text().indexOf("_THP4c"), -1);

    // A TR of 0 refuses the conversion with a message.
    Line(&dlg, 2160)->setText("0");
    // The count is compared with its value just before the click, so the test asks for exactly one
    // new message whatever was recorded earlier.
    const std::size_t before = messages.Count();
    Box(&dlg, 2590)->click();
    EXPECT_EQ(messages.Count(), before + 1);
    // After the refusal the tick returns to cycles, so that unit and number still belong together.
    EXPECT_TRUE(Box(&dlg, 2603)->isChecked());
    EXPECT_EQ(Line(&dlg, 1712)->text(), "4");

    // "Overwrite" shows the current names, disabled; unchecking rebuilds them.
    Box(&dlg, 1381)->click();
    EXPECT_EQ(Line(&dlg, 1382)->text(), "run1-");
    EXPECT_FALSE(Line(&dlg, 1382)->isEnabled());
    Box(&dlg, 1381)->click();
    EXPECT_TRUE(Line(&dlg, 1382)->isEnabled());
    // The chosen steps were kept while overwriting was on, so the rebuilt prefix carries suffixes
    // again.
    EXPECT_NE(Line(&dlg, 1382)->text(), "run1-");
}

TEST_F(PreprocessingDialogs, VerifiedBoxesWriteTheHeaderAtOnce)
{
    CFMRPreprocessingDlg dlg(&doc);
    dlg.m_values = FMRPreprocessingValuesOf(doc);
    dlg.ToControls();
    Line(&dlg, 2160)->setText("2500");
    // The click copies the typed TR to the document and to the header file without the dialog
    // being closed. The fixture's TR is 2000, so finding 2500 in the file shows that the new value
    // was written.
    Box(&dlg, 2597)->click();
    EXPECT_FLOAT_EQ(doc.m_fTR, 2500.0f);
    EXPECT_EQ(doc.m_bTimeResolutionVerified, 1);
    std::ifstream header(doc.m_strFMRPath);
    const std::string text = gytest::StreamBytes(header);
    EXPECT_NE(text.find("2500"), std::string::npos);
    // Editing a voxel size unchecks the voxel box.
    Box(&dlg, 2596)->click();
    Line(&dlg, 2577)->setText("2.5");
    // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand to
    // stand for a user's edit.
    emit Line(&dlg, 2577)->textEdited("2.5");
    EXPECT_FALSE(Box(&dlg, 2596)->isChecked());
}

TEST_F(PreprocessingDialogs, SliceOrderLabels)
{
    CSliceScanOrderDlg dlg(&doc);
    dlg.m_bAscending = true;
    dlg.m_bInterleaved = true;
    dlg.FillScanLabels();
    auto* list = dlg.findChild<QListWidget*>("1163");
    ASSERT_EQ(list->count(), 5);
    // Ascending interleaved order scans slices 1, 3, 5 first and then 2, 4. Listed by slice, slice
    // 2 is therefore the 4th scan and slice 3 the 2nd.
    const char* const want[] = {"Scan: 1", "Scan: 4", "Scan: 2", "Scan: 5", "Scan: 3"};
    for (int s = 0; s < 5; ++s)
        EXPECT_TRUE(list->item(s)->text().endsWith(want[s])) << list->item(s)->text().toStdString();
}

TEST_F(PreprocessingDialogs, CommandsRunFromTheRouteWithGo)
{
    std::vector<std::string> recent;
    // Set returns the hook that was in place, which is put back after the command. The replacement
    // holds a reference to the local list, so it must be gone before this test returns, and that
    // is why it is restored ahead of the next ASSERT.
    auto kept = g_hookAddToRecentFileList.Set([&recent](const std::string& p) { recent.push_back(p); });
    CCmdUI ui(ID_ANALYSIS_FMR_PREPROCESSING);
    RouteUpdate({&doc}, ui);
    EXPECT_TRUE(ui.m_bEnabled);
    CCmdUI vtcUi(ID_ANALYSIS_VTC_PREPROCESSING);
    RouteUpdate({&doc}, vtcUi);
    // The fixture document has an FMR run but no VTC loaded, so the VTC command is greyed out.
    EXPECT_FALSE(vtcUi.m_bEnabled);

    bool went = false;
    // A zero timer runs once an event loop is active, here the one of the dialog opened by
    // RouteCommand below. An ASSERT in the lambda leaves just the lambda, so `went` tells the test
    // whether the clicks were reached.
    QTimer::singleShot(0, [&went] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->objectName(), "159");
        Box(dialog, 1400)->click();  // no motion correction
        dialog->findChild<QPushButton*>("1")->click();
        went = true;
    });
    EXPECT_TRUE(RouteCommand({&doc}, ID_ANALYSIS_FMR_PREPROCESSING));
    g_hookAddToRecentFileList.Set(kept);
    ASSERT_TRUE(went);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    // A single entry is expected: the final output is reported to the recent list, not the result
    // of each step in between.
    EXPECT_EQ(recent, std::vector<std::string>{dir.File("run_SCSAI_LTR_THP3c.fmr")});
    EXPECT_TRUE(std::filesystem::exists(dir.File("run1_SCSAI_LTR_THP3c-5.stc")));
    // The open document keeps its own prefix although the output was written under a new one.
    EXPECT_EQ(doc.m_strPrefix, "run1-");
}

TEST_F(PreprocessingDialogs, VtcCommandWritesTheSuffixedFile)
{
    CGyroluxDoc vmr;
    gy::VtcHeader h;
    h.volumes = 20;
    h.resolution = 3;
    // The box divided by the resolution gives the grid: 12 / 3 = 4, 12 / 3 = 4 and 9 / 3 = 3
    // voxels. The data size below must match this, 4 x 4 x 3 x 20 = 960 values.
    h.xStart = 60, h.xEnd = 72;
    h.yStart = 50, h.yEnd = 62;
    h.zStart = 40, h.zEnd = 49;
    std::vector<std::uint16_t> data(std::size_t(4 * 4 * 3) * 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint16_t(2000 + (i * 131u) % 3000u);
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(dir.File("s.vtc"), h, data.data(), nullptr, message)) << message;
    vmr.m_strDataType = ".vmr";
    vmr.m_nDimX = vmr.m_nDimY = vmr.m_nDimZ = 256;
    ASSERT_TRUE(vmr.LoadVTC(dir.File("s.vtc")));
    vmr.m_fTR = 2000.0f;
    CCmdUI ui(ID_ANALYSIS_VTC_PREPROCESSING);
    RouteUpdate({&vmr}, ui);
    EXPECT_TRUE(ui.m_bEnabled);
    bool went = false;
    QTimer::singleShot(0, [&went] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->objectName(), "241");
        Box(dialog, 1050)->click();  // spatial smoothing, in mm
        EXPECT_TRUE(Box(dialog, 2410)->isChecked());
        Box(dialog, 2419)->click();  // to voxels of 3 mm: 4 mm -> 1.33
        EXPECT_EQ(Line(dialog, 1975)->text(), "1.33333");
        // Back to millimetres before running, since the unit in force decides the suffix, here
        // 4.00mm and not 1.33px.
        Box(dialog, 2410)->click();
        dialog->findChild<QPushButton*>("1")->click();
        went = true;
    });
    EXPECT_TRUE(RouteCommand({&vmr}, ID_ANALYSIS_VTC_PREPROCESSING));
    ASSERT_TRUE(went);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_TRUE(std::filesystem::exists(dir.File("s_SDSS4.00mm.vtc")));
    // Here the document moves on to the smoothed file, unlike the FMR command above, which leaves
    // the document's prefix as it was.
    EXPECT_EQ(vmr.m_strVTCFile, dir.File("s_SDSS4.00mm.vtc"));
}

TEST_F(PreprocessingDialogs, TheMotionMoviesAreTickedWhenTheDialogsOpenAndTheGuideSaysSo)
{
    // Why: the guide said the movies are made on request while both
    // dialogs tick "Create pre/post AVI movies" when they open; the guide
    // must say what the dialogs do.
    CFMRPreprocessingDlg fmr(&doc);
    fmr.m_values = FMRPreprocessingValuesOf(doc);
    fmr.ToControls();
    ASSERT_NE(Box(&fmr, 2428), nullptr);
    EXPECT_TRUE(Box(&fmr, 2428)->isChecked());
    CVTCPreprocessingDlg vtc(&doc);
    // No values are copied in first, so this dialog shows the defaults it was constructed with.
    vtc.ToControls();
    ASSERT_NE(Box(&vtc, 1964), nullptr);
    EXPECT_TRUE(Box(&vtc, 1964)->isChecked());

    std::ifstream in(std::string(GY_SOURCE_DIR) + "/help/GYUsersGuide/Stimulation_Protocols.htm");
    std::string guide = gytest::StreamBytes(in);
    // The guide's text may wrap anywhere, so line breaks become spaces to let a phrase split over
    // two lines still be found.
    for (char& c : guide)
        if (c == '\n')
            c = ' ';
    const std::size_t at = guide.find("<b>Create pre/post AVI movies</b>");
    ASSERT_NE(at, std::string::npos) << "the guide does not name the dialogs' check box";
    // Takes up to 80 characters before the label and 200 in total, so the statement may stand on
    // either side of it. The comparison keeps the unsigned subtraction from wrapping when the
    // label is near the start.
    const std::string said = guide.substr(at > 80 ? at - 80 : 0, 200);
    EXPECT_NE(said.find("ticked when they open"), std::string::npos) << said;
    EXPECT_EQ(guide.find("On request (the dialog's check box"), std::string::npos);
}
