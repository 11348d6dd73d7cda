// The Overlay GLM dialog and command: the predictor boxes cycle and take
// typed values, "Balance +/-", two-set coding refused without both sets, a
// contrast table of another GLM dropped, and the command run on a volume
// whose GLM was read from a file: its map is the one the GLM routine makes
// for that contrast, also after saving and reading the GLM again.
#include "statistics/glm/OverlayGLMDlg.h"

#include "GlmFittedVolume.h"
#include "app/DialogControls.h"
#include "app/Registry.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "statistics/StatisticsRegistration.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/GlmFileDocument.h"
#include "statistics/glm/OverlayGlm.h"
#include "statistics/roi/ReferencedVTCFilesDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Three designed predictors (blocks at three phases) beside the constant.
void MakeOverlayVolume(CGyroluxDoc& doc, const stattest::StatTempFolder& dir)
{
    stattest::MakeFittedVolume(doc, dir, {0, 3, 5}, {"block", "early", "late"});
}

std::vector<int> ShownValues(const CGyroluxDoc& doc, int k)
{
    std::vector<int> v;
    for (int i = 0; i < doc.m_GLM.predictors; ++i)
        v.push_back(gy::ContrastValue(doc.m_GLM.contrasts, k, i));
    return v;
}

std::vector<int> RowStates(const COverlayGLMDlg& dlg)
{
    std::vector<int> s;
    for (int r = 0; r < dlg.ListedCount(); ++r)
        s.push_back(dlg.RowState(r));
    return s;
}

template <class W>
W* OverlayChild(QWidget& dlg, int id)
{
    return dlg.findChild<W*>(QString::number(id));
}

// The 3D map the document shows, as a copy.
std::vector<float> Shown3DMap(const CGyroluxDoc& doc)
{
    const std::size_t n = static_cast<std::size_t>(doc.m_nVTCXEnd - doc.m_nVTCXStart) *
                          static_cast<std::size_t>(doc.m_nVTCYEnd - doc.m_nVTCYStart) *
                          static_cast<std::size_t>(doc.m_nVTCZEnd - doc.m_nVTCZStart);
    return doc.m_pMap3D ? std::vector<float>(doc.m_pMap3D, doc.m_pMap3D + n) : std::vector<float>();
}

}  // namespace

TEST(OverlayGLMDlg, BoxesCycleAndTakeTypedValues)
{
    // Why: the boxes are how contrasts are made: click 1, -1, 0; Shift asks
    // for a value (3 shows plus; a value that is no whole number, "abc" or
    // 0.5, is refused with a message and the box keeps its value); clicks
    // beside the box or without a contrast do nothing to the table.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    MakeOverlayVolume(doc, dir);
    COverlayGLMDlg dlg(doc);
    dlg.m_values = gy::OverlayGlmValuesOfDocument(doc);
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.ListedCount(), 3);
    ASSERT_EQ(dlg.PredictorList()->topLevelItemCount(), 3);
    EXPECT_EQ(dlg.PredictorList()->topLevelItem(2)->text(1), "late");
    EXPECT_EQ(dlg.windowTitle(), " Overlay GLM Contrasts and Contribution Maps");
    ASSERT_EQ(dlg.m_values.contrastNumber, 1);  // the fit's all-ones contrast
    OverlayChild<QPushButton>(dlg, gy::IDC_OG_CLEAR)->click();
    EXPECT_EQ(ShownValues(doc, 0), (std::vector<int>{0, 0, 0, 0}));

    std::vector<int> cycle;
    std::vector<std::vector<int>> states;
    for (int i = 0; i < 3; ++i) {
        dlg.OnListClick(1, 5, Qt::NoModifier);
        cycle.push_back(gy::ContrastValue(doc.m_GLM.contrasts, 0, 1));
        states.push_back(RowStates(dlg));
    }
    EXPECT_EQ(cycle, (std::vector<int>{1, -1, 0}));
    EXPECT_EQ(states, (std::vector<std::vector<int>>{{1, 2, 1}, {1, 3, 1}, {1, 1, 1}}));

    const struct {
        const char* typed;
        int value, state;
        bool refused;
    } typed[] = {{"3", 3, 2, false}, {"abc", 3, 2, true}, {"0.5", 3, 2, true}, {"-2", -2, 3, false}};
    for (const auto& t : typed) {
        QString asked;
        dlg.m_askValue = [&](const QString& caption, QString& value, int) {
            asked = caption;
            value = QString::fromLatin1(t.typed);
            return true;
        };
        MessageRecorder refusals;
        dlg.OnListClick(0, 5, Qt::ShiftModifier);
        EXPECT_EQ(asked, " Get Contrast Value");
        EXPECT_EQ(gy::ContrastValue(doc.m_GLM.contrasts, 0, 0), t.value) << t.typed;
        EXPECT_EQ(dlg.RowState(0), t.state) << t.typed;
        EXPECT_EQ(refusals.Count(), t.refused ? 1u : 0u) << t.typed;
    }
    EXPECT_EQ(OverlayChild<QLineEdit>(dlg, gy::IDC_OG_CONTRAST)->text(), " -2  0  0");
    dlg.m_askValue = [](const QString&, QString&, int) { return false; };  // Cancel
    dlg.OnListClick(0, 5, Qt::ShiftModifier);
    EXPECT_EQ(gy::ContrastValue(doc.m_GLM.contrasts, 0, 0), -2);
    dlg.OnListClick(0, 40, Qt::NoModifier);  // beside the box
    EXPECT_EQ(gy::ContrastValue(doc.m_GLM.contrasts, 0, 0), -2);

    MessageRecorder messages;
    OverlayChild<QPushButton>(dlg, gy::IDC_OG_DELETE_ALL)->click();  // empties, then adds one zero contrast
    EXPECT_EQ(doc.m_GLM.contrasts.nContrasts, 1);
    gy::ClearContrasts(doc.m_GLM.contrasts);
    dlg.OnListClick(0, 5, Qt::NoModifier);
    EXPECT_TRUE(messages.Has("INFO: No contrast defined.")) << messages.LastText();
}

TEST(OverlayGLMDlg, VtcListOpensTheReferencedVtcFilesOverTheDialog)
{
    // Why: "VTC list" is how the studies' files are found again after a move;
    // it must open the referenced VTC files dialog over the overlay dialog.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    MakeOverlayVolume(doc, dir);
    COverlayGLMDlg dlg(doc);
    dlg.m_values = gy::OverlayGlmValuesOfDocument(doc);
    dlg.OnInitDialog();
    QWidget* shownParent = nullptr;
    bool shown = false;
    QTimer::singleShot(0, [&shown, &shownParent] {
        auto* list = qobject_cast<CReferencedVTCFilesDlg*>(QApplication::activeModalWidget());
        shown = list != nullptr;
        if (list) {
            shownParent = list->parentWidget();
            list->reject();
        }
    });
    dlg.findChild<QPushButton*>(gyui::IdName(gy::IDC_OG_VTC_LIST))->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(shownParent, &dlg);
}

TEST(OverlayGLMDlg, BalanceTwoSetAndTablesOfAnotherGLM)
{
    // Why: Balance makes +1 +1 -1 into +1 +1 -2; OK with two-set coding and
    // only plus boxes keeps the dialog open; contrasts of another predictor
    // count are dropped on opening.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    MakeOverlayVolume(doc, dir);
    gy::ClearContrasts(doc.m_GLM.contrasts);
    gy::AddContrast(doc.m_GLM.contrasts, 6, 5);  // another GLM's table
    COverlayGLMDlg dlg(doc);
    dlg.m_values = gy::OverlayGlmValuesOfDocument(doc);
    dlg.OnInitDialog();
    EXPECT_EQ(doc.m_GLM.contrasts.nContrasts, 1);
    EXPECT_EQ(doc.m_GLM.contrasts.nValues, 4);
    EXPECT_EQ(ShownValues(doc, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(OverlayChild<QLineEdit>(dlg, gy::IDC_OG_CONTRAST)->text(), "  0  0  0");

    dlg.OnListClick(0, 3, Qt::NoModifier);
    dlg.OnListClick(1, 3, Qt::NoModifier);
    dlg.OnListClick(2, 3, Qt::NoModifier);
    dlg.OnListClick(2, 3, Qt::NoModifier);
    OverlayChild<QPushButton>(dlg, gy::IDC_OG_BALANCE)->click();
    EXPECT_EQ(ShownValues(doc, 0), (std::vector<int>{1, 1, -2, 0}));
    EXPECT_EQ(OverlayChild<QLineEdit>(dlg, gy::IDC_OG_CONTRAST)->text(), "  1  1 -2");

    // Two-set with plus boxes only.
    OverlayChild<QPushButton>(dlg, gy::IDC_OG_FILL)->click();
    EXPECT_EQ(ShownValues(doc, 0), (std::vector<int>{1, 1, 1, 0}));
    OverlayChild<QCheckBox>(dlg, gy::IDC_OG_TWO_SET)->click();
    MessageRecorder messages;
    OverlayChild<QPushButton>(dlg, IDOK)->click();
    EXPECT_TRUE(messages.Has("You may use two set contribution color coding only if")) << messages.LastText();
    EXPECT_FALSE(OverlayChild<QCheckBox>(dlg, gy::IDC_OG_TWO_SET)->isChecked());
    EXPECT_EQ(dlg.result(), 0);
    // With a minus box it is taken.
    dlg.OnListClick(2, 3, Qt::NoModifier);
    OverlayChild<QCheckBox>(dlg, gy::IDC_OG_TWO_SET)->click();
    messages.Clear();
    OverlayChild<QPushButton>(dlg, IDOK)->click();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(doc.m_GLM.overlay.twoSetContribution);

    // A conjunction needs two contrasts.
    COverlayGLMDlg again(doc);
    again.m_values = gy::OverlayGlmValuesOfDocument(doc);
    again.OnInitDialog();
    OverlayChild<QCheckBox>(again, gy::IDC_OG_CONJUNCTION)->click();
    EXPECT_TRUE(messages.Has("INFO: You can perform a conjunction analysis only if more than 1 contrast"));
    EXPECT_FALSE(OverlayChild<QCheckBox>(again, gy::IDC_OG_CONJUNCTION)->isChecked());
}

TEST(OverlayGLMDlg, NamesSubjectsAndContrastFiles)
{
    // Why: names are edited in the document; Ctrl gives a condition's value
    // to every subject of a GLM with separate subject predictors; random
    // effects need subjects; saving contrasts drops the all-zero ones and
    // shows what was written.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    MakeOverlayVolume(doc, dir);
    COverlayGLMDlg dlg(doc);
    dlg.m_values = gy::OverlayGlmValuesOfDocument(doc);
    dlg.OnInitDialog();

    MessageRecorder messages;
    dlg.OnEditName();
    EXPECT_TRUE(messages.Has("INFO: You must first select a predictor by")) << messages.LastText();
    dlg.PredictorList()->setCurrentItem(dlg.PredictorList()->topLevelItem(1));
    int extra = 0;
    dlg.m_askValue = [&](const QString&, QString& value, int extraWidth) {
        EXPECT_EQ(value, "early");
        extra = extraWidth;
        value = QStringLiteral("S2: faces");
        return true;
    };
    dlg.OnEditName();
    EXPECT_EQ(extra, 100);
    EXPECT_EQ(doc.m_GLM.predictorNames[1], "S2: faces");
    EXPECT_EQ(dlg.PredictorList()->topLevelItem(1)->text(1), "S2: faces");

    // Random effects without subject predictors is refused.
    OverlayChild<QCheckBox>(dlg, gy::IDC_OG_RANDOM_EFFECTS)->click();
    EXPECT_TRUE(messages.Has("INFO: No separable subject effects found.")) << messages.LastText();
    EXPECT_FALSE(OverlayChild<QCheckBox>(dlg, gy::IDC_OG_RANDOM_EFFECTS)->isChecked());

    // Ctrl with separate subject predictors.
    doc.m_GLM.predictorNames = {"S1: faces", "S2: faces", "S2: houses", "Constant (confound)"};
    doc.m_GLM.separation = 2;
    OverlayChild<QPushButton>(dlg, gy::IDC_OG_CLEAR)->click();
    dlg.OnListClick(0, 4, Qt::ControlModifier);
    EXPECT_EQ(ShownValues(doc, 0), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(OverlayChild<QLineEdit>(dlg, gy::IDC_OG_CONTRAST)->text(), "  1  1  0");

    // Two contrasts and an empty third; the file keeps the two.
    OverlayChild<QPushButton>(dlg, gy::IDC_OG_ADD)->click();
    dlg.OnListClick(2, 4, Qt::NoModifier);
    OverlayChild<QPushButton>(dlg, gy::IDC_OG_ADD)->click();
    EXPECT_EQ(OverlayChild<QLabel>(dlg, gy::IDC_OG_COUNT)->text(), "/3");
    dlg.OnSaveContrasts(dir.File("two.ctr"));
    EXPECT_EQ(doc.m_GLM.contrasts.nContrasts, 2);
    EXPECT_EQ(dlg.m_values.contrastNumber, 1);
    EXPECT_EQ(OverlayChild<QLabel>(dlg, gy::IDC_OG_COUNT)->text(), "/2");
    gy::ClearContrasts(doc.m_GLM.contrasts);
    dlg.OnLoadContrasts(dir.File("two.ctr"));
    ASSERT_EQ(doc.m_GLM.contrasts.nContrasts, 2);
    EXPECT_EQ(ShownValues(doc, 1), (std::vector<int>{0, 0, 1, 0}));
    // The spin shows the second.
    OverlayChild<QSpinBox>(dlg, gy::IDC_OG_NUMBER_SPIN)->setValue(7);
    EXPECT_EQ(dlg.m_values.contrastNumber, 2);
    EXPECT_EQ(OverlayChild<QLineEdit>(dlg, gy::IDC_OG_CONTRAST)->text(), "  0  0  1");
    EXPECT_EQ(dlg.RowState(2), 2);
}

TEST(OverlayGLMDlg, OptionsPairsActAsRadioButtons)
{
    // Why: significance and relative contribution, linear function and ESS
    // exclude each other; OK takes the fields, the texts come from the GLM.
    gy::GlmState glm;
    glm.predictors = 3;
    glm.studies = 1;
    glm.serialCorrection = true;
    glm.meanAR1Before = 0.25f;
    glm.fittedVoxels = 321;
    gy::OverlayGlmValues v;
    COverlayGLMOptionsDlg dlg;
    dlg.m_values = gy::MakeOverlayGlmOptions(v, glm, true, "/data/subject1/cortex_mask_of_subject1.msk");
    dlg.UpdateData(false);
    EXPECT_EQ(OverlayChild<QLineEdit>(dlg, gy::IDC_OGO_AR1_BEFORE)->text(), "0.2500");
    EXPECT_EQ(OverlayChild<QLineEdit>(dlg, gy::IDC_OGO_AR1_AFTER)->text(), "n/a");
    EXPECT_EQ(OverlayChild<QLabel>(dlg, gy::IDC_OGO_AR1_CORRECTED)->text(), "yes");
    EXPECT_EQ(OverlayChild<QLineEdit>(dlg, gy::IDC_OGO_BONFERRONI)->text(), "321");
    auto* significance = OverlayChild<QCheckBox>(dlg, gy::IDC_OGO_SIGNIFICANCE);
    auto* contribution = OverlayChild<QCheckBox>(dlg, gy::IDC_OGO_CONTRIBUTION);
    auto* linear = OverlayChild<QCheckBox>(dlg, gy::IDC_OGO_LINEAR);
    auto* ess = OverlayChild<QCheckBox>(dlg, gy::IDC_OGO_ESS);
    ASSERT_TRUE(contribution->isChecked() && linear->isChecked());
    significance->click();
    EXPECT_FALSE(contribution->isChecked());
    ess->click();
    EXPECT_FALSE(linear->isChecked());
    OverlayChild<QCheckBox>(dlg, gy::IDC_OGO_CONFOUNDS)->click();
    OverlayChild<QLineEdit>(dlg, gy::IDC_OGO_P)->setText(QStringLiteral("0.01"));
    OverlayChild<QPushButton>(dlg, IDOK)->click();
    EXPECT_TRUE(dlg.m_values.significance);
    EXPECT_FALSE(dlg.m_values.linearFunction);
    EXPECT_TRUE(dlg.m_values.contribution);
    EXPECT_FLOAT_EQ(dlg.m_values.significanceP, 0.01f);
    EXPECT_TRUE(gy::TakeOverlayGlmOptions(dlg.m_values, v));
    EXPECT_TRUE(v.showConfounds);
    EXPECT_EQ(v.showSignificance, 1.0f);
}

TEST(OverlayGLMDlg, CommandMapsTheClickedContrastOfALoadedGLM)
{
    // Why: end to end: a GLM read from its file, a contrast set by clicks,
    // OK: the shown map is the GLM routine's map of that contrast, and after
    // Save GLM and a new read the same contrast gives the same map.
    RegisterStatistics();
    stattest::StatTempFolder dir;
    CGyroluxDoc fitted;
    MakeOverlayVolume(fitted, dir);
    ASSERT_TRUE(gy::SaveGLMFile(fitted, dir.File("fit.glm")));

    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    ASSERT_TRUE(gy::ReadGLMFile(doc, dir.File("fit.glm")));
    ASSERT_TRUE(doc.HasLinkedVTC());
    bool ran = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<COverlayGLMDlg*>(w);
            if (!dlg || !dlg->isVisible())
                continue;
            ran = true;
            EXPECT_EQ(dlg->windowTitle(), " Overlay GLM Contrasts and Contribution Maps - fit.glm");
            dlg->OnListClick(0, 4, Qt::NoModifier);  // +1
            dlg->OnListClick(2, 4, Qt::NoModifier);
            dlg->OnListClick(2, 4, Qt::NoModifier);  // -1
            OverlayChild<QPushButton>(*dlg, IDOK)->click();
            return;
        }
    });
    ASSERT_TRUE(doc.ExecuteCommand(ID_ANALYSIS_OVERLAY_GLM));
    ASSERT_TRUE(ran);
    ASSERT_EQ(doc.m_GLM.contrasts.nContrasts, 1);
    EXPECT_EQ(ShownValues(doc, 0), (std::vector<int>{1, 0, -1, 0}));
    const std::vector<float> shown = Shown3DMap(doc);
    ASSERT_FALSE(shown.empty());

    // The same contrast through the GLM routine on another read of the file.
    auto mapOf = [&](const std::string& path) {
        CGyroluxDoc other;
        other.m_strDataType = ".vmr";
        other.m_nDimX = other.m_nDimY = other.m_nDimZ = 256;
        EXPECT_TRUE(gy::ReadGLMFile(other, path));
        gy::AddContrast(other.m_GLM.contrasts, 4, 3);
        gy::SetContrastValue(other.m_GLM.contrasts, 0, 0, 1);
        gy::SetContrastValue(other.m_GLM.contrasts, 0, 2, -1);
        EXPECT_TRUE(gy::ComputeGLMMaps(other));
        return Shown3DMap(other);
    };
    const std::vector<float> expected = mapOf(dir.File("fit.glm"));
    ASSERT_EQ(expected.size(), shown.size());
    EXPECT_EQ(std::memcmp(expected.data(), shown.data(), shown.size() * sizeof(float)), 0);
    float peak = 0.0f;
    for (float v : shown)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.0f);

    ASSERT_TRUE(gy::SaveGLMFile(doc, dir.File("saved.glm")));
    const std::vector<float> reloaded = mapOf(dir.File("saved.glm"));
    ASSERT_EQ(reloaded.size(), shown.size());
    EXPECT_EQ(std::memcmp(reloaded.data(), shown.data(), shown.size() * sizeof(float)), 0);
}

TEST(OverlayGLMDlg, CommandServesProjectsAndVolumes)
{
    // Why: the command is on for the two kinds that hold GLMs.
    RegisterStatistics();
    CGyroluxDoc vmr, fmr, amr;
    vmr.m_strDataType = ".vmr";
    fmr.m_strDataType = ".fmr";
    amr.m_strDataType = ".amr";
    for (auto [doc, on] : {std::pair{&vmr, true}, std::pair{&fmr, true}, std::pair{&amr, false}}) {
        CCmdUI ui(ID_ANALYSIS_OVERLAY_GLM);
        ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*doc, ui));
        EXPECT_EQ(ui.m_bEnabled, on) << doc->m_strDataType;
    }
    bool listed = false;
    for (const GyMenuEntry& e : GyRegistry().MenuEntries(kMenuVMR))
        listed = listed || (e.id == ID_ANALYSIS_OVERLAY_GLM && e.text == "O&verlay General Linear Model...");
    EXPECT_TRUE(listed);
}
