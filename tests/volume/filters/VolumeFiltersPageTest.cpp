// The filters of the Segmentation page on a document, the histogram of marked
// voxels with its plot window, the grey/white analysis on a document, and the
// Segmentation Options and Calcarine Cut dialogs with their value records.

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "VolumeToolsFixture.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "view2d/plots/2DPlotDlg.h"
#include "volume/tools/3DPropertyPage5.h"
#include "volume/tools/3DPropertyPage6.h"
#include "volume/tools/VolumeToolsValues.h"
#include "volume/cortex/CalcarineCutDlg.h"
#include "volume/segmentation/SegmentationOptionsDlg.h"
#include "volume/filters/VolumeFilters.h"
#include "volume/filters/VolumeFiltersDocument.h"

namespace {

using namespace gy;
using toolstest::ToolsFixture;
namespace pid = SegmentationPageId;
namespace oid = SegmentationOptionsId;

// Packs the value as two bytes, low byte first, so 18 becomes 0x12 0x00. The braces build a
// two-character string, which keeps the zero byte that a C string would end at. Bits above the
// sixteenth are dropped.
std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

// Plot windows are found by caption because the calls under test do not hand them back. The result
// is the first match, or null when none is open; the caller does not take ownership.
C2DPlotDlg* PlotWindow(const std::string& caption)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = dynamic_cast<C2DPlotDlg*>(w); dlg && dlg->m_strCaption == caption)
            return dlg;
    return nullptr;
}

void ClosePlotWindows()
{
    // topLevelWidgets returns a list of its own, so deleting windows while walking it does not
    // disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<C2DPlotDlg*>(w))
            delete w;
}

// Fixture with a small patterned document, the tools sheet opened on the Segmentation tab, and a
// snapshot of the untouched voxels. The tests click real buttons and compare the document with
// that snapshot.
class FiltersPage : public ToolsFixture {
protected:
    // Three different sizes, so that swapped axes or a wrong stride show up as a mismatch. They
    // give 4032 voxels.
    static constexpr int X = 18, Y = 16, Z = 14;

    void SetUp() override
    {
        // Neighbours differ along each axis, so smoothing has something to change. Values stay
        // within 20..219; voxel (1, 1, 1) gets 20 + 49 = 69. The marks 230 and 240 that tests
        // write later therefore cannot occur in the pattern by chance.
        MakeDocument(X, Y, Z, [](int i, int j, int k) { return static_cast<unsigned char>(20 + (i * 7 + j * 13 + k * 29) % 200); });
        OpenTools();
        sheet->ActivateTab(kTabSegmentation);
        page = sheet->m_Page6;
        // A fatal failure here ends SetUp and googletest skips the test body, so no test runs
        // without its page or snapshot.
        ASSERT_NE(page, nullptr);
        original = Volume();
    }
    void TearDown() override
    {
        // Plot windows are top-level widgets, so one left open could be found by its caption in a
        // later test.
        ClosePlotWindows();
        ToolsFixture::TearDown();
    }

    std::vector<unsigned char> Volume() const
    {
        // Copies the voxels, so the result keeps its values when a filter later rewrites the
        // document's buffer.
        return std::vector<unsigned char>(doc->m_pVMRData, doc->m_pVMRData + std::size_t(X) * Y * Z);
    }
    // The first index runs fastest: (1, 1, 1) lies at (1 * 16 + 1) * 18 + 1 = 307.
    std::size_t Index(int i, int j, int k) const { return (std::size_t(k) * Y + j) * X + i; }
    // Controls carry their numeric id as object name. An unknown id gives null, and the callers
    // use the pointer without checking it.
    QPushButton* Button(int controlId) const { return sheet->findChild<QPushButton*>(QString::number(controlId)); }
    void WriteVolumeFile(const std::string& path, const std::vector<unsigned char>& voxels) const
    {
        // The layout is three 16-bit sizes, then the voxels with no padding. The temporary stream
        // is destroyed at the end of the statement, so the file is flushed and closed before the
        // function returns. An existing file is replaced.
        std::ofstream(path, std::ios::binary)
            << U16(X) + U16(Y) + U16(Z) + std::string(reinterpret_cast<const char*>(voxels.data()), voxels.size());
    }

    C3DPropertyPage6* page = nullptr;
    // Voxels as SetUp left them: the reference for "unchanged" and the source for resetting the
    // document between runs.
    std::vector<unsigned char> original;
    // Each test has its own fixture object, so files written here are not shared between tests and
    // go away with it.
    QTemporaryDir dir;
};

TEST_F(FiltersPage, GaussianButtonSmoothsInsideTheBoxOnly)
{
    Type(pid::kFWHM, "2");
    // The page's Y limits bound the first array index, which is why the checks below test i and
    // not j.
    Type(pid::kBoxYMin, "3");  // i 3..12
    Type(pid::kBoxYMax, "12");
    ASSERT_TRUE(Button(pid::kGaussian)->isEnabled());
    Button(pid::kGaussian)->click();
    const std::vector<unsigned char> now = Volume();
    int changed = 0;
    for (int k = 0; k < Z; ++k)
        for (int j = 0; j < Y; ++j)
            for (int i = 0; i < X; ++i) {
                const std::size_t q = Index(i, j, k);
                if (i < 3 || i > 12)
                    EXPECT_EQ(now[q], original[q]);
                else if (now[q] != original[q])
                    ++changed;
            }
    // The box holds 10 * 16 * 14 = 2240 voxels. Without this count, a button that did nothing
    // would pass the loop above.
    EXPECT_GT(changed, 100);
    // The same as the filter on a copy of the original.
    std::vector<unsigned char> vol = original, scratch = original;
    // Both corners belong to a SegBox, hence 12 and the sizes minus one. The result is read from
    // the scratch buffer, which must start as a copy of the volume so that voxels outside the box
    // compare equal.
    SegBox box{{3, 0, 0}, {12, Y - 1, Z - 1}};
    GaussianFilterBytes(SegVolume{vol.data(), X, Y, Z}, scratch.data(), box, GaussianWeights(2, FilterKernelRadius(2)), 1);
    EXPECT_EQ(now, scratch);
}

TEST_F(FiltersPage, KernelsBeyondFiftyOneTapsDoNothing)
{
    // FWHM 15 gives radius 26 and thus 2 * 26 + 1 = 53 taps, while 14 gives 51 and still fits.
    // Both buttons must then leave the volume alone without showing a message.
    Type(pid::kFWHM, "15");
    MessageRecorder messages;
    Button(pid::kGaussian)->click();
    Button(pid::kSigma)->click();
    EXPECT_EQ(Volume(), original);
    EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(FiltersPage, SigmaWithRangeZeroKeepsValuesAndTheLastPlanes)
{
    // Why: with Range 0 every sample contributes the centre; the filter never
    // touches the box's last plane along each index.
    Type(pid::kFWHM, "1");
    Type(pid::kSigmaRange, "0");
    // The thread count is a global that outlives the test. The loop uses only non-fatal checks, so
    // a failed comparison still reaches the line that restores it.
    const int workers = g_nWorkerThreads;
    for (int jobs : {1, 2}) {
        g_nWorkerThreads = jobs;
        // The second run must start from the same input as the first, not from its output.
        std::memcpy(doc->m_pVMRData, original.data(), original.size());
        Button(pid::kSigma)->click();
        const std::vector<unsigned char> now = Volume();
        for (int k = 0; k < Z; ++k)
            for (int j = 0; j < Y; ++j)
                for (int i = 0; i < X; ++i) {
                    const std::size_t q = Index(i, j, k);
                    if (i == X - 1 || j == Y - 1 || k == Z - 1)
                        EXPECT_EQ(now[q], original[q]);
                    else
                        EXPECT_LE(std::abs(int(now[q]) - int(original[q])), 1) << q;
                }
    }
    g_nWorkerThreads = workers;
}

TEST_F(FiltersPage, FiltersWorkOnTheShownMap)
{
    // The map is much smaller than the volume. Its start and end positions are both included, so
    // six columns starting at 2 end at 7.
    const int nx = 6, ny = 5, nz = 4;
    doc->m_nMapXStart = 2;
    doc->m_nMapXEnd = 2 + nx - 1;
    doc->m_nMapYStart = 3;
    doc->m_nMapYEnd = 3 + ny - 1;
    doc->m_nMapZStart = 1;
    doc->m_nMapZEnd = 1 + nz - 1;
    doc->m_nMapType = 1;
    doc->m_pMap3D = GyAlloc<float>(std::size_t(nx) * ny * nz);
    for (int q = 0; q < nx * ny * nz; ++q)
        doc->m_pMap3D[q] = q % 3 == 0 ? 6.0f : 0.0f;
    // The document and the sheet's value record each hold this flag, so the test sets both and
    // clears both at the end.
    doc->m_bShow3DMap = 1;
    sheet->m_values.spatialTransf.bShow3DMap = 1;
    Type(pid::kFWHM, "2");
    Button(pid::kGaussian)->click();
    // With the map shown, the same button must filter the map in place of the volume.
    EXPECT_EQ(Volume(), original);
    double sum = 0.0;
    for (int q = 0; q < nx * ny * nz; ++q) {
        EXPECT_GT(doc->m_pMap3D[q], 0.0f);
        EXPECT_LT(doc->m_pMap3D[q], 6.0f);
        sum += doc->m_pMap3D[q];
    }
    // Taps outside the map take the voxel's own value, so the sum is not kept exactly and the mean
    // needs some tolerance.
    EXPECT_NEAR(sum / (nx * ny * nz), 2.0, 0.5);
    doc->m_bShow3DMap = 0;
    sheet->m_values.spatialTransf.bShow3DMap = 0;
}

TEST_F(FiltersPage, MarkedVoxelHistogramNeedsMoreThanAHundredVoxels)
{
    const std::string reference = (dir.path() + "/reference.vmr").toStdString();
    std::vector<unsigned char> ref(original.size(), 100);
    // Even positions get 150 and odd ones 100, so the histogram tells which reference voxels were
    // counted.
    for (std::size_t q = 0; q < ref.size(); q += 2)
        ref[q] = 150;
    WriteVolumeFile(reference, ref);
    // The pair sits on both sides of the limit: 100 marks are refused and 101 accepted. The
    // refused case must run first, because its check expects that no plot window exists yet.
    for (int marked : {100, 101}) {
        std::memcpy(doc->m_pVMRData, original.data(), original.size());
        for (int q = 0; q < marked; ++q)
            doc->m_pVMRData[q] = 240;
        const std::vector<unsigned char> before = Volume();
        MessageRecorder messages;
        IntensityHistogram raw{}, smoothed{};
        // A count can't be negative, so -5 reveals whether a refused call wrote to its outputs.
        raw[0] = -5;
        const bool ok = ComputeMarkedVoxelHistogram(*doc, reference, &raw, &smoothed, true);
        EXPECT_EQ(Volume(), before) << marked;  // the volume is the document's again
        if (marked == 100) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(messages.Has("ERROR: Not enough voxels (N > 100)"));
            EXPECT_EQ(raw[0], -5);  // outputs untouched
            EXPECT_EQ(PlotWindow("Intensity histogram for marked voxels"), nullptr);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(messages.Count(), 0u);
            // Marks cover positions 0..100, which are 51 even and 50 odd ones. The counts come
            // from the reference file's intensities, not from the value 240 in the document.
            EXPECT_EQ(raw[150], 51);
            EXPECT_EQ(raw[100], 50);
            C2DPlotDlg* plot = PlotWindow("Intensity histogram for marked voxels");
            ASSERT_NE(plot, nullptr);
            EXPECT_EQ(plot->m_nCurves, 2);
            // Over two curves this averages 226 points each, as do the 2260 points over ten curves
            // in the grey/white test.
            EXPECT_EQ(plot->m_nTotalPoints, 452);
            EXPECT_EQ(plot->m_nLineColorG[0], 255);
            EXPECT_EQ(plot->m_nLineColorB[1], 0);
        }
    }
}

TEST_F(FiltersPage, GreyWhiteAnalysisOfASmallVolumeStopsWithItsMessage)
{
    MessageRecorder messages;
    const GreyWhiteAnalysis a =
        AnalyseDocumentGreyWhitePeaks(*doc, sheet->m_values.segmentation, GreyWhiteSettings{}, true);
    // The fixture's 18 x 16 x 14 volume is refused before any plot appears, although plots are
    // requested by the last argument.
    EXPECT_EQ(a.status, GreyWhiteStatus::VolumeTooSmall);
    EXPECT_TRUE(messages.Has("ERROR: "));
    EXPECT_EQ(PlotWindow("Grey and white matter peaks"), nullptr);
}

TEST_F(FiltersPage, OptionsDialogValuesRoundTripThroughItsControls)
{
    CSegmentationOptionsDlg dlg(sheet);
    SegmentationOptionsValues v;
    v.nVoxelListSize = 12345;
    v.nMarkedCount = 7;
    v.bInPlane = 1;
    v.bSmoothR = 0;
    v.bSmoothLags = 0;
    v.bSmoothLagsCircular = 1;
    v.strMaskFile = "/tmp/mask.vmr";
    v.nMaskMin = 12;
    v.nMaskMax = 34;
    v.bBorderForeground = 1;
    v.nIsoNeighbourhood = 2;
    v.nIsoNeighbours = 9;
    v.nTraceValue = 231;
    dlg.m_values = v;
    dlg.UpdateData(false);
    // Resetting the record means that the values checked below can only have come back through the
    // controls.
    dlg.m_values = SegmentationOptionsValues{};
    ASSERT_TRUE(dlg.UpdateData(true));
    const SegmentationOptionsValues& r = dlg.m_values;
    EXPECT_EQ(r.nVoxelListSize, 12345);
    EXPECT_EQ(r.nMarkedCount, 7);
    EXPECT_EQ(r.bInPlane, 1);
    EXPECT_EQ(r.bSmoothR, 0);
    EXPECT_EQ(r.bSmoothLags, 0);
    EXPECT_EQ(r.bSmoothLagsCircular, 1);
    EXPECT_EQ(r.strMaskFile, "/tmp/mask.vmr");
    EXPECT_EQ(r.nMaskMin, 12);
    EXPECT_EQ(r.nMaskMax, 34);
    EXPECT_EQ(r.bBorderForeground, 1);
    EXPECT_EQ(r.nIsoNeighbourhood, 2);
    EXPECT_EQ(r.nIsoNeighbours, 9);
    EXPECT_EQ(r.nTraceValue, 231);

    // Clicking one lag box clears the other; a checking-mode box acts at once.
    dlg.findChild<QCheckBox*>(QString::number(oid::kSmoothLags))->click();
    EXPECT_FALSE(dlg.findChild<QCheckBox*>(QString::number(oid::kSmoothLagsCircular))->isChecked());
    dlg.findChild<QCheckBox*>(QString::number(oid::kSegmentForeground))->click();
    EXPECT_FALSE(dlg.findChild<QCheckBox*>(QString::number(oid::kBorderForeground))->isChecked());
    // The document changes on the click itself, with no UpdateData call or closing of the dialog
    // in between.
    EXPECT_EQ(doc->m_nSegCheckMode, 1);

    // A field that is not an integer is refused.
    dlg.findChild<QLineEdit*>(QString::number(oid::kMaskMin))->setText("abc");
    MessageRecorder messages;
    EXPECT_FALSE(dlg.UpdateData(true));
    EXPECT_EQ(messages.Count(), 1u);
}

TEST_F(FiltersPage, CheckingModeBringsTheSpatialPageUpToDate)
{
    // Why: a checking-mode box of the options dialog also brings the Spatial
    // Transf page's secondary-volume state up to date: without a secondary
    // volume none is shown; with one "Show 3D map" is cleared.
    const std::size_t voxels = std::size_t(X) * Y * Z;
    doc->m_pByteMap = GyAlloc<unsigned char>(voxels);
    std::fill_n(doc->m_pByteMap, voxels, 0);
    auto* show3DMap = sheet->findChild<QCheckBox*>(QString::number(SpatialTransfPageId::kShow3DMap));
    ASSERT_NE(show3DMap, nullptr);
    sheet->m_values.spatialTransf.bShow3DMap = 1;
    // Passing false copies the record into the controls, so box and record agree before the dialog
    // acts on them.
    sheet->m_Page5->UpdateData(false);
    ASSERT_TRUE(show3DMap->isChecked());

    CSegmentationOptionsDlg dlg(sheet);
    // ShowsSecondaryVolume must be false after the click, which shows that the refresh handles
    // this leftover value.
    doc->m_nLinkDirection = 1;  // a stale state: no secondary volume is loaded
    dlg.findChild<QCheckBox*>(QString::number(oid::kSegmentForeground))->click();
    EXPECT_EQ(doc->m_nSegCheckMode, 1);
    EXPECT_FALSE(doc->ShowsSecondaryVolume());
    EXPECT_TRUE(show3DMap->isChecked()) << "no secondary volume: the map stays";

    doc->m_pSecondaryVMR = GyAlloc<unsigned char>(voxels);
    std::fill_n(doc->m_pSecondaryVMR, voxels, 0);
    doc->m_nSecondaryDimZ = Z;
    // Choosing the other mode runs the same refresh, now with a secondary volume present. Record
    // and check box must both be cleared, or the page would disagree with its values.
    dlg.findChild<QCheckBox*>(QString::number(oid::kBorderForeground))->click();
    EXPECT_EQ(doc->m_nSegCheckMode, 2);
    EXPECT_TRUE(doc->ShowsSecondaryVolume());
    EXPECT_EQ(sheet->m_values.spatialTransf.bShow3DMap, 0);
    EXPECT_FALSE(show3DMap->isChecked());
}

TEST_F(FiltersPage, OptionsDialogCountsAndMasks)
{
    for (int q = 0; q < 50; ++q)
        doc->m_pVMRData[Index(q % 10, q / 10, 0)] = 240;
    CSegmentationOptionsDlg dlg(sheet);
    dlg.m_values.nLabel = 240;
    const std::string maskPath = (dir.path() + "/mask.vmr").toStdString();
    std::vector<unsigned char> mask(original.size(), 0);
    // One non-zero mask voxel separates the two commands: merging writes its 230 into the volume,
    // masking then keeps that voxel and zeroes voxels such as (5, 5, 5), which began at 20 + 245 %
    // 200 = 65.
    mask[Index(1, 1, 1)] = 230;
    WriteVolumeFile(maskPath, mask);
    dlg.m_values.strMaskFile = maskPath;
    dlg.UpdateData(false);
    dlg.findChild<QPushButton*>(QString::number(oid::kCountMarked))->click();
    EXPECT_EQ(dlg.m_values.nMarkedCount, 50);
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QString::number(oid::kMarkedCount))->text(), "50");

    dlg.findChild<QPushButton*>(QString::number(oid::kMaskMerge))->click();
    EXPECT_EQ(doc->m_pVMRData[Index(1, 1, 1)], 230);
    dlg.findChild<QPushButton*>(QString::number(oid::kMask))->click();
    EXPECT_EQ(doc->m_pVMRData[Index(1, 1, 1)], 230);
    EXPECT_EQ(doc->m_pVMRData[Index(5, 5, 5)], 0);

    // A mask of another size changes nothing.
    const std::vector<unsigned char> before = Volume();
    // Only the header's third size differs; the voxel data keep the old length. The refusal must
    // therefore rest on the sizes in the header.
    std::ofstream(maskPath, std::ios::binary) << U16(X) + U16(Y) + U16(Z + 1) + std::string(original.size(), '\0');
    MessageRecorder messages;
    dlg.findChild<QPushButton*>(QString::number(oid::kMask))->click();
    EXPECT_EQ(messages.LastText(), "ERROR: Dimensions of mask file do not fit with project .vmr file!\n" + maskPath);
    EXPECT_EQ(Volume(), before);
}

TEST_F(FiltersPage, ApplyingTheOptionsSetsTheDocumentAndThePresetBox)
{
    SegmentationOptionsValues v;
    v.FromDocument(1, 0, 0, 0, 3000000);
    v.ClickSmoothLagsCircular(true);
    // The record and the document hold opposite senses: smoothing R off must arrive as m_bLagKeepR
    // = 1.
    v.bSmoothR = 0;
    v.bInPlane = 1;
    v.nVoxelListSize = 5000;
    v.bMidsagittalBoxRequest = true;
    bool automaticRun = false;
    // The hook replaces the automatic run with a flag, so the test sees the request without
    // running a segmentation. It captures a local by reference and must be reset before the test
    // returns.
    g_hookRunAutomaticSegmentation.Set([&](C3DPropertySheet&, SegmentationOptionsValues&) { automaticRun = true; });
    v.bAutomaticSegmentationRequest = true;
    ApplySegmentationOptions(*sheet, v);
    g_hookRunAutomaticSegmentation.Reset();
    EXPECT_TRUE(automaticRun);
    EXPECT_EQ(doc->m_nLagSmoothing, 2);
    EXPECT_EQ(doc->m_bLagKeepR, 1);
    EXPECT_EQ(doc->m_bInPlane, 1);
    EXPECT_EQ(sheet->m_values.segmentation.nListCapacity, 5000);
    const SegBox box = sheet->m_values.segmentation.Box();
    // These limits lie beyond the 18 x 16 x 14 document, so they come from the preset and are not
    // cut to the document's size.
    EXPECT_EQ(box.lo[0], 90);
    EXPECT_EQ(box.hi[1], 150);
    EXPECT_EQ(box.lo[2], 128);
}

TEST(CalcarineCutDialog, ShowsTheOpenersValuesAndRefusesNonIntegers)
{
    CCalcarineCutDlg dlg;
    dlg.m_values.bUseCalcarineVertices = 1;
    // The -1 checks that a negative entry is shown as a plain number and not as an empty field.
    const int vertices[5] = {10, 20, -1, 40, 50};
    std::copy(std::begin(vertices), std::end(vertices), dlg.m_values.anCalcarineVertices);
    dlg.UpdateData(false);
    auto edit = [&](int v) { return dlg.findChild<QLineEdit*>(QString::number(CalcarineCutId::kVertices[v])); };
    EXPECT_EQ(edit(0)->text(), "10");
    EXPECT_EQ(edit(2)->text(), "-1");
    EXPECT_TRUE(dlg.findChild<QCheckBox*>(QString::number(CalcarineCutId::kUseVertices))->isChecked());
    edit(3)->setText("-7");
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.m_values.anCalcarineVertices[3], -7);
    edit(1)->setText("2x");
    MessageRecorder messages;
    EXPECT_FALSE(dlg.UpdateData(true));
    // A refused entry leaves the earlier value in the record; "2x" must not be read as 2.
    EXPECT_EQ(dlg.m_values.anCalcarineVertices[1], 20);
    EXPECT_EQ(messages.Count(), 1u);
}

}  // namespace

namespace {

// Has no SetUp of its own because its test builds a larger document and calls the analysis
// directly, without the tools sheet.
class GreyWhiteDocument : public ToolsFixture {
protected:
    void TearDown() override
    {
        ClosePlotWindows();
        ToolsFixture::TearDown();
    }
};

TEST_F(GreyWhiteDocument, AnalysisShowsBothPlotsAndTheMeans)
{
    // Grey matter at 90 and white matter at 140 in every row of a 256-cube.
    MakeDocument(256, 256, 256, [](int i, int, int k) {
        if (i < 60 || i >= 200 || k < 60 || k >= 200)
            return static_cast<unsigned char>(0);
        // A third of the block is grey, 88..92, and the rest white, 138..142, so the means are
        // near 90 and 140. At i = k = 60 the sum 120 divides by 3 and gives 88; at i = 61 it does
        // not and gives 140. The second index is ignored.
        return static_cast<unsigned char>((i + k) % 3 ? 138 + (i * 7 + k) % 5 : 88 + (i + k * 3) % 5);
    });
    SegmentationPageValues page;
    std::vector<std::string> status;
    const StatusTextHandler previous = SetStatusTextHandler([&](const std::string& t) { status.push_back(t); });
    MessageRecorder messages;
    const GreyWhiteAnalysis a = AnalyseDocumentGreyWhitePeaks(*doc, page, GreyWhiteSettings{false, true, 0.5f}, true);
    // Restored before the first ASSERT, which may leave the test early; the handler refers to a
    // local vector and must not outlive it.
    SetStatusTextHandler(previous);
    ASSERT_TRUE(a.Ok()) << GreyWhiteMessage(a.status);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_NEAR(a.meanGM, 90, 1);
    EXPECT_NEAR(a.meanWM, 140, 1);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), GreyWhiteMeansText(a));
    C2DPlotDlg* peaks = PlotWindow("Grey and white matter peaks");
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(peaks->m_nCurves, 2);
    EXPECT_EQ(peaks->m_nTotalPoints, 234);
    EXPECT_EQ(peaks->m_nLineColorR[0], 255);
    EXPECT_EQ(peaks->m_nLineColorB[1], 255);
    C2DPlotDlg* rows = PlotWindow("Smoothed intensity histogram");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->m_nCurves, 10);
    EXPECT_EQ(rows->m_nTotalPoints, 2260);
    // The step is 255 / 9 rounded up in single precision. A step rounded down would truncate to
    // 254 for the last curve.
    EXPECT_EQ(rows->m_nLineColorR[9], 255);  // trunc(28.333334 x 9)
    EXPECT_EQ(rows->m_nLineColorB[0], 255);
}

}  // namespace
