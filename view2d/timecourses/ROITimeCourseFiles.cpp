/*
 * Moves time courses between the ROI time-course window and files. Curves are gathered into an
 * RtcFile for saving, or appended from one together with the entries kept beside each curve:
 * origin, source name and patch. Text export formats the given values, optionally after a voxel
 * list, and correlograms have their own text form and a reader for a second course. The functions
 * that can fail return false with a message, and the window data changes only when curves are
 * added.
 */
#include "view2d/timecourses/ROITimeCourseFiles.h"

#include "app/core/ReferencedFile.h"
#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"
#include "view2d/plots/PlotFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace gy {

const char* const kROITooManyCourses = "Error: Too many ROI time courses to read!";
// Replaces whatever error text the file writer returned, so the user sees this one message for
// each failed text export.
const char* const kROIAscOpenError = "Can not open file !";

namespace {

// Larger text files are no export the window appends to.
constexpr std::uint64_t kRoiAscMaxAppendBytes = 512ull << 20;

const std::vector<float>& RoiFilesNoCourse()
{
    // Static because the caller gets a reference, which must outlive the call.
    static const std::vector<float> none;
    return none;
}

} // namespace

// Turns the 1-based m_nCurve into a 0-based index, clamped to the existing curves. With 5 curves,
// 0 gives 0, 3 gives 2 and 9 gives 4; without curves the result is -1.
int ShownROICurveIndex(const ROITimeCourseWindowData& w)
{
    const int count = w.CurveCount();
    if (count <= 0)
        return -1;
    return std::min(count - 1, std::max(w.m_nCurve - 1, 0));
}

// The average wins only when it is switched on and has been filled; otherwise the selected curve
// is returned, or an empty course when there is none. The result refers into the window data, so
// copy it before changing the curves.
const std::vector<float>& ShownROICourse(const ROITimeCourseWindowData& w)
{
    if (w.m_bAverage && !w.m_Plot.average.empty())
        return w.m_Plot.average;
    const int e = ShownROICurveIndex(w);
    return e < 0 ? RoiFilesNoCourse() : w.m_Plot.courses[static_cast<std::size_t>(e)];
}

bool MakeROICurvesRtc(const ROITimeCourseWindowData& w, RtcFile& out, std::string& message)
{
    // The cap also bounds the index into the info tables below; curves beyond it are left out.
    const int count = std::min(w.CurveCount(), kMaxROICourses);
    if (count <= 0) {
        message = "ERROR: The window has no time courses to save.";
        return false;
    }
    RtcFile f;
    f.version = 1;
    f.nCount = count;
    f.nTimePoints = w.m_Plot.nTimePoints;
    const ROIInfoTables& info = w.m_Plot.info;
    for (int k = 0; k < count; ++k) {
        const auto e = static_cast<std::size_t>(k);
        std::vector<float> curve = w.m_Plot.courses[e];
        // Each curve must have exactly nTimePoints values: a shorter one is padded with zeros, a
        // longer one cut.
        curve.resize(static_cast<std::size_t>(std::max(0, f.nTimePoints)), 0.0f);
        f.curves.push_back(std::move(curve));
        RtcCurveOrigin o;
        // The name list may be shorter than the curve list; a curve without an entry gets an empty
        // name.
        o.fromFile = e < w.m_astrFromFiles.size() ? w.m_astrFromFiles[e] : std::string();
        o.fromSlice = info.slice[e];
        o.nrOfPixels = info.pixels[e];
        o.x1 = info.x1[e];
        o.y1 = info.y1[e];
        o.x2 = info.x2[e];
        o.y2 = info.y2[e];
        f.origins.push_back(std::move(o));
    }
    // Assigned only at the end, so a failed call leaves the caller's file untouched.
    out = std::move(f);
    return true;
}

bool SaveROICurvesRtc(const ROITimeCourseWindowData& w, const std::string& path, std::string& message)
{
    RtcFile f;
    return MakeROICurvesRtc(w, f, message) && WriteRtcFile(path, f, message);
}

bool AddROICurvesFromRtc(ROITimeCourseWindowData& w, const RtcFile& f, std::string& message)
{
    const int c = static_cast<int>(f.curves.size());
    // A total of exactly kMaxROICourses still passes. Both this check and the next come before the
    // first change, so a refused file leaves the window as it was.
    if (w.CurveCount() + c >= kMaxROICourses + 1) {
        message = kROITooManyCourses;
        return false;
    }
    if (f.nTimePoints != w.m_Plot.nTimePoints) {
        message = kRtcPointsMismatch;
        return false;
    }
    ROIPlotCurves& p = w.m_Plot;
    for (int k = 0; k < c; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        // Taken before the push, this is the new curve's index, and the patch, name and info
        // entries below must all use it.
        const auto e = static_cast<std::size_t>(w.CurveCount());
        p.courses.push_back(f.curves[ks]);
        // The resize keeps an entry that already exists at e, hence the explicit -1 after it.
        w.m_anPatch.resize(e + 1, -1);
        w.m_anPatch[e] = -1;
        // The names line up with the curves before the new ones.
        w.m_astrFromFiles.resize(e, std::string());
        // Only version 1 files carry an origin per curve. For the others the file's type serves as
        // the name, and -1 marks slice, pixel count and corners as unknown.
        if (f.version == 1) {
            const RtcCurveOrigin o = ks < f.origins.size() ? f.origins[ks] : RtcCurveOrigin{};
            w.m_astrFromFiles.push_back(o.fromFile);
            p.info.slice[e] = o.fromSlice;
            p.info.pixels[e] = o.nrOfPixels;
            p.info.x1[e] = o.x1;
            p.info.y1[e] = o.y1;
            p.info.x2[e] = o.x2;
            p.info.y2[e] = o.y2;
        } else {
            w.m_astrFromFiles.push_back(f.type == RtcType::DesignMatrix ? "DesignMatrix" : "CorrelationReference");
            p.info.slice[e] = p.info.pixels[e] = -1;
            p.info.x1[e] = p.info.y1[e] = p.info.x2[e] = p.info.y2[e] = -1;
        }
    }
    w.m_nCurves = w.CurveCount();
    // m_nCurve is 1-based, so this selects the last curve added.
    w.m_nCurve = w.m_nCurves;
    w.m_strCurveCount = "/" + std::to_string(w.m_nCurves);
    // The new curves can change both the value range and the average, so both are flagged to be
    // worked out again.
    p.rescale = 1;
    w.m_bRecomputeAverage = 1;
    message.clear();
    return true;
}

bool AddROICurvesFromRtcFile(ROITimeCourseWindowData& w, const std::string& path, std::string& message)
{
    // Reading into a local file object keeps the window unchanged when the read fails.
    RtcFile f;
    return ReadRtcFileForPlot(path, f, kRtcFileOpenError, message) && AddROICurvesFromRtc(w, f, message);
}

float ROIAscMapValue(unsigned char byte)
{
    // Linear around byte 118, which gives 0: 235 gives about 1 and 1 about -1.
    return static_cast<float>((static_cast<int>(byte) - 118) * 0.008547009);
}

bool FormatROIAscText(const ROITimeCourseWindowData& w, const std::vector<float>& values,
                      const std::vector<ROIAscVoxel>* voxels, std::string& text, std::string& message)
{
    text.clear();
    message.clear();
    const bool percent = w.m_bPercentSignalChange != 0;
    // Equal limits would make the percent mapping below divide by zero.
    if (percent && w.m_nScaleMax == w.m_nScaleMin) {
        message = "ERROR: \"Min:\" and \"Max:\" are equal: no percent signal change can be exported.";
        return false;
    }
    auto shown = [&w, percent](float v) {
        if (!percent)
            return static_cast<double>(v);
        // Maps the scale range linearly onto the percent range. With a scale of 100 to 200 and
        // percents of 0 to 4, the value 125 becomes 0 + 25 / 100 * 4 = 1. Values outside the scale
        // are extrapolated, not clamped.
        return static_cast<double>(w.m_fPercentMin) +
               (static_cast<double>(v) - w.m_nScaleMin) / (w.m_nScaleMax - w.m_nScaleMin) *
                   (static_cast<double>(w.m_fPercentMax) - w.m_fPercentMin);
    };
    char line[96];
    // The voxel block is two blank lines, the voxel count, one line per voxel with its map value,
    // then the number of time points; the course values follow in either form.
    if (voxels) {
        std::snprintf(line, sizeof line, "\n\n%i\n", static_cast<int>(voxels->size()));
        text += line;
        for (const ROIAscVoxel& v : *voxels) {
            std::snprintf(line, sizeof line, "%3i %3i %3i ", v.x, v.y, v.z);
            text += line + FormatPrintfFixed(v.value, 0, 6) + "\n";
        }
        std::snprintf(line, sizeof line, "%i\n", w.m_Plot.nTimePoints);
        text += line;
    }
    for (float v : values)
        text += FormatPrintfFixed(shown(v), 0, 6) + "\n";
    return true;
}

bool SaveROIAscFile(const ROITimeCourseWindowData& w, const std::vector<float>& values,
                    const std::vector<ROIAscVoxel>* voxels, const std::string& path, std::string& message)
{
    std::string text;
    // Formatting comes first, so a refused export never touches the file on disk.
    if (!FormatROIAscText(w, values, voxels, text, message))
        return false;
    if (voxels) {
        // The voxel form goes after what the file holds already.
        std::string before, error;
        // The write below replaces the whole file, so the earlier content has to be put in front
        // of the new text here.
        if (ReadTextFile(path, kRoiAscMaxAppendBytes, before, error))
            text = before + text;
    }
    std::string error;
    if (!WriteFileReplacing(path, text, error)) {
        message = kROIAscOpenError;
        return false;
    }
    return true;
}

std::string ROIWindowFileName(const std::string& given)
{
    return AbsolutePath(given);
}

// One line per lag from -L to L, with lag d stored at index d + L: for L = 2, lag -2 is element 0
// and lag 2 element 4. Lags beyond the end of the vector are written as 0.
std::string FormatCorrelogramAsc(const std::vector<float>& correlogram, int L)
{
    std::string text;
    char line[64];
    for (int d = -L; d <= L; ++d) {
        const auto i = static_cast<std::size_t>(d + L);
        const float v = i < correlogram.size() ? correlogram[i] : 0.0f;
        std::snprintf(line, sizeof line, "%5i  ", d);
        text += line + FormatPrintfFixed(v, 4, 3) + "\n";
    }
    return text;
}

bool ReadCorrelogramSecondCourse(const std::string& path, int n, std::vector<float>& course, std::string& message)
{
    RtcFile f;
    if (!ReadRtcFileForPlot(path, f, kRtcFileOpenError, message))
        return false;
    // The second course must have the same number of points as the first. Only the file's first
    // curve is used, and course keeps its old content on failure.
    if (f.nTimePoints != n || f.curves.empty()) {
        message = kRtcPointsMismatch;
        return false;
    }
    course = f.curves.front();
    return true;
}

} // namespace gy
