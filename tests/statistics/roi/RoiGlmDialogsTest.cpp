// "Fit GLM" of a ROI time-course window's Options on a functional project:
// the region's course read from the slice files, the specification dialog,
// the page and plot windows, the files in the user's data folder, the
// document's own GLM kept, and the refusals; the specification and options
// dialogs on their own.
#include "statistics/StatisticsRegistration.h"
#include "statistics/roi/ROIGLMSpecificationsDlg.h"
#include "statistics/roi/ROITimeCourseOptionsDlg.h"

#include "StatisticsDocFixture.h"
#include "app/TextInfosDlg.h"
#include "document/GyroluxDoc.h"
#include "document/formats/FmrHeader.h"
#include "platform/MessageBox.h"
#include "statistics/glm/ContrastTable.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RtcFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Length of the fixture run. Tests below depend on 60 numerically: 16 autocorrelation points (60 /
// 4 + 1), 9 or 30 baseline volumes, 60 rows in the design matrix file. Changing it means
// recomputing those.
constexpr int kRgVolumes = 60;

// Blocks of ten volumes, starting with rest: integer division makes volumes 0-9 block 0 (off) and
// 10-19 block 1 (on). Volume 37 is in block 3, so on. Over 60 volumes this gives 30 on and 30 off.
bool RgTaskOn(int v)
{
    return (v / 10) % 2 == 1;
}

// Pixel value as a closed formula, so a test can recompute what a region should average to without
// reading files. The task adds 40. The x, y and s terms make neighbouring pixels and slices
// differ, so a region read one pixel off shows up. The two modulo terms leave residuals for the
// fit, as a perfect model would have none.
std::uint16_t RgValue(int s, int y, int x, int v)
{
    return static_cast<std::uint16_t>(1000 + (RgTaskOn(v) ? 40 : 0) + 3 * x + y + s + (v * 7) % 5 + (v % 3 == 0 ? 4 : 0));
}

gy::RtcFile RgDesign(int volumes, int predictors)
{
    gy::RtcFile rtc;
    rtc.version = 2;
    rtc.type = gy::RtcType::DesignMatrix;
    rtc.nCount = predictors;
    rtc.nTimePoints = volumes;
    for (int i = 0; i < predictors; ++i) {
        rtc.names.push_back(i == 0 ? "Task" : "Ramp");
        std::vector<float> c;
        for (int v = 0; v < volumes; ++v)
            c.push_back(i == 0 ? (RgTaskOn(v) ? 1.0f : 0.0f) : (v % 10 < 3 ? 0.0f : 0.5f + 0.05f * static_cast<float>(v % 7)));
        rtc.curves.push_back(std::move(c));
    }
    return rtc;
}

// A functional project of two slices with a region window over slice 1, and
// a document GLM that a fit must leave as it is.
struct RgProject {
    // The folders are declared before the document, so they are destroyed after it and the files
    // outlive the object that was filled from them.
    stattest::StatTempFolder dir;
    stattest::StatTempFolder data;  // the user's data folder
    CGyroluxDoc doc;
    CROITimeCourseDlg* window = nullptr;
    std::string rtc;
    RgProject()
    {
        RegisterStatistics();
        ::setenv("XDG_DATA_HOME", data.Folder().c_str(), 1);
        // Two slices of 4 rows by 5 columns. The header written below has to state the same sizes,
        // as the fit goes by run.fmr on disk.
        EXPECT_TRUE(stattest::MakeStatFmr(doc, dir, 2, 4, 5, kRgVolumes, RgValue));
        FmrHeader h;
        h.nFileVersion = 2;
        h.nVolumes = kRgVolumes;
        h.nSlices = 2;
        h.strPrefix = "run";
        h.fTR = 2000.0f;
        h.nDimX = 5;
        h.nDimY = 4;
        std::ofstream(dir.File("run.fmr")) << FormatFmrHeader(h);
        rtc = WriteDesign("task.rtc", kRgVolumes, 2);
        // Deliberately unlike the design the fit will use: 3 predictors by 4 time points with 12
        // design values, its own names and one contrast. A fit that wrote into the document's GLM
        // would change the fingerprint.
        doc.m_GLM.predictors = 3;
        doc.m_GLM.studies = 1;
        doc.m_GLM.timePoints = 4;
        doc.m_GLM.separation = 1;
        doc.m_GLM.zTransformation = 1;
        doc.m_GLM.design = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        doc.m_GLM.predictorNames = {"A", "B", "confound"};
        gy::AddContrast(doc.m_GLM.contrasts, 3, 2);
        gy::SetContrastValue(doc.m_GLM.contrasts, 0, 1, -1);
        doc.m_GLMDesign.designNames = {"A", "B"};
        window = new CROITimeCourseDlg;
        window->m_pDoc = &doc;
        window->m_Plot.nTimePoints = kRgVolumes;
        // The shown course is all zeros, so a fit that took its data from the window instead of
        // the slice files would miss the expected means.
        window->m_Plot.courses = {std::vector<float>(kRgVolumes, 0.0f)};
        // Slice and pixel bounds are one-based and inclusive: slice 1, x 2..3, y 1..2 are indices
        // s 0, x 1..2, y 0..1 in RgValue, four pixels in all.
        window->m_Plot.info.slice[0] = 1;
        window->m_Plot.info.x1[0] = 2;
        window->m_Plot.info.x2[0] = 3;
        window->m_Plot.info.y1[0] = 1;
        window->m_Plot.info.y2[0] = 2;
        window->m_nCurve = 1;
        window->m_nCurves = 1;
        window->m_nLastTime = kRgVolumes;
        window->Create(nullptr);
    }
    ~RgProject()
    {
        // The plot and page windows that a fit opens are top-level widgets that the fixture holds
        // no pointer to, so they are found by type. topLevelWidgets returns a list by value, which
        // keeps the loop valid while widgets are deleted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<C2DPlotDlg*>(w) || dynamic_cast<CTextInfosDlg*>(w))
                delete w;
        // Deleted in the body, before the members go, because the window holds a raw pointer to
        // doc.
        delete window;
        ::unsetenv("XDG_DATA_HOME");
    }
    // Writes an RgDesign into the project folder and returns its full path. A volume count other
    // than kRgVolumes yields a readable file that does not match the run.
    std::string WriteDesign(const std::string& name, int volumes, int predictors) const
    {
        std::string message;
        EXPECT_TRUE(gy::WriteRtcFile(dir.File(name), RgDesign(volumes, predictors), message)) << message;
        return dir.File(name);
    }
    // The GLM members a fit must not change.
    std::string GlmFingerprint() const
    {
        std::ostringstream s;
        const gy::GlmState& g = doc.m_GLM;
        s << g.predictors << ' ' << g.studies << ' ' << g.timePoints << ' ' << g.separation << ' ' << g.zTransformation
          << ' ' << g.contrasts.nContrasts << ' ' << g.contrasts.nValues << ' ' << g.contrasts.current;
        for (float v : g.design)
            s << ' ' << v;
        for (int v : g.contrasts.values)
            s << ' ' << v;
        for (const auto& n : g.contrasts.names)
            s << '|' << n;
        for (const auto& n : g.predictorNames)
            s << '|' << n;
        for (const auto& n : doc.m_GLMDesign.designNames)
            s << '|' << n;
        return s.str();
    }
};

// The specification step as a user would do it: the first predictor's box
// clicked once (contrast "  1  0"), OK.
bool RgSpecifyTaskContrast(gy::RoiGlmDesign& design, QWidget* parent)
{
    CROIGLMSpecificationsDlg dlg(design, parent);
    dlg.OnClickPredictorList(0, 4, Qt::NoModifier);
    dlg.OnOK();
    return true;
}

// Binary mode keeps carriage returns, which the check of the prediction file's ending needs. A
// file that cannot be opened gives an empty string, so the content checks fail instead of the
// read.
std::string RgReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(RoiGlmDialogs, FitGLMWithAnRtcDesignShowsThePageAndThePlots)
{
    RgProject p;
    const std::string before = p.GlmFingerprint();
    CROITimeCourseOptionsDlg dlg(*p.window);
    // Shown first, since the later check that the dialog is hidden would hold trivially for one
    // never opened.
    dlg.show();
    dlg.TakeDesignFile(p.rtc);
    dlg.findChild<QCheckBox*>(QStringLiteral("2419"))->setChecked(true);  // autocorrelation graphs
    dlg.findChild<QCheckBox*>(QStringLiteral("2410"))->setChecked(true);  // serial correlation
    dlg.m_specifyROIGLM = RgSpecifyTaskContrast;
    MessageRecorder messages;
    dlg.OnFitGLM();
    ASSERT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_FALSE(dlg.isVisible());  // closed as on Cancel
    EXPECT_EQ(p.GlmFingerprint(), before);

    const gy::RoiGlmRunOutcome& out = dlg.m_lastROIGLM;
    // The one-study definition of the project itself.
    ASSERT_EQ(out.design.def.Studies(), 1);
    EXPECT_EQ(out.design.def.studyFiles[0], p.dir.File("run.fmr"));
    // A design matrix file is wrapped into a one-study definition in the data folder, and the
    // dialog's design file then names that definition. The concatenation relies on Folder() ending
    // in a slash.
    EXPECT_EQ(dlg.m_values.strDesignFile, p.data.Folder() + "Gyrolux/$temp$.mdm");
    // y is the mean of the region's four pixels.
    const gy::RoiGlmStatistics& s = out.computation.result.plain;
    ASSERT_EQ(s.n, kRgVolumes);
    // Steps of 17 visit volumes 0, 17, 34 and 51, one at rest and three under task. By RgValue the
    // region mean is 1000 + 4.5 + 0.5 + 4 = 1009 at volume 0 and 1000 + 40 + 5 + 4 = 1049 at
    // volume 17.
    for (int t = 0; t < kRgVolumes; t += 17) {
        double sum = 0.0;
        for (int y = 0; y < 2; ++y)
            for (int x = 1; x < 3; ++x)
                sum += RgValue(0, y, x, t);
        EXPECT_NEAR(s.y[t], sum / 4.0, 1e-3) << t;
    }
    // The two modulo terms of RgValue average the same over task and rest volumes, so the plain
    // difference of means is exactly 40. The tolerance covers what the Ramp column shifts by
    // sharing some of that variation.
    EXPECT_NEAR(s.b[0], 40.0, 2.0);  // the task effect
    EXPECT_NEAR(p.window->m_fCorrR, s.r, 1e-6);
    ASSERT_EQ(out.computation.contrasts.nContrasts, 1);
    // Contrast names are made of the weights, each padded to three characters.
    EXPECT_EQ(out.computation.contrasts.names[0], "  1  0");

    // The page in a Text Infos window, the plots, the files.
    ASSERT_NE(out.page, nullptr);
    EXPECT_EQ(out.pagePath, p.data.Folder() + "Gyrolux/ROI_GLM_Info.html");
    EXPECT_NE(out.page->Browser()->toPlainText().indexOf(QStringLiteral("ROI Time Course - GLM Results")), -1);
    const std::string html = RgReadFile(out.pagePath);
    EXPECT_NE(html.find("<b>Task</b>"), std::string::npos);
    EXPECT_NE(html.find("After correction of serial correlations"), std::string::npos);
    // The two extra boxes checked above add plots: the same design without them gives a single one
    // in the unwritable-folder test.
    ASSERT_EQ(out.plots.size(), 4u);
    EXPECT_EQ(out.plots[0]->m_strCaption, "GLM - Data, Model and Residuals");
    EXPECT_EQ(out.plots[0]->m_nCurves, 3);
    EXPECT_EQ(out.plots[2]->m_strCaption, "Autocorrelation Function of Residuals");
    // Lags 0 to 15: a quarter of the 60 points, plus lag 0.
    EXPECT_EQ(out.plots[2]->m_nCurvePoints[0], kRgVolumes / 4 + 1);
    const std::string folder = p.data.Folder() + "Gyrolux/";
    const std::string design = RgReadFile(folder + "DesignMatrixROI.txt");
    EXPECT_EQ(std::count(design.begin(), design.end(), '\n'), kRgVolumes);
    // Three columns of nine characters (Task, Ramp, the study's constant) and a newline make 28.
    // Volume 0 has both predictors at 0 and the constant at 1.
    EXPECT_EQ(design.substr(0, 28), "0.000000 0.000000 1.000000 \n");  // a baseline row
    const std::string pred = RgReadFile(folder + "Y3pred.txt");
    // One line per volume and a closing empty line, hence one newline more than volumes.
    EXPECT_EQ(std::count(pred.begin(), pred.end(), '\n'), kRgVolumes + 1);
    EXPECT_EQ(pred.substr(pred.size() - 5), " \r\n\r\n");
}

TEST(RoiGlmDialogs, RefusedFitsKeepTheDialogAndTheDocumentsGLM)
{
    RgProject p;
    const std::string before = p.GlmFingerprint();
    CROITimeCourseOptionsDlg dlg(*p.window);
    dlg.show();
    dlg.m_specifyROIGLM = RgSpecifyTaskContrast;
    // An empty message means that a message must appear but its wording is left open.
    struct Refusal {
        std::string designFile;
        const char* message;
    };
    std::string written;
    // A well-formed definition that names files which do not exist, so reading it succeeds and the
    // failure comes from the studies. The case missing.mdm differs in that the definition itself
    // is absent.
    ASSERT_TRUE(gy::WriteMdmFile(p.dir.File("lost.mdm"), gy::OneStudyDefinition("/nowhere/gone.fmr", "/nowhere/gone.rtc"),
                                 written));
    const Refusal cases[] = {
        {"", "ERROR: No design matrix file specified."},
        {p.WriteDesign("short.rtc", kRgVolumes - 1, 2), "ERROR: Different number of time points"},
        {p.dir.File("lost.mdm"), ""},
        {p.dir.File("missing.mdm"), ""},
    };
    // One dialog goes through the cases in turn, so each refusal must also leave it usable for the
    // next attempt.
    for (const Refusal& r : cases) {
        SCOPED_TRACE(r.designFile);
        dlg.TakeDesignFile(r.designFile);
        MessageRecorder messages;
        dlg.OnFitGLM();
        EXPECT_GE(messages.Count(), 1u);
        if (*r.message) {
            EXPECT_TRUE(messages.Has(r.message)) << messages.LastText();
        }
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.m_lastROIGLM.plots.empty());
        EXPECT_EQ(p.GlmFingerprint(), before);
    }
    // Nothing to show.
    dlg.TakeDesignFile(p.rtc);
    // The numbers are object names and are unique only within one dialog: 1050 and 2000 are the
    // output choices here, but the z box and "For each subject" in the specification dialog.
    dlg.findChild<QCheckBox*>(QStringLiteral("1050"))->setChecked(false);
    dlg.findChild<QCheckBox*>(QStringLiteral("2000"))->setChecked(false);
    {
        MessageRecorder messages;
        dlg.OnFitGLM();
        EXPECT_EQ(messages.LastText(), "INFO: Nothing to show - neither graphs nor tables selected.");
    }
    // A cancelled specification: no output, the document as before.
    dlg.findChild<QCheckBox*>(QStringLiteral("2000"))->setChecked(true);
    // Returning false is what reports the cancel to the fit. It must end silently, without a
    // message, as the user chose it.
    dlg.m_specifyROIGLM = [](gy::RoiGlmDesign& design, QWidget* parent) {
        CROIGLMSpecificationsDlg spec(design, parent);
        spec.OnCancel();
        return false;
    };
    {
        MessageRecorder messages;
        dlg.OnFitGLM();
        EXPECT_EQ(messages.Count(), 0u);
    }
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(p.GlmFingerprint(), before);
    // A design matrix file written in capitals is still a design matrix.
    std::filesystem::copy_file(p.rtc, p.dir.File("TASK.RTC"));
    dlg.TakeDesignFile(p.dir.File("TASK.RTC"));
    // The cancelling step is still installed from above and has to be replaced, or this fit would
    // stop there too.
    dlg.m_specifyROIGLM = RgSpecifyTaskContrast;
    {
        MessageRecorder messages;
        dlg.OnFitGLM();
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    }
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(p.GlmFingerprint(), before);
}

TEST(RoiGlmDialogs, SpecificationDialogEditsTheContrasts)
{
    RgProject p;
    gy::RoiGlmDesign d;
    d.def = gy::OneStudyDefinition(p.dir.File("run.fmr"), p.rtc);
    d.studyTimePoints = {kRgVolumes};
    std::string message;
    ASSERT_TRUE(gy::ReadRoiGlmDesignFiles(d, message)) << message;
    // Set before the dialog is built to show that the z box opens unchecked even when the design
    // asks for the transformation.
    d.zTransformation = 1;
    // The dialog edits d in place, which is why the checks below can read weights from d.contrasts
    // before OK is pressed.
    CROIGLMSpecificationsDlg dlg(d);
    // Opening: the z box unchecked, one empty contrast numbered 1 of 1.
    EXPECT_FALSE(dlg.findChild<QCheckBox*>(QStringLiteral("1050"))->isChecked());
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("2549"))->text(), QStringLiteral("/1"));
    EXPECT_EQ(dlg.m_nCurrentContrast, 1);
    ASSERT_EQ(dlg.PredictorList()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.PredictorList()->topLevelItem(0)->text(1), QStringLiteral("Task"));
    QLineEdit* name = dlg.findChild<QLineEdit*>(QStringLiteral("2548"));
    // Three clicks on the box cycle 1, -1, 0; a click beside it does nothing.
    const char* names[] = {"  1  0", " -1  0", "  0  0"};
    // The row state codes the sign of the weight: 2 positive, 3 negative, 1 zero. It does not tell
    // the size, so a weight of 3 also gives state 2.
    const int states[] = {2, 3, 1};
    for (int i = 0; i < 3; ++i) {
        dlg.OnClickPredictorList(0, 5, Qt::NoModifier);
        EXPECT_EQ(name->text().toStdString(), names[i]);
        EXPECT_EQ(dlg.RowState(0), states[i]);
    }
    // x = 30 lies to the right of the box, while the 5 used above lies inside it.
    dlg.OnClickPredictorList(0, 30, Qt::NoModifier);
    EXPECT_EQ(dlg.RowState(0), 1);
    // Shift-click asks for the value.
    dlg.m_askValue = [](const QString&, QString& value) {
        value = QStringLiteral("3");
        return true;
    };
    dlg.OnClickPredictorList(0, 5, Qt::ShiftModifier);
    EXPECT_EQ(gy::ContrastValue(d.contrasts, 0, 0), 3);
    EXPECT_EQ(dlg.RowState(0), 2);
    // A weight that is no whole number is refused, and the box keeps its value.
    dlg.m_askValue = [](const QString&, QString& value) {
        value = QStringLiteral("-0.5");
        return true;
    };
    {
        MessageRecorder refusal;
        dlg.OnClickPredictorList(0, 5, Qt::ShiftModifier);
        EXPECT_TRUE(refusal.Has("ERROR: A contrast weight is a whole number, and -0.5 is not")) << refusal.LastText();
    }
    EXPECT_EQ(gy::ContrastValue(d.contrasts, 0, 0), 3);
    // Balance +/- of 2, -1 gives 1, -1.
    dlg.m_askValue = [](const QString&, QString& value) {
        value = QStringLiteral("2");
        return true;
    };
    dlg.OnClickPredictorList(0, 5, Qt::ShiftModifier);
    // Plain clicks start from weight 0 in this row, so two of them lead through 1 to -1.
    dlg.OnClickPredictorList(1, 5, Qt::NoModifier);
    dlg.OnClickPredictorList(1, 5, Qt::NoModifier);
    dlg.OnBalance();
    EXPECT_EQ(gy::ContrastValue(d.contrasts, 0, 0), 1);
    EXPECT_EQ(gy::ContrastValue(d.contrasts, 0, 1), -1);
    // A contrast file of another predictor count is refused.
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is loaded. The table has 5 columns, against 2 predictors and a constant in
        // this design.
        std::ofstream(p.dir.File("three.ctr")) << gy::FormatContrastFile([] {
            gy::ContrastTable t;
            gy::AddContrast(t, 5, 4);
            gy::SetContrastValue(t, 0, 0, 1);
            return t;
        }());
        MessageRecorder messages;
        dlg.OnLoadContrasts(p.dir.File("three.ctr"));
        EXPECT_GE(messages.Count(), 1u);
        // Still the weight left by the balance step: the refused file must not replace the table.
        EXPECT_EQ(gy::ContrastValue(d.contrasts, 0, 0), 1);
    }
    // Saving a table of one all-zero contrast writes nothing and adds a new one.
    dlg.OnDeleteAll();
    dlg.OnSaveContrasts(p.dir.File("empty.ctr"));
    EXPECT_FALSE(std::filesystem::exists(p.dir.File("empty.ctr")));
    EXPECT_EQ(d.contrasts.nContrasts, 1);
    // "For each study" unchecks "For each subject" and discards the contrasts.
    dlg.OnClickPredictorList(0, 5, Qt::NoModifier);
    dlg.OnAddContrast();
    EXPECT_EQ(d.contrasts.nContrasts, 2);
    dlg.findChild<QCheckBox*>(QStringLiteral("2000"))->setChecked(true);
    dlg.findChild<QCheckBox*>(QStringLiteral("2410"))->setChecked(true);
    // setChecked does not emit clicked(), so the test calls the handler itself after putting the
    // boxes in the state a click would leave.
    dlg.OnForEachStudy();
    EXPECT_FALSE(dlg.findChild<QCheckBox*>(QStringLiteral("2000"))->isChecked());
    EXPECT_EQ(d.separation, 1);
    EXPECT_EQ(d.contrasts.nContrasts, 1);
    EXPECT_EQ(dlg.PredictorList()->topLevelItem(0)->text(1), QStringLiteral("Study 1: Task"));
    // OK with the box checked: full-course z-transformation, empty contrasts dropped.
    dlg.findChild<QCheckBox*>(QStringLiteral("1050"))->setChecked(true);
    dlg.OnOK();
    EXPECT_EQ(d.zTransformation, 1);
    // The switch to separate studies left one all-zero contrast, and OK removes it, so the table
    // ends up empty.
    EXPECT_EQ(d.contrasts.nContrasts, 0);
}

TEST(RoiGlmDialogs, BaselineOnlyNeedsTenBaselinePointsPerStudy)
{
    RgProject p;
    gy::RoiGlmDesign d;
    d.def = gy::OneStudyDefinition(p.dir.File("run.fmr"), p.rtc);
    d.studyTimePoints = {kRgVolumes};
    std::string message;
    bool mismatch = false;
    ASSERT_TRUE(gy::ReadRoiGlmDesignFiles(d, message)) << message;
    // The baseline count needs the assembled design matrix, so the design files are read first and
    // the matrix is built from them.
    ASSERT_TRUE(gy::RebuildRoiGlmDesign(d, 0, mismatch, message)) << message;
    // Both predictors are 0 on volumes 0-2, 20-22 and 40-42 only: 9 baseline
    // points at a threshold of 0.15.
    CROIGLMOptionsDlg dlg(d);
    dlg.findChild<QLineEdit*>(QStringLiteral("2630"))->setText(QStringLiteral("0.15"));
    dlg.findChild<QRadioButton*>(QStringLiteral("1183"))->setChecked(true);
    {
        MessageRecorder messages;
        dlg.OnCheckBaseline();
        EXPECT_EQ(messages.LastText(), "INFO: 9 / 60 overall baseline values; minimum study baseline values: 9\n\n"
                                       "Baseline-only z-Transformation not possible!");
    }
    // The refusal also moves the selection back to the other radio button, so the dialog cannot be
    // left on a choice that the data do not support. The second attempt below therefore has to
    // select 1183 again.
    EXPECT_TRUE(dlg.findChild<QRadioButton*>(QStringLiteral("1214"))->isChecked());
    EXPECT_EQ(dlg.m_nBaseline, 0);
    // A threshold of 0.9 takes every task-free volume.
    dlg.findChild<QLineEdit*>(QStringLiteral("2630"))->setText(QStringLiteral("0.9"));
    dlg.findChild<QRadioButton*>(QStringLiteral("1183"))->setChecked(true);
    {
        MessageRecorder messages;
        dlg.OnCheckBaseline();
        // Ramp never exceeds 0.8 and so passes a threshold of 0.9, while Task at 1 does not. That
        // leaves the 30 rest volumes, well above the ten required.
        EXPECT_EQ(messages.LastText(), "INFO: 30 / 60 overall baseline values; minimum study baseline values: 30");
    }
    EXPECT_EQ(dlg.m_nBaseline, 1);
}

namespace {

// Cue at volumes 2, 14, 26, ...; Probe 6 volumes later; each answered over
// three volumes (the lags D0 .. D2).
bool RgEventAt(int v, int first, int lag)
{
    const int u = v - lag - first;
    return u >= 0 && u % 12 == 0;
}

// Six columns, Cue_D0 to Cue_D2 and Probe_D0 to Probe_D2. The suffix _D with a lag number is what
// groups columns into deconvolution curves. Cue occupies volumes 2-4 of each cycle of 12 and Probe
// 8-10, so no two columns are 1 at the same volume.
gy::RtcFile RgDeconvolutionDesign(int volumes)
{
    gy::RtcFile rtc;
    rtc.type = gy::RtcType::DesignMatrix;
    rtc.nTimePoints = volumes;
    for (const char* condition : {"Cue", "Probe"})
        for (int lag = 0; lag < 3; ++lag) {
            rtc.names.push_back(std::string(condition) + "_D" + std::to_string(lag));
            std::vector<float> c;
            for (int v = 0; v < volumes; ++v)
                c.push_back(RgEventAt(v, condition[0] == 'C' ? 2 : 8, lag) ? 1.0f : 0.0f);
            rtc.curves.push_back(std::move(c));
        }
    rtc.nCount = static_cast<int>(rtc.curves.size());
    return rtc;
}

}  // namespace

TEST(RoiGlmDialogs, TwoVolumeStudiesOfADefinitionGiveConfoundsAndDeconvolutionCurves)
{
    RegisterStatistics();
    stattest::StatTempFolder data, a, b;
    ::setenv("XDG_DATA_HOME", data.Folder().c_str(), 1);
    const int responses[2][3] = {{30, 20, 10}, {-10, 25, 5}};  // Cue, Probe at lags 0 .. 2
    // Makes a voxel function for one study. The level is captured by value because it ends with
    // this call, while responses lives as long as the test.
    const auto value = [&responses](int level) {
        return [&responses, level](int z, int y, int x, int v) {
            int s = level + x + y + z + (v * 5) % 3;
            for (int lag = 0; lag < 3; ++lag)
                s += (RgEventAt(v, 2, lag) ? responses[0][lag] : 0) + (RgEventAt(v, 8, lag) ? responses[1][lag] : 0);
            return static_cast<std::uint16_t>(s);
        };
    };
    const std::string vtcA = stattest::WriteStatVtc(a, 4, 4, 4, kRgVolumes, value(1000));
    // Shorter by one event cycle and 200 higher than the first study, so the fit must handle
    // unequal lengths and give each study its own constant.
    const std::string vtcB = stattest::WriteStatVtc(b, 4, 4, 4, kRgVolumes - 12, value(1200));
    std::string message;
    ASSERT_TRUE(gy::WriteRtcFile(a.File("a.rtc"), RgDeconvolutionDesign(kRgVolumes), message)) << message;
    ASSERT_TRUE(gy::WriteRtcFile(b.File("b.rtc"), RgDeconvolutionDesign(kRgVolumes - 12), message)) << message;
    gy::MultiStudyDefinition def;
    // Separate predictors for each study; the specification dialog shows this as its checked box
    // 2410.
    def.separation = 1;
    def.studyFiles = {vtcA, vtcB};
    def.designFiles = {a.File("a.rtc"), b.File("b.rtc")};
    ASSERT_TRUE(gy::WriteMdmFile(a.File("two.mdm"), def, message)) << message;

    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    doc.m_nClusters = 1;
    // Two voxels of four numbers each, in step with the cluster size of 2 below.
    doc.m_aClusterVoxels = {{66, 66, 66, 0, 66, 69, 66, 0}};
    doc.m_anClusterSize = {2};
    // The names must equal the predictor names without their lag suffix, since the deconvolution
    // curves find their colours through them.
    const int cue = doc.AddProtocolCondition("Cue");
    const int probe = doc.AddProtocolCondition("Probe");
    doc.SetProtocolConditionColor(cue, 255, 0, 0);
    doc.SetProtocolConditionColor(probe, 0, 200, 0);
    auto* w = new CROITimeCourseDlg;
    w->m_pDoc = &doc;
    w->m_Plot.nTimePoints = kRgVolumes;
    w->m_Plot.courses = {std::vector<float>(kRgVolumes, 0.0f)};
    w->m_Plot.info.slice[0] = 0;  // the shown VOI
    w->m_nCurve = 1;
    w->m_nCurves = 1;
    w->Create(nullptr);
    {
        // Lives in an inner block because it refers to the window, which is deleted after the
        // block.
        CROITimeCourseOptionsDlg dlg(*w);
        dlg.show();
        dlg.TakeDesignFile(a.File("two.mdm"));
        dlg.m_specifyROIGLM = [](gy::RoiGlmDesign& design, QWidget* parent) {
            CROIGLMSpecificationsDlg spec(design, parent);
            EXPECT_TRUE(spec.findChild<QCheckBox*>(QStringLiteral("2410"))->isChecked());
            spec.OnOK();
            return true;
        };
        MessageRecorder messages;
        dlg.OnFitGLM();
        ASSERT_EQ(messages.Count(), 0u) << messages.LastText();
        const gy::RoiGlmRunOutcome& out = dlg.m_lastROIGLM;
        EXPECT_EQ(out.design.Studies(), 2);
        // Six predictors for each of two studies plus two constants. Index 6 is therefore the
        // first predictor of study 2.
        EXPECT_EQ(out.design.Predictors(), 14);
        EXPECT_EQ(out.design.fullNames[6], "Study 2: Cue_D0");
        const gy::RoiGlmStatistics& s = out.computation.result.plain;
        // 60 + 48 = 108 points: the studies are joined end to end.
        ASSERT_EQ(s.n, 2 * kRgVolumes - 12);
        ASSERT_TRUE(s.beyond.valid);
        // The responses come back per study.
        for (int st = 0; st < 2; ++st)
            for (int c = 0; c < 2; ++c)
                for (int lag = 0; lag < 3; ++lag)
                    EXPECT_NEAR(s.b[st * 6 + c * 3 + lag], responses[c][lag], 1.5) << st << c << lag;
        EXPECT_NE(std::ifstream(out.pagePath).peek(), EOF);
        // Data plot and deconvolution plot: four curves of three points in the protocol's colours.
        ASSERT_EQ(out.plots.size(), 2u);
        const C2DPlotDlg& dec = *out.plots[1];
        EXPECT_EQ(dec.m_strCaption, "Event-Related Deconvolution Plot");
        // Two conditions in each of two studies, ordered by study first: curve 2 is study 2's Cue
        // in red and curve 3 its Probe in green.
        ASSERT_EQ(dec.m_nCurves, 4);
        EXPECT_EQ(dec.m_nCurvePoints[3], 3);
        EXPECT_EQ(dec.m_nLineColorR[2], 255);
        EXPECT_EQ(dec.m_nLineColorG[3], 200);
        EXPECT_EQ(dec.m_abShowErrorBars[0], 1);
        EXPECT_FALSE(doc.m_pAvgVTCFile);  // the last study's file is closed
        const std::string html = RgReadFile(out.pagePath);
        // Model degrees of freedom beyond the confounds: 14 columns less the two study constants.
        EXPECT_NE(html.find("<b>Model | Confounds</b></td><td>12</td>"), std::string::npos);
        EXPECT_NE(html.find("Model | confounds: <b>R</b> = "), std::string::npos);
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (dynamic_cast<C2DPlotDlg*>(top) || dynamic_cast<CTextInfosDlg*>(top))
            delete top;
    delete w;
    ::unsetenv("XDG_DATA_HOME");
}

TEST(RoiGlmDialogs, AnUnwritableDataFolderIsReportedAndNoPageShown)
{
    RgProject p;
    // The data folder's place is taken by a file: nothing can be written there.
    std::ofstream(p.data.File("Gyrolux")) << "not a folder";
    // Kept in the project folder, so this definition can be read although the data folder is
    // unusable.
    gy::MultiStudyDefinition def = gy::OneStudyDefinition(p.dir.File("run.fmr"), p.rtc);
    std::string message;
    ASSERT_TRUE(gy::WriteMdmFile(p.dir.File("one.mdm"), def, message)) << message;
    CROITimeCourseOptionsDlg dlg(*p.window);
    dlg.show();
    dlg.m_specifyROIGLM = RgSpecifyTaskContrast;
    {
        // A design matrix file needs its one-study definition written: refused.
        dlg.TakeDesignFile(p.rtc);
        MessageRecorder messages;
        dlg.OnFitGLM();
        EXPECT_GE(messages.Count(), 1u);
        EXPECT_TRUE(dlg.isVisible());
    }
    {
        // A definition is fitted; the page, design matrix and prediction are
        // reported as not written, the plots shown.
        dlg.TakeDesignFile(p.dir.File("one.mdm"));
        MessageRecorder messages;
        dlg.OnFitGLM();
        // Output failures are reported one by one and do not undo the fit, in contrast to the
        // refusal above, where the fit had no definition to work from.
        EXPECT_EQ(messages.Count(), 3u);
        EXPECT_TRUE(messages.Has("ERROR: Can not write the file <" + p.data.Folder() + "Gyrolux/ROI_GLM_Info.html>"));
        EXPECT_EQ(dlg.m_lastROIGLM.page, nullptr);
        EXPECT_EQ(dlg.m_lastROIGLM.plots.size(), 1u);
    }
}

TEST(RoiGlmDialogs, BaselineChoiceAndConfoundRowsOfTheSpecification)
{
    RgProject p;
    gy::RoiGlmDesign d;
    d.def = gy::OneStudyDefinition(p.dir.File("run.fmr"), p.rtc);
    d.studyTimePoints = {kRgVolumes};
    std::string message;
    ASSERT_TRUE(gy::ReadRoiGlmDesignFiles(d, message)) << message;
    CROIGLMSpecificationsDlg dlg(d);
    // "Show confounds" lists the study's constant; its box does not react.
    dlg.findChild<QCheckBox*>(QStringLiteral("2419"))->setChecked(true);
    dlg.OnShowConfounds();
    // The two predictors plus one constant for the single study.
    ASSERT_EQ(dlg.PredictorList()->topLevelItemCount(), 3);
    EXPECT_EQ(dlg.PredictorList()->topLevelItem(2)->text(1), QStringLiteral("Level of study 1"));
    dlg.OnClickPredictorList(2, 5, Qt::NoModifier);
    EXPECT_EQ(dlg.RowState(2), 1);
    dlg.OnClickPredictorList(1, 5, Qt::NoModifier);
    // With confounds listed, the contrast name covers three weights instead of two.
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("2548"))->text().toStdString(), "  0  1  0");
    // "Baseline only" in the options checks the z box and asks for baseline-only z-transformation.
    dlg.m_runOptions = [](int& baseline, float& threshold) {
        baseline = 1;
        threshold = 0.9f;
        return true;
    };
    dlg.OnOptions();
    EXPECT_TRUE(dlg.findChild<QCheckBox*>(QStringLiteral("1050"))->isChecked());
    dlg.OnOK();
    // The transformation code: 2 is baseline only, where the checked z box alone gave 1 in the
    // specification test.
    EXPECT_EQ(d.zTransformation, 2);
    EXPECT_FLOAT_EQ(d.maxBaselinePredictorValue, 0.9f);
    EXPECT_TRUE(d.showConfounds);
    EXPECT_EQ(d.Listed(), 3);
    // The contrast has a weight on Ramp, so OK keeps it, unlike an all-zero one.
    EXPECT_EQ(d.contrasts.nContrasts, 1);
}
