/*
 * Turns the averaging dialog's values into an AvgDefinition that the AVG writer can store.
 * AddFunctionalFile fills the file and condition lists from each file's protocol and fixes the
 * time unit shared by the list; the Select methods keep each group of flags exclusive.
 * BuildAvgDefinition then validates the numbers, reads the protocols again through the caller's
 * reader and assembles one curve per selected condition. The selection is a list of indices into
 * the condition list, so that list may only grow at its end while a selection is held.
 */
#include "statistics/averaging/AvgDefinitionBuilder.h"

#include "app/core/FileHelpers.h"
#include "statistics/averaging/RegionCourses.h"

#include <algorithm>
#include <cmath>

namespace gy {

const char* const kAvgNoProtocolLinked =
    "ERROR: Selected file does not refer to a protocol file!\nPlease first link a stimulation protocol (PRT) file.";
const char* const kAvgMixedTimeUnits =
    "ERROR: Protocol file referenced by selected functional file does not use the same type of time resolution as "
    "files added before!";
const char* const kAvgNoConditionChosen =
    "ERROR: No condition selected ! To produce an event-related averaging file, at least one condition must be "
    "chosen.";

void EventAveragingValues::SelectVariation(bool standardErrors)
{
    bStdErr = standardErrors ? 1 : 0;
    bStdDev = standardErrors ? 0 : 1;
}

// Any value outside 0 to 2 clears all three flags.
void EventAveragingValues::SelectResolution(int which)
{
    bVolumes = which == 0 ? 1 : 0;
    bSeconds = which == 1 ? 1 : 0;
    bFree = which == 2 ? 1 : 0;
}

void EventAveragingValues::SelectBaseline(int which)
{
    bEpochBased = which == 0 ? 1 : 0;
    bFileBased = which == 1 ? 1 : 0;
    bConditionPerFile = which == 2 ? 1 : 0;
}

// Folds the three baseline flags and the percent switch into the one number stored in the
// definition. If more than one flag were set, file-based would win over condition-per-file, and
// that over epoch-based; with none set the result is 0, the same as percent change switched off.
int EventAveragingValues::PercentMode() const
{
    if (!bPercentSignalChange)
        return 0;
    if (bFileBased)
        return 1;
    if (bConditionPerFile)
        return 2;
    if (bEpochBased)
        return 3;
    return 0;
}

bool EventAveragingValues::Validate(std::string& message) const
{
    // The extra 1 is the onset point itself, so the defaults 6 and 16 make 23 data points.
    if (nPreInterval < 0 || nPostInterval < 0 || nPreInterval + nPostInterval + 1 > kMaxAvgTimePoints) {
        message = "ERROR: \"Pre:\" and \"Post:\" must be 0 or more and give at most " +
                  std::to_string(kMaxAvgTimePoints) + " data points together.";
        return false;
    }
    // The free resolution is checked only while it is the chosen one; a leftover value does not
    // block the volume or second settings.
    if (bFree && (nFreeResolution < 1 || nFreeResolution > 1000000)) {
        message = "ERROR: The free resolution must lie in 1 .. 1000000 ms.";
        return false;
    }
    return true;
}

bool ReadProtocolOfFunctionalFile(const std::string& functionalPath, GyStimulationProtocol& protocol,
                                  std::string& message, std::string* status)
{
    const bool vtc = GetFileExtension(functionalPath) == "vtc" || GetFileExtension(functionalPath) == "VTC";
    std::string error;
    const std::string name = LinkedProtocolName(functionalPath, vtc, error);
    if (name.empty() || name == "<none>") {
        message = error.empty() ? std::string(kAvgNoProtocolLinked) : error;
        return false;
    }
    std::string notice;
    if (!ReadAveragingProtocol(name, functionalPath, protocol, notice, message))
        return false;
    if (status)
        *status = notice;
    return true;
}

// The protocol is read and its unit checked before the lists are touched, so a refused file leaves
// the values as they were. This also applies to a file already listed: it is read again and can
// still fail.
bool AddFunctionalFile(EventAveragingValues& values, const std::string& path, const AveragingProtocolReader& read,
                       std::string& message)
{
    message.clear();
    GyStimulationProtocol protocol;
    if (!read(path, protocol, message))
        return false;
    // Resolution 1 means volumes; every other value is taken as milliseconds. This keeps 0 free to
    // mean that no file has set the unit yet.
    const int unit = protocol.m_nProtocolResolution == 1 ? 1 : 2;
    if (values.nProtocolUnit != 0 && unit != values.nProtocolUnit) {
        message = kAvgMixedTimeUnits;
        return false;
    }
    values.nProtocolUnit = unit;
    if (std::find(values.files.begin(), values.files.end(), path) != values.files.end())
        return true;
    values.files.push_back(path);
    // Conditions are matched by exact name, so one that occurs in several files is listed once.
    // New names go to the end, which keeps the indices in the selection pointing at the same
    // conditions.
    for (const GyProtocolCondition& c : protocol.m_aConditions)
        if (std::find(values.conditions.begin(), values.conditions.end(), c.strName) == values.conditions.end())
            values.conditions.push_back(c.strName);
    return true;
}

// Works on a local definition and moves it into def as the last step, so on failure the caller's
// definition is unchanged.
bool BuildAvgDefinition(const EventAveragingValues& values, const AveragingProtocolReader& read, AvgDefinition& def,
                        std::string& message)
{
    message.clear();
    if (!values.Validate(message))
        return false;
    // Indices that no longer fit the condition list are dropped silently; the order of the
    // selection becomes the order of the curves.
    std::vector<int> chosen;
    for (const int s : values.selected)
        if (s >= 0 && s < static_cast<int>(values.conditions.size()))
            chosen.push_back(s);
    if (chosen.empty()) {
        message = kAvgNoConditionChosen;
        return false;
    }
    if (static_cast<int>(chosen.size()) > kMaxAvgCurves) {
        message = "ERROR: At most " + std::to_string(kMaxAvgCurves) + " conditions can be averaged at once.";
        return false;
    }
    // Every file's protocol, read once.
    std::vector<GyStimulationProtocol> protocols(values.files.size());
    // Reading everything up front lets all curves share the protocols, and an unreadable file
    // stops the build even if no selected condition occurs in it.
    for (std::size_t f = 0; f < values.files.size(); ++f)
        if (!read(values.files[f], protocols[f], message))
            return false;

    AvgDefinition d;
    d.m_fAVGVersion = 3.0f;
    d.m_nProtocolResolution = values.nProtocolUnit == 2 ? 2 : 1;
    // Negative numbers are markers, -1 for volumes and -2 for seconds; a positive number is a step
    // in milliseconds.
    d.m_nDataResolution = values.bVolumes ? -1 : values.bSeconds ? -2 : values.nFreeResolution;
    d.m_nPreInterval = values.nPreInterval;
    d.m_nPostInterval = values.nPostInterval;
    d.m_nCurves = static_cast<int>(chosen.size());
    d.m_nFileBasedPSC = values.PercentMode();
    d.m_nBaselineFrom = values.nBaselineFrom;
    d.m_nBaselineTo = values.nBaselineTo;
    d.m_nStdErrOrStdDev = values.bStdErr ? 1 : 0;
    const int points = values.nPreInterval + values.nPostInterval + 1;
    // Points into the protocols vector, which must not be resized while this is in use. It carries
    // over from curve to curve, so after the loop it is the last file that contributed to the last
    // curve.
    const GyStimulationProtocol* last = nullptr;
    for (const int s : chosen) {
        const std::string& name = values.conditions[static_cast<std::size_t>(s)];
        std::vector<std::string> files;
        std::vector<unsigned> starts;
        std::vector<int> triggers;
        long sums[3] = {0, 0, 0};
        int firstDuration = 0;
        for (std::size_t f = 0; f < values.files.size(); ++f) {
            const GyStimulationProtocol& p = protocols[f];
            const int c = p.FindProtocolCondition(name);
            // A file without the condition, or with no interval for it, is left out of this curve
            // only. It takes no part in the colour mean either.
            if (c < 0)
                continue;
            const GyProtocolCondition& cond = p.m_aConditions[static_cast<std::size_t>(c)];
            if (cond.nIntervals < 1)
                continue;
            files.push_back(values.files[f]);
            // The start is taken before the file's onsets are appended. With 4 onsets in the first
            // file and 3 in the second, the starts are 0 and 4 and the curve has 7 triggers.
            starts.push_back(static_cast<unsigned>(triggers.size()));
            for (int i = 0; i < cond.nIntervals; ++i)
                triggers.push_back(cond.anStart[static_cast<std::size_t>(i)]);
            for (int k = 0; k < 3; ++k)
                sums[k] += cond.color[k];
            // Both ends of an interval count, so 10 to 14 lasts 5. Each contributing file
            // overwrites the value, which leaves the first interval of the last such file. The
            // interval check above makes index 0 valid.
            firstDuration = cond.anEnd[0] - cond.anStart[0] + 1;
            last = &p;
        }
        if (files.empty()) {
            message = "ERROR: Condition \"" + name + "\" has no interval in the protocols of the listed files.";
            return false;
        }
        const auto n = static_cast<double>(files.size());
        AvgCurveStyle style;
        // The mean per channel is rounded to the nearest integer, halves away from zero: red 255
        // in one file and 0 in another gives 128.
        style.color = PlotRGB{static_cast<int>(std::lround(sums[0] / n)), static_cast<int>(std::lround(sums[1] / n)),
                              static_cast<int>(std::lround(sums[2] / n))};
        // The pointer is set here, because a curve without any contributing file has already
        // returned.
        style.secondColor = PlotRGB{last->m_anTimeCourseColor[0], last->m_anTimeCourseColor[1],
                                    last->m_anTimeCourseColor[2]};
        style.thickness = last->m_nTimeCourseThick;
        style.errorColor = style.color;
        style.errorThickness = 2;
        style.segments = 3;
        style.start = {};
        style.end = {};
        style.start[0] = -values.nPreInterval;
        style.end[0] = values.nPreInterval;
        style.segmentColor[0] = PlotRGB{192, 192, 192};
        style.start[1] = values.nPreInterval + 1;
        // FormatAvgDefinition writes this end as the event duration, so it holds a length, not a
        // position relative to the onset.
        style.end[1] = firstDuration;
        style.segmentColor[1] = style.color;
        style.start[2] = values.nPreInterval + firstDuration + 1;
        style.end[2] = values.nPostInterval;
        style.segmentColor[2] = PlotRGB{192, 192, 192};
        d.m_aCurveNames.push_back(name);
        d.m_aCurveTimePoints.push_back(points);
        d.m_aTriggerPoints.push_back(std::move(triggers));
        d.m_aCurveFiles.push_back(std::move(files));
        d.m_aCurveFileStarts.push_back(std::move(starts));
        d.styles.push_back(style);
    }
    if (last) {
        d.background = PlotRGB{last->m_anBackgroundColor[0], last->m_anBackgroundColor[1], last->m_anBackgroundColor[2]};
        d.text = PlotRGB{last->m_anTextColor[0], last->m_anTextColor[1], last->m_anTextColor[2]};
    }
    def = std::move(d);
    return true;
}

} // namespace gy
