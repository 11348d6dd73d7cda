#include "volume/filters/VolumeFiltersDocument.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "view2d/plots/2DPlotDlg.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/filters/VolumeFilters.h"
#include "volume/VolumeJobs.h"

using namespace gy;

namespace {

// The page's box with minima raised to 0 and maxima lowered to size - 1.
SegBox ClampedBox(SegmentationPageValues& values, const SegVolume& v)
{
    SegBox box = values.Box();
    box.Clamp(v, 0);
    values.SetBox(box);
    return box;
}

LagRules DocumentLagRules(const CGyroluxDoc& doc)
{
    LagRules rules;
    rules.lagMap = doc.m_nMapType == 3;
    rules.lags = doc.m_nLags;
    rules.smoothing = doc.m_nLagSmoothing;
    rules.keepR = doc.m_bLagKeepR != 0;
    return rules;
}

bool FilterAnatomy(CGyroluxDoc& doc, SegmentationPageValues& values, bool sigma, bool shift)
{
    const SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return false;
    const SegBox box = ClampedBox(values, v);
    const int fwhm = values.nFWHM;
    const int r = FilterKernelRadius(fwhm);
    SegmentationWaitCursor wait;
    if (!sigma) {
        unsigned char* copy = GyAlloc<unsigned char>(v.Size());
        if (!copy) {
            GyMessageBox("Insufficient memory!");
            return false;
        }
        std::memcpy(copy, v.data, v.Size());
        GaussianFilterBytes(v, copy, box, GaussianWeights(fwhm, r), FilterThreadsAvailable());
        GyFree(doc.m_pVMRData);
        doc.m_pVMRData = copy;
        VolumeEdited(doc);
        return true;
    }
    // The sigma filter: every upper bound excluded.
    if (box.hi[0] <= box.lo[0] || box.hi[1] <= box.lo[1] || box.hi[2] <= box.lo[2])
        return false;
    const std::size_t slice = std::size_t(v.dimX) * std::size_t(v.dimY);
    const std::size_t outSize = slice * std::size_t(box.hi[2] - box.lo[2]);
    unsigned char* out = GyAlloc<unsigned char>(outSize);
    if (!out) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    const std::vector<float> kernel = MakeSigmaKernel(fwhm);
    SigmaFilterInput in;
    in.volume = v.data;
    in.dimX = v.dimX;
    in.dimY = v.dimY;
    in.dimZ = v.dimZ;
    in.x0 = box.lo[0];
    in.x1 = box.hi[0];
    in.y0 = box.lo[1];
    in.y1 = box.hi[1];
    in.radius = r;
    in.sigma = float(values.nSigmaRange);
    in.kernel = kernel.data();
    in.output = out;
    in.outputFirstSlice = box.lo[2];
    if (g_nWorkerThreads <= 1 && shift)
        SigmaFilterShiftSlices(in, box.lo[2], box.hi[2]);
    else
        RunSigmaFilter(g_nWorkerThreads, in, box.lo[2], box.hi[2]);
    for (int k = box.lo[2]; k < box.hi[2]; ++k)
        for (int j = box.lo[1]; j < box.hi[1]; ++j)
            std::memcpy(v.data + v.Index(box.lo[0], j, k),
                        out + (std::size_t(k - box.lo[2]) * slice + std::size_t(j - box.lo[1]) * v.dimX),
                        std::size_t(box.hi[0] - box.lo[0]));
    GyFree(out);
    VolumeEdited(doc);
    return true;
}

bool FilterMap(CGyroluxDoc& doc, SegmentationPageValues& values, bool sigma)
{
    const int nx = doc.m_nMapXEnd - doc.m_nMapXStart + 1;
    const int ny = doc.m_nMapYEnd - doc.m_nMapYStart + 1;
    const int nz = doc.m_nMapZEnd - doc.m_nMapZStart + 1;
    if (!doc.m_pMap3D || nx <= 0 || ny <= 0 || nz <= 0)
        return false;
    const FloatGrid map{doc.m_pMap3D, nx, ny, nz};
    const int fwhm = values.nFWHM;
    const int r = FilterKernelRadius(fwhm);
    SegmentationWaitCursor wait;
    float* copy = GyAlloc<float>(map.Size());
    if (!copy) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    std::memcpy(copy, map.data, map.Size() * sizeof(float));
    if (!sigma) {
        GaussianFilterMap(map, copy, GaussianWeights(fwhm, r), DocumentLagRules(doc), FilterThreadsAvailable());
    } else {
        const SegVolume v = PrimaryVolume(doc);
        SegBox box = values.Box();
        if (v.Valid())
            box = ClampedBox(values, v);
        const int lo[3] = {box.lo[0] - doc.m_nMapXStart, box.lo[1] - doc.m_nMapYStart, box.lo[2] - doc.m_nMapZStart};
        const int hi[3] = {box.hi[0] - doc.m_nMapXStart, box.hi[1] - doc.m_nMapYStart, box.hi[2] - doc.m_nMapZStart};
        const std::vector<float> kernel = MakeSigmaKernel(fwhm);
        SigmaFilterMap(map, copy, lo, hi, r, float(values.nSigmaRange), kernel.data(), DocumentLagRules(doc));
    }
    GyFree(doc.m_pMap3D);
    doc.m_pMap3D = copy;
    doc.SetModifiedFlag(true);
    return true;
}

QWidget* OwnerOr(QWidget* owner) { return owner ? owner : QApplication::activeWindow(); }

// A plot window with the given curves and their colours.
void ShowCurves(QWidget* owner, const std::string& title, std::vector<std::vector<float>> curves,
                const std::vector<std::array<int, 3>>& colours, int xTicks)
{
    C2DPlotDlg* dlg = Open2DPlotWindow(OwnerOr(owner), title);
    if (!dlg)
        return;
    dlg->m_bOverPlot = 1;
    dlg->m_bHorizontalArrangement = 0;
    dlg->m_bHorizontalLines = 0;
    dlg->m_bSegmentationInfo = 0;
    dlg->m_nXTickSeparation = xTicks;
    const int n = int(curves.size());
    dlg->SetCurveData(std::move(curves));
    for (int c = 0; c < n && c < int(colours.size()); ++c) {
        dlg->m_nLineColorR[std::size_t(c)] = colours[std::size_t(c)][0];
        dlg->m_nLineColorG[std::size_t(c)] = colours[std::size_t(c)][1];
        dlg->m_nLineColorB[std::size_t(c)] = colours[std::size_t(c)][2];
    }
    dlg->RefreshPlot();
}

template <class Array>
std::vector<float> AsFloats(const Array& a)
{
    return std::vector<float>(a.begin(), a.end());
}

}  // namespace

bool FilterVolume(CGyroluxDoc& doc, SegmentationPageValues& values, bool sigma, bool shift)
{
    if (!FilterKernelFits(values.nFWHM))
        return false;
    if (doc.m_bShow3DMap)
        return FilterMap(doc, values, sigma);
    return FilterAnatomy(doc, values, sigma, shift);
}

bool ComputeMarkedVoxelHistogram(CGyroluxDoc& doc, const std::string& referencePath, IntensityHistogram* raw,
                                 IntensityHistogram* smoothed, bool show, QWidget* owner)
{
    const SegVolume v = PrimaryVolume(doc);
    if (!v.Valid())
        return false;
    std::vector<std::uint8_t> saved;
    try {
        saved.assign(v.data, v.data + v.Size());
    } catch (const std::bad_alloc&) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    ReloadVMR(doc, referencePath);
    const SegVolume reference = PrimaryVolume(doc);
    int count = 0;
    IntensityHistogram h;
    if (reference.Valid() && reference.Size() == saved.size())
        h = MarkedVoxelHistogram(saved.data(), reference.data, saved.size(), &count);
    // The document's volume is the one it had, whatever the reload did.
    auto restore = [&] {
        const SegVolume now = PrimaryVolume(doc);
        if (now.Valid() && now.Size() == saved.size())
            std::memcpy(now.data, saved.data(), saved.size());
    };
    if (count <= kMinMarkedVoxels) {
        restore();
        GyMessageBox(kNotEnoughMarkedVoxelsMessage);
        return false;
    }
    IntensityHistogram s = h;
    SmoothHistogram(s.data(), kHistogramBins);
    restore();
    if (show)
        ShowCurves(owner, "Intensity histogram for marked voxels", {AsFloats(h), AsFloats(s)},
                   {{0, 255, 255}, {255, 255, 0}}, 25);
    if (raw)
        *raw = h;
    if (smoothed)
        *smoothed = s;
    return true;
}

void OnIntensityHistogram(CGyroluxDoc& doc)
{
    ComputeMarkedVoxelHistogram(doc, doc.m_strFMRPath, nullptr, nullptr, true);
}

GreyWhiteAnalysis AnalyseDocumentGreyWhitePeaks(CGyroluxDoc& doc, const SegmentationPageValues& values,
                                                const GreyWhiteSettings& settings, bool showPlots, QWidget* owner)
{
    const SegVolume v = PrimaryVolume(doc);
    GreyWhiteAnalysis a = AnalyseGreyWhitePeaks(v, values.Box(), settings);
    if (a.gapRows > 0)
        GyMessageBox(kPeakGapWarning);
    if (showPlots && a.rowHistograms.size() == std::size_t(kPeakRows)) {
        std::vector<std::vector<float>> peaks = {AsFloats(a.greyPeaks), AsFloats(a.whitePeaks)};
        ShowCurves(owner, "Grey and white matter peaks", std::move(peaks), {{255, 0, 0}, {0, 0, 255}}, 20);
        std::vector<std::vector<float>> rows;
        std::vector<std::array<int, 3>> colours;
        for (int c = 0; c < 10; ++c) {
            rows.push_back(AsFloats(a.rowHistograms[std::size_t(5 + 11 * c)]));
            colours.push_back({int(28.333334f * float(c)), 0, int(28.333334f * float(9 - c))});
        }
        ShowCurves(owner, "Smoothed intensity histogram", std::move(rows), colours, 25);
    }
    if (!a.Ok()) {
        GyMessageBox(GreyWhiteMessage(a.status));
        return a;
    }
    if (settings.gmToWMMethod)
        GySetStatusText(GreyWhiteMeansText(a));
    if (settings.peakWidthMethod)
        GySetStatusText(WhitePeakWidthText(a));
    return a;
}
