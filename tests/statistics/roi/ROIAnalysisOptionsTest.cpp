// " ROI Analysis Options": the record's copy to and from the document, the
// dialog through its controls (also from the ROI analysis dialog's Options
// button), and the 2D view drawing the shown VOIs filled or as outlines, in
// one colour or each in its label colour, checked on the grabbed window.

#include "view2d/ViewToolsFixture.h"

#include "app/DialogControls.h"
#include "statistics/roi/ROIAnalysisDlg.h"
#include "statistics/roi/ROIAnalysisOptionsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <map>
#include <utility>

namespace {

using RoiPixel = std::pair<int, int>;

// The buffer's palette indices (only those that differ from `base` when given).
std::map<RoiPixel, int> RoiBufferPixels(viewtools::ShownVolume& v, const std::map<RoiPixel, int>* base = nullptr)
{
    v.view.RenderAndDraw();
    CDIB* buffer = v.view.GetBuffer();
    std::map<RoiPixel, int> out;
    const int w = buffer->GetWidth(), h = buffer->GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int value = *buffer->GetPixelAddress(x, y);
            if (!base || base->at({x, y}) != value)
                out[{x, y}] = value;
        }
    return out;
}

// The window shows each changed pixel in its palette colour.
void ExpectRoiWindowColours(viewtools::ShownVolume& v, const std::map<RoiPixel, int>& changed)
{
    v.view.OnDraw(nullptr);
    const QImage shot = v.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    CDIB* buffer = v.view.GetBuffer();
    for (const auto& [p, index] : changed) {
        const RGBQuad& c = buffer->GetBitmapInfo()->bmiColors[index];
        EXPECT_EQ(shot.pixel(static_cast<int>(p.first * dpr), static_cast<int>(p.second * dpr)),
                  qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue))
            << "window pixel " << p.first << "," << p.second;
    }
}

// Two shown VOIs: a 3 x 3 x 3 cube around the cursor (20, 15, 10), and a
// single voxel beside it in the same planes.
void AddShownRoiVOIs(CGyroluxDoc& doc)
{
    std::vector<std::uint32_t> cube;
    for (int z = 9; z <= 11; ++z)
        for (int y = 14; y <= 16; ++y)
            for (int x = 19; x <= 21; ++x)
                cube.insert(cube.end(), {std::uint32_t(x), std::uint32_t(y), std::uint32_t(z), 0u});
    doc.m_aClusterVoxels = {cube, {26u, 15u, 10u, 0u}};
    doc.m_anClusterSize = {27, 1};
    doc.m_nClusters = 2;
}

}  // namespace

TEST(ROIAnalysisOptions, RecordCopiesTheDocumentFlags)
{
    struct Case {
        int outline, colors;  // the document's flags before
        int wantOutline, wantColors;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 1, 0}, Case{0, 1, 0, 1}, Case{7, -1, 1, 1}}) {
        CGyroluxDoc doc;
        doc.m_bShowClusterBorders3D = c.outline;
        doc.m_bColorClustersByIndex = c.colors;
        const ROIAnalysisOptionsValues v = ROIAnalysisOptionsValues::FromDocument(doc);
        EXPECT_EQ(v.bShowOutline, c.wantOutline);
        EXPECT_EQ(v.bEnableColors, c.wantColors);
        CGyroluxDoc other;
        v.ApplyTo(other);
        EXPECT_EQ(other.m_bShowClusterBorders3D, c.wantOutline);
        EXPECT_EQ(other.m_bColorClustersByIndex, c.wantColors);
    }
    const ROIAnalysisOptionsValues defaults;
    EXPECT_EQ(defaults.bShowOutline, 0);
    EXPECT_EQ(defaults.bEnableColors, 0);
    CGyroluxDoc doc;
    doc.m_bShowClusterBorders3D = 1;
    doc.m_bColorClustersByIndex = 1;
    defaults.ApplyTo(doc);
    EXPECT_EQ(doc.m_bShowClusterBorders3D, 0);
    EXPECT_EQ(doc.m_bColorClustersByIndex, 0);
}

TEST(ROIAnalysisOptions, DialogBindsItsTwoBoxes)
{
    CROIAnalysisOptionsDlg dlg;
    EXPECT_EQ(dlg.objectName(), QStringLiteral("356"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" ROI Analysis Options"));
    auto* outline = gyui::FindControl<QCheckBox>(&dlg, ROIAnalysisOptionsId::kShowOutline);
    auto* colors = gyui::FindControl<QCheckBox>(&dlg, ROIAnalysisOptionsId::kEnableColors);
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(outline->text(), QStringLiteral("Show Outline of ROIs"));
    EXPECT_EQ(colors->text(), QStringLiteral("Enable ROI colors"));
    dlg.m_values.bEnableColors = 1;
    dlg.ToControls();
    EXPECT_FALSE(outline->isChecked());
    EXPECT_TRUE(colors->isChecked());
    outline->click();
    colors->click();
    gyui::FindControl<QPushButton>(&dlg, IDOK)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_values.bShowOutline, 1);
    EXPECT_EQ(dlg.m_values.bEnableColors, 0);
}

TEST(ROIAnalysisOptions, OptionsButtonSetsTheFlagsAndTheViewDrawsByThem)
{
    viewtools::ShownVolume v;
    CGyroluxDoc& doc = *v.doc;
    const std::map<RoiPixel, int> plain = RoiBufferPixels(v);
    AddShownRoiVOIs(doc);

    // Filled, one colour: every voxel of both VOIs in the three planes, 255.
    const std::map<RoiPixel, int> filled = RoiBufferPixels(v, &plain);
    ASSERT_EQ(filled.size(), 3u * 9u + 2u);  // the single voxel lies in the transversal and coronal planes
    for (const auto& [p, index] : filled)
        EXPECT_EQ(index, 255) << p.first << "," << p.second;
    ExpectRoiWindowColours(v, filled);

    // The Options button of the ROI analysis dialog: both boxes on, OK.
    CROIAnalysisDlg analysis(doc);
    analysis.OnInitDialog();
    auto* options = gyui::FindControl<QPushButton>(&analysis, ROIAnalysisId::kOptions);
    ASSERT_TRUE(options->isEnabled());
    bool answered = false;
    QTimer::singleShot(0, [&answered] {
        auto* dlg = qobject_cast<CROIAnalysisOptionsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* outline = gyui::FindControl<QCheckBox>(dlg, ROIAnalysisOptionsId::kShowOutline);
        auto* colors = gyui::FindControl<QCheckBox>(dlg, ROIAnalysisOptionsId::kEnableColors);
        EXPECT_FALSE(outline->isChecked());
        EXPECT_FALSE(colors->isChecked());
        outline->click();
        colors->click();
        gyui::FindControl<QPushButton>(dlg, IDOK)->click();
        answered = true;
    });
    options->click();
    ASSERT_TRUE(answered);
    EXPECT_EQ(doc.m_bShowClusterBorders3D, 1);
    EXPECT_EQ(doc.m_bColorClustersByIndex, 1);

    // Outlines in the label colours: the cube's centre row of each plane is
    // left out (8 of 9 pixels), the lone voxel is its own outline; the first
    // VOI is drawn with 245, the second with 244.
    const std::map<RoiPixel, int> outlined = RoiBufferPixels(v, &plain);
    ASSERT_EQ(outlined.size(), 3u * 8u + 2u);
    int first = 0, second = 0;
    for (const auto& [p, index] : outlined) {
        EXPECT_TRUE(filled.count(p)) << p.first << "," << p.second;
        first += index == 245;
        second += index == 244;
    }
    EXPECT_EQ(first, 24);
    EXPECT_EQ(second, 2);
    ExpectRoiWindowColours(v, outlined);

    // Cancel keeps the flags.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CROIAnalysisOptionsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        gyui::FindControl<QCheckBox>(dlg, ROIAnalysisOptionsId::kShowOutline)->click();
        gyui::FindControl<QPushButton>(dlg, IDCANCEL)->click();
    });
    analysis.OnOptions();
    EXPECT_EQ(doc.m_bShowClusterBorders3D, 1);
    EXPECT_EQ(doc.m_bColorClustersByIndex, 1);
}
