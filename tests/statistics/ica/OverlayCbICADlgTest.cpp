// The "Overlay cortex-based ICA" dialog and command on a volume holding ICA
// results: the boxes cycle, Select All leaves the confounds out, two-set
// coding needs both sets, names and colours are edited in place, the
// single-contrast file goes round, and OK makes the component map with the
// display options and the z scale of the components.
#include "statistics/ica/OverlayCbICADlg.h"

#include "StatisticsDocFixture.h"
#include "app/DialogControls.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "statistics/StatisticsRegistration.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/ica/IcaFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// A volume whose GLM state holds `components` ICA components and
// `confounds` confound columns over a 4 x 4 x 4 VTC box at resolution 3;
// component c has the value (c + 1) * (voxel % 3 - 1) at each voxel.
void MakeIcaVolume(CGyroluxDoc& doc, int components, int confounds)
{
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    doc.m_nVTCResolution = 3;
    doc.m_nVTCXStart = doc.m_nVTCYStart = doc.m_nVTCZStart = 60;
    doc.m_nVTCXEnd = doc.m_nVTCYEnd = doc.m_nVTCZEnd = 72;
    gy::GlmState& g = doc.m_GLM;
    g = gy::GlmState();
    const int n = components + confounds, T = 20;
    g.predictors = n;
    g.studies = confounds;
    g.timePoints = T;
    g.fileVersion = 1;
    g.voxels = 64;
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < n; ++j)
            g.design.push_back(j < components ? static_cast<float>(std::sin(0.3 * (j + 1) * t + j)) : (j == components ? 1.0f : static_cast<float>(t)));
    for (int j = 0; j < n; ++j) {
        g.predictorLabels.push_back(j < components ? "IC " + std::to_string(j + 1) : "Confound");
        g.predictorNames.push_back(j < components ? "Component " + std::to_string(j + 1) : "Study 1");
        g.predictorRed.push_back(255);
        g.predictorGreen.push_back(0);
        g.predictorBlue.push_back(0);
    }
    GyFree(doc.m_pGLMMaps);
    doc.m_pGLMMaps = GyAlloc<float>(static_cast<std::size_t>(n + 2) * 64);
    for (std::size_t v = 0; v < 64; ++v) {
        doc.m_pGLMMaps[v] = 0.7f;
        doc.m_pGLMMaps[64 + v] = 50.0f;
        for (int j = 0; j < n; ++j)
            doc.m_pGLMMaps[static_cast<std::size_t>(2 + j) * 64 + v] =
                static_cast<float>((j + 1) * (static_cast<int>(v % 3) - 1));
    }
    doc.m_bICALoaded = 1;
}

std::vector<int> IcaRowValues(const CGyroluxDoc& doc)
{
    return gy::IcaContrastValues(doc.m_GLM);
}

template <class W>
W* IcaOverlayChild(QWidget& dlg, int id)
{
    return dlg.findChild<W*>(gyui::IdName(id));
}

TEST(OverlayCbICADialog, BoxesCycleAndSelectAllLeavesTheConfoundsEmpty)
{
    CGyroluxDoc doc;
    MakeIcaVolume(doc, 4, 2);
    COverlayCbICADlg dlg(doc);
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.ComponentList()->topLevelItemCount(), 6);
    EXPECT_EQ(dlg.ComponentList()->topLevelItem(0)->text(0), "IC 1");
    EXPECT_EQ(dlg.ComponentList()->topLevelItem(1)->text(1), "Component 2");
    EXPECT_EQ(doc.m_GLM.contrasts.nContrasts, 1);  // one empty contrast made on opening

    // Three clicks on a box: 1, -1, 0; a click beside the box does nothing.
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        dlg.OnListClick(2, 5);
        seen.push_back(IcaRowValues(doc)[2]);
        EXPECT_EQ(dlg.RowState(2), seen.back() > 0 ? 2 : seen.back() < 0 ? 3 : 1);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 0}));
    dlg.OnListClick(2, 40);
    EXPECT_EQ(IcaRowValues(doc)[2], 0);

    IcaOverlayChild<QPushButton>(dlg, gy::IDC_OI_SELECT_ALL)->click();
    EXPECT_EQ(IcaRowValues(doc), (std::vector<int>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(dlg.RowState(5), 1);
    IcaOverlayChild<QPushButton>(dlg, gy::IDC_OI_DESELECT_ALL)->click();
    EXPECT_EQ(IcaRowValues(doc), (std::vector<int>(6, 0)));
}

TEST(OverlayCbICADialog, TwoSetCodingUnticksNegativeValuesAndNeedsBothSets)
{
    CGyroluxDoc doc;
    MakeIcaVolume(doc, 3, 1);
    COverlayCbICADlg dlg(doc);
    dlg.OnInitDialog();
    QCheckBox* negative = IcaOverlayChild<QCheckBox>(dlg, gy::IDC_OI_NEGATIVE);
    QCheckBox* twoSet = IcaOverlayChild<QCheckBox>(dlg, gy::IDC_OI_TWO_SET);
    EXPECT_TRUE(negative->isChecked());
    twoSet->click();
    EXPECT_FALSE(negative->isChecked());
    negative->click();  // ticked again while two-set is on: unticked
    EXPECT_FALSE(negative->isChecked());

    dlg.OnListClick(0, 3);  // plus only
    MessageRecorder messages;
    IcaOverlayChild<QPushButton>(dlg, IDOK)->click();
    EXPECT_EQ(messages.LastText(), gy::kOverlayIcaTwoSetMessage);
    EXPECT_EQ(dlg.result(), 0);  // still open
    dlg.OnListClick(1, 3);
    dlg.OnListClick(1, 3);  // minus
    IcaOverlayChild<QPushButton>(dlg, IDOK)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(doc.m_GLM.overlay.twoSetContribution);
    EXPECT_EQ(doc.m_GLM.contrasts.current, 0);
}

TEST(OverlayCbICADialog, NamesAndColoursAreEditedInPlace)
{
    CGyroluxDoc doc;
    MakeIcaVolume(doc, 3, 1);
    COverlayCbICADlg dlg(doc);
    dlg.OnInitDialog();
    QTreeWidget* list = dlg.ComponentList();

    dlg.OnEditName();  // no focused row: nothing
    EXPECT_EQ(dlg.EditedRow(), -1);
    list->setCurrentItem(list->topLevelItem(1));
    dlg.OnEditName();
    EXPECT_EQ(dlg.EditedRow(), 1);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Component 2");  // the name while it is edited
    dlg.OnEndNameEdit("Visual network");
    EXPECT_EQ(doc.m_GLM.predictorNames[1], "Visual network");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "IC 2");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Visual network");
    dlg.OnEditName();
    dlg.OnEndNameEdit("  ");  // an empty name is not taken
    EXPECT_EQ(doc.m_GLM.predictorNames[1], "Visual network");

    QColor offered;
    dlg.m_chooseColor = [&](const QColor& initial, QColor& chosen) {
        offered = initial;
        chosen = QColor(10, 200, 30);
        return true;
    };
    list->setCurrentItem(list->topLevelItem(2));
    IcaOverlayChild<QPushButton>(dlg, gy::IDC_OI_EDIT_COLOR)->click();
    EXPECT_EQ(offered, QColor(255, 0, 0));
    EXPECT_EQ(doc.m_GLM.predictorRed[2], 10u);
    EXPECT_EQ(doc.m_GLM.predictorGreen[2], 200u);
    EXPECT_EQ(doc.m_GLM.predictorBlue[2], 30u);
}

TEST(OverlayCbICADialog, SingleContrastFileRoundTripsAndRefusesAnotherCount)
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    MakeIcaVolume(doc, 3, 1);
    COverlayCbICADlg dlg(doc);
    dlg.OnInitDialog();
    dlg.OnListClick(0, 2);
    dlg.OnListClick(2, 2);
    dlg.OnListClick(2, 2);
    const std::string path = dir.File("components blank.ctr");
    dlg.OnSaveContrast(path);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "4\n\n+1\n 0\n-1\n 0\n");

    dlg.OnDeselectAll();
    dlg.OnLoadContrast(path);
    EXPECT_EQ(IcaRowValues(doc), (std::vector<int>{1, 0, -1, 0}));
    EXPECT_EQ(dlg.RowState(2), 3);

    MessageRecorder messages;
    std::ofstream(dir.File("five.ctr")) << "5\n\n1\n1\n1\n1\n1\n";
    dlg.OnLoadContrast(dir.File("five.ctr"));
    EXPECT_EQ(messages.LastText(), "ERROR: Contrast file assumes a different number of predictors than current GLM.");
    dlg.OnLoadContrast(dir.File("missing.ctr"));
    EXPECT_EQ(messages.LastText(), "ERROR: Unable to open specified file!");
    EXPECT_EQ(IcaRowValues(doc), (std::vector<int>{1, 0, -1, 0}));
}

TEST(OverlayCbICADialog, OkMakesTheComponentMapWithTheDisplayOptions)
{
    CGyroluxDoc doc;
    RegisterStatistics();
    MakeIcaVolume(doc, 3, 1);
    gy::AddContrast(doc.m_GLM.contrasts, 4, 4);
    gy::SetContrastValue(doc.m_GLM.contrasts, 0, 2, 1);

    gy::OverlayIcaValues both;
    ASSERT_TRUE(gy::ApplyOverlayCbICA(doc, both));
    EXPECT_EQ(doc.m_bShowPositive, 1);
    EXPECT_EQ(doc.m_bShowNegative, 1);
    ASSERT_NE(doc.m_pMap3D, nullptr);
    EXPECT_EQ(doc.m_nMapType, 1);
    EXPECT_EQ(doc.m_astrMapNames[0], "<GLM>");
    EXPECT_FLOAT_EQ(doc.m_fMaxICAValue, 3.0f);  // component 3 reaches 3 in magnitude
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMin, 3.0f);
    // Nearest sampling: a VMR voxel shows its VTC voxel's component value.
    const int W = 13;
    auto at = [&](int x, int y, int z) { return doc.m_pMap3D[((z - 60) * W + (y - 60)) * W + (x - 60)]; };
    const std::size_t v = (1 * 4 + 1) * 4 + 2;  // (x 67 -> 2, y 64 -> 1, z 64 -> 1)
    doc.m_bInterpolateGLMVMPs = 0;
    gy::OverlayIcaValues nearest;
    nearest.interpolation = false;
    ASSERT_TRUE(gy::ApplyOverlayCbICA(doc, nearest));
    EXPECT_FLOAT_EQ(at(67, 64, 64), doc.m_pGLMMaps[4 * 64 + v]);

    gy::OverlayIcaValues positiveOnly;
    positiveOnly.negative = false;
    ASSERT_TRUE(gy::ApplyOverlayCbICA(doc, positiveOnly));
    EXPECT_EQ(doc.m_bShowNegative, 0);
    EXPECT_TRUE(doc.m_GLM.overlay.positiveBetas);
    EXPECT_FALSE(doc.m_GLM.overlay.negativeBetas);
    EXPECT_EQ(doc.m_bInterpolateGLMVMPs, 1);
}

TEST(OverlayCbICADialog, CommandWithoutIcaResultsOpensAnEmptyList)
{
    CGyroluxDoc doc;
    MakeIcaVolume(doc, 3, 1);
    doc.m_bICALoaded = 0;  // a GLM of the component kind, not ICA results
    int rows = -1, contrasts = -1;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<COverlayCbICADlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        rows = dlg->ComponentList()->topLevelItemCount();
        contrasts = doc.m_GLM.contrasts.nContrasts;
        dlg->OnCancel();
    });
    gy::OnAnalysisOverlayCbICAComponents(doc);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(contrasts, 0);
    EXPECT_EQ(doc.m_pGLMMaps, nullptr);
    EXPECT_FALSE(doc.m_GLM.overlay.twoSetContribution);
}

}  // namespace

namespace {

TEST(ComponentMapsOfAProject, SliceMapsHoldTheContributionAsACorrelation)
{
    // Why: a component stack of a functional project becomes the first 2D
    // map of every slice, stored as 1 - value with the correlation colouring,
    // and the previous slice maps are replaced only once all are made.
    RegisterStatistics();
    CGyroluxDoc doc;
    MakeIcaVolume(doc, 3, 1);
    doc.m_strDataType = ".fmr";
    doc.m_nDimX = 4, doc.m_nDimY = 4, doc.m_nSlices = 4;  // 64 pixels, the stack's size
    doc.m_bICALoaded = 0;  // a GLM file of the component kind: contributions of fitted parts
    gy::GlmState& g = doc.m_GLM;
    gy::AddContrast(g.contrasts, 4, 4);
    gy::SetContrastValue(g.contrasts, 0, 0, 1);
    for (std::size_t v = 0; v < 64; ++v)
        doc.m_pGLMMaps[2 * 64 + v] = 0.1f * static_cast<float>(v % 4);  // b0
    double ss = 0.0, sum = 0.0;
    for (int t = 0; t < g.timePoints; ++t) {
        const double x = g.design[static_cast<std::size_t>(t) * 4];
        ss += x * x, sum += x;
    }
    const double ssx = ss - sum * sum / g.timePoints;
    ASSERT_TRUE(gy::ComputeGLMMaps(doc));
    EXPECT_EQ(doc.m_nMapType, 2);
    EXPECT_EQ(doc.m_bLagShowCorrelation, 1);
    EXPECT_EQ(doc.m_nMapSlices, 4);
    for (int z = 0; z < 4; ++z) {
        ASSERT_NE(doc.m_apMap2D1[z], nullptr);
        for (int p = 0; p < 16; ++p) {
            const std::size_t v = static_cast<std::size_t>(z * 16 + p);
            const double b = doc.m_pGLMMaps[2 * 64 + v];
            const double value = std::sqrt(b * b * ssx / 50.0);
            EXPECT_NEAR(doc.m_apMap2D1[z][p], value == 0.0 ? 0.0 : 1.0 - value, 1e-5) << z << " " << p;
        }
    }
}

}  // namespace
