/*
 * Holds the window-independent rules for ROI time courses: coordinate conversion, position slots,
 * correlation with a reference, and entering a course into a window's data.
 * PutCourseIntoWindowData is the centre; it picks the curve index, then keeps courses, patches,
 * info tables and pixel records in step under that index. It reports errors, warnings and a freed
 * surface patch in its outcome, and the caller acts on them. LowerSurfacePatchesAbove serves that
 * last case once the patch is gone.
 */
#include "view2d/timecourses/RegionTimeCourses.h"

#include "math/Statistics.h"
#include "view2d/plots/PlotFormat.h"

#include <algorithm>
#include <cmath>

namespace gy {

// The axes are both permuted and reversed around ac. With ac = (128, 128, 128), Talairach (10,
// -20, 5) gives x = 148, y = 123, z = 118, and AnatomicalToTalairach leads back.
void TalairachToAnatomical(int t1, int t2, int t3, const int ac[3], int& x, int& y, int& z)
{
    x = ac[0] - t2;
    y = ac[1] - t3;
    z = ac[2] - t1;
}

void AnatomicalToTalairach(double x, double y, double z, const int ac[3], double& tx, double& ty, double& tz)
{
    tx = ac[2] - z;
    ty = ac[0] - x;
    tz = ac[1] - y;
}

// Takes the lowest free slot: with 0 and 2 in use it returns 1. When none is free, the last slot
// is shared.
int ChooseWindowPositionSlot(const std::vector<int>& openWindowSlots)
{
    const std::size_t considered = std::min<std::size_t>(openWindowSlots.size(), kTimeCourseWindowSlots);
    for (int slot = 0; slot < kTimeCourseWindowSlots; ++slot) {
        const auto end = openWindowSlots.begin() + static_cast<std::ptrdiff_t>(considered);
        if (std::find(openWindowSlots.begin(), end, slot) == end)
            return slot;
    }
    return kTimeCourseWindowSlots - 1;
}

// Time points without a reference value are left out of both series, so the pairs stay aligned.
// Fewer than 3 pairs give r = 0 and p = 1.
void ROICorrelationWithReference(const std::vector<float>& curve, const ReferenceCourse& reference, int n, float& r,
                                 float& p)
{
    std::vector<float> x, y;
    const int limit = std::min<int>(n, static_cast<int>(std::min(curve.size(), reference.size())));
    for (int t = 0; t < limit; ++t)
        if (const std::optional<float>& v = reference[static_cast<std::size_t>(t)]) {
            x.push_back(curve[static_cast<std::size_t>(t)]);
            y.push_back(*v);
        }
    r = 0.0f;
    p = 1.0f;
    if (x.size() < 3)
        return;
    PearsonRWithP(x.data(), y.data(), static_cast<std::uint32_t>(x.size()), &r, &p);
}

// Closes the gap left by patch m: with m = 1, patches 0, 2 and -1 become 0, 1 and -1.
void LowerSurfacePatchesAbove(std::vector<int>& patches, int m)
{
    for (int& patch : patches)
        if (patch > m)
            --patch;
}

std::string ROIWindowTitle(const std::string& vtcFile)
{
    // Both kinds of path separator are accepted, so "data/run1.vtc" appears as <run1.vtc>.
    const std::size_t cut = vtcFile.find_last_of("\\/");
    return "ROI Signal Time Course  <" + (cut == std::string::npos ? vtcFile : vtcFile.substr(cut + 1)) + ">";
}

// Both refusals come before the first change, so a refused request leaves the window data as it
// was.
ROIPutOutcome PutCourseIntoWindowData(ROITimeCourseWindowData& w, bool newWindow, const ROICourseRequest& r)
{
    ROIPutOutcome out;
    const int n = static_cast<int>(r.course.size());
    ROIPlotCurves& p = w.m_Plot;
    int e = 0;
    const bool add = !newWindow && r.mode == ROIWindowMode::AddCourse;
    if (newWindow) {
        p.courses.assign(1, r.course);
        p.nTimePoints = n;
        p.info = ROIInfoTables{};
        w.m_anPatch.assign(1, -1);
        w.m_aPixels.clear();
        w.m_nLastTime = n;
        e = 0;
    } else {
        // Curves of one window share a time axis. A different length is therefore accepted, with a
        // warning, only when the sole curve is being replaced.
        if (p.nTimePoints != n) {
            if (w.CurveCount() > 1 || add) {
                out.error = "ERROR: RTCs have different number of time points!";
                return out;
            }
            out.warning = "WARNING: RTC now has a different number of time points!";
            p.nTimePoints = n;
            w.m_nLastTime = n;
            if (p.courses.empty())
                p.courses.emplace_back();
            p.courses[0].resize(static_cast<std::size_t>(n), 0.0f);
        }
        if (add) {
            if (w.CurveCount() >= kMaxROICourses) {
                out.error = "ERROR: The time-course window holds " + std::to_string(kMaxROICourses) +
                            " time courses already!";
                return out;
            }
            // The index is taken before the push, so it is the position of the new curve.
            e = w.CurveCount();
            p.courses.push_back(r.course);
            w.m_anPatch.push_back(-1);
        } else {
            if (p.courses.empty())
                p.courses.emplace_back();
            e = w.CurveCount() - 1;
            p.courses[static_cast<std::size_t>(e)] = r.course;
            // The patch of the replaced curve is reported so that the caller can remove it from
            // the surface; -1 means there was none.
            if (static_cast<std::size_t>(e) < w.m_anPatch.size())
                out.removedPatch = std::max(-1, w.m_anPatch[static_cast<std::size_t>(e)]);
            // The pixels of the replaced curve go.
            w.m_aPixels.erase(std::remove_if(w.m_aPixels.begin(), w.m_aPixels.end(),
                                             [e](const ROIPixelRecord& px) { return px.course == e; }),
                              w.m_aPixels.end());
        }
        // The patch list must be as long as the curve list before it is indexed below.
        w.m_anPatch.resize(p.courses.size(), -1);
    }
    const auto ei = static_cast<std::size_t>(e);
    w.m_anPatch[ei] = -1;

    // The records of curve e.
    p.info.pixels[ei] = r.count;
    w.m_strInfoPixels = std::to_string(r.count);
    if (r.volume) {
        double tx = 0, ty = 0, tz = 0;
        AnatomicalToTalairach(r.meanX, r.meanY, r.meanZ, r.ac, tx, ty, tz);
        // For a volume course the slice field holds the cluster slot instead of a slice, and x1,
        // y1 and x2 hold the Talairach centre. The slot counts from 0 here but from 1 in the text
        // shown.
        p.info.slice[ei] = r.clusterSlot >= 0 ? r.clusterSlot : 0;
        p.info.x1[ei] = static_cast<int>(tx + 0.5);
        p.info.y1[ei] = static_cast<int>(ty + 0.5);
        p.info.x2[ei] = static_cast<int>(tz + 0.5);
        p.info.y2[ei] = 0;
        w.m_strInfoNumber = r.clusterSlot >= 0 ? std::to_string(r.clusterSlot + 1) : "0";
        w.m_strInfoX1 = FormatPrintfFixed(tx, 4, 1);
        w.m_strInfoY1 = FormatPrintfFixed(ty, 4, 1);
        w.m_strInfoX2 = FormatPrintfFixed(tz, 4, 1);
        w.m_strInfoY2.clear();
    } else {
        p.info.slice[ei] = r.slice;
        p.info.x1[ei] = r.firstColumn;
        p.info.x2[ei] = r.lastColumn;
        p.info.y1[ei] = r.firstRow;
        p.info.y2[ei] = r.lastRow;
        w.m_strInfoSlice = std::to_string(r.slice);
        w.m_strInfoX1 = std::to_string(r.firstColumn);
        w.m_strInfoX2 = std::to_string(r.lastColumn);
        w.m_strInfoY1 = std::to_string(r.firstRow);
        w.m_strInfoY2 = std::to_string(r.lastRow);
        // Copied by value so that the record can be tagged with its curve; a later replacement
        // finds its pixels by that tag.
        for (ROIPixelRecord px : r.pixels) {
            px.course = e;
            w.m_aPixels.push_back(px);
        }
    }
    w.m_strInfoText.clear();
    if (!add)
        w.m_astrFromFiles.clear();
    w.m_astrFromFiles.push_back(r.dataFile);
    w.m_nCurves = w.CurveCount();
    // The shown number counts from 1, so curve index 2 of 3 reads as 3 with "/3" beside it.
    w.m_nCurve = e + 1;
    w.m_strCurveCount = "/" + std::to_string(w.m_nCurves);
    // An empty averaging file keeps the window's own name, whereas the reference file is taken
    // over even when empty.
    w.m_strAVGFile = r.avgFile.empty() ? w.m_strAVGFile : r.avgFile;
    w.m_strReferenceFile = r.rtcFile;
    // A missing reference file leaves both display switches as they were.
    if (r.rtcExists) {
        w.m_bDisplayReference = 1;
        w.m_bPercentSignalChange = 1;
    }
    // The value range and the mean curve depend on the set of curves, so both are marked to be
    // computed again.
    p.rescale = 1;
    w.m_bRecomputeAverage = 1;
    out.ok = true;
    out.curve = e;
    return out;
}

} // namespace gy
