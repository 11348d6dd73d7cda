// Dialog 234: studies added, the separation boxes excluding each other, the
// definition file saved and loaded through the dialog, and GO running the
// task behind the computing dialog to the written GLM and its map.
#include "statistics/glm/MultiStudyGLMDlg.h"

#include "MultiStudyFixture.h"
#include "StatisticsDocFixture.h"
#include "app/DialogControls.h"
#include "platform/MessageBox.h"
#include "statistics/glm/GLMDesignMatrixDlg.h"
#include "statistics/glm/MultiStudyGlm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Two VTC studies of a volume document with block designs.
void MakeMsgDlgStudies(const stattest::StatTempFolder& dir, std::vector<std::string>& vtcs,
                       std::vector<std::string>& rtcs)
{
    // Study 0 gets 48 volumes around level 800 and study 1 gets 60 around 1000, so a mix-up of the
    // two shows in row counts and baseline counts.
    for (int s = 0; s < 2; ++s) {
        const int N = 48 + 12 * s;
        const std::string vtc = stattest::WriteStatVtc(dir, 4, 3, 2, N, [&](int z, int y, int x, int v) {
            const double block = (v / 6) % 2 ? 1.0 : 0.0;
            // The remainder runs from 0 to 10, so the wobble is a whole number from -5 to 5. It is
            // computed, not random, which keeps the data the same on each run, and it gives the
            // voxels without a block response a varying course too.
            const double wobble = ((v * 7 + x * 3 + y * 5 + z) % 11) - 5.0;
            // Only the voxels with z 1 and x 2 answer the block, by 25. The lowest value is 800 -
            // 5 = 795, so the cast to an unsigned type never meets a negative number.
            return static_cast<std::uint16_t>(800 + 200 * s + wobble + (z == 1 && x == 2 ? 25.0 * block : 0.0));
        });
        const std::string name = dir.File("S" + std::to_string(s + 1) + "_run 1.vtc");
        std::filesystem::rename(vtc, name);
        const std::string design = dir.File("design " + std::to_string(s) + ".rtc");
        // ASSERT_TRUE returns without a value and so compiles only in a void function; the paths
        // therefore go out through the reference parameters.
        ASSERT_TRUE(stattest::WriteSixVolumeBlockDesign(design, N, "Task"));
        vtcs.push_back(name);
        rtcs.push_back(design);
    }
}

}  // namespace

// Walks one dialog through adding, excluding, saving, clearing and loading. The separation state
// left by the clicks is the one saved, so the order of the steps matters for the later checks.
TEST(MultiStudyGLMDlg, StudiesSeparationAndDefinitionFile)
{
    stattest::StatTempFolder dir;
    std::vector<std::string> vtcs, rtcs;
    MakeMsgDlgStudies(dir, vtcs, rtcs);
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    CMultiStudyGLMDlg dlg(doc);
    auto* list = gyui::FindControl<QTreeWidget>(&dlg, CMultiStudyGLMDlg::IDC_MSG_LIST);
    auto* studies = gyui::FindControl<QCheckBox>(&dlg, CMultiStudyGLMDlg::IDC_MSG_SEPARATE_STUDIES);
    auto* subjects = gyui::FindControl<QCheckBox>(&dlg, CMultiStudyGLMDlg::IDC_MSG_SEPARATE_SUBJECTS);
    auto* z = gyui::FindControl<QCheckBox>(&dlg, CMultiStudyGLMDlg::IDC_MSG_ZTRANSFORM);
    ASSERT_TRUE(list && studies && subjects && z);
    // The trailing spaces belong to the header text and are compared too.
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("VTC files      "));
    EXPECT_TRUE(z->isChecked());
    for (int s = 0; s < 2; ++s)
        dlg.AddStudy(vtcs[static_cast<std::size_t>(s)], rtcs[static_cast<std::size_t>(s)]);
    // Fatal on purpose: the next line dereferences the second row, which is null when the list is
    // shorter.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("Task"));

    // click() acts as a user's press and emits clicked(), which setChecked() does not.
    studies->click();
    EXPECT_TRUE(studies->isChecked());
    subjects->click();
    EXPECT_TRUE(subjects->isChecked());
    EXPECT_FALSE(studies->isChecked());
    // Ends with studies on and subjects off, which is the state the definition file receives and
    // the request reports as separation 1.
    studies->click();
    EXPECT_FALSE(subjects->isChecked());

    const std::string mdm = dir.File("two studies.mdm");
    ASSERT_TRUE(dlg.SaveDefinition(mdm));
    dlg.OnClear();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // Both boxes are set to the opposite of what was saved, so the checks after loading can pass
    // only if LoadDefinition sets them itself.
    studies->setChecked(false);
    z->setChecked(false);
    ASSERT_TRUE(dlg.LoadDefinition(mdm));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(studies->isChecked());
    EXPECT_TRUE(z->isChecked());
    EXPECT_EQ(dlg.m_values.def.studyFiles, vtcs);

    const gy::MultiStudyGlmRequest req = dlg.m_values.Request(doc);
    EXPECT_EQ(req.def.separation, 1);
    EXPECT_EQ(req.def.zTransformation, 1);
}

TEST(MultiStudyGLMDlg, OpensWithTheDefinitionTheDocumentHolds)
{
    // Why: a definition a script had set up (AddStudyAndDesignMatrix) or read
    // from a file was not shown: the dialog opened empty, and GO ran nothing.
    stattest::StatTempFolder dir;
    std::vector<std::string> vtcs, rtcs;
    MakeMsgDlgStudies(dir, vtcs, rtcs);
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    // The definition must be in the document before the dialog is constructed, as nothing between
    // construction and the checks hands it over.
    doc.m_MultiStudyDef.studyFiles = vtcs;
    doc.m_MultiStudyDef.designFiles = rtcs;
    doc.m_MultiStudyDef.separation = 1;
    // The dialog of the first test starts with this box checked; 0 therefore shows that the
    // document's value replaces that default.
    doc.m_MultiStudyDef.zTransformation = 0;
    CMultiStudyGLMDlg dlg(doc);
    auto* list = gyui::FindControl<QTreeWidget>(&dlg, CMultiStudyGLMDlg::IDC_MSG_LIST);
    auto* studies = gyui::FindControl<QCheckBox>(&dlg, CMultiStudyGLMDlg::IDC_MSG_SEPARATE_STUDIES);
    auto* z = gyui::FindControl<QCheckBox>(&dlg, CMultiStudyGLMDlg::IDC_MSG_ZTRANSFORM);
    ASSERT_TRUE(list && studies && z);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromStdString(vtcs[0]));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromStdString(rtcs[1]));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("Task"));
    EXPECT_TRUE(studies->isChecked());
    EXPECT_FALSE(z->isChecked());
    // No control was touched, so the request shows that m_values took over the definition and not
    // just the widgets.
    const gy::MultiStudyGlmRequest req = dlg.m_values.Request(doc);
    EXPECT_EQ(req.def.studyFiles, vtcs);
    EXPECT_EQ(req.def.separation, 1);
    EXPECT_EQ(req.def.zTransformation, 0);
}

TEST(MultiStudyGLMDlg, GoWritesTheGlmAndShowsItsMap)
{
    gy::RegisterMultiStudyGLMTask();
    stattest::StatTempFolder dir;
    std::vector<std::string> vtcs, rtcs;
    MakeMsgDlgStudies(dir, vtcs, rtcs);
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    CMultiStudyGLMDlg dlg(doc);
    for (int s = 0; s < 2; ++s)
        dlg.AddStudy(vtcs[static_cast<std::size_t>(s)], rtcs[static_cast<std::size_t>(s)]);
    auto* file = gyui::FindControl<QLineEdit>(&dlg, CMultiStudyGLMDlg::IDC_MSG_GLM_FILE);
    ASSERT_NE(file, nullptr);
    // The name is typed into the control only; OnGo has to carry it into m_values for the request
    // below to write two.glm.
    file->setText(QString::fromStdString(dir.File("two.glm")));
    dlg.OnGo();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The task's function is called directly with the dialog's request, and the file, GLM and map
    // are checked after it returns.
    ASSERT_TRUE(gy::RunMultiStudyGLM(doc, dlg.m_values.Request(doc)));
    EXPECT_TRUE(std::filesystem::exists(dir.File("two.glm")));
    EXPECT_EQ(doc.m_GLM.studies, 2);
    // Without separation the studies share one Task predictor, and each adds its own signal level
    // confound: 1 + 2 = 3.
    EXPECT_EQ(doc.m_GLM.predictors, 3);
    EXPECT_EQ(doc.m_nMaps, 1);
    EXPECT_EQ(doc.m_strMap2DName1.empty(), false);
}

TEST(MultiStudyGLMDlg, OptionsAndDesignPreviewLeaveTheGlm)
{
    stattest::StatTempFolder dir;
    std::vector<std::string> vtcs, rtcs;
    MakeMsgDlgStudies(dir, vtcs, rtcs);
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_GLM.predictors = 9;  // a fitted GLM the previews must not touch
    CMultiStudyGLMDlg dlg(doc);
    for (int s = 0; s < 2; ++s)
        dlg.AddStudy(vtcs[static_cast<std::size_t>(s)], rtcs[static_cast<std::size_t>(s)]);
    gyui::FindControl<QCheckBox>(&dlg, CMultiStudyGLMDlg::IDC_MSG_SEPARATE_STUDIES)->setChecked(true);
    QDialog* viewer = dlg.OnDesignMatrix(false);
    ASSERT_NE(viewer, nullptr);
    auto* matrix = static_cast<CGLMDesignMatrixDlg*>(viewer);
    EXPECT_EQ(matrix->m_View.x.rows, 48 + 60);
    // Separated studies have a Task predictor each, plus a confound each: 2 + 2 = 4, against 3
    // when Task is shared.
    EXPECT_EQ(matrix->m_View.x.cols, 4);
    EXPECT_EQ(matrix->m_View.names, (std::vector<std::string>{"Study 1: Task", "Study 2: Task",
                                                              "Study signal level (confound)",
                                                              "Study signal level (confound)"}));
    viewer->close();
    EXPECT_EQ(doc.m_GLM.predictors, 9);

    // Dialog 366 over the design: 24 + 30 baseline points of 108.
    gy::MultiStudyDesign design;
    // The options dialog gets this design by pointer. Being declared earlier, the design is
    // destroyed after the dialog.
    ASSERT_TRUE(dlg.BuildDesign(design));
    std::vector<std::string> texts;
    // Collects the messages instead of showing boxes, so their number and text can be checked
    // after each click.
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& t, unsigned) {
        texts.push_back(t);
        return 1;
    });
    CMultiStudyGLMOptionsDlg options(doc, dlg.m_values.options, &design, 2);
    auto* serial = gyui::FindControl<QCheckBox>(&options, CMultiStudyGLMOptionsDlg::IDC_MSO_SERIAL_CORRECTION);
    auto* after = gyui::FindControl<QCheckBox>(&options, CMultiStudyGLMOptionsDlg::IDC_MSO_AR1_MAP_AFTER);
    EXPECT_FALSE(after->isEnabled());
    serial->click();
    EXPECT_TRUE(after->isEnabled());
    after->setChecked(true);
    // Switching the correction off must also clear the dependent box, or a map after correction
    // could be asked for with no correction run.
    serial->click();
    EXPECT_FALSE(after->isChecked());
    auto* baseline = gyui::FindControl<QRadioButton>(&options, CMultiStudyGLMOptionsDlg::IDC_MSO_BASELINE_ONLY);
    baseline->click();
    ASSERT_EQ(texts.size(), 1u);
    // Each 12 volumes hold 6 of baseline: 48 volumes give 4 * 6 = 24 and 60 give 5 * 6 = 30,
    // together 54. The minimum is the smaller study's 24.
    EXPECT_EQ(texts[0], "INFO: 54 / 108 overall baseline values; minimum study baseline values: 24");
    EXPECT_TRUE(baseline->isChecked());
    // Copies the controls into m_values, so it has to come before baselineOnly is read.
    ASSERT_TRUE(options.ReadControls());
    EXPECT_TRUE(options.m_values.baselineOnly);
    // A largest value below every baseline point refuses the choice.
    gyui::FindControl<QLineEdit>(&options, CMultiStudyGLMOptionsDlg::IDC_MSO_MAX_BASELINE)->setText("-1");
    // The button is already checked, but a click on it still emits clicked(), so the baseline
    // count runs again with the new limit.
    baseline->click();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("Baseline-only z-Transformation not possible!"), std::string::npos);
    EXPECT_FALSE(baseline->isChecked());
    // The handler refers to the local texts, so the previous one is put back before that vector
    // goes out of scope.
    SetMessageBoxHandler(previous);
}
