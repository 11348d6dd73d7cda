// The single-study GLM dialog (235), the GLM Options dialog (280) and the
// design matrix dialog (267) without a display: the predictor buttons, the
// builders reached through the options, the factor table's refusals, the
// design preview that leaves a fitted GLM alone, the correlation page, and the
// command run through the widgets to the same map as the fit of the same
// design.
#include "statistics/glm/SingleStudyGLMDlg.h"

#include "StatisticsDocFixture.h"
#include "app/TextInfosDlg.h"
#include "common/FileBytes.h"
#include "common/QtWait.h"
#include "document/DocumentGlobals.h"
#include "document/maps/StatMapRecord.h"
#include "platform/MessageBox.h"
#include "statistics/designs/GLMOptionsDlg.h"
#include "statistics/glm/GLMDesignMatrixDlg.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/maps/LinearCorrelationDlg.h"
#include "volume/cortex/CortexMask.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Interval bounds are taken by value and moved in. The bounds used below count volumes from 1 and
// include both ends, so a block of eight volumes is 1 to 8 and not 0 to 7.
GyProtocolCondition SsgCondition(const std::string& name, std::vector<int> starts, std::vector<int> ends)
{
    GyProtocolCondition c;
    c.strName = name;
    // The count has to be read before the vectors are moved from on the next two lines; afterwards
    // starts no longer holds the intervals.
    c.nIntervals = static_cast<int>(starts.size());
    c.anStart = std::move(starts);
    c.anEnd = std::move(ends);
    return c;
}

// Controls carry their numeric ID as the object name, written in decimal, and findChild searches
// the whole widget tree below w. The result is null when no child has both that name and the type
// T, so a wrong T looks the same as a missing control.
template <class T> T* SsgChild(QWidget* w, int id)
{
    return w->findChild<T*>(QString::number(id));
}

// click() runs the connected slots before it returns, so a test can check the result on the next
// line. If the button opens a modal dialog, the call returns when that dialog has closed. A
// missing button ends this helper only; the calling test goes on with its failure recorded.
void SsgClick(QWidget* w, int id)
{
    QPushButton* b = SsgChild<QPushButton>(w, id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

// A volume with a VTC of 10 x 8 x 3 voxels and 96 volumes (the planted block
// response) and a protocol of two conditions: Rest and Task (the planted blocks).
class SingleStudyGLMDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stattest::MakeStatVtc(doc, dir, 10, 8, 3, stattest::kPlantVolumes, stattest::PlantedCourses(), true));
        std::vector<int> restStarts, restEnds, taskStarts, taskEnds;
        // The 96 volumes give 12 blocks of 8 that alternate, starting with Rest: b = 0 gives Rest
        // 1 to 8, b = 1 gives Task 9 to 16, and b = 11 gives Task 89 to 96. Task must stay on the
        // odd blocks, because the tests compare its predictor with PlantReference().
        for (int b = 0; b < stattest::kPlantVolumes / 8; ++b) {
            (b % 2 ? taskStarts : restStarts).push_back(b * 8 + 1);
            (b % 2 ? taskEnds : restEnds).push_back(b * 8 + 8);
        }
        doc.m_aConditions = {SsgCondition("Rest", restStarts, restEnds), SsgCondition("Task", taskStarts, taskEnds)};
        doc.m_nConditions = 2;
        doc.m_fTR = 2000.0f;
        // The response settings are globals that the options dialogs write to, so they are kept
        // here and put back in TearDown. The order in this list is the order TearDown reads it by
        // index.
        saved = {g_nSegmentSize, g_nSegmentOffset, g_nHRFShift};
        savedDelta = g_fHRFDelta;
        savedTau = g_fHRFTau;
        const char* xdg = std::getenv("XDG_DATA_HOME");
        // The text is copied because the pointer from getenv may no longer be valid after setenv.
        // hadXdg keeps an unset variable apart from one that was set to an empty string.
        savedXdg = xdg ? xdg : "";
        hadXdg = xdg != nullptr;
        // The correlation page is written below this folder, so the redirection keeps test output
        // out of the real user folder and lets a test replace the folder with a file.
        setenv("XDG_DATA_HOME", dir.File("xdg").c_str(), 1);
    }
    // Undoes the changes to process-wide state, so that response settings applied in one test,
    // such as a delta of 3.0 or a shift of 2, do not reach the next test in the same process.
    void TearDown() override
    {
        g_nSegmentSize = saved[0];
        g_nSegmentOffset = saved[1];
        g_nHRFShift = saved[2];
        g_fHRFDelta = savedDelta;
        g_fHRFTau = savedTau;
        if (hadXdg)
            setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // Declared before doc and therefore destroyed after it: the folder with the VTC is still there
    // while the document is torn down.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    std::vector<int> saved;
    float savedDelta = 2.5f, savedTau = 1.25f;
    std::string savedXdg;
    bool hadXdg = false;
};

TEST_F(SingleStudyGLMDialogs, PredictorButtons)
{
    // Why: the dialog starts with one predictor "P 1"; Add/Del/Clear keep the
    // count, names and current number in step, and "Del Pred" never removes
    // the last predictor.
    CSingleStudyGLMDlg dlg(doc, stattest::kPlantVolumes);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" Single Study General Linear Model"));
    EXPECT_EQ(dlg.m_plot.m_nPlotKind, 5);
    EXPECT_EQ(dlg.m_values.bUseProtocol, 1);
    ASSERT_EQ(dlg.Predictors().Count(), 1);
    EXPECT_EQ(dlg.Predictors().names[0], "P 1");

    // With a single predictor the delete button has to leave the table as it is.
    SsgClick(&dlg, CSingleStudyGLMDlg::IDC_GLM_DEL_PRED);
    EXPECT_EQ(dlg.Predictors().Count(), 1);
    SsgClick(&dlg, CSingleStudyGLMDlg::IDC_GLM_ADD_PRED);
    SsgClick(&dlg, CSingleStudyGLMDlg::IDC_GLM_ADD_PRED);
    EXPECT_EQ(dlg.Predictors().Count(), 3);
    // A new predictor becomes the current one, so after two additions number 3 is selected and the
    // name field below shows its default name.
    EXPECT_EQ(dlg.m_values.nCurrentPredictor, 3);
    EXPECT_EQ(dlg.CountText()->text(), QStringLiteral("/ 3"));
    EXPECT_EQ(SsgChild<QLineEdit>(&dlg, CSingleStudyGLMDlg::IDC_GLM_NAME)->text(), QStringLiteral("P 3"));

    // Typing a name renames the current predictor; a number beyond the count is clamped.
    SsgChild<QLineEdit>(&dlg, CSingleStudyGLMDlg::IDC_GLM_NAME)->setText(QStringLiteral("Task"));
    EXPECT_EQ(dlg.Predictors().names[2], "Task");
    SsgChild<QSpinBox>(&dlg, CSingleStudyGLMDlg::IDC_GLM_PREDICTOR)->setValue(7);
    // 7 is pulled back to the count of 3, so the current number keeps pointing at an existing row.
    EXPECT_EQ(dlg.m_values.nCurrentPredictor, 3);
    SsgChild<QSpinBox>(&dlg, CSingleStudyGLMDlg::IDC_GLM_PREDICTOR)->setValue(2);
    EXPECT_EQ(SsgChild<QLineEdit>(&dlg, CSingleStudyGLMDlg::IDC_GLM_NAME)->text(), QStringLiteral("P 2"));
    SsgClick(&dlg, CSingleStudyGLMDlg::IDC_GLM_DEL_PRED);
    // Deletion takes out the current predictor, number 2, and the later one moves up with its
    // name. Default names are not renumbered.
    EXPECT_EQ(dlg.Predictors().names, (std::vector<std::string>{"P 1", "Task"}));

    // "&Show all" empties and disables the name.
    SsgChild<QCheckBox>(&dlg, CSingleStudyGLMDlg::IDC_GLM_SHOW_ALL)->click();
    EXPECT_TRUE(dlg.ShowAll());
    EXPECT_FALSE(SsgChild<QLineEdit>(&dlg, CSingleStudyGLMDlg::IDC_GLM_NAME)->isEnabled());
    EXPECT_TRUE(SsgChild<QLineEdit>(&dlg, CSingleStudyGLMDlg::IDC_GLM_NAME)->text().isEmpty());
    // Emptying the name field for the show-all state must not pass through the rename that typing
    // triggers, or the current predictor would lose its name.
    EXPECT_EQ(dlg.Predictors().names[1], "Task");

    SsgClick(&dlg, CSingleStudyGLMDlg::IDC_GLM_CLEAR_ALL);
    EXPECT_EQ(dlg.Predictors().Count(), 1);
    EXPECT_EQ(dlg.Predictors().names[0], "P 1");
}

// The button is checked against the library function called directly on the same course. Both
// sides use the same TR, delta and tau, so the rows have to agree exactly and no tolerance is
// given.
TEST_F(SingleStudyGLMDialogs, HrfButtonConvolvesTheCurrentPredictor)
{
    CSingleStudyGLMDlg dlg(doc, stattest::kPlantVolumes);
    // The course is written straight into the plot's row for predictor 1, which is the current one
    // in a new dialog and so the one the button convolves.
    dlg.m_plot.m_ppPredictors[0] = stattest::PlantReference();
    SsgClick(&dlg, CSingleStudyGLMDlg::IDC_GLM_HRF);
    gy::PredictorTable expected;
    expected.timePoints = stattest::kPlantVolumes;
    expected.rows = {stattest::PlantReference()};
    expected.names = {"P 1"};
    gy::PredictorResponse response;
    response.TR = 2000.0f;
    response.deltaSeconds = g_fHRFDelta;
    response.tauSeconds = g_fHRFTau;
    gy::ConvolvePredictorWithHRF(expected, 0, gy::PlotProtocol{}, response);
    EXPECT_EQ(dlg.m_plot.m_ppPredictors[0], expected.rows[0]);
}

TEST_F(SingleStudyGLMDialogs, OptionsRunTheBuildersAndWriteTheResponseBack)
{
    // Why: "&Options" carries the response settings both ways and runs the
    // builder chosen there; the deconvolution builder refuses a millisecond protocol.
    CSingleStudyGLMDlg dlg(doc, stattest::kPlantVolumes);
    gy::GlmOptionsValues o = dlg.OptionsValues();
    EXPECT_EQ(o.nDeconvolutionPoints, 10);  // 20 s at TR 2000
    EXPECT_EQ(o.fTR, 2000.0f);
    // Both values differ from what the options usually start with, so finding them in the globals
    // afterwards shows that ApplyOptions wrote them back.
    o.fDelta = 3.0f;
    o.fTau = 1.0f;
    // Choice 1 builds a predictor from every condition, while choice 2 leaves out the first. With
    // the response switched off on the next line the Task row stays a plain block course and can
    // be compared with PlantReference() exactly.
    o.nOneFactorChoice = 1;
    o.bOneFactorHRF = 0;
    dlg.ApplyOptions(o);
    EXPECT_EQ(g_fHRFDelta, 3.0f);
    EXPECT_EQ(g_fHRFTau, 1.0f);
    gy::PredictorTable t = dlg.Predictors();
    ASSERT_EQ(t.names, (std::vector<std::string>{"Rest", "Task"}));
    EXPECT_EQ(t.rows[1], stattest::PlantReference());

    // The values are read again so that the second run starts from the dialog's present state.
    // Choice 2 drops Rest, and two points for the remaining condition give two predictors,
    // numbered from 0.
    o = dlg.OptionsValues();
    o.bDeconvolutionChosen = 1;
    o.nDeconvolutionChoice = 2;
    o.nDeconvolutionPoints = 2;
    dlg.ApplyOptions(o);
    EXPECT_EQ(dlg.Predictors().names, (std::vector<std::string>{"Task_D0", "Task_D1"}));

    MessageRecorder messages;
    // Resolution 2 marks the protocol as being in milliseconds. The same options that worked a
    // moment ago are now refused, and the two predictors of the earlier run have to survive the
    // refusal.
    doc.m_nProtocolResolution = 2;
    dlg.ApplyOptions(o);
    EXPECT_TRUE(messages.Has("INFO: The operation can not be performed")) << messages.LastText();
    EXPECT_EQ(dlg.Predictors().names, (std::vector<std::string>{"Task_D0", "Task_D1"}));
}

TEST_F(SingleStudyGLMDialogs, FactorTableRefusalsKeepTheDialogOpen)
{
    CSingleStudyGLMDlg opener(doc, stattest::kPlantVolumes);
    // Passing an opener gives the full dialog with the builders; without one it is cut down, as a
    // later test shows.
    CGLMOptionsDlg dlg(doc, &opener);
    // The order matters: the values come from the opener, UpdateData(false) copies them into the
    // controls, and the factor table is then built from that state.
    dlg.m_values = opener.OptionsValues();
    dlg.UpdateData(false);
    dlg.BuildFactorTable();
    QTableWidget* grid = dlg.FactorGrid();
    ASSERT_NE(grid, nullptr);
    // Row 0 and column 0 hold the level names, so the grid is one larger than the number of levels
    // in each direction: 3 + 1 columns and 2 + 1 rows.
    EXPECT_EQ(grid->columnCount(), 4);  // 3 levels of A
    EXPECT_EQ(grid->rowCount(), 3);     // 2 levels of B
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral(" A2 "));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral(" B1 "));

    // Changing the level count resizes the existing grid at once, which is why the pointer fetched
    // above is still used here.
    SsgChild<QSpinBox>(&dlg, CGLMOptionsDlg::IDC_GLMOPT_FACTOR_A)->setValue(2);
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(SsgChild<QSpinBox>(&dlg, CGLMOptionsDlg::IDC_GLMOPT_FACTOR_A)->maximum(), 30);  // 31 cannot be typed

    MessageRecorder messages;
    // The arguments are row, then column: the row picks the B level and the column the A level.
    // Cell (1, 2) is left empty here, and it is the one the message names as A2-B1.
    dlg.SetFactorCellName(1, 1, "Rest");
    dlg.SetFactorCellName(2, 1, "Task");
    dlg.SetFactorCellName(2, 2, "Task");
    dlg.OnDefineTwoFactors();
    EXPECT_TRUE(messages.Has("ERROR: Factor table not complete, cell A2-B1 not defined!")) << messages.LastText();
    // The choice stays 0 while the table is refused, so a failed definition does not leave a
    // builder selected.
    EXPECT_EQ(dlg.m_values.nTwoFactorChoice, 0);
    // A filled table is not enough. A name that matches no condition of the protocol is refused
    // too, with a message of its own.
    dlg.SetFactorCellName(1, 2, "Missing");
    dlg.OnDefineTwoFactors();
    EXPECT_TRUE(messages.Has("WARNING: Factor table not complete, condition not found!"));
    EXPECT_EQ(dlg.m_values.nTwoFactorChoice, 0);
    dlg.SetFactorCellName(1, 2, "Task");
    // Row 0 holds the names of the A levels, so this renames A1. The other levels keep their
    // default names, and these reach the result without the blanks shown around them in the grid.
    dlg.SetFactorCellName(0, 1, "low");
    dlg.OnDefineTwoFactors();
    EXPECT_EQ(dlg.m_values.nTwoFactorChoice, 2);
    // Cells hold condition indices from 0: Rest in A1-B1 gives 0, and Task in the other three
    // cells gives 1.
    EXPECT_EQ(dlg.m_values.factorial.cells, (std::vector<unsigned>{0, 1, 1, 1}));
    EXPECT_EQ(dlg.m_values.factorial.namesA, (std::vector<std::string>{"low", "A2"}));
    EXPECT_EQ(dlg.m_values.factorial.namesB, (std::vector<std::string>{"B1", "B2"}));
}

TEST_F(SingleStudyGLMDialogs, CutDownOptionsWithoutOpener)
{
    CGLMOptionsDlg dlg(doc, nullptr);
    EXPECT_TRUE(dlg.IsCutDown());
    // isHidden() reports an explicit hide, so it works although the dialog itself is never shown.
    // isVisible() would be false for every control here, including the tau field that has to
    // remain.
    EXPECT_TRUE(SsgChild<QPushButton>(&dlg, CGLMOptionsDlg::IDC_GLMOPT_DESIGN_MATRIX)->isHidden());
    EXPECT_TRUE(SsgChild<QPushButton>(&dlg, CGLMOptionsDlg::IDC_GLMOPT_DEFINE_ONE)->isHidden());
    EXPECT_TRUE(SsgChild<QTableWidget>(&dlg, CGLMOptionsDlg::IDC_GLMOPT_FACTOR_GRID)->isHidden());
    EXPECT_FALSE(SsgChild<QLineEdit>(&dlg, CGLMOptionsDlg::IDC_GLMOPT_TAU)->isHidden());
    // A TR the response cannot use is refused.
    MessageRecorder messages;
    dlg.m_values.fTR = 0.0f;
    dlg.m_values.fTau = 1.0f;
    // The changed values have to be in the controls before OK is handled. Tau is set to 1.0 so
    // that the TR of 0 is what the check complains about.
    dlg.UpdateData(false);
    dlg.OnOK();
    EXPECT_TRUE(messages.Has("ERROR: The TR must lie")) << messages.LastText();
    EXPECT_EQ(dlg.result(), 0);
}

TEST_F(SingleStudyGLMDialogs, PreviewAfterAFitLeavesTheGlmAlone)
{
    // Why: "Design matrix" shows a copy; the fitted GLM's design, n, inverse,
    // maps and saved design file stay as they were.
    CSingleStudyGLMDlg dlg(doc, stattest::kPlantVolumes);
    // Choice 2 leaves out Rest, so the fit has Task as its one predictor from the protocol.
    dlg.DefinePredictorsFromConditions(2, false, true);
    ASSERT_TRUE(RunSingleStudyGLM(doc, dlg.Predictors(), 100));
    const gy::GlmState before = doc.m_GLM;
    // The maps lie one after another in a single block of MapCount() times voxels floats. The cast
    // makes the product a size_t, so it is not computed in int.
    const std::size_t values = static_cast<std::size_t>(before.MapCount()) * before.voxels;
    // A copy of the numbers is needed: keeping the pointer would compare the block with itself
    // after an unwanted change.
    const std::vector<float> stack(doc.m_pGLMMaps, doc.m_pGLMMaps + values);
    std::ifstream designFile(dir.File("DesignMatrix.txt"));
    const std::string savedDesign = gytest::StreamBytes(designFile);
    // Without this check two empty reads would compare equal at the end and the test would say
    // nothing about the file.
    ASSERT_FALSE(savedDesign.empty());

    dlg.OnAddPredictor();
    // Half of the constant column at every volume, so this predictor depends linearly on the
    // constant. The preview still lists both, as it displays the design and does not have to solve
    // it.
    dlg.m_plot.m_ppPredictors[1].assign(stattest::kPlantVolumes, 0.5f);
    dlg.OnAddPredictor();  // all zero: dropped from the preview
    const gy::DesignMatrixView view = dlg.PreviewDesign();
    EXPECT_EQ(view.x.cols, 3);
    EXPECT_EQ(view.names, (std::vector<std::string>{"Task", "P 2", "Constant"}));
    // The dialog is never run. Setting the view and then filling the grid by hand gives the same
    // cells to inspect without a modal loop.
    CGLMDesignMatrixDlg matrix;
    matrix.m_View = view;
    matrix.FillGrid();
    EXPECT_EQ(matrix.Grid()->rowCount(), stattest::kPlantVolumes);
    EXPECT_EQ(matrix.Grid()->columnCount(), 3);
    EXPECT_EQ(matrix.Grid()->horizontalHeaderItem(1)->text(), QStringLiteral("P 2"));
    EXPECT_EQ(matrix.Grid()->item(0, 1)->text(), QStringLiteral("0.5"));
    SsgChild<QCheckBox>(&matrix, CGLMDesignMatrixDlg::IDC_SPM_STYLE)->click();
    EXPECT_TRUE(matrix.Grid()->item(0, 1)->text().isEmpty());
    // In this style a cell shows its value as a shade of gray in place of the number; here 0.5
    // becomes gray 191.
    EXPECT_EQ(matrix.Grid()->item(0, 1)->background().color(), QColor(191, 191, 191));
    matrix.OnZoomIn();
    matrix.OnZoomIn();
    // Zoom steps multiply: ten percent twice takes 100 to 110 and then to 121.
    EXPECT_EQ(matrix.Zoom(), 121);

    // The dialog now holds three predictors while the document must still describe the fit with
    // one. The comparisons are exact, since any refit or partial update would be an error even if
    // its numbers came out close.
    EXPECT_EQ(doc.m_GLM.predictors, before.predictors);
    EXPECT_EQ(doc.m_GLM.design, before.design);
    EXPECT_EQ(doc.m_GLM.inverse, before.inverse);
    EXPECT_EQ(doc.m_GLM.predictorNames, before.predictorNames);
    EXPECT_TRUE(std::equal(stack.begin(), stack.end(), doc.m_pGLMMaps));
    // The file is opened anew because the first stream has already been read and would not show a
    // later rewrite.
    std::ifstream again(dir.File("DesignMatrix.txt"));
    EXPECT_EQ(gytest::StreamBytes(again), savedDesign);
}

TEST_F(SingleStudyGLMDialogs, CorrelationPageIsWrittenToTheUserFolderAndShown)
{
    CGLMDesignMatrixDlg matrix;
    // Two short courses over four time points. About their means of 0.5 the products are 0.25,
    // -0.25, -0.25 and 0.25, so A and B are uncorrelated.
    matrix.m_View = gy::PreviewDesignOfPredictors(
        gy::PredictorTable{4, {{1, 0, 1, 0}, {1, 1, 0, 0}}, {"A", "B"}, {}}, 4);
    const std::string path = CGLMDesignMatrixDlg::CorrelationPagePath();
    // The path follows XDG_DATA_HOME, which SetUp points into the temporary folder.
    EXPECT_EQ(path, dir.File("xdg") + "/Gyrolux/PredictorCorrelationMatrix.html");
    // QPointer becomes null when the window is deleted, so the test does not keep a dangling
    // pointer after the close below.
    QPointer<CTextInfosDlg> window = matrix.OnCorrelationMatrix();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle().toStdString(), path);
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("Predictor Correlation Matrix")));
    EXPECT_EQ(window->geometry(), QRect(50, 50, 680, 600));
    window->close();
    // Deferred deletes wait for an event loop, and none is running here. Sending them by hand
    // removes the closed window before the second part starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // An unwritable folder is reported and no stale page is shown.
    std::filesystem::remove_all(dir.File("xdg"));
    // A plain file with the folder's name makes creating anything below it fail, also for a user
    // whom permission bits would not stop.
    std::ofstream(dir.File("xdg")) << "a file where the folder should be";
    MessageRecorder messages;
    EXPECT_EQ(matrix.OnCorrelationMatrix(), nullptr);
    EXPECT_TRUE(messages.Has("ERROR: Can not write the file")) << messages.LastText();
}

TEST_F(SingleStudyGLMDialogs, DesignMatrixButtonAndItsPageOutliveTheDialog)
{
    // Why: "Design matrix" shows the opener's design; the page opened over the
    // modal design dialog stays open, with the options dialog, when it closes.
    CSingleStudyGLMDlg opener(doc, stattest::kPlantVolumes);
    opener.DefinePredictorsFromConditions(1, false, false);
    CGLMOptionsDlg options(doc, &opener, &opener);
    QPointer<CTextInfosDlg> page;
    int rows = 0, columns = 0;
    // The handler has to be in place before the click, because the click does not return until the
    // modal dialog has closed. The locals captured by reference are alive for all of that time.
    gytest::OnModal("267", [&](QWidget* w) {
        auto* matrix = static_cast<CGLMDesignMatrixDlg*>(w);
        // The sizes are copied out here since the matrix dialog cannot be relied on after
        // accept().
        rows = matrix->Grid()->rowCount();
        columns = matrix->Grid()->columnCount();
        page = matrix->OnCorrelationMatrix();
        matrix->accept();
    });
    SsgClick(&options, CGLMOptionsDlg::IDC_GLMOPT_DESIGN_MATRIX);
    EXPECT_EQ(rows, stattest::kPlantVolumes);
    EXPECT_EQ(columns, 3);  // Rest, Task, the constant
    ASSERT_TRUE(page);
    // The page belongs to the options dialog. As a child of the matrix dialog it would be
    // destroyed together with it.
    EXPECT_EQ(page->parentWidget(), &options);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->isWindow());
}

TEST_F(SingleStudyGLMDialogs, CommandThroughTheWidgetsGivesTheCoreMap)
{
    // Why: predictors built from both conditions with the response through
    // "&Options" and its one-factor builder, then GO, give the map of the
    // GLM fit of the same design made without any window.
    gytest::OnModal("235", [](QWidget* glm) {
        // The handler for the inner dialog is registered while the outer one opens, before
        // anything can click the options button.
        gytest::OnModal("280", [](QWidget* options) {
            SsgChild<QCheckBox>(options, CGLMOptionsDlg::IDC_GLMOPT_EXCL_FIRST_COND)->click();  // off: both conditions
            // This click also ends the options dialog; no other step here closes it, and the click
            // on GO waits for that.
            SsgClick(options, CGLMOptionsDlg::IDC_GLMOPT_DEFINE_ONE);
        });
        // The zero timer defers the clicks until the event loop of the GLM dialog runs. The first
        // click blocks until the options dialog is done, so the second, button 1 for GO, finds the
        // new predictors in place.
        QTimer::singleShot(0, glm, [glm] {
            SsgClick(glm, CSingleStudyGLMDlg::IDC_GLM_OPTIONS);
            SsgClick(glm, 1);
        });
    });
    OnAnalysisGeneralLinearModelSingleStudy(doc);
    ASSERT_NE(doc.m_pGLMMaps, nullptr);
    EXPECT_EQ(doc.m_GLM.predictorNames[0], "Rest");
    EXPECT_EQ(doc.m_GLM.predictorNames[1], "Task");

    // The reference gets its own folder, so the files of the two fits do not overwrite each other.
    stattest::StatTempFolder dir2;
    CGyroluxDoc reference;
    ASSERT_TRUE(stattest::MakeStatVtc(reference, dir2, 10, 8, 3, stattest::kPlantVolumes, stattest::PlantedCourses(), true));
    reference.m_aConditions = doc.m_aConditions;
    reference.m_nConditions = 2;
    reference.m_fTR = 2000.0f;
    gy::PredictorTable t;
    t.timePoints = stattest::kPlantVolumes;
    gy::PredictorResponse response;
    response.TR = 2000.0f;
    // Read after the command has run, so these are the response settings the options dialog left
    // behind.
    response.deltaSeconds = g_fHRFDelta;
    response.tauSeconds = g_fHRFTau;
    gy::PlotProtocol protocol;
    for (const GyProtocolCondition& c : doc.m_aConditions)
        protocol.conditions.push_back({c.strName, c.anStart, c.anEnd, {}});
    gy::DefinePredictorsFromConditions(t, protocol, gy::PredictorExclusion::None, false, true, response);
    gy::GlmDesignState& d = reference.m_GLMDesign;
    // The constant is not counted here: the design state takes the two condition predictors, laid
    // out one whole course after the other, 96 values of Rest and then 96 of Task.
    d.designPredictors = 2;
    d.designTimePoints = t.timePoints;
    d.designValues = t.rows[0];
    d.designValues.insert(d.designValues.end(), t.rows[1].begin(), t.rows[1].end());
    d.designNames = t.names;
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(reference));

    ASSERT_EQ(doc.m_GLM.MapCount(), reference.m_GLM.MapCount());
    const std::size_t values = static_cast<std::size_t>(doc.m_GLM.MapCount()) * doc.m_GLM.voxels;
    // ASSERT stops at the first differing value and prints its index; EXPECT could print a line
    // for every value in the maps. Equality is exact because both sides should run the same
    // computation.
    for (std::size_t i = 0; i < values; ++i)
        ASSERT_EQ(doc.m_pGLMMaps[i], reference.m_pGLMMaps[i]) << i;
    gy::VTCGrid grid;
    grid.xStart = doc.m_nVTCXStart;
    grid.xEnd = doc.m_nVTCXEnd;
    grid.yStart = doc.m_nVTCYStart;
    grid.yEnd = doc.m_nVTCYEnd;
    grid.zStart = doc.m_nVTCZStart;
    grid.zEnd = doc.m_nVTCZEnd;
    grid.resolution = doc.m_nVTCResolution;
    // The displayed map covers the VTC's box, and its length has to come from the grid because
    // m_pMap3D is a bare pointer without a size.
    const std::size_t shown = gy::BoxOfVTCGrid(grid).Size();
    ASSERT_NE(doc.m_pMap3D, nullptr);
    ASSERT_NE(reference.m_pMap3D, nullptr);
    EXPECT_EQ(doc.m_nMapType, gy::MapTypeT);
    EXPECT_TRUE(std::equal(doc.m_pMap3D, doc.m_pMap3D + shown, reference.m_pMap3D));
    // The document must not keep a pointer to the dialog once the command has returned.
    EXPECT_EQ(doc.m_pGLMDlg, nullptr);
}

TEST_F(SingleStudyGLMDialogs, MaskOfAnotherGridIsRefusedAndTheFitGoesOn)
{
    // Why: a mask chosen in the options whose grid is not the VTC's is
    // refused by the mask loader; the fit then covers every voxel.
    gy::MaskGrid grid;
    grid.resolution = 3;
    grid.xStart = grid.yStart = grid.zStart = 0;
    // From 0 to 6 at resolution 3 there are 2 cells along each axis, so the mask has 2 x 2 x 2 = 8
    // values.
    grid.xEnd = grid.yEnd = grid.zEnd = 6;
    std::string error;
    ASSERT_TRUE(gy::WriteMaskFile(dir.File("other.msk"), grid, std::vector<std::uint16_t>(8, 1), error)) << error;
    CSingleStudyGLMDlg dlg(doc, stattest::kPlantVolumes);
    gy::GlmOptionsValues o = dlg.OptionsValues();
    o.bUseCortexMask = 1;
    o.strCortexMaskFile = dir.File("other.msk");
    o.nOneFactorChoice = 2;
    dlg.ApplyOptions(o);
    // Applying the options just records the mask; its grid is compared with the VTC when the fit
    // starts.
    EXPECT_TRUE(doc.m_bUseCortexMask);
    MessageRecorder messages;
    // The refused mask is reported and switched off in the document, but the fit itself still has
    // to succeed.
    ASSERT_TRUE(RunSingleStudyGLM(doc, dlg.Predictors(), 100));
    EXPECT_TRUE(messages.Has("Mask file does not fit VTC file")) << messages.LastText();
    EXPECT_FALSE(doc.m_bUseCortexMask);
    // 10 x 8 x 3 voxels, the whole VTC.
    EXPECT_EQ(doc.m_GLM.fittedVoxels, 240);
}

TEST_F(SingleStudyGLMDialogs, CorrelationOptionsShowTheCutDownDialog)
{
    // Why: the correlation dialog's "&Options" opens the options without the
    // builders and writes the response, TR, threshold and flags back.
    CLinearCorrelationDlg corr(doc, stattest::kPlantVolumes);
    // 1841 is the ID of the options button in the correlation dialog.
    QPushButton* options = SsgChild<QPushButton>(&corr, 1841);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isEnabled());
    bool cutDown = false;
    gytest::OnModal("280", [&cutDown](QWidget* w) {
        auto* dlg = static_cast<CGLMOptionsDlg*>(w);
        cutDown = dlg->IsCutDown();
        SsgChild<QLineEdit>(dlg, CGLMOptionsDlg::IDC_GLMOPT_TR)->setText(QStringLiteral("1500"));
        SsgChild<QLineEdit>(dlg, CGLMOptionsDlg::IDC_GLMOPT_THRESHOLD)->setText(QStringLiteral("250"));
        // Ticking the shift has to clear the model function, as the flags checked below show: the
        // two ways of shaping the reference exclude each other.
        SsgChild<QCheckBox>(dlg, CGLMOptionsDlg::IDC_GLMOPT_SHIFTREF)->click();
        SsgChild<QLineEdit>(dlg, CGLMOptionsDlg::IDC_GLMOPT_SHIFT)->setText(QStringLiteral("2"));
        SsgClick(dlg, 1);
    });
    options->click();
    EXPECT_TRUE(cutDown);
    EXPECT_EQ(doc.m_fTR, 1500.0f);
    EXPECT_EQ(corr.m_values.nIntensityThreshold, 250);
    EXPECT_EQ(corr.m_values.bModelFunction, 0);
    EXPECT_EQ(corr.m_values.bShiftFunction, 1);
    // The shift goes to the global setting, unlike the threshold and the flags, which return to
    // the correlation dialog's own values.
    EXPECT_EQ(g_nHRFShift, 2);
}

TEST_F(SingleStudyGLMDialogs, CancelDropsTheMaskSetting)
{
    // Stands for a mask chosen in an earlier pass through the options. Cancelling has to clear
    // both the flag and the file name, or a later fit would still be masked.
    doc.m_bUseCortexMask = true;
    doc.m_strCortexMaskFile = "brain.msk";
    // Button 2 is Cancel. The click is deferred by a zero timer so that it arrives when the
    // dialog's event loop is running.
    gytest::OnModal("235", [](QWidget* glm) { QTimer::singleShot(0, glm, [glm] { SsgClick(glm, 2); }); });
    OnAnalysisGeneralLinearModelSingleStudy(doc);
    EXPECT_FALSE(doc.m_bUseCortexMask);
    EXPECT_TRUE(doc.m_strCortexMaskFile.empty());
    EXPECT_EQ(doc.m_pGLMMaps, nullptr);
}

}  // namespace
