/*
 * Turns .rtc text into an RtcFile and back, and converts between a curve of such a file and a
 * ReferenceCourse. ParseRtc does the reading; files and strings reach it through ParseRtcTextAs,
 * which chooses the message, and ReadRtcFileForPlot sits above that to swap in the plots' wording.
 * Writing runs the other way: FormatRtcText builds the complete text before WriteRtcFile touches
 * the target. Calls share no state, so results travel in the RtcFile, the status and the message.
 * Reader and writer must agree on value order, quoting and name limit, so a change to one needs
 * its match in the other.
 */
#include "view2d/timecourses/RtcFile.h"

#include "platform/ReplacingFile.h"
#include "platform/StoredNames.h"
#include "platform/TextTokens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace gy {

const char* const kRtcOpenError = "Can not open reference function file !";
const char* const kRtcUnknownFormat = "Error reading file: Unknown file format!";
// Differs from kRtcCountMismatch in the prefix: ParseRtcTextAs reports that one, and
// ReadRtcFileForPlot replaces it with this one.
const char* const kRtcPointsMismatch = "ERROR: Different number of time course values expected!";
const char* const kRtcFileOpenError = "Can not open file !";
const char* const kRtcCountMismatch = "Error: Different number of time course values expected!";
const char* const kRtcSaveOpenError = "Can not open .rtc file !";
const char* const kRtcNegativeReference =
    "ERROR: The reference time course holds negative values, which a reference time course file (.rtc) would read "
    "back as volumes left out of the correlation: the file is not written.";

namespace {

// Larger files are no regressors of a time course.
constexpr std::uint64_t kMaxRtcBytes = 256ull << 20;

// Reads a whole file; namesOnly: the header and the names of a version-2
// file, no values. False when refused: status says why (Malformed: the
// message is in `in`).
bool ParseRtc(CheckedTextTokens& in, std::size_t size, RtcFile& out, bool namesOnly, int expectedPoints,
              RtcReadStatus& status)
{
    // Malformed is set in advance, so a plain return of false after a failed token read already
    // carries the right status. The other refusals go through refuse, which overwrites it.
    status = RtcReadStatus::Malformed;
    auto refuse = [&status](RtcReadStatus why) {
        status = why;
        return false;
    };
    // Filled locally and moved to out as the last step, so a refusal halfway leaves the caller's
    // data untouched.
    RtcFile f;
    std::string token;
    if (!in.Next(token) || (token != "FileVersion:" && token != "NrOfRTCs:"))
        return refuse(RtcReadStatus::UnknownFormat);
    if (token == "FileVersion:") {
        int version = 0;
        if (!in.Number(version, "FileVersion"))
            return false;
        if (version != 2)
            return refuse(RtcReadStatus::UnsupportedVersion);
        std::string type;
        if (!in.Keys(1, "the type") || !in.Word(type, "the type"))
            return false;
        if (type == "DesignMatrix")
            f.type = RtcType::DesignMatrix;
        else if (type == "CorrelationReference")
            f.type = RtcType::CorrelationReference;
        else
            return refuse(RtcReadStatus::UnknownFormat);
        // The first token of this layout was the version key, so the key before the count is still
        // ahead and must be skipped. In version 1 the first token was itself the count's key, and
        // both layouts meet with the count as next token.
        f.version = 2;
        if (!in.Keys(1, "the number of time courses"))
            return false;
    } else {
        f.version = 1;
    }

    if (!in.Number(f.nCount, "the number of time courses") || !in.Keys(1, "the number of values") ||
        !in.Number(f.nTimePoints, "the number of values"))
        return false;
    // A negative expectedPoints accepts whatever length the file gives. This test comes before the
    // check of the counts, so a file of another length is reported as a mismatch even if its
    // counts are also impossible.
    if (expectedPoints >= 0 && f.nTimePoints != expectedPoints)
        return refuse(RtcReadStatus::PointsMismatch);
    if (f.nCount < 1 || f.nTimePoints < 0)
        return in.Refuse("announces " + std::to_string(f.nCount) + " time courses of " +
                         std::to_string(f.nTimePoints) + " values");
    // A reference has one name and one column of values even if it announces a larger K; nCount
    // keeps the announced number. The version must be tested too, because type stays at its
    // default CorrelationReference in a version-1 file.
    const int curves = f.version == 2 && f.type == RtcType::CorrelationReference ? 1 : f.nCount;
    // Every value takes at least two characters (a digit and a separator); a
    // reference announcing several courses must have room for them too (a
    // design table is made of that many rows).
    const unsigned long long values = static_cast<unsigned long long>(f.nCount) * f.nTimePoints;
    // Tested before the curves are allocated, so a false count can not request huge memory. In a
    // text of 100 bytes at most 50 values fit, so 3 x 20 = 60 is refused. Both counts are
    // non-negative ints here, so the 64-bit product can not overflow. The count has its own test
    // because with N = 0 the product is 0 whatever K is, and because a names-only read skips the
    // product.
    if (static_cast<unsigned long long>(f.nCount) > size / 2 || (!namesOnly && values > size / 2))
        return in.Refuse("announces " + std::to_string(f.nCount) + " x " + std::to_string(f.nTimePoints) +
                         " values, more than it holds");

    if (f.version == 2) {
        for (int k = 0; k < curves; ++k) {
            std::string name;
            if (!in.QuotedText(name))
                return in.EndsBefore("name " + std::to_string(k + 1));
            if (name.size() > kRtcMaxNameLength)
                return in.Refuse("gives name " + std::to_string(k + 1) + " with more than " +
                                 std::to_string(kRtcMaxNameLength) + " characters");
            f.names.push_back(std::move(name));
        }
        if (!namesOnly) {
            f.curves.assign(static_cast<std::size_t>(curves),
                            std::vector<float>(static_cast<std::size_t>(f.nTimePoints)));
            // The file runs by time point while memory runs by curve, hence the swapped indices:
            // the rows "1 2" and "3 4" become the curves {1, 3} and {2, 4}.
            for (int t = 0; t < f.nTimePoints; ++t)
                for (int k = 0; k < curves; ++k)
                    if (!in.FloatNumber(f.curves[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)]))
                        return false;
        }
    } else if (!namesOnly) {
        // Version 1 stores whole curves one after another, each behind its own origin block. A
        // names-only read skips this branch and returns Ok with just the header filled.
        for (int k = 0; k < curves; ++k) {
            const std::string which = "time course " + std::to_string(k + 1);
            RtcCurveOrigin origin;
            // The source name: one word, or in double quotes when it holds blanks.
            if (!in.Keys(1, "the source of " + which))
                return false;
            // Peek must see the first character of the name, not the blank after the key, or a
            // quoted name would be read as a single word.
            in.SkipBlanks();
            if (!(in.Peek() == '"' ? in.QuotedText(origin.fromFile) : in.Next(origin.fromFile)))
                return in.EndsBefore("the source of " + which);
            if (origin.fromFile.size() > kRtcMaxNameLength)
                return in.Refuse("names a source of " + which + " with more than " +
                                 std::to_string(kRtcMaxNameLength) + " characters");
            // The pointers stand in the order of the file. Since keys are skipped without
            // comparison, this order alone decides which field a number goes to.
            for (int* d : {&origin.fromSlice, &origin.nrOfPixels, &origin.x1, &origin.y1, &origin.x2, &origin.y2})
                if (!in.Keys(1, "the details of " + which) || !in.Number(*d, "the details of " + which))
                    return false;
            std::vector<float> curve(static_cast<std::size_t>(f.nTimePoints));
            for (int t = 0; t < f.nTimePoints; ++t)
                if (!in.FloatNumber(curve[static_cast<std::size_t>(t)]))
                    return false;
            f.curves.push_back(std::move(curve));
            f.origins.push_back(std::move(origin));
        }
    }
    out = std::move(f);
    status = RtcReadStatus::Ok;
    return true;
}

RtcReadStatus ParseRtcTextAs(const std::string& text, const std::string& path, RtcFile& out, std::string& message,
                             bool namesOnly, int expectedPoints)
{
    CheckedTextTokens in(text, ".rtc file", path);
    RtcReadStatus status = RtcReadStatus::Ok;
    // The returned bool is not needed: ParseRtc returns true exactly when it sets the status to
    // Ok.
    ParseRtc(in, text.size(), out, namesOnly, expectedPoints, status);
    if (status == RtcReadStatus::UnknownFormat)
        message = kRtcUnknownFormat;
    else if (status == RtcReadStatus::PointsMismatch)
        message = kRtcCountMismatch;
    else
        message = in.Message();
    return status;
}

bool RtcNameFits(const std::string& name, std::string& message)
{
    // The limit counts bytes and is the one the reader applies: 256 pass, 257 are refused, so a
    // name accepted here is not too long to read back.
    if (name.size() > kRtcMaxNameLength) {
        message = "ERROR: The name > " + ShortNameForMessage(name, 80) + " < can not be stored in an .rtc file (at most " +
                  std::to_string(kRtcMaxNameLength) + " bytes).";
        return false;
    }
    return true;
}

// value as "%f" (six decimals) writes it, with a decimal point whatever the
// C library's locale.
void AppendRtcFixed6(std::string& text, float value)
{
    // Ample for a float: the largest, about 3.4e38, takes 39 digits plus the point, six decimals
    // and perhaps a sign.
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    if (r.ec == std::errc())
        text.append(buffer, r.ptr);
}

} // namespace

RtcReadStatus ParseRtcText(const std::string& text, const std::string& path, RtcFile& out, std::string& message,
                           int expectedPoints)
{
    return ParseRtcTextAs(text, path, out, message, false, expectedPoints);
}

RtcReadStatus ReadRtcFile(const std::string& path, RtcFile& out, std::string& message, int expectedPoints)
{
    std::string text, error;
    if (!ReadTextFile(path, kMaxRtcBytes, text, error)) {
        message = kRtcFileOpenError;
        return RtcReadStatus::CannotOpen;
    }
    return ParseRtcText(text, path, out, message, expectedPoints);
}

bool FormatRtcText(const RtcFile& file, std::string& text, std::string& message)
{
    text.clear();
    message.clear();
    const std::size_t n = static_cast<std::size_t>(std::max(0, file.nTimePoints));
    // Type counts for version 2 alone; a version-1 file still carries the default
    // CorrelationReference and must not be cut to one curve.
    const bool reference = file.version == 2 && file.type == RtcType::CorrelationReference;
    // The header written below takes its K from the curves present, not from nCount, so callers
    // need not keep nCount in step.
    const std::size_t curves = reference ? std::min<std::size_t>(1, file.curves.size()) : file.curves.size();
    if (curves == 0) {
        message = "ERROR: No time courses to write into the .rtc file.";
        return false;
    }
    if (file.version == 2 && !reference && file.names.size() != curves) {
        message = "ERROR: The design matrix has " + std::to_string(file.names.size()) + " names for " +
                  std::to_string(curves) + " predictors; nothing was written.";
        return false;
    }
    // Checking the lengths up front lets the loops below index each written curve up to n without
    // further tests.
    for (std::size_t k = 0; k < curves; ++k)
        if (file.curves[k].size() != n) {
            message = "ERROR: A time course does not have " + std::to_string(n) + " values; nothing was written.";
            return false;
        }
    // The longest line formatted here is the version-1 origin block: 50 fixed characters and six
    // integers of up to 11 make 116. Names have no such bound and are appended to the string
    // directly.
    char line[160];
    if (file.version == 2) {
        const std::string name = reference ? (file.names.empty() ? std::string("<noname>") : file.names[0]) : "";
        for (const std::string& s : reference ? std::vector<std::string>{name} : file.names)
            if (!RtcNameFits(s, message))
                return false;
        text += "FileVersion:     2\n";
        text += reference ? "Type:            CorrelationReference\n" : "Type:            DesignMatrix\n";
        std::snprintf(line, sizeof line, reference ? "NrOfRTCs:        %i\n" : "NrOfPredictors:  %i\n",
                      static_cast<int>(curves));
        text += line;
        std::snprintf(line, sizeof line, "NrOfDataPoints:  %i\n\n", static_cast<int>(n));
        text += line;
        if (reference) {
            text += QuoteStoredName(name) + "\n";
        } else {
            for (std::size_t k = 0; k < curves; ++k)
                text += (k ? " " : "") + QuoteStoredName(file.names[k]);
            text += "\n";
        }
        // One row per time point, the order in which ParseRtc fills its curves.
        for (std::size_t t = 0; t < n; ++t) {
            for (std::size_t k = 0; k < curves; ++k) {
                if (k)
                    text += ' ';
                AppendRtcFixed6(text, file.curves[k][t]);
            }
            text += '\n';
        }
        return true;
    }
    std::snprintf(line, sizeof line, "NrOfRTCs:\n   %i\nNrOfValues:\n %i\n\n", static_cast<int>(curves),
                  static_cast<int>(n));
    text += line;
    for (std::size_t k = 0; k < curves; ++k) {
        // A curve without an origin record gets the defaults: an empty name and -1 for the
        // numbers.
        const RtcCurveOrigin o = k < file.origins.size() ? file.origins[k] : RtcCurveOrigin{};
        // A refusal here leaves the header and earlier curves in text, so callers must go by the
        // return value; WriteRtcFile returns before writing.
        if (!RtcNameFits(o.fromFile, message))
            return false;
        // A name with blanks or a leading double quote is quoted so that it
        // reads back as one.
        const bool quote = o.fromFile.empty() || o.fromFile.front() == '"' ||
                           o.fromFile.find_first_of(" \t\r\n\f\v") != std::string::npos;
        text += "FromFile:   " + (quote ? QuoteStoredName(o.fromFile) : o.fromFile) + "\n";
        std::snprintf(line, sizeof line, "FromSlice:  %i\nNrOfPixels: %i\nX1: %3i   Y1: %i\nX2: %3i   Y2: %i\n",
                      o.fromSlice, o.nrOfPixels, o.x1, o.y1, o.x2, o.y2);
        text += line;
        for (std::size_t t = 0; t < n; ++t) {
            AppendRtcFixed6(text, file.curves[k][t]);
            text += '\n';
        }
        text += '\n';
    }
    return true;
}

bool WriteRtcFile(const std::string& path, const RtcFile& file, std::string& message)
{
    std::string text;
    // Formatting comes first, so data that can not be stored leaves an existing file as it was.
    if (!FormatRtcText(file, text, message))
        return false;
    std::string error;
    if (!WriteFileReplacing(path, text, error)) {
        message = kRtcSaveOpenError;
        return false;
    }
    return true;
}

std::string ReadRTCPredictorNames(const std::string& path, std::string& message)
{
    message.clear();
    std::string text, error;
    if (!ReadTextFile(path, kMaxRtcBytes, text, error)) {
        message = kRtcFileOpenError;
        return " ";
    }
    RtcFile f;
    // The names-only read also drops the size test on the values, and -1 accepts any number of
    // time points.
    switch (ParseRtcTextAs(text, path, f, message, true, -1)) {
    case RtcReadStatus::Ok:
        break;
    case RtcReadStatus::UnsupportedVersion:
        return std::string();
    default:
        return " ";
    }
    // Version 1 parses as Ok but has no predictor names, and the single name of a reference is not
    // a predictor.
    if (f.version != 2 || f.type != RtcType::DesignMatrix)
        return " ";
    std::string joined;
    for (std::size_t k = 0; k < f.names.size(); ++k)
        joined += (k ? ", " : "") + f.names[k];
    return joined;
}

ReferenceCourse ReferenceOfRtcCurve(const RtcFile& file, std::size_t curve)
{
    if (curve >= file.curves.size())
        return {};
    const std::vector<float>& values = file.curves[curve];
    // Version is tested first because a version-1 file keeps the default type, whose negative
    // values would otherwise be dropped as marks.
    if (file.version == 1 || file.type != RtcType::CorrelationReference)
        return ReferenceOfValues(values);
    // Entries start without a value and negative numbers are passed over: {0.5, -1, 0} gives 0.5,
    // no value, 0. Zero counts as a value.
    ReferenceCourse reference(values.size());
    for (std::size_t t = 0; t < values.size(); ++t)
        if (values[t] >= 0.0f)
            reference[t] = values[t];
    return reference;
}

bool RtcCurveOfReference(const ReferenceCourse& reference, int n, std::vector<float>& curve, std::string& message)
{
    // Starting from -1 also covers volumes beyond the end of the reference: with n = 4, the
    // reference {0.5, none, 2} gives {0.5, -1, 2, -1}. Entries from n on are ignored, negative
    // ones included. After a refusal the curve is partly filled.
    curve.assign(static_cast<std::size_t>(std::max(0, n)), -1.0f);
    for (std::size_t t = 0; t < curve.size() && t < reference.size(); ++t) {
        if (!reference[t])
            continue;
        if (*reference[t] < 0.0f) {
            message = kRtcNegativeReference;
            return false;
        }
        curve[t] = *reference[t];
    }
    return true;
}

bool LoadRTCReferenceFile(const std::string& fileName, int n, ReferenceCourse& reference, std::string& message)
{
    message.clear();
    if (fileName.empty())
        return false;
    // Must be caught here, since ParseRtc takes a negative expectedPoints as no expectation and
    // would accept a file of another length.
    if (n < 0) {
        message = kRtcPointsMismatch;
        return false;
    }
    RtcFile f;
    if (!ReadRtcFileForPlot(fileName, f, kRtcOpenError, message, n))
        return false;
    // Reached only after a successful read, so a failure leaves the caller's reference unchanged.
    reference = ReferenceOfRtcCurve(f);
    return true;
}

bool ReadRtcFileForPlot(const std::string& path, RtcFile& out, const char* openError, std::string& message,
                        int expectedPoints)
{
    switch (ReadRtcFile(path, out, message, expectedPoints)) {
    case RtcReadStatus::Ok:
        return true;
    case RtcReadStatus::CannotOpen:
        message = openError;
        return false;
    case RtcReadStatus::UnknownFormat:
    case RtcReadStatus::UnsupportedVersion:
        message = kRtcUnknownFormat;
        return false;
    case RtcReadStatus::PointsMismatch:
        message = kRtcPointsMismatch;
        return false;
    // Keeps the message of the reader, which tells what is wrong in the file, and falls through to
    // the common refusal.
    case RtcReadStatus::Malformed:
        break;
    }
    return false;
}

} // namespace gy
