#include "preprocessing/protocols/ProtocolImports.h"

#include "platform/AsciiCase.h"
#include "platform/TextTokens.h"
#include "preprocessing/protocols/PrtFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace gy {

const char* const kTdatOpenError = "ERROR: Can not open .tdat file !";
const char* const kProtocolTableOpenError = "ERROR: Can not open file !";

namespace {

// Larger files are no run logs or tables.
constexpr std::uint64_t kMaxImportBytes = 256ull << 20;

// The leading decimal number of a token (as atoi reads it, but a token
// without one is no number); false when there is none or it is beyond an int.
bool ImportLeadingInt(const std::string& token, int& value)
{
    const char* begin = token.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ImportNumber(CheckedTextTokens& in, const std::string& token, int& value, const std::string& what)
{
    return ImportLeadingInt(token, value) ||
           in.Refuse("gives \"" + token.substr(0, 40) + "\" for " + what + ", which is no whole number");
}

bool ImportConditionName(CheckedTextTokens& in, const std::string& name)
{
    return name.size() <= kPrtMaxConditionName ||
           in.Refuse("names a condition with more than " + std::to_string(kPrtMaxConditionName) + " characters");
}

bool ReadImportText(const std::string& path, std::string& text)
{
    std::string error;
    return ReadTextFile(path, kMaxImportBytes, text, error);
}

// The IFIS log after its clearing; false when refused (the message is in
// `in`, or in parsingError for a block that ends with another condition).
bool ParseIFIS(CheckedTextTokens& in, IFISImport& out, std::string& parsingError)
{
    GyStimulationProtocol& p = out.protocol;
    std::string token, current, previous, testName, options;
    bool firstStartPending = true;
    int offset = 0;
    int condition = -1;
    std::string conditionName;
    while (in.Next(token)) {
        previous = current;
        current = AsciiUpper(token);
        if (current == "RUNID") {
            std::string key, value;
            if (!in.Word(key, "the key of a RUNID entry") || !in.Word(value, "the value of a RUNID entry"))
                return false;
            key = AsciiUpper(key);
            if (key == "IFISVOLUMEDURATION") {
                if (!ImportNumber(in, value, out.TR, "IFISVOLUMEDURATION"))
                    return false;
                if (out.TR <= 0)
                    return in.Refuse("gives a volume duration of " + std::to_string(out.TR) + " ms");
                out.hasTR = true;
            } else if (key == "IFISRUNCONDITION") {
                p.m_strExperimentName = value;
            } else if (key == "IFISFMRIANALYSISOPTIONS") {
                options = value;
            } else if (key == "IFISFMRIANALYSISTESTS") {
                const std::string upper = AsciiUpper(value);
                const std::size_t colon = upper.find(':');
                testName = colon == std::string::npos ? std::string() : upper.substr(colon + 1);
            }
            continue;
        }
        if (current != "SCAN")
            continue;
        std::string event;
        if (!in.Word(event, "the event of a SCAN entry"))
            return false;
        event = AsciiUpper(event);
        if (event == "RUNEND")
            break;
        if (event == testName + "START") {
            int time = 0;
            if (!ImportNumber(in, previous, time, "the time of a block start"))
                return false;
            if (firstStartPending) {
                offset = time;
                firstStartPending = false;
            }
            if (!in.Word(conditionName, "the condition of a block start") || !ImportConditionName(in, conditionName))
                return false;
            condition = p.AddProtocolCondition(conditionName);
            const long long start = static_cast<long long>(time) - offset;
            // The block ends at "SCAN" followed by the test name.
            bool found = false;
            std::string t;
            while (!found && in.Next(t)) {
                if (AsciiUpper(t) != "SCAN")
                    continue;
                if (!in.Next(t))
                    break;
                found = AsciiUpper(t) == testName;
            }
            if (!found)
                break;  // the file ends within the block: no interval
            std::string name, durationToken;
            int duration = 0;
            if (!in.Word(name, "the condition of a block end") || !in.Word(durationToken, "a block's duration") ||
                !ImportNumber(in, durationToken, duration, "a block's duration"))
                return false;
            if (name != conditionName) {
                parsingError = "PARSING ERROR: Expected  > EVENT " + conditionName + " < ";
                return false;
            }
            if (start < INT_MIN || start > INT_MAX || start + duration < INT_MIN || start + duration > INT_MAX)
                return in.Refuse("gives a block beyond the times a protocol holds");
            p.AddProtocolInterval(condition, static_cast<int>(start), static_cast<int>(start + duration));
        } else if (event == "RESPONSE") {
            std::string name, words[3], label;
            int values[3] = {0, 0, 0};
            if (!in.Word(name, "the name of a response"))
                return false;
            for (int i = 0; i < 3; ++i)
                if (!in.Word(words[i], "the values of a response") ||
                    !ImportNumber(in, words[i], values[i], "a response value"))
                    return false;
            if (values[2] == 0 && !in.Word(label, "the label of a response"))
                return false;
            // A response before the first block has no condition and is not kept.
            p.SetLastIntervalResponse(condition, values[0], values[1], values[2], label);
        }
    }
    SetProtocolColorsFromOptions(p, options);
    return true;
}

// The fields of a table record that the import uses.
struct ProtocolTableRecord {
    std::string run;
    std::string condition;
    int eventFlag = 0;
};

// The next record: false at the end of the text before a record, or when the
// record is refused (the message is then in `in`).
bool ReadProtocolTableRecord(CheckedTextTokens& in, ProtocolTableRecord& r)
{
    // "%s%s%s%s%i%i%s%i%s%s%s%s%i%i%i"
    static const bool kInteger[15] = {false, false, false, false, true, true, false, true,
                                      false, false, false, false, true, true, true};
    std::string token;
    for (int f = 0; f < 15; ++f) {
        if (!in.Next(token))
            return f == 0 ? false : in.EndsBefore("field " + std::to_string(f + 1) + " of a record");
        int number = 0;
        if (kInteger[f] && !ImportNumber(in, token, number, "field " + std::to_string(f + 1)))
            return false;
        if (f == 0)
            r.run = token;
        else if (f == 3)
            r.condition = token;
        else if (f == 12)
            r.eventFlag = number;
    }
    return true;
}

// Ends a run of the table: its name and the colours of the first three conditions.
void FinishProtocolTableRun(GyStimulationProtocol& p)
{
    p.m_strExperimentName = "Eriksen Task";
    for (std::size_t i = 0; i < p.m_aConditions.size() && i < 3; ++i) {
        const std::string& name = p.m_aConditions[i].strName;
        const int k = static_cast<int>(i);
        if (name == "Fixation")
            p.SetProtocolConditionColor(k, 100, 100, 100);
        else if (name == "I")
            p.SetProtocolConditionColor(k, 200, 0, 0);
        else if (name == "C")
            p.SetProtocolConditionColor(k, 0, 200, 0);
    }
}

} // namespace

void SetProtocolColorsFromOptions(GyStimulationProtocol& protocol, const std::string& options)
{
    std::size_t pos = 0;
    const int entries = static_cast<int>(protocol.m_aConditions.size());
    for (int e = 0; e < entries && pos < options.size(); ++e) {
        const std::size_t colon = options.find(':', pos);
        if (colon == std::string::npos)
            return;
        const std::size_t comma1 = options.find(',', colon + 1);
        const std::size_t comma2 = comma1 == std::string::npos ? comma1 : options.find(',', comma1 + 1);
        if (comma2 == std::string::npos)
            return;
        const std::size_t semicolon = options.find(';', comma2 + 1);
        const std::string name = options.substr(pos, colon - pos);
        const int condition = protocol.FindProtocolCondition(name);
        if (condition < 0)
            return;
        auto component = [&options](std::size_t from, std::size_t to) {
            int v = 0;
            return ImportLeadingInt(options.substr(from, to == std::string::npos ? to : to - from), v) ? v : 0;
        };
        protocol.SetProtocolConditionColor(condition, component(colon + 1, comma1), component(comma1 + 1, comma2),
                                           component(comma2 + 1, semicolon));
        if (semicolon == std::string::npos || semicolon + 1 >= options.size())
            return;
        pos = semicolon + 1;
    }
}

bool ParseIFISRunLog(const std::string& text, const std::string& path, const GyStimulationProtocol& base,
                     IFISImport& out, std::string& message)
{
    IFISImport read;
    read.protocol = base;
    read.protocol.ClearProtocol();
    read.protocol.m_nProtocolResolution = 2;
    CheckedTextTokens in(text, ".tdat file", path);
    std::string parsingError;
    if (!ParseIFIS(in, read, parsingError)) {
        message = parsingError.empty() ? in.Message() : parsingError;
        return false;
    }
    message.clear();
    out = std::move(read);
    return true;
}

bool ReadIFISRunLog(const std::string& path, const GyStimulationProtocol& base, IFISImport& out,
                    std::string& message)
{
    std::string text;
    if (!ReadImportText(path, text)) {
        message = kTdatOpenError;
        return false;
    }
    return ParseIFISRunLog(text, path, base, out, message);
}

std::string ProtocolTableRunFileName(int run)
{
    return "KW_Run" + std::to_string(run) + ".prt";
}

bool ParseProtocolTable(const std::string& text, const std::string& path, const GyStimulationProtocol& base,
                        std::vector<GyStimulationProtocol>& runs, std::string& message)
{
    CheckedTextTokens in(text, "protocol table", path);
    std::vector<GyStimulationProtocol> read;
    GyStimulationProtocol p = base;
    p.ClearProtocol();
    p.m_nProtocolResolution = 1;
    GyStimulationProtocol fresh = p;
    std::string currentRun;
    int volume = 1;
    bool first = true;
    ProtocolTableRecord r;
    while (ReadProtocolTableRecord(in, r)) {
        if (first) {
            currentRun = r.run;
            first = false;
        } else if (r.run != currentRun) {
            FinishProtocolTableRun(p);
            read.push_back(std::move(p));
            p = fresh;
            currentRun = r.run;
            volume = 1;
        }
        const std::string condition = r.eventFlag != 0 ? r.condition : std::string("Fixation");
        if (!ImportConditionName(in, condition))
            break;
        p.AddProtocolInterval(p.AddProtocolCondition(condition), volume, volume);
        ++volume;
    }
    if (first)
        in.Refuse("holds no record");
    if (!in.Message().empty()) {
        message = in.Message();
        return false;
    }
    FinishProtocolTableRun(p);
    read.push_back(std::move(p));
    message.clear();
    runs = std::move(read);
    return true;
}

bool ReadProtocolTable(const std::string& path, const GyStimulationProtocol& base,
                       std::vector<GyStimulationProtocol>& runs, std::string& message)
{
    std::string text;
    if (!ReadImportText(path, text)) {
        message = kProtocolTableOpenError;
        return false;
    }
    return ParseProtocolTable(text, path, base, runs, message);
}

} // namespace gy
