/*
 * Keeps the conditions of a stimulation protocol with their intervals, converts the intervals
 * between volumes and milliseconds, and words a warning for intervals that outlast a run. A
 * condition is added or found by name, and the index returned is what the interval, colour and
 * response setters take. m_nProtocolResolution tells the unit of all intervals, 1 for volumes and
 * 2 for milliseconds; the conversions act only on the opposite unit and then switch it, so a
 * repeated call changes nothing.
 */
#include "document/StimulationProtocol.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// trunc toward zero into an int; values beyond the range of an int stop at
// its ends, and a value that is no number gives 0.
int ProtocolTruncToInt(long double v)
{
    // The checks must come before the cast, because casting NaN or a value outside the range of
    // int is undefined. NaN goes first since it would fail both comparisons below.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

void GyStimulationProtocol::ClearProtocol()
{
    // The unit in m_nProtocolResolution is left as it is.
    m_aConditions.clear();
    m_nConditions = 0;
    m_strExperimentName = "<untitled>";
    m_strProtocolFile = "<none>";
}

int GyStimulationProtocol::FindProtocolCondition(const std::string& name) const
{
    for (std::size_t i = 0; i < m_aConditions.size(); ++i)
        if (m_aConditions[i].strName == name)
            return static_cast<int>(i);
    return -1;
}

int GyStimulationProtocol::AddProtocolCondition(const std::string& name)
{
    // A known name gives back its existing index, so adding twice makes no duplicate. New
    // conditions go to the end, which keeps earlier indices valid.
    const int found = FindProtocolCondition(name);
    if (found >= 0)
        return found;
    GyProtocolCondition c;
    c.strName = name;
    m_aConditions.push_back(std::move(c));
    m_nConditions = static_cast<int>(m_aConditions.size());
    return m_nConditions - 1;
}

void GyStimulationProtocol::AddProtocolInterval(int condition, int start, int end)
{
    if (condition < 0 || condition >= static_cast<int>(m_aConditions.size()))
        return;
    GyProtocolCondition& c = m_aConditions[static_cast<std::size_t>(condition)];
    c.anStart.push_back(start);
    c.anEnd.push_back(end);
    // The response lists run parallel to anStart and anEnd, so each interval gets an entry in all
    // of them; -1 and an empty label stand until SetLastIntervalResponse fills them.
    c.anResponse1.push_back(-1);
    c.anResponse2.push_back(-1);
    c.anResponse3.push_back(-1);
    c.astrResponseLabel.emplace_back();
    c.nIntervals = static_cast<int>(c.anStart.size());
}

void GyStimulationProtocol::SetProtocolConditionColor(int condition, int r, int g, int b)
{
    if (condition < 0 || condition >= static_cast<int>(m_aConditions.size()))
        return;
    int* color = m_aConditions[static_cast<std::size_t>(condition)].color;
    color[0] = r;
    color[1] = g;
    color[2] = b;
}

void GyStimulationProtocol::SetLastIntervalResponse(int condition, int value1, int value2, int value3,
                                                    const std::string& label)
{
    if (condition < 0 || condition >= static_cast<int>(m_aConditions.size()))
        return;
    GyProtocolCondition& c = m_aConditions[static_cast<std::size_t>(condition)];
    // Needs an earlier interval; without one the response is dropped silently.
    if (c.nIntervals < 1)
        return;
    const std::size_t last = static_cast<std::size_t>(c.nIntervals - 1);
    // Records filled by hand may lack the response entries.
    c.anResponse1.resize(c.anStart.size(), -1);
    c.anResponse2.resize(c.anStart.size(), -1);
    c.anResponse3.resize(c.anStart.size(), -1);
    c.astrResponseLabel.resize(c.anStart.size());
    // nIntervals can be larger than the list of starts in such records, so the index is checked
    // against the real size before writing.
    if (last >= c.anStart.size())
        return;
    c.anResponse1[last] = value1;
    c.anResponse2[last] = value2;
    c.anResponse3[last] = value3;
    c.astrResponseLabel[last] = label;
}

void GyStimulationProtocol::ConvertProtocolToVolumes(float TR)
{
    if (m_nProtocolResolution != 2)
        return;
    const long double tr = TR;
    for (GyProtocolCondition& c : m_aConditions) {
        // Starts are rounded to the nearest volume boundary and counted from 1, while ends name
        // the last volume covered. With a TR of 2000, 20000 - 40000 ms becomes 20000 / 2000 + 1 =
        // 11 to 40000 / 2000 = 20.
        for (int& s : c.anStart)
            s = ProtocolTruncToInt(std::trunc(s / tr + 0.5L) + 1.0L);
        for (int& e : c.anEnd)
            e = ProtocolTruncToInt(e / tr + 0.5L);
    }
    m_nProtocolResolution = 1;
}

void GyStimulationProtocol::ConvertProtocolToMsec(float TR)
{
    if (m_nProtocolResolution != 1)
        return;
    const long double tr = TR;
    for (GyProtocolCondition& c : m_aConditions) {
        // A volume starts where the one before it ends, hence the - 1 for starts only: volumes 11
        // - 20 at a TR of 2000 give back 20000 - 40000 ms. Times that were not multiples of TR do
        // not return exactly, as the rounding to volumes has lost them.
        for (int& s : c.anStart)
            s = ProtocolTruncToInt((static_cast<long double>(s) - 1.0L) * tr);
        for (int& e : c.anEnd)
            e = ProtocolTruncToInt(static_cast<long double>(e) * tr);
    }
    m_nProtocolResolution = 2;
}

std::string GyStimulationProtocol::IntervalsBeyondRunText(int volumes, float TR) const
{
    if (volumes <= 0)
        return {};
    const bool msec = m_nProtocolResolution == 2;
    // Written as a negation so that a NaN TR is refused too. In volumes TR is not needed and not
    // checked.
    if (msec && !(TR > 0.0f))
        return {};
    // The last time the run covers: its last volume, or the end of it in ms.
    const long double last = msec ? static_cast<long double>(volumes) * TR : volumes;
    int beyond = 0;
    std::string first;
    for (const GyProtocolCondition& c : m_aConditions) {
        // The shortest of the three lengths bounds the loop, so a count that disagrees with the
        // lists cannot lead past their ends.
        const std::size_t n = std::min({static_cast<std::size_t>(std::max(c.nIntervals, 0)), c.anStart.size(),
                                        c.anEnd.size()});
        for (std::size_t k = 0; k < n; ++k) {
            // Only the end is tested, and an end exactly on the limit still fits: with 100
            // volumes, 91 - 100 passes and 96 - 105 is counted.
            if (static_cast<long double>(c.anEnd[k]) <= last)
                continue;
            if (beyond++ == 0)
                first = "condition \"" + c.strName + "\", " + std::to_string(c.anStart[k]) + " - " +
                        std::to_string(c.anEnd[k]);
        }
    }
    if (beyond == 0)
        return {};
    const std::string unit = msec ? " ms" : "";
    const std::string end = msec ? std::to_string(static_cast<long long>(last)) + " ms" : "volume " + std::to_string(volumes);
    return "WARNING: " + std::to_string(beyond) + (beyond == 1 ? " interval" : " intervals") +
           " of the stimulation protocol " + (beyond == 1 ? "reaches" : "reach") + " beyond the run of " + std::to_string(volumes) +
           " volumes (the first: " + first + unit + "); the analyses count " + (beyond == 1 ? "it" : "them") +
           " only up to " + end + ".";
}
