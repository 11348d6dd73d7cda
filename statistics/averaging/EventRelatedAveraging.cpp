/*
 * Turns the region of a ROI time-course window into averaged event-related curves.
 * ExtractEventRelatedTimeCourses first collects the region, as pixels on a functional project or
 * as voxels on a volume, then fetches one region course per distinct file name and splits each
 * curve's flat trigger list into onsets per file. Files, curves and settings go together into
 * AverageEventRelatedCourses, and the resulting means and errors into the plot. On a volume each
 * file is opened in the document's averaging VTC, so its course is taken right after loading it. A
 * file that can't be used ends the run before the plot is touched.
 */
#include "statistics/averaging/EventRelatedAveraging.h"

#include "app/core/FileHelpers.h"
#include "app/core/ReferencedFile.h"
#include "document/GyroluxDoc.h"
#include "platform/WaitCursor.h"
#include "statistics/averaging/EventRelatedAveragingDlg.h"
#include "statistics/averaging/RegionCourses.h"
#include "view2d/plots/PlotWindowData.h"
#include "view2d/timecourses/AvgFile.h"
#include "view2d/timecourses/RegionTimeCourses.h"

#include <algorithm>
#include <map>

namespace {

// The curves of the window whose region is used: all, or the current one.
std::vector<std::size_t> AveragedRegions(const gy::ROITimeCourseWindowData& w, bool allWhenNoSlice)
{
    // Courses beyond kMaxROICourses are ignored, so the indices returned stay below that limit as
    // well as below the number of courses.
    const std::size_t n = std::min(w.m_Plot.courses.size(), static_cast<std::size_t>(gy::kMaxROICourses));
    std::vector<std::size_t> all;
    for (std::size_t e = 0; e < n; ++e)
        all.push_back(e);
    if (w.m_bAverage || n == 0)
        return all;
    // m_nCurve counts from 1 and is forced into the list: with three courses, 0 selects index 0
    // and 5 selects index 2. n is at least 1 here, which the clamp needs for its upper bound not
    // to fall below 0.
    const auto current = static_cast<std::size_t>(std::clamp(w.m_nCurve - 1, 0, static_cast<int>(n) - 1));
    // The fallback is only for callers that read the slice table as 1-based slices, where a value
    // below 1 means that there is none.
    if (allWhenNoSlice && w.m_Plot.info.slice[current] < 1)
        return all;
    return {current};
}

} // namespace

std::vector<gy::ROIPixelRecord> CollectROIPixels(const CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& w)
{
    // Each rectangle is selected on its own and nothing is merged, so a pixel lying in two of them
    // is listed twice.
    std::vector<gy::ROIPixelRecord> pixels;
    const gy::ROIInfoTables& info = w.m_Plot.info;
    for (const std::size_t e : AveragedRegions(w, true)) {
        // The table counts slices from 1, the document's arrays from 0. An entry of 0 becomes -1
        // and is skipped, before it can index the map arrays below.
        const int slice = info.slice[e] - 1;
        if (slice < 0 || slice >= std::min(doc.m_nSlices, 256))
            continue;
        gy::BandRegion band;
        band.valid = true;
        band.slice = slice;
        // The corners are 1-based and may come in either order: x1 = 12 and x2 = 5 give columns 4
        // to 11. Clipping to the image leaves first > last for a rectangle wholly outside, such as
        // x 70 to 80 on 64 columns (69 and 63), and the test below drops it.
        band.firstColumn = std::max(0, std::min(info.x1[e], info.x2[e]) - 1);
        band.lastColumn = std::min(doc.m_nDimX - 1, std::max(info.x1[e], info.x2[e]) - 1);
        band.firstRow = std::max(0, std::min(info.y1[e], info.y2[e]) - 1);
        band.lastRow = std::min(doc.m_nDimY - 1, std::max(info.y1[e], info.y2[e]) - 1);
        if (band.firstColumn > band.lastColumn || band.firstRow > band.lastRow)
            continue;
        gy::ROIMapTest test;
        test.map = doc.m_apMap2D1[slice];
        test.clusterSizes = doc.m_apClusterSizes[slice];
        test.mapType = doc.m_nMapType;
        test.threshold = doc.m_fMapThresholdMin;
        test.showPositive = doc.m_bShowPositive != 0;
        test.showNegative = doc.m_bShowNegative != 0;
        test.clusterSize = doc.m_nClusterSize;
        gy::ROIPixelSelection s = gy::SelectROIPixels(band, doc.m_nDimX, &test, {});
        for (gy::ROIPixelRecord& p : s.pixels) {
            // Records which curve's rectangle the pixel came from, since the sort below mixes the
            // rectangles.
            p.course = static_cast<int>(e);
            pixels.push_back(p);
        }
    }
    // A stable sort, so that within a slice the pixels keep the order of their rectangles.
    std::stable_sort(pixels.begin(), pixels.end(),
                     [](const gy::ROIPixelRecord& a, const gy::ROIPixelRecord& b) { return a.slice < b.slice; });
    return pixels;
}

std::vector<int> VoxelsOfShownVOI(const CGyroluxDoc& doc, int source)
{
    std::vector<int> voxels;
    if (source < 0 || source >= doc.m_nClusters || static_cast<std::size_t>(source) >= doc.m_aClusterVoxels.size())
        return voxels;
    const auto at = static_cast<std::size_t>(source);
    // A voxel takes four numbers here, of which the first three are x, y and z and the fourth is
    // not copied. Only whole groups count: ten numbers give two voxels.
    const std::vector<std::uint32_t>& quads = doc.m_aClusterVoxels[at];
    std::size_t count = quads.size() / 4;
    // The recorded cluster size can shorten the list but can't extend it past the stored numbers;
    // a negative size counts as 0.
    if (at < doc.m_anClusterSize.size())
        count = std::min(count, static_cast<std::size_t>(std::max(0, doc.m_anClusterSize[at])));
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            voxels.push_back(static_cast<int>(quads[4 * i + k]));
    return voxels;
}

std::vector<int> CollectROIVoxels(const CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& w)
{
    std::vector<int> voxels;
    // On a volume the slice table holds the index of a shown VOI, and 0 is a valid one. The
    // fallback for values below 1 must therefore stay off, hence false.
    for (const std::size_t e : AveragedRegions(w, false)) {
        const std::vector<int> some = VoxelsOfShownVOI(doc, w.m_Plot.info.slice[e]);
        voxels.insert(voxels.end(), some.begin(), some.end());
    }
    return voxels;
}

bool ComputeROITimeCourseFromFMR(const CGyroluxDoc& doc, const std::string& fmrPath,
                                 const std::vector<gy::ROIPixelRecord>& pixels, gy::EventAveragingFile& file,
                                 std::string& message)
{
    // The name as it stands, else in this system's form ('\\' as '/', no
    // drive letter).
    const std::string given = gy::AbsolutePath(fmrPath);
    const std::string path = FileExists(given) ? given : gy::AbsolutePath(gy::NormalizeStoredPath(fmrPath));
    // The document's slice count and image size are what the file has to match, because the pixels
    // were picked in the document's images.
    return gy::RegionCourseFromFmr(path, {doc.m_nSlices, doc.m_nDimX, doc.m_nDimY}, pixels, file.course, file.trMs,
                                   message);
}

bool ComputeVOITimeCourseFromVTC(CGyroluxDoc& doc, const std::string& vtcPath, const std::vector<int>& voxels,
                                 gy::EventAveragingFile& file, std::string& message)
{
    if (!doc.LoadVTCForAVG(vtcPath) || !doc.m_pAvgVTCFile) {
        message.clear();  // the loader has shown its message
        return false;
    }
    // Only a version 2 header supplies its own TR; for other versions the document's TR stands in.
    file.trMs = doc.m_pAvgVTCFile->Header().version == 2 ? doc.m_pAvgVTCFile->Header().tr : doc.m_fTR;
    return gy::RegionCourseFromVtc(*doc.m_pAvgVTCFile, voxels, file.course, message);
}

bool ReadVOITimeCourseFromVTCFile(CGyroluxDoc& doc, const std::string& vtcPath, int voi, gy::EventAveragingFile& file,
                                  std::string& message)
{
    // An index that is no shown VOI gives an empty voxel list, which RegionCourseFromVtc refuses
    // with a message.
    return ComputeVOITimeCourseFromVTC(doc, vtcPath, VoxelsOfShownVOI(doc, voi), file, message);
}

int ExtractEventRelatedTimeCourses(CGyroluxDoc& doc, const gy::AvgDefinition& def,
                                   const gy::ROITimeCourseWindowData& window, gy::PlotWindowData& plot,
                                   std::string& message)
{
    message.clear();
    // This exit returns 0 with an empty message.
    if (def.m_fAVGVersion < 2.0f || def.m_nCurves < 1)
        return 0;
    const bool vmr = doc.IsVMR();
    std::vector<gy::ROIPixelRecord> pixels;
    std::vector<int> voxels;
    if (vmr)
        voxels = CollectROIVoxels(doc, window);
    else
        pixels = CollectROIPixels(doc, window);

    // Every distinct file once; a curve without files averages the window's shown course.
    std::vector<gy::EventAveragingFile> files;
    // Keyed by the name exactly as the definition stores it, so one file written in two ways is
    // loaded twice.
    std::map<std::string, int> index;
    int shownIndex = -1;
    auto fileIndex = [&](const std::string& name) -> int {
        const auto it = index.find(name);
        if (it != index.end())
            return it->second;
        // A run the definition's names did not find: why, with the name as stored.
        if (const auto refused = def.m_refusedFiles.find(name); refused != def.m_refusedFiles.end()) {
            message = std::string("ERROR: Unable to open referenced ") + (vmr ? ".VTC file" : "functional project") +
                      " for reading!" + refused->second;
            return -1;
        }
        gy::EventAveragingFile f;
        const bool ok = vmr ? ComputeVOITimeCourseFromVTC(doc, name, voxels, f, message)
                            : ComputeROITimeCourseFromFMR(doc, name, pixels, f, message);
        if (!ok)
            return -1;  // reported (the VTC loader shows its own message)
        files.push_back(std::move(f));
        index[name] = static_cast<int>(files.size()) - 1;
        return index[name];
    };
    std::vector<gy::EventAveragingCurve> curves;
    int longest = 0;
    for (int c = 0; c < def.m_nCurves; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        gy::EventAveragingCurve curve;
        curve.timePoints = ci < def.m_aCurveTimePoints.size() ? def.m_aCurveTimePoints[ci] : 0;
        longest = std::max(longest, curve.timePoints);
        const std::vector<int>& triggers = def.m_aTriggerPoints[ci];
        const std::vector<std::string>& names = def.m_aCurveFiles[ci];
        const std::vector<unsigned>& starts = def.m_aCurveFileStarts[ci];
        if (names.empty()) {
            // Added once, on the first curve without files, and shared by later ones. It is the
            // average course or the current one, as the window shows it, cut or filled with zeros
            // to nTimePoints values.
            if (shownIndex < 0) {
                gy::EventAveragingFile f;
                const std::size_t n = window.m_Plot.courses.size();
                if (window.m_bAverage || n == 0)
                    f.course = window.m_Plot.average;
                else
                    f.course = window.m_Plot.courses[static_cast<std::size_t>(
                        std::clamp(window.m_nCurve - 1, 0, static_cast<int>(n) - 1))];
                f.course.resize(static_cast<std::size_t>(std::max(0, window.m_Plot.nTimePoints)));
                f.trMs = doc.m_fTR;
                files.push_back(std::move(f));
                shownIndex = static_cast<int>(files.size()) - 1;
            }
            curve.files.push_back(shownIndex);
            curve.onsets.push_back(triggers);
        }
        for (std::size_t f = 0; f < names.size(); ++f) {
            const int at = fileIndex(names[f]);
            if (at < 0)
                return 0;
            // Each start is the index of a file's first trigger, and its range ends where the next
            // file's begins. Ten triggers with starts 0 and 4 give the first file triggers 0 to 3
            // and the second 4 to 9. The limits to the list's size and max(from, to) keep the
            // range valid; starts that go backwards give no onsets.
            const std::size_t from = std::min<std::size_t>(starts[f], triggers.size());
            const std::size_t to = f + 1 < starts.size() ? std::min<std::size_t>(starts[f + 1], triggers.size())
                                                         : triggers.size();
            curve.files.push_back(at);
            curve.onsets.emplace_back(triggers.begin() + static_cast<std::ptrdiff_t>(from),
                                      triggers.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
        }
        curves.push_back(std::move(curve));
    }
    gy::EventAveragingSettings s;
    // Only exactly 3.0 takes resolution, protocol unit and pre-interval from the definition. Other
    // versions are sampled per volume from the onset on.
    s.version3 = def.m_fAVGVersion == 3.0f;
    s.protocolUnit = s.version3 ? def.m_nProtocolResolution : 1;
    s.dataResolution = s.version3 ? def.m_nDataResolution : -1;
    s.preInterval = s.version3 ? def.m_nPreInterval : 0;
    const int percent = def.PercentSwitch();
    // Version 3 switches are clamped to the modes 0 to 3, so 5 becomes 3. In older definitions a
    // switch of 1 or more means the file-based baseline.
    s.baselineMode = s.version3 ? std::clamp(percent, 0, 3) : (percent >= 1 ? 1 : 0);
    s.baselineFrom = def.m_nBaselineFrom;
    s.baselineTo = def.m_nBaselineTo;
    s.standardErrors = def.m_nStdErrOrStdDev >= 1;
    std::vector<gy::EventAverage> averages = gy::AverageEventRelatedCourses(files, curves, s);
    std::vector<std::vector<float>> values, errors;
    for (gy::EventAverage& a : averages) {
        values.push_back(std::move(a.mean));
        errors.push_back(std::move(a.error));
    }
    plot.SetCurves(std::move(values), std::move(errors));
    // The length comes from the definition's time points, not from how many epochs gave values.
    return longest;
}

bool CanRunEventRelatedAveraging(const CGyroluxDoc& doc)
{
    return doc.IsVMR() || doc.IsFMR();
}

void OnEventRelatedAveraging(CGyroluxDoc& doc)
{
    if (!CanRunEventRelatedAveraging(doc))
        return;
    // The dialog writes the definition itself, so its result needs no handling here.
    CEventRelatedAveragingDlg dlg(doc, doc.GetViewWidget());
    dlg.DoModal();
}
