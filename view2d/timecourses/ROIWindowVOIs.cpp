/*
 * Recomputes the VOI curves of a ROI window from another volume time course and keeps curve
 * sources in step with the store of shown VOIs. The two meet in info.slice, which holds the store
 * slot behind a VOI curve. RecomputeVOICurves looks up voxels through that number, so once
 * RemoveShownVOI has moved the slots, LowerVOISourcesAbove has to follow with the same v for the
 * windows that stay.
 */
#include "view2d/timecourses/ROIWindowVOIs.h"

#include <algorithm>

namespace gy {

// Overshoot goes to the opposite end and is not a remainder: with 4 studies, -1 and -3 both give
// 3, while 4 and 9 both give 0. Without studies the result is 0.
int WrapStudyPosition(int p, int studies)
{
    if (studies <= 0)
        return 0;
    if (p < 0)
        return studies - 1;
    if (p >= studies)
        return 0;
    return p;
}

bool RecomputeVOICurves(ROITimeCourseWindowData& w, const VtcGeometry& g, const VtcTimeCourseReader& read,
                        const ShownVOIStore& vois)
{
    const int n = g.volumes;
    if (n <= 0)
        return false;
    const int count = vois.count ? *vois.count : 0;
    // Computed aside, so that a read failure leaves the window as it was.
    std::vector<std::vector<float>> courses = w.m_Plot.courses;
    for (std::size_t e = 0; e < courses.size(); ++e) {
        courses[e].resize(static_cast<std::size_t>(n), 0.0f);
        // A curve beyond the info tables has no recorded source and counts as -1; like other
        // non-VOI curves it is merely cut or zero-padded to n.
        const int source = e < static_cast<std::size_t>(kMaxROICourses) ? w.m_Plot.info.slice[e] : -1;
        if (source < 0 || source >= count || !vois.lists || static_cast<std::size_t>(source) >= vois.lists->size())
            continue;
        const std::vector<std::uint32_t>& quads = (*vois.lists)[static_cast<std::size_t>(source)];
        std::size_t voxels = quads.size() / 4;
        // The recorded size limits how much of the list is used; a negative size counts as no
        // voxels.
        if (vois.sizes && static_cast<std::size_t>(source) < vois.sizes->size())
            voxels = std::min(voxels, static_cast<std::size_t>(std::max(0, (*vois.sizes)[static_cast<std::size_t>(source)])));
        std::vector<double> sum(static_cast<std::size_t>(n), 0.0);
        std::vector<std::uint16_t> values(static_cast<std::size_t>(n));
        int used = 0;
        for (std::size_t i = 0; i < voxels; ++i) {
            const std::int64_t index = VtcVoxelIndex(g, static_cast<int>(quads[4 * i]),
                                                     static_cast<int>(quads[4 * i + 1]),
                                                     static_cast<int>(quads[4 * i + 2]));
            if (index < 0)
                continue;
            if (!read(index, values.data()))
                return false;
            for (int t = 0; t < n; ++t)
                sum[static_cast<std::size_t>(t)] += values[static_cast<std::size_t>(t)];
            // Voxels outside the box stay out of the divisor too: of 10 voxels with 4 outside, the
            // sum is divided by 6.
            ++used;
        }
        for (int t = 0; t < n; ++t)
            courses[e][static_cast<std::size_t>(t)] =
                used > 0 ? static_cast<float>(sum[static_cast<std::size_t>(t)] / used) : 0.0f;
    }
    w.m_Plot.courses = std::move(courses);
    w.m_Plot.nTimePoints = n;
    w.m_nLastTime = n;
    w.m_Plot.rescale = 1;
    w.m_bRecomputeAverage = 1;
    return true;
}

void RemoveShownVOI(const ShownVOIStore& vois, int v)
{
    if (!vois.count || v < 0 || v >= *vois.count)
        return;
    const auto at = static_cast<std::size_t>(v);
    if (vois.lists && at < vois.lists->size()) {
        vois.lists->erase(vois.lists->begin() + static_cast<std::ptrdiff_t>(at));
        // An empty slot goes on at the end so that the store keeps its number of slots. With 3
        // VOIs in use, removing slot 1 moves slot 2 to 1 and leaves a count of 2.
        vois.lists->emplace_back();
    }
    if (vois.sizes && at < vois.sizes->size()) {
        vois.sizes->erase(vois.sizes->begin() + static_cast<std::ptrdiff_t>(at));
        vois.sizes->push_back(0);
    }
    *vois.count = std::max(0, *vois.count - 1);
    if (vois.current)
        *vois.current = *vois.count - 1;
}

void LowerVOISourcesAbove(ROITimeCourseWindowData& w, int v)
{
    const std::size_t curves = std::min(w.m_Plot.courses.size(), static_cast<std::size_t>(kMaxROICourses));
    // After slot 1 was removed, sources 0, 2 and 3 become 0, 1 and 2.
    for (std::size_t e = 0; e < curves; ++e)
        if (w.m_Plot.info.slice[e] > v)
            --w.m_Plot.info.slice[e];
}

} // namespace gy
