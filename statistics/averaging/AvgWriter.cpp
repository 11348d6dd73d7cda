/*
 * Formats an AvgDefinition as version 3.0 text and stores it. WriteAvgDefinition has the whole
 * text built in memory first and only then replaces the target file, so a refused definition never
 * touches the disk. While formatting, each curve's names, counts and file ranges are checked just
 * before its block is appended, and SplitAvgBaseDirectory divides the full file names into a
 * shared folder and remainders that join up to the original names again.
 */
#include "statistics/averaging/AvgWriter.h"

#include "platform/FormatText.h"
#include "platform/ReplacingFile.h"
#include "platform/StoredNames.h"

#include <algorithm>

namespace gy {

const char* const kAvgCreateError = "Can not open event-related averaging .AVG file !";

namespace {

// Both kinds are accepted on every platform, because a stored path may come from another system.
bool IsAvgPathSeparator(char c) { return c == '\\' || c == '/'; }

// The leading folders of a path, each with its separator (the file name is
// not among them).
std::vector<std::string> AvgLeadingFolders(const std::string& path)
{
    std::vector<std::string> folders;
    std::size_t from = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsAvgPathSeparator(path[i])) {
            // Keeping the separator with its folder makes the pieces join back to the exact
            // prefix: "/d/s1/a.vtc" gives "/", "d/" and "s1/". Whatever follows the last separator
            // is dropped.
            folders.push_back(path.substr(from, i + 1 - from));
            from = i + 1;
        }
    }
    return folders;
}

} // namespace

// Starts from the folders of the first file and shortens that list against each further file. For
// "/d/s1/a.vtc" and "/d/s2/b.vtc" the base is "/d/" and the relative names are "s1/a.vtc" and
// "s2/b.vtc". An empty list gives an empty result.
AvgBaseDirectory SplitAvgBaseDirectory(const std::vector<std::string>& files)
{
    AvgBaseDirectory out;
    if (files.empty())
        return out;
    std::vector<std::string> shared = AvgLeadingFolders(files[0]);
    for (std::size_t f = 1; f < files.size(); ++f) {
        const std::vector<std::string> folders = AvgLeadingFolders(files[f]);
        std::size_t k = 0;
        // Whole folders are compared, not characters, so "s1/" and "s10/" do not share "s1". The
        // match is exact, including letter case and the kind of separator. With nothing in common
        // the base stays empty and the relative names are the full ones.
        while (k < shared.size() && k < folders.size() && shared[k] == folders[k])
            ++k;
        shared.resize(k);
    }
    for (const std::string& folder : shared)
        out.base += folder;
    // Every file begins with the base, so cutting off its length is always within the string.
    for (const std::string& file : files)
        out.relative.push_back(file.substr(out.base.size()));
    return out;
}

// The text is appended to as the checks go along, so after a failure it may hold the header and
// some curves. Use it only when the result is true.
bool FormatAvgDefinition(const AvgDefinition& def, std::string& text, std::string& message)
{
    text.clear();
    message.clear();
    const int curves = def.m_nCurves;
    // The per-curve lists may be longer than the curve count, in which case the surplus is
    // ignored; a shorter one would be indexed past its end below.
    if (curves < 1 || curves > kMaxAvgCurves || def.m_aCurveNames.size() < static_cast<std::size_t>(curves) ||
        def.m_aCurveFiles.size() < static_cast<std::size_t>(curves) ||
        def.m_aCurveFileStarts.size() < static_cast<std::size_t>(curves) ||
        def.m_aTriggerPoints.size() < static_cast<std::size_t>(curves) ||
        def.styles.size() < static_cast<std::size_t>(curves)) {
        message = "ERROR: The event-related averaging definition has no curves to write.";
        return false;
    }
    const int pre = def.m_nPreInterval, post = def.m_nPostInterval;
    if (pre < 0 || post < 0 || pre + post + 1 > kMaxAvgTimePoints) {
        message = "ERROR: The numbers of data points before and after the onset must lie in 0 .. " +
                  std::to_string(kMaxAvgTimePoints - 1) + " together.";
        return false;
    }
    GyAppendFormat(text, "\nFileVersion: 3.0\n\n");
    GyAppendFormat(text, "ProtocolResolutionOfTime:   %s\n", def.m_nProtocolResolution == 1 ? "Volumes" : "msec");
    if (def.m_nDataResolution == -1)
        GyAppendFormat(text, "ResolutionOfDataPoints:     %s\n\n", "Volumes");
    else if (def.m_nDataResolution == -2)
        GyAppendFormat(text, "ResolutionOfDataPoints:     %s\n\n", "Seconds");
    else
        GyAppendFormat(text, "ResolutionOfDataPoints:     %i\n\n", def.m_nDataResolution);
    GyAppendFormat(text, "NrOfTimePoints:       %i\n", pre + post + 1);
    GyAppendFormat(text, "PreInterval:          %i\n", pre);
    GyAppendFormat(text, "PostInterval:         %i\n\n", post);
    GyAppendFormat(text, "NrOfCurves:           %i\n", curves);

    for (int c = 0; c < curves; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        const std::string& name = def.m_aCurveNames[ci];
        const std::vector<std::string>& files = def.m_aCurveFiles[ci];
        const std::vector<unsigned>& starts = def.m_aCurveFileStarts[ci];
        const std::vector<int>& triggers = def.m_aTriggerPoints[ci];
        // The name is stored on one line, so a line break in it would spill into the next entry.
        if (name.empty() || name.find_first_of("\r\n") != std::string::npos || name.size() > 1000) {
            message = "ERROR: Condition name \"" + name + "\" can not be stored as a curve name.";
            return false;
        }
        // The first start has to be 0, otherwise the triggers before it would belong to no file
        // and the written count would not match the onsets listed.
        if (files.empty() || starts.size() != files.size() || starts[0] != 0) {
            message = "ERROR: Condition \"" + name + "\" is used by no functional data file.";
            return false;
        }
        // The limit applies to the onsets of all files of the curve together. BuildAvgDefinition
        // does not check it, so a definition that was built successfully can still be refused
        // here.
        const int k = static_cast<int>(triggers.size());
        if (k < 1 || k > kMaxAvgTriggerPoints) {
            message = "ERROR: Condition \"" + name + "\" has " + std::to_string(k) +
                      " intervals over its files; an averaging curve takes 1 to " +
                      std::to_string(kMaxAvgTriggerPoints) + ".";
            return false;
        }
        // The reader puts the base directory and a file's name back
        // together: each whole name must be one a file stores.
        for (const std::string& file : files) {
            // An empty answer means the name is accepted. The check runs on the full name, before
            // it is split.
            message = StoredLineNameRefusal(file, "functional data file name", "an .avg file");
            if (!message.empty())
                return false;
        }
        const AvgBaseDirectory where = SplitAvgBaseDirectory(files);
        for (const std::string& rel : where.relative) {
            // Nothing remains when the path is itself the shared base, as with the single entry
            // "/d/s1/".
            if (rel.empty()) {
                message = "ERROR: The functional data file name > " + ShortNameForMessage(where.base) +
                          " < names a folder, not a file. Nothing was written.";
                return false;
            }
        }
        GyAppendFormat(text, "\n\nCurveName: %s\n\n", name.c_str());
        GyAppendFormat(text, "NrOfTriggerPoints: %i\n", k);
        text += "\nBaseDirectory: " + where.base + "\n\n";
        for (std::size_t f = 0; f < files.size(); ++f) {
            // A file's onsets run up to the start of the next file, and the last file's to the end
            // of the list. Starts 0 and 4 with 7 triggers give the ranges 0 to 3 and 4 to 6.
            const std::size_t from = starts[f];
            const std::size_t to = f + 1 < files.size() ? starts[f + 1] : triggers.size();
            // Catches starts that go backwards or lie beyond the triggers, and also a file with an
            // empty range.
            if (from > to || to > triggers.size() || (from == to)) {
                message = "ERROR: File \"" + files[f] + "\" holds no interval of condition \"" + name + "\".";
                return false;
            }
            text += "UseFile: " + where.relative[f] + "\n";
            for (std::size_t j = from; j < to; ++j)
                GyAppendFormat(text, "%i\n", triggers[j]);
        }
        const AvgCurveStyle& s = def.styles[ci];
        // A style with fewer than three segments still yields a complete block: a missing event
        // segment gives duration 0, and missing outer segments give light grey.
        const int duration = s.segments >= 2 ? s.end[1] : 0;
        const PlotRGB preColor = s.segments >= 1 ? s.segmentColor[0] : PlotRGB{192, 192, 192};
        const PlotRGB postColor = s.segments >= 3 ? s.segmentColor[2] : PlotRGB{192, 192, 192};
        GyAppendFormat(text, "EventDuration:   %3i\n", duration);
        GyAppendFormat(text, "TimeCourseColor1:  %3i %3i %3i\n", s.color.r, s.color.g, s.color.b);
        GyAppendFormat(text, "TimeCourseColor2:  %3i %3i %3i\n", s.secondColor.r, s.secondColor.g, s.secondColor.b);
        GyAppendFormat(text, "TimeCourseThick:   %i\n", s.thickness);
        GyAppendFormat(text, "StdErrColor:       %3i %3i %3i\n", s.errorColor.r, s.errorColor.g, s.errorColor.b);
        GyAppendFormat(text, "StdErrThick:       %i\n", s.errorThickness);
        GyAppendFormat(text, "PreIntervalColor:  %3i %3i %3i\n", preColor.r, preColor.g, preColor.b);
        GyAppendFormat(text, "PostIntervalColor: %3i %3i %3i\n", postColor.r, postColor.g, postColor.b);
    }
    GyAppendFormat(text, "\n\nBackgroundColor:   %3i %3i %3i\n", def.background.r, def.background.g, def.background.b);
    GyAppendFormat(text, "TextColor:         %3i %3i %3i\n", def.text.r, def.text.g, def.text.b);
    GyAppendFormat(text, "\nFileBasedPSC:   %1i\n", def.m_nFileBasedPSC);
    // The baseline range has no keyword of its own; it is the line directly below FileBasedPSC.
    GyAppendFormat(text, "%4i %4i\n", def.m_nBaselineFrom, def.m_nBaselineTo);
    GyAppendFormat(text, "\nStdErrOrStdDev: %i\n", def.m_nStdErrOrStdDev);
    return true;
}

bool WriteAvgDefinition(const std::string& path, const AvgDefinition& def, std::string& message)
{
    std::string text;
    if (!FormatAvgDefinition(def, text, message))
        return false;
    std::string error;
    // Any failure to write is reported with the one fixed message; the detail in error is not
    // passed on to the caller.
    if (!WriteFileReplacing(path, text, error)) {
        message = kAvgCreateError;
        return false;
    }
    return true;
}

} // namespace gy
