/*
 * Reads and writes stimulation protocols as text. Reading goes from ReadPrtFile through
 * ParsePrtText to ParsePrt, which takes the tokens in one fixed order: header, colours and pen
 * widths, then each condition with its name, interval count, intervals and colour. FormatPrtText
 * writes that same order, so a change to one side needs the matching change to the other. Before
 * writing, PrtWriteRefusal rejects names the reader could not restore. Failures come back as false
 * with a message for the caller to show.
 */
#include "preprocessing/protocols/PrtFile.h"

#include "platform/ReplacingFile.h"
#include "platform/StoredNames.h"
#include "platform/TextTokens.h"

#include <algorithm>
#include <cstdio>

namespace gy {

const char* const kPrtOpenError = "ERROR: Unable to open protocol file!";

namespace {

// Reads the colour or pen-width values after a key.
bool PrtKeyAndNumbers(CheckedTextTokens& in, const char* key, int* values, int count)
{
    // The key text describes the entry and is not the exact word expected in the file: the
    // condition colour is read with "the colour", while FormatPrtText writes "Color:".
    if (!in.Keys(1, key))
        return false;
    for (int i = 0; i < count; ++i)
        if (!in.Number(values[i], key))
            return false;
    return true;
}

// Fills p while reading, so a false return leaves it half filled; ParsePrtText therefore hands in
// a copy. The reason for a failure stays in the token reader.
bool ParsePrt(CheckedTextTokens& in, std::size_t size, GyStimulationProtocol& p)
{
    std::string token;
    if (!in.Word(token, "its first line"))
        return false;
    if (token == "FileVersion:") {
        std::string resolution;
        if (!in.Number(p.m_nProtocolFileVersion, "FileVersion") || !in.Keys(1, "ResolutionOfTime") ||
            !in.Word(resolution, "ResolutionOfTime") || !in.Keys(1, "Experiment"))
            return false;
        // Only the first letter counts: "Volumes" and "volumes" give 1, any other word, such as
        // "msec", gives 2.
        p.m_nProtocolResolution = resolution[0] == 'V' || resolution[0] == 'v' ? 1 : 2;
    } else {
        // Version 1: the token read was the experiment key.
        p.m_nProtocolFileVersion = 1;
        p.m_nProtocolResolution = 1;
    }
    // Drops the padding between the key and the name; the name itself runs to the end of the line
    // and may contain blanks.
    in.SkipBlanks();
    p.m_strExperimentName = in.RestOfLine();

    if (!PrtKeyAndNumbers(in, "BackgroundColor", p.m_anBackgroundColor, 3) ||
        !PrtKeyAndNumbers(in, "TextColor", p.m_anTextColor, 3) ||
        !PrtKeyAndNumbers(in, "TimeCourseColor", p.m_anTimeCourseColor, 3) ||
        !PrtKeyAndNumbers(in, "TimeCourseThick", &p.m_nTimeCourseThick, 1) ||
        !PrtKeyAndNumbers(in, "ReferenceFuncColor", p.m_anReferenceFuncColor, 3) ||
        !PrtKeyAndNumbers(in, "ReferenceFuncThick", &p.m_nReferenceFuncThick, 1))
        return false;
    int conditions = 0;
    if (!PrtKeyAndNumbers(in, "NrOfConditions", &conditions, 1))
        return false;
    // A condition takes at least eight characters (a name, a count, the
    // colour key and three numbers), an interval four.
    if (conditions < 0 || static_cast<std::size_t>(conditions) > size / 8)
        return in.Refuse("announces " + std::to_string(conditions) + " conditions, which it can not hold");

    // p began as a copy of the caller's protocol, so its former conditions must go before the new
    // ones are appended. The count was checked above, before memory is reserved for it: a text of
    // 800 bytes may announce at most 100 conditions.
    p.m_aConditions.clear();
    p.m_aConditions.reserve(static_cast<std::size_t>(conditions));
    for (int k = 0; k < conditions; ++k) {
        const std::string which = "condition " + std::to_string(k + 1);
        std::string first;
        if (!in.Word(first, "the name of " + which))
            return false;
        // Word passes over the line breaks before the name and yields its first word; the rest of
        // the line restores the remainder, so "Visual left" is joined from "Visual" and " left".
        const std::string name = first + in.RestOfLine();
        if (name.size() > kPrtMaxConditionName)
            return in.Refuse("names " + which + " with more than " + std::to_string(kPrtMaxConditionName) +
                             " characters");
        int intervals = 0;
        if (!in.Number(intervals, "the number of intervals of " + which))
            return false;
        // Checked before the vectors are sized, so a damaged count can not demand memory out of
        // proportion to the text.
        if (intervals < 0 || static_cast<std::size_t>(intervals) > size / 4)
            return in.Refuse("announces " + std::to_string(intervals) + " intervals of " + which +
                             ", which it can not hold");
        GyProtocolCondition c;
        c.strName = name;
        c.nIntervals = intervals;
        c.anStart.resize(static_cast<std::size_t>(intervals));
        c.anEnd.resize(static_cast<std::size_t>(intervals));
        for (int i = 0; i < intervals; ++i)
            if (!in.Number(c.anStart[static_cast<std::size_t>(i)], "the intervals of " + which) ||
                !in.Number(c.anEnd[static_cast<std::size_t>(i)], "the intervals of " + which))
                return false;
        // The text has no entries for responses. These vectors still get one element per interval,
        // -1 or an empty label, to stay parallel to anStart.
        c.anResponse1.assign(c.anStart.size(), -1);
        c.anResponse2.assign(c.anStart.size(), -1);
        c.anResponse3.assign(c.anStart.size(), -1);
        c.astrResponseLabel.assign(c.anStart.size(), std::string());
        if (!PrtKeyAndNumbers(in, "the colour", c.color, 3))
            return false;
        p.m_aConditions.push_back(std::move(c));
    }
    // Keeps the separate count equal to the size of the vector.
    p.m_nConditions = conditions;
    return true;
}

// Formats up to three integers; a format with fewer placeholders ignores the surplus arguments.
// Names are appended directly by the caller instead, because the buffer here would cut long ones.
void AppendPrtLine(std::string& text, const char* format, int a, int b = 0, int c = 0)
{
    char line[128];
    const int n = std::snprintf(line, sizeof line, format, a, b, c);
    // snprintf returns the length the full line would have had, which can exceed the buffer. The
    // cap of 127 keeps append within the characters really written.
    if (n > 0)
        text.append(line, static_cast<std::size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
}

} // namespace

bool ParsePrtText(const std::string& text, const std::string& path, GyStimulationProtocol& protocol,
                  std::string& message)
{
    CheckedTextTokens in(text, "protocol file", path);
    // Parsing into a copy keeps the caller's protocol intact when, say, the third condition is
    // malformed. It also means that members the text does not mention keep the values they had
    // before.
    GyStimulationProtocol read = protocol;
    if (!ParsePrt(in, text.size(), read)) {
        message = in.Message();
        return false;
    }
    message.clear();
    protocol = std::move(read);
    return true;
}

bool ReadPrtFile(const std::string& path, GyStimulationProtocol& protocol, std::string& message)
{
    std::string text, error;
    if (!ReadTextFile(path, kMaxPrtBytes, text, error)) {
        // The detailed reason from ReadTextFile is dropped: whatever made the read fail, the
        // caller gets this one message. Errors in the contents come from ParsePrtText instead.
        message = kPrtOpenError;
        return false;
    }
    return ParsePrtText(text, path, protocol, message);
}

// Does not check the names; WritePrtFile does so beforehand. Any resolution other than 1 is
// written as "msec".
std::string FormatPrtText(const GyStimulationProtocol& p)
{
    std::string t;
    const int* bg = p.m_anBackgroundColor;
    const int* tx = p.m_anTextColor;
    const int* tc = p.m_anTimeCourseColor;
    const int* rf = p.m_anReferenceFuncColor;
    AppendPrtLine(t, "\nFileVersion:        %i\n\n", p.m_nProtocolFileVersion);
    t += std::string("ResolutionOfTime:   ") + (p.m_nProtocolResolution == 1 ? "Volumes" : "msec") + "\n\n";
    t += "Experiment:         " + p.m_strExperimentName + "\n\n";
    AppendPrtLine(t, "BackgroundColor:    %i %i %i\n", bg[0], bg[1], bg[2]);
    AppendPrtLine(t, "TextColor:          %i %i %i\n\n", tx[0], tx[1], tx[2]);
    AppendPrtLine(t, "TimeCourseColor:    %i %i %i\n", tc[0], tc[1], tc[2]);
    AppendPrtLine(t, "TimeCourseThick:    %i\n", p.m_nTimeCourseThick);
    AppendPrtLine(t, "ReferenceFuncColor: %i %i %i\n", rf[0], rf[1], rf[2]);
    AppendPrtLine(t, "ReferenceFuncThick: %i\n\n", p.m_nReferenceFuncThick);
    // Takes the count from the vector rather than from m_nConditions, so it matches the conditions
    // written below.
    AppendPrtLine(t, "NrOfConditions:  %i\n", static_cast<int>(p.m_aConditions.size()));
    for (const GyProtocolCondition& c : p.m_aConditions) {
        // The shorter vector decides, which keeps both reads in range and makes the count agree
        // with the pairs written; nIntervals is not consulted.
        const std::size_t intervals = std::min(c.anStart.size(), c.anEnd.size());
        t += "\n" + c.strName + "\n";
        AppendPrtLine(t, "%i\n", static_cast<int>(intervals));
        // Four is a minimum width: larger times such as 12000 simply widen the column, and the
        // blank between the two keeps them separate for the reader.
        for (std::size_t i = 0; i < intervals; ++i)
            AppendPrtLine(t, "%4i %4i\n", c.anStart[i], c.anEnd[i]);
        AppendPrtLine(t, "Color: %i %i %i\n", c.color[0], c.color[1], c.color[2]);
    }
    return t;
}

// Returns the first reason against writing, or an empty string when there is none. Each test
// guards something the reader would lose or misread.
std::string PrtWriteRefusal(const GyStimulationProtocol& protocol)
{
    const std::string& experiment = protocol.m_strExperimentName;
    if (std::string refusal = StoredLineNameRefusal(experiment, "experiment name", "a protocol file");
        !refusal.empty())
        return refusal;
    // ParsePrt skips blanks after the key, so a leading blank would vanish on the next read.
    if (!experiment.empty() && (experiment[0] == ' ' || experiment[0] == '\t'))
        return "ERROR: The experiment name > " + ShortNameForMessage(experiment) +
               " < begins with a blank, which a protocol file can not keep. Nothing was written.";
    for (const GyProtocolCondition& c : protocol.m_aConditions) {
        const std::string& name = c.strName;
        const std::string shown = "ERROR: The condition name > " + ShortNameForMessage(name) + " < ";
        // An empty name would leave a blank line, and the reader would take the interval count
        // below it as the name. Returning here also makes the look at name[0] further down valid.
        if (name.empty())
            return "ERROR: A condition has no name, which a protocol file can not store. Nothing was written.";
        // The same limit as in ParsePrt, which would refuse the whole file over one longer name.
        if (name.size() > kPrtMaxConditionName)
            return shown + "is " + std::to_string(name.size()) + " bytes long; a protocol file stores condition " +
                   "names of at most " + std::to_string(kPrtMaxConditionName) + " bytes. Nothing was written.";
        // The part after the break would be read as the number of intervals.
        if (name.find_first_of("\r\n") != std::string::npos)
            return shown + "holds a line break, which a protocol file can not store. Nothing was written.";
        if (name[0] == ' ' || name[0] == '\t')
            return shown + "begins with a blank, which a protocol file can not keep. Nothing was written.";
    }
    return {};
}

bool WritePrtFile(const std::string& path, const GyStimulationProtocol& protocol, std::string& error)
{
    // Runs before anything is formatted or opened, so a refusal leaves a file already at the path
    // untouched.
    error = PrtWriteRefusal(protocol);
    if (!error.empty())
        return false;
    return WriteFileReplacing(path, FormatPrtText(protocol), error);
}

} // namespace gy
