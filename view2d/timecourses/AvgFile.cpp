#include "view2d/timecourses/AvgFile.h"

#include "app/core/FileHelpers.h"
#include "app/core/ReferencedFile.h"
#include "platform/TextTokens.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace gy {

const char* const kAvgOpenError = "Can not open event-related averaging file !";
const char* const kAvgUnknownFormat = "Error reading event-related averaging file: Unknown file format!";
const char* const kAvgTooManyTriggers = "Error: Too many trigger points!";
const char* const kAvgTooFewTriggers = "Error: NrOfTriggerPoints less than 1.";
const char* const kAvgForFMR = "ERROR: This AVG file is for FMR projects, not for VMR/VTC projects!";
const char* const kAvgForVMR = "ERROR: This AVG file is for VMR/VTC projects, not for FMR projects!";

namespace {

// Larger files are no averaging definition.
constexpr std::uint64_t kMaxAvgBytes = 64ull << 20;

class AvgParser {
public:
    AvgParser(std::string text, const std::string& path, const std::string& ext, AvgReader reader,
              AvgDefinition& def, std::string& message)
        : in(std::move(text)), m_path(path), m_ext(ext), m_reader(reader), d(def), m_message(message)
    {
    }

    bool Parse();

private:
    // A field that is missing, not a number or out of its range.
    bool Bad(const std::string& field, const std::string& why = "is missing or not a number")
    {
        m_message = "ERROR: Event-related averaging file > " + m_path + " <: field " + field + " " + why + "!";
        return false;
    }
    bool Key(const std::string& field) { return in.Skip(1) || Bad(field); }
    bool KeyInt(const std::string& field, int& v) { return (in.Skip(1) && in.Int(v)) || Bad(field); }
    bool Rgb(const std::string& field, PlotRGB& c)
    {
        return (in.Skip(1) && in.Int(c.r) && in.Int(c.g) && in.Int(c.b)) || Bad(field);
    }
    bool TimePoints(const std::string& field, int v)
    {
        if (v < 1 || v > kMaxAvgTimePoints)
            return Bad(field, "lies outside 1 .. " + std::to_string(kMaxAvgTimePoints));
        return true;
    }
    bool TriggerCount(int k)
    {
        if (k > kMaxAvgTriggerPoints) {
            m_message = kAvgTooManyTriggers;
            return false;
        }
        if (k < 1) {
            m_message = kAvgTooFewTriggers;
            return false;
        }
        return true;
    }
    bool Version1();
    bool Curves(int version);
    bool Curve(int version, int c, int fileTimePoints, int eventDurationDefault);
    bool AfterCurves();
    std::string CutBaseDirectory(const std::string& rest) const;

    TextTokens in;
    const std::string& m_path;
    const std::string& m_ext;
    AvgReader m_reader;
    AvgDefinition& d;
    std::string& m_message;
};

std::string AvgParser::CutBaseDirectory(const std::string& rest) const
{
    const std::size_t cut = rest.find_last_of("\\/");
    if (cut == std::string::npos)
        return std::string();
    std::string base = rest.substr(0, cut + 1);
    if (!base.empty() && (base[0] == ' ' || base[0] == '\t'))
        base.erase(0, 1);
    return base;
}

bool AvgParser::Version1()
{
    int n = 0, k = 0;
    if (!in.Int(n))
        return Bad("NrOfTimePoints");
    if (!TimePoints("NrOfTimePoints", n))
        return false;
    if (!KeyInt("NrOfTriggerPoints", k) || !TriggerCount(k))
        return false;
    d.m_nCurves = 1;
    d.m_aCurveTimePoints.assign(1, n);
    d.m_aTriggerPoints.assign(1, {});
    d.m_aCurveFiles.assign(1, {});
    d.m_aCurveFileStarts.assign(1, {});
    d.m_aCurveNames.assign(1, std::string());
    for (int j = 0; j < k; ++j) {
        int t = 0;
        if (!in.Int(t))
            return Bad("trigger point " + std::to_string(j + 1));
        d.m_aTriggerPoints[0].push_back(t);
    }
    return true;
}

bool AvgParser::Curve(int version, int c, int fileTimePoints, int)
{
    const auto ci = static_cast<std::size_t>(c);
    const bool movie2 = m_reader == AvgReader::Movie && version == 2;
    // The name.
    if (!Key("CurveName"))
        return false;
    if (movie2) {
        if (!in.Next(d.m_aCurveNames[ci]))
            return Bad("CurveName");
    } else {
        const std::string name = TrimLine(in.RestOfLine());
        if (m_reader == AvgReader::Plot)
            d.m_aCurveNames[ci] = name;
    }
    // The time points.
    int points = fileTimePoints;
    if (version == 2) {
        if (!KeyInt("NrOfTimePoints", points) || !TimePoints("NrOfTimePoints", points))
            return false;
    }
    d.m_aCurveTimePoints[ci] = points;
    int k = 0;
    if (!KeyInt("NrOfTriggerPoints", k) || !TriggerCount(k))
        return false;
    // The base directory.
    if (!Key("BaseDirectory"))
        return false;
    if (movie2) {
        if (!in.Next(d.m_strBaseDirectory))
            return Bad("BaseDirectory");
    } else {
        d.m_strBaseDirectory = CutBaseDirectory(in.RestOfLine());
    }
    // The trigger entries.
    const bool checkNames = !movie2;
    for (int j = 0; j < k; ++j) {
        std::string token;
        if (!in.Next(token))
            return Bad("trigger point " + std::to_string(j + 1));
        if (token == "UseFile:") {
            std::string name;
            if (version == 3) {
                // The name is the rest of the line after the one blank that
                // follows the key, as the writer puts it: blanks inside and
                // around it are the name's own.
                name = in.RestOfLine();
                if (!name.empty() && (name[0] == ' ' || name[0] == '\t'))
                    name.erase(0, 1);
                if (name.empty())
                    return Bad("UseFile");
            } else if (!in.Next(name)) {
                return Bad("UseFile");
            }
            if (checkNames) {
                const std::string ext = GetFileExtension(name);
                if (ext == "fmr" && m_ext == ".vmr") {
                    m_message = kAvgForFMR;
                    return false;
                }
                if (ext == "vtc" && m_ext == ".fmr") {
                    m_message = kAvgForVMR;
                    return false;
                }
            }
            d.m_aCurveFiles[ci].push_back(d.m_strBaseDirectory + name);
            d.m_aCurveFileStarts[ci].push_back(static_cast<unsigned>(j));
            if (!in.Next(token))
                return Bad("trigger point " + std::to_string(j + 1));
        }
        d.m_aTriggerPoints[ci].push_back(std::atoi(token.c_str()));
    }
    // The look of the curve.
    AvgCurveStyle& style = d.styles[ci];
    if (version == 2) {
        int m = 0;
        if (!Rgb("TimeCourseColor", style.color) || !KeyInt("TimeCourseThick", style.thickness) ||
            !Rgb("StdErrColor", style.errorColor) || !KeyInt("StdErrThick", style.errorThickness) ||
            !KeyInt("NrOfSegments", m))
            return false;
        if (m < 0 || m > kMaxAvgSegments)
            return Bad("NrOfSegments", "lies outside 0 .. " + std::to_string(kMaxAvgSegments));
        style.segments = m;
        for (int s = 0; s < m; ++s) {
            const auto si = static_cast<std::size_t>(s);
            if (!in.Int(style.start[si]) || !in.Int(style.end[si]) || !Rgb("segment colour", style.segmentColor[si]))
                return Bad("segment " + std::to_string(s + 1));
        }
    } else {
        int duration = 0;
        PlotRGB pre, post;
        if (!KeyInt("EventDuration", duration) || !Rgb("TimeCourseColor1", style.color) ||
            !Rgb("TimeCourseColor2", style.secondColor) || !KeyInt("TimeCourseThick", style.thickness) ||
            !Rgb("StdErrColor", style.errorColor) || !KeyInt("StdErrThick", style.errorThickness) ||
            !Rgb("PreIntervalColor", pre) || !Rgb("PostIntervalColor", post))
            return false;
        if (duration < 0 || duration > kMaxAvgTimePoints)
            return Bad("EventDuration", "lies outside 0 .. " + std::to_string(kMaxAvgTimePoints));
        const int P = d.m_nPreInterval;
        style.segments = 3;
        style.start = {};
        style.end = {};
        style.start[0] = -P;
        style.end[0] = P;
        style.segmentColor[0] = pre;
        style.start[1] = P + 1;
        style.end[1] = duration;
        style.segmentColor[1] = style.color;
        style.start[2] = P + duration + 1;
        style.end[2] = d.m_nPostInterval;
        style.segmentColor[2] = post;
    }
    return true;
}

bool AvgParser::Curves(int version)
{
    int fileTimePoints = 0;
    if (version == 3) {
        std::string word;
        if (!Key("ProtocolResolutionOfTime") || !in.Next(word))
            return Bad("ProtocolResolutionOfTime");
        d.m_nProtocolResolution = word == "Volumes" ? 1 : 2;
        if (!Key("ResolutionOfDataPoints") || !in.Next(word))
            return Bad("ResolutionOfDataPoints");
        if (word == "Volumes") {
            d.m_nDataResolution = -1;
        } else if (word == "Seconds") {
            d.m_nDataResolution = -2;
        } else {
            const int ms = std::atoi(word.c_str());
            if (ms < 1)
                return Bad("ResolutionOfDataPoints", "is no positive number of milliseconds");
            d.m_nDataResolution = ms;
        }
        if (!KeyInt("NrOfTimePoints", fileTimePoints) || !TimePoints("NrOfTimePoints", fileTimePoints) ||
            !KeyInt("PreInterval", d.m_nPreInterval) || !KeyInt("PostInterval", d.m_nPostInterval))
            return false;
        if (d.m_nPreInterval < 0 || d.m_nPreInterval > kMaxAvgTimePoints)
            return Bad("PreInterval", "lies outside 0 .. " + std::to_string(kMaxAvgTimePoints));
        if (d.m_nPostInterval < 0 || d.m_nPostInterval > kMaxAvgTimePoints)
            return Bad("PostInterval", "lies outside 0 .. " + std::to_string(kMaxAvgTimePoints));
    }
    int curves = 0;
    if (!KeyInt("NrOfCurves", curves))
        return false;
    if (curves < 1 || curves > kMaxAvgCurves)
        return Bad("NrOfCurves", "lies outside 1 .. " + std::to_string(kMaxAvgCurves));
    d.m_nCurves = curves;
    const auto n = static_cast<std::size_t>(curves);
    d.m_aCurveNames.assign(n, std::string());
    d.m_aCurveTimePoints.assign(n, 0);
    d.m_aTriggerPoints.assign(n, {});
    d.m_aCurveFiles.assign(n, {});
    d.m_aCurveFileStarts.assign(n, {});
    d.styles.assign(n, AvgCurveStyle{});
    long long samples = 0;
    for (int c = 0; c < curves; ++c) {
        if (!Curve(version, c, fileTimePoints, 0))
            return false;
        const auto ci = static_cast<std::size_t>(c);
        samples += static_cast<long long>(d.m_aTriggerPoints[ci].size()) * d.m_aCurveTimePoints[ci];
        if (samples > kMaxAvgSamples)
            return Bad("NrOfTriggerPoints",
                       "times NrOfTimePoints over the curves exceeds " + std::to_string(kMaxAvgSamples));
    }
    return AfterCurves();
}

bool AvgParser::AfterCurves()
{
    if (!Rgb("BackgroundColor", d.background) || !Rgb("TextColor", d.text) ||
        !KeyInt("FileBasedPSC", d.m_nFileBasedPSC))
        return false;
    if (!in.Int(d.m_nBaselineFrom) || !in.Int(d.m_nBaselineTo))
        return Bad("baseline range");
    if (!KeyInt("StdErrOrStdDev", d.m_nStdErrOrStdDev))
        return false;
    d.afterCurvesRead = true;
    return true;
}

bool AvgParser::Parse()
{
    std::string token;
    if (m_reader == AvgReader::Movie)
        d.m_fAVGVersion = 0.0f;
    if (!in.Next(token)) {
        m_message = kAvgUnknownFormat;
        return false;
    }
    if (token == "NrOfTimePoints:") {
        d.m_fAVGVersion = 1.0f;
        return Version1();
    }
    if (token != "FileVersion:") {
        m_message = kAvgUnknownFormat;
        return false;
    }
    double v = 0.0;
    if (!in.Real(v)) {
        m_message = kAvgUnknownFormat;
        return false;
    }
    d.m_fAVGVersion = v < 2.0 ? 2.0f : static_cast<float>(v);
    if (d.m_fAVGVersion == 2.0f)
        return Curves(2);
    if (d.m_fAVGVersion == 3.0f)
        return Curves(3);
    return true;
}

} // namespace

int AvgDefinition::PercentSwitch() const
{
    if (m_fAVGVersion == 3.0f)
        return m_nFileBasedPSC;
    return m_nFileBasedPSC >= 1 ? 1 : 0;
}

std::string AvgDefinition::ErrorBarsTitle() const
{
    if (m_fAVGVersion < 2.0f)
        return std::string();
    return m_nStdErrOrStdDev >= 1 ? "SE bars, SD divisor N" : "SD bars, divisor N";
}

bool ReadAvgDefinition(const std::string& path, const std::string& documentExtension, AvgReader reader,
                       AvgDefinition& def, std::string& message)
{
    message.clear();
    if (path.empty())
        return false;
    std::string text, error;
    if (!ReadTextFile(path, kMaxAvgBytes, text, error)) {
        message = kAvgOpenError;
        return false;
    }
    AvgParser parser(std::move(text), path, documentExtension, reader, def, message);
    if (!parser.Parse())
        return false;
    // A run is found from the definition alone: its stored name (the base
    // directory and the run's name), else the same place beside the .avg
    // file; never the current folder.
    // (Curves usually share their runs: each stored name is resolved once.)
    // A run not found keeps the file its name means, and its refusal.
    std::map<std::string, std::string> resolved;
    std::vector<std::string> storedNames, foundFiles, notes;
    // A file offered for a name that finds nothing is asked about once for
    // the whole definition.
    ReferenceOffers offers("the definition's BaseDirectory and UseFile lines, written again");
    for (std::vector<std::string>& files : def.m_aCurveFiles)
        for (std::string& file : files) {
            auto [at, first] = resolved.try_emplace(file);
            if (first) {
                ResolvedReference found = ResolveReference(path, file);
                offers.Offer(found, path, file, foundFiles);
                notes.push_back(found.note);
                at->second = found.found ? found.path : ReferenceTarget(path, file);
                storedNames.push_back(file);
                foundFiles.push_back(found.found ? found.path : std::string());
                if (!found.found)
                    def.m_refusedFiles[at->second] = ReferencePlacesText(path, file, found);
            }
            file = at->second;
        }
    // Two runs are one file only where the definition names it twice.
    message = SharedResolutionRefusal(path, storedNames, foundFiles);
    if (!message.empty())
        return false;
    ReportReferenceNotes(notes);
    return true;
}

std::vector<float> AverageVersion1(const float* course, int n, const std::vector<int>& triggers, int timePoints)
{
    std::vector<float> mean(static_cast<std::size_t>(std::max(0, timePoints)), 0.0f);
    for (int i = 0; course && i < timePoints; ++i) {
        double sum = 0.0;
        int count = 0;
        for (int t : triggers) {
            const long long e = static_cast<long long>(t) + i - 1;
            if (e >= 0 && e < n) {
                sum += course[e];
                ++count;
            }
        }
        mean[static_cast<std::size_t>(i)] = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    }
    return mean;
}

} // namespace gy
