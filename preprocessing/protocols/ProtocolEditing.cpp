#include "preprocessing/protocols/ProtocolEditing.h"

#include "view2d/plots/PlotLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>

namespace gy {

namespace {

int ClampEditToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

GyProtocolCondition& EditedConditionAt(GyStimulationProtocol& protocol, int condition)
{
    return protocol.m_aConditions[static_cast<std::size_t>(condition)];
}

GyProtocolCondition MakeUntitledCondition(const ProtocolRGB& color)
{
    GyProtocolCondition c;
    c.strName = kUntitledConditionName;
    for (int k = 0; k < 3; ++k)
        c.color[k] = color[static_cast<std::size_t>(k)];
    return c;
}

void SyncConditionCount(GyStimulationProtocol& protocol)
{
    protocol.m_nConditions = static_cast<int>(protocol.m_aConditions.size());
}

// Removes entry i of a per-interval vector that holds it.
template <class T>
void EraseIntervalEntry(std::vector<T>& v, std::size_t i)
{
    if (i < v.size())
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
}

void EraseIntervalAt(GyProtocolCondition& c, std::size_t i)
{
    EraseIntervalEntry(c.anStart, i);
    EraseIntervalEntry(c.anEnd, i);
    EraseIntervalEntry(c.anResponse1, i);
    EraseIntervalEntry(c.anResponse2, i);
    EraseIntervalEntry(c.anResponse3, i);
    EraseIntervalEntry(c.astrResponseLabel, i);
    c.nIntervals = static_cast<int>(std::min(c.anStart.size(), c.anEnd.size()));
}

// The number of intervals whose bounds the record holds.
std::size_t HeldIntervalCount(const GyProtocolCondition& c)
{
    return std::min({static_cast<std::size_t>(std::max(0, c.nIntervals)), c.anStart.size(), c.anEnd.size()});
}

bool IsProtocolDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Whether the ',' and '.' of a text stand between groups of thousands, as in
// "1.000" or "12,345,678": a first group of one to three digits, then three
// after each separator. A decimal comma or point ("2,5", "12.50") does not.
bool SeparatorsGroupThousands(const std::string& text)
{
    std::size_t leading = 0, group = 0;
    bool separated = false;
    for (char ch : text) {
        if (ch == ',' || ch == '.') {
            if (separated ? group != 3 : leading < 1 || leading > 3)
                return false;
            separated = true;
            group = 0;
        } else if (IsProtocolDigit(ch)) {
            ++(separated ? group : leading);
        }
    }
    return !separated || group == 3;
}

std::string WithoutNumberSeparators(const std::string& text)
{
    std::string s;
    for (char ch : text)
        if (ch != ',' && ch != '.')
            s += ch;
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

const char* const kNoMillisecondSplitText =
    "TR below 1 ms: intervals can not be converted between volumes and milliseconds.";

ProtocolRGB NewConditionColor(int index)
{
    static constexpr ProtocolRGB kColors[10] = {{195, 195, 195}, {75, 255, 165}, {40, 150, 255}, {68, 84, 107},
                                                {122, 107, 79},  {117, 58, 68},  {72, 130, 72},  {34, 42, 107},
                                                {120, 130, 20},  {117, 40, 68}};
    return kColors[std::clamp(index, 0, 9)];
}

bool IsValidCondition(const GyStimulationProtocol& protocol, int condition)
{
    return condition >= 0 && condition < static_cast<int>(protocol.m_aConditions.size());
}

int IntervalCountOf(const GyStimulationProtocol& protocol, int condition)
{
    if (!IsValidCondition(protocol, condition))
        return 0;
    return static_cast<int>(HeldIntervalCount(protocol.m_aConditions[static_cast<std::size_t>(condition)]));
}

int AppendUntitledCondition(GyStimulationProtocol& protocol)
{
    const int index = static_cast<int>(protocol.m_aConditions.size());
    protocol.m_aConditions.push_back(MakeUntitledCondition(NewConditionColor(index)));
    SyncConditionCount(protocol);
    return index;
}

int InsertUntitledCondition(GyStimulationProtocol& protocol, int selected)
{
    const int count = static_cast<int>(protocol.m_aConditions.size());
    if ((count == 0 && selected < 0) || (count > 0 && selected == count - 1))
        return AppendUntitledCondition(protocol);
    if (!IsValidCondition(protocol, selected))
        return -1;
    protocol.m_aConditions.insert(protocol.m_aConditions.begin() + selected,
                                  MakeUntitledCondition(kInsertedConditionColor));
    SyncConditionCount(protocol);
    return selected;
}

bool DeleteCondition(GyStimulationProtocol& protocol, int condition)
{
    if (!IsValidCondition(protocol, condition))
        return false;
    protocol.m_aConditions.erase(protocol.m_aConditions.begin() + condition);
    SyncConditionCount(protocol);
    return true;
}

std::string ProtocolIntervalRefusal(const GyStimulationProtocol& protocol, int start, int end, int volumes, float TR)
{
    const bool msec = protocol.m_nProtocolResolution == 2;
    const long long low = msec ? 0 : 1;
    const long long high = volumes <= 0 ? LLONG_MAX
                           : msec       ? static_cast<long long>(std::trunc(double(volumes) * double(TR)))
                                        : volumes;
    if (start >= low && end <= high && start <= end)
        return std::string();
    std::string range = msec ? "times from 0" : "volumes from 1";
    range += high == LLONG_MAX ? std::string(" on") : " to " + std::to_string(high) + (msec ? " ms" : "");
    if (high != LLONG_MAX)
        range += std::string(" (the run's ") + (msec ? "time" : "volumes, counted from 1") + ")";
    return "the interval from " + std::to_string(start) + " to " + std::to_string(end) +
           " cannot be added: its start and end must be " + range +
           ", the start not after the end; nothing was changed.";
}

int AppendInterval(GyStimulationProtocol& protocol, int condition, int start, int end)
{
    if (!IsValidCondition(protocol, condition))
        return 0;
    GyProtocolCondition& c = EditedConditionAt(protocol, condition);
    // A record whose count and bound arrays disagree is brought to its held intervals first.
    const std::size_t held = HeldIntervalCount(c);
    c.anStart.resize(held);
    c.anEnd.resize(held);
    c.anResponse1.resize(held, -1);
    c.anResponse2.resize(held, -1);
    c.anResponse3.resize(held, -1);
    c.astrResponseLabel.resize(held);
    c.nIntervals = static_cast<int>(held);
    protocol.AddProtocolInterval(condition, start, end);
    return c.nIntervals;
}

bool DeleteInterval(GyStimulationProtocol& protocol, int condition, int number)
{
    if (number < 1 || number > IntervalCountOf(protocol, condition))
        return false;
    EraseIntervalAt(EditedConditionAt(protocol, condition), static_cast<std::size_t>(number - 1));
    return true;
}

int CheckNoOverlap(const GyStimulationProtocol& protocol)
{
    const bool msec = protocol.m_nProtocolResolution == 2;
    std::vector<std::array<std::uint32_t, 2>> seen;
    for (const GyProtocolCondition& c : protocol.m_aConditions) {
        const std::size_t n = HeldIntervalCount(c);
        for (std::size_t i = 0; i < n; ++i) {
            const auto start = static_cast<std::uint32_t>(c.anStart[i]);
            const auto end = static_cast<std::uint32_t>(c.anEnd[i]);
            for (const auto& [otherStart, otherEnd] : seen) {
                const bool overlap = msec ? (start < otherEnd && end > otherStart)
                                          : (start <= otherEnd && end >= otherStart);
                if (overlap)
                    return 0;
            }
            seen.push_back({start, end});
        }
    }
    return 1;
}

bool ShiftProtocolVolumes(GyStimulationProtocol& protocol, int shift, int volumes)
{
    if (protocol.m_nProtocolResolution == 2)
        return false;
    const long long N = volumes;
    for (GyProtocolCondition& c : protocol.m_aConditions) {
        std::size_t i = 0;
        while (i < HeldIntervalCount(c)) {
            long long start = static_cast<long long>(c.anStart[i]) + shift;
            long long end = static_cast<long long>(c.anEnd[i]) + shift;
            if (start < 1 && end >= 1)
                start = 1;
            if (start < 1 && end < 1) {
                EraseIntervalAt(c, i);  // the same position is examined next
                continue;
            }
            if (start <= N && end > N)
                end = N;
            if (start > N) {
                EraseIntervalAt(c, i);
                continue;
            }
            c.anStart[i] = ClampEditToInt(start);
            c.anEnd[i] = ClampEditToInt(end);
            ++i;
        }
    }
    return true;
}

unsigned WindowTR(float TR)
{
    if (!(TR >= 0.5f))
        return 0;
    const double rounded = std::trunc(static_cast<double>(TR) + 0.5);
    return rounded >= static_cast<double>(INT_MAX) ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(rounded);
}

bool SwitchProtocolToVolumes(GyStimulationProtocol& protocol, unsigned TR)
{
    if (protocol.m_nProtocolResolution != 2 || !MillisecondSplitAvailable(TR))
        return false;
    const float tr = static_cast<float>(TR);
    for (GyProtocolCondition& c : protocol.m_aConditions) {
        const std::size_t n = HeldIntervalCount(c);
        for (std::size_t i = 0; i < n; ++i) {
            const int start = MillisecondStartToVolume(c.anStart[i], tr);
            const int end = MillisecondEndToVolume(c.anEnd[i], tr);
            c.anStart[i] = start;
            c.anEnd[i] = std::max(start, end);
        }
    }
    protocol.m_nProtocolResolution = 1;
    return true;
}

bool SwitchProtocolToMsec(GyStimulationProtocol& protocol, unsigned TR)
{
    if (protocol.m_nProtocolResolution == 2 || !MillisecondSplitAvailable(TR))
        return false;
    const long long tr = TR;
    for (GyProtocolCondition& c : protocol.m_aConditions) {
        const std::size_t n = HeldIntervalCount(c);
        for (std::size_t i = 0; i < n; ++i) {
            c.anStart[i] = ClampEditToInt((static_cast<long long>(c.anStart[i]) - 1) * tr);
            c.anEnd[i] = ClampEditToInt(static_cast<long long>(c.anEnd[i]) * tr);
        }
    }
    protocol.m_nProtocolResolution = 2;
    return true;
}

MillisecondSplit SplitMilliseconds(int time, unsigned TR)
{
    if (!MillisecondSplitAvailable(TR))
        return {};
    const auto t = static_cast<std::uint32_t>(time);
    return {static_cast<int>(t / TR), static_cast<int>(t % TR)};
}

int JoinMilliseconds(int volume, int offset, unsigned TR)
{
    const long long t = static_cast<long long>(volume) * static_cast<long long>(TR) + offset;
    return ClampEditToInt(std::max(0LL, t));
}

int ClampTypedBound(int value, bool inMilliseconds)
{
    if (inMilliseconds)
        return std::max(0, value);
    return value <= 0 ? 1 : value;
}

bool ParseProtocolNumber(const std::string& text, int& value)
{
    if (!SeparatorsGroupThousands(text))
        return false;
    const std::string s = WithoutNumberSeparators(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (!IsProtocolDigit(s[i]))
            return false;
        v = v * 10 + (s[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool IsProtocolNumberText(const std::string& text, bool allowNegative)
{
    const std::string s = WithoutNumberSeparators(text);
    if (s.empty() || s == "+" || (allowNegative && s == "-"))
        return true;
    if (!allowNegative && s[0] == '-')
        return false;
    int v = 0;
    return ParseProtocolNumber(s, v);
}

std::string FitConditionName(const std::string& name, bool& cut)
{
    cut = name.size() > kMaxConditionNameLength;
    if (!cut)
        return name;
    std::size_t n = kMaxConditionNameLength;
    // Back to the first byte of a UTF-8 character.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return name.substr(0, n);
}

std::string ProtocolLinkName(const std::string& path, const std::string& dataFolder)
{
    namespace fs = std::filesystem;
    std::string folderText = dataFolder;
    while (folderText.size() > 1 && folderText.back() == '/')
        folderText.pop_back();
    if (folderText.empty() || path.empty())
        return path;
    std::error_code ec;
    const fs::path file = fs::absolute(fs::path(path), ec);
    if (ec)
        return path;
    const fs::path fileFolder = fs::weakly_canonical(file.parent_path(), ec);
    if (ec)
        return path;
    const fs::path folder = fs::weakly_canonical(fs::absolute(fs::path(folderText), ec), ec);
    if (ec || fileFolder != folder)
        return path;
    return file.filename().string();
}

std::vector<std::array<int, 2>> MarkedVolumeRuns(const ReferenceCourse& values)
{
    std::vector<std::array<int, 2>> runs;
    const int n = static_cast<int>(values.size());
    int first = 0;  // 1-based first volume of the open run, 0 when none
    for (int v = 1; v <= n; ++v) {
        const std::optional<float>& value = values[static_cast<std::size_t>(v - 1)];
        const bool marked = value && *value >= 0.0f && *value <= 1.0f;
        if (marked && first == 0)
            first = v;
        if (!marked && first != 0) {
            runs.push_back({first, v - 1});
            first = 0;
        }
    }
    if (first != 0)
        runs.push_back({first, n});
    return runs;
}

int AddMarkedRuns(GyStimulationProtocol& protocol, int condition, const ReferenceCourse& values, unsigned TR)
{
    if (!IsValidCondition(protocol, condition))
        return 0;
    const bool msec = protocol.m_nProtocolResolution == 2;
    if (msec && !MillisecondSplitAvailable(TR))
        return 0;
    int added = 0;
    for (const auto& [first, last] : MarkedVolumeRuns(values)) {
        if (msec)
            AppendInterval(protocol, condition, ClampEditToInt((first - 1LL) * TR), ClampEditToInt(last * static_cast<long long>(TR)));
        else
            AppendInterval(protocol, condition, first, last);
        ++added;
    }
    return added;
}

} // namespace gy
