/*
 * Turns the text of EEG/MEG result files into plain structs, and writes a fitted head frame back
 * into a surface points file. ReadSfhFile, ReadDipoleFile and ReadEegWaveformFile load the file
 * through ReadEegText and pass the string to a parser that works on text alone. Each parser fills
 * a local result and moves it into the caller's object as its last step, so a refusal leaves that
 * object as it was and only sets the message. The token based formats share EegCount, EegRow and
 * EegHeader; the dipole format is split line by line with its own number helpers.
 */
#include "surface/eeg/EegFiles.h"

#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace gy {

namespace {

// 64 << 20 is 67,108,864 bytes, the size limit handed to ReadTextFile.
constexpr std::uint64_t kEegMaxFileBytes = 64ull << 20;

// A count read from the file: a whole number from 0 to `limit`.
bool EegCount(CheckedTextTokens& t, int& value, int limit, const std::string& what)
{
    if (!t.Number(value, what))
        return false;
    // Testing the range here lets the callers size vectors straight from the count: a negative
    // value cast to std::size_t would ask for a huge allocation.
    if (value < 0 || value > limit)
        return t.Refuse("gives " + std::to_string(value) + " " + what + " (at most " + std::to_string(limit) +
                        " are possible)");
    return true;
}

// Sizes the row to `count` zeros, then overwrites them in file order. `count` must not be
// negative, because of the cast to std::size_t; 0 reads nothing and succeeds. On failure the row
// is left partly filled, and the callers then drop their local data.
bool EegRow(CheckedTextTokens& t, std::vector<float>& row, int count)
{
    row.assign(static_cast<std::size_t>(count), 0.0f);
    for (float& v : row)
        if (!t.FloatNumber(v))
            return false;
    return true;
}

// A key and an integer, then four keys each with a number.
bool EegHeader(CheckedTextTokens& t, int& points, int limit, float values[4])
{
    // The keys are read only to step over them: `key` is overwritten each time and compared with
    // nothing, so what a value means rests on its position alone.
    std::string key;
    if (!t.Word(key, "its sample count") || !EegCount(t, points, limit, "samples per channel"))
        return false;
    for (int k = 0; k < 4; ++k)
        if (!t.Word(key, "its header") || !t.FloatNumber(values[k]))
            return false;
    return true;
}

// Returns false so that a parser can pass on the token reader's message and leave in one
// statement.
bool EegFail(const CheckedTextTokens& t, std::string& message)
{
    message = t.Message();
    return false;
}

// A number of a dipole line: the whole token must be a finite float.
bool DplFloat(const std::string& token, float& value)
{
    double v = 0.0;
    // std::from_chars takes a minus sign but no leading plus, so a '+' is stepped over: "+1.5" is
    // parsed from "1.5". A lone "+" is left in place and refused.
    const char* first = token.c_str() + (token.size() > 1 && token[0] == '+' ? 1 : 0);
    const char* last = token.c_str() + token.size();
    const std::from_chars_result r = std::from_chars(first, last, v);
    // The test of r.ptr refuses trailing characters, as in "12mm". from_chars also accepts "inf"
    // and "nan", hence isfinite. The magnitude is compared before the cast, since 1e39 fits a
    // double but not a float.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return false;
    value = static_cast<float>(v);
    return true;
}

bool DplInt(const std::string& token, int& value)
{
    TextTokens t(token);
    return t.WholeInt(value) == TextTokens::IntResult::Ok;
}

}  // namespace

bool ReadEegText(const std::string& path, std::string& text, std::string& error)
{
    return ReadTextFile(path, kEegMaxFileBytes, text, error);
}

// ---- surface points ---------------------------------------------------------------

bool ParseSfhText(const std::string& text, const std::string& path, SurfacePointsFile& file, std::string& message)
{
    CheckedTextTokens t(text, "surface points file", path);
    SurfacePointsFile read;
    int n = 0;
    if (!t.Word(read.key, "its point count") || !EegCount(t, n, kEegMaxPoints, "points"))
        return EegFail(t, message);
    // n lies between 0 and kEegMaxPoints here; a file with 0 points is accepted.
    read.points.resize(static_cast<std::size_t>(n));
    for (SurfacePoint& p : read.points) {
        if (!t.Word(p.label, "all its points") || !t.FloatNumber(p.x) || !t.FloatNumber(p.y) ||
            !t.FloatNumber(p.z) || !t.FloatNumber(p.size) || !t.Number(p.red, "a colour") ||
            !t.Number(p.green, "a colour") || !t.Number(p.blue, "a colour"))
            return EegFail(t, message);
    }
    // The rest of the last point's line, then the line that may open the tail.
    t.RestOfLine();
    const std::string line = t.RestOfLine();
    // Only a '#' as the first character of this line opens the tail. Otherwise hasFrame stays
    // false and the remainder of the file is ignored.
    if (!line.empty() && line[0] == '#') {
        float v[9];
        // The lines after "#" are tried first, which is the layout SfhTextWithFrame writes. The &&
        // stops reading at the first number that fails; v has no initial values, so it is used
        // below only once ok confirms all nine.
        bool ok = true;
        for (float& x : v)
            ok = ok && t.FloatNumber(x);
        if (!ok) {
            // The nine numbers may also stand on the "#" line itself.
            CheckedTextTokens same(line.substr(1), "surface points file", path);
            ok = true;
            for (float& x : v)
                ok = ok && same.FloatNumber(x);
            if (!ok) {
                message = "ERROR: Can not read surface points file > " + path +
                          " <: the fitted frame after \"#\" does not hold nine numbers.";
                return false;
            }
        }
        // Three numbers each for translation, rotation and scale, in the order SfhTextWithFrame
        // writes them: v[4] is the rotation about y, v[8] the scale along z.
        for (int i = 0; i < 3; ++i) {
            read.frame.translation[i] = v[i];
            read.frame.rotation[i] = v[3 + i];
            read.frame.scale[i] = v[6 + i];
        }
        // A factor of 0 refuses the whole file, points included; negative factors pass.
        for (float s : read.frame.scale)
            if (s == 0.0f) {
                message = "ERROR: Can not read surface points file > " + path +
                          " <: the fitted frame has a scale factor of 0.";
                return false;
            }
        read.hasFrame = true;
    }
    file = std::move(read);
    return true;
}

// The detailed reason from ReadEegText is replaced by a short fixed text, while refusals of the
// content keep the parser's message.
bool ReadSfhFile(const std::string& path, SurfacePointsFile& file, std::string& message)
{
    std::string text, error;
    if (!ReadEegText(path, text, error)) {
        message = "Can not open file !";
        return false;
    }
    return ParseSfhText(text, path, file, message);
}

// `file` must be the parse of this same `text`, since its number of points decides where the text
// is cut. After the key and the count, a point takes eight tokens (label, x, y, z, size, red,
// green, blue), so two points give 2 + 8 * 2 = 18 tokens. The text up to there is kept byte for
// byte; what follows, an earlier tail included, is dropped.
std::string SfhTextWithFrame(const std::string& text, const SurfacePointsFile& file, const FittedFrame& frame)
{
    // The end of token 2 + 8 N: the last point's blue value.
    const std::size_t tokens = 2 + 8 * file.points.size();
    std::size_t pos = 0, end = 0;
    for (std::size_t k = 0; k < tokens && pos < text.size(); ++k) {
        // Skips the blanks, then the token, so `end` sits right behind the token. The cast to
        // unsigned char is needed because std::isspace is undefined for negative values, which
        // bytes outside ASCII can give where char is signed.
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        end = pos;
    }
    std::string out = text.substr(0, end);
    char buf[160];
    // The leading newline ends the last point's line, so that "#" comes first on the next one,
    // where ParseSfhText looks for it.
    out += "\n# fitted frame: translation, rotation (degrees), scale\n";
    std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f\n%.6f %.6f %.6f\n%.8f %.8f %.8f\n", frame.translation[0],
                  frame.translation[1], frame.translation[2], frame.rotation[0], frame.rotation[1], frame.rotation[2],
                  frame.scale[0], frame.scale[1], frame.scale[2]);
    out += buf;
    return out;
}

bool WriteSfhFrame(const std::string& path, const FittedFrame& frame, std::string& message)
{
    std::string text, error;
    if (!ReadEegText(path, text, error)) {
        message = "Can not open file !";
        return false;
    }
    SurfacePointsFile file;
    // The parse supplies the point count and also guards the file: when it is refused, for its
    // points or for a broken old tail, nothing is written.
    if (!ParseSfhText(text, path, file, message))
        return false;
    const std::string out = SfhTextWithFrame(text, file, frame);
    if (!WriteFileReplacing(path, out, error)) {
        message = "ERROR: Can not write the fitted frame into > " + path + " <: " + error;
        return false;
    }
    return true;
}

// ---- dipole models --------------------------------------------------------------------

bool ParseDipoleText(const std::string& text, const std::string& path, std::vector<DipoleLine>& dipoles,
                     std::string& message)
{
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    // The header lines are counted but not interpreted. A file of exactly three lines is accepted
    // and gives no dipoles.
    for (int k = 0; k < 3; ++k) {
        if (!std::getline(in, line)) {
            message = "ERROR: Can not read dipole file > " + path + " <: the file ends within its three header lines.";
            return false;
        }
        ++lineNumber;
    }
    std::vector<DipoleLine> read;
    while (std::getline(in, line)) {
        // Blank lines count too, so the number in a message is the true line of the file.
        ++lineNumber;
        std::istringstream fields(line);
        std::string f[10];
        int n = 0;
        // Takes at most ten fields and ignores text after the tenth. A carriage return is white
        // space to operator>>, so lines ending in CR LF read the same.
        while (n < 10 && fields >> f[n])
            ++n;
        if (n == 0)
            continue;
        const auto refuse = [&](const std::string& why) {
            message = "ERROR: Can not read dipole file > " + path + " < (line " + std::to_string(lineNumber) +
                      "): " + why + ".";
            return false;
        };
        // Tested before the new dipole is added and after blank lines are skipped: 3000 dipoles
        // pass, and one more line with text refuses the file.
        if (static_cast<int>(read.size()) >= kEegMaxPoints)
            return refuse("the file holds more than " + std::to_string(kEegMaxPoints) + " dipoles");
        DipoleLine d;
        d.type = f[0].substr(0, 255);
        if (n < 10 || !DplFloat(f[1], d.x) || !DplFloat(f[2], d.y) || !DplFloat(f[3], d.z) || !DplFloat(f[4], d.ox) ||
            !DplFloat(f[5], d.oy) || !DplFloat(f[6], d.oz) || !DplInt(f[7], d.color) || !DplInt(f[8], d.stat) ||
            !DplFloat(f[9], d.size))
            return refuse("the line is no dipole (type, position, orientation, color, stat and size)");
        read.push_back(std::move(d));
    }
    dipoles = std::move(read);
    return true;
}

bool ReadDipoleFile(const std::string& path, std::vector<DipoleLine>& dipoles, std::string& message)
{
    std::string text, error;
    if (!ReadEegText(path, text, error)) {
        message = "Can not open BSA file !";
        return false;
    }
    return ParseDipoleText(text, path, dipoles, message);
}

// ---- waveforms and sensors ------------------------------------------------------------

bool ParseEegWaveformText(const std::string& text, const std::string& path, EegWaveforms& data, std::string& message)
{
    CheckedTextTokens t(text, "EEG/MEG data file", path);
    EegWaveforms read;
    float header[4] = {};
    if (!EegHeader(t, read.points, kEegMaxSamples, header))
        return EegFail(t, message);
    // The header numbers count by position: [0] divided by [1] gives the samples before the
    // stimulus, [3] is the scale and [2] is not kept. Signs are dropped and the fraction is cut,
    // so -100 and 2 give 50 samples. An interval of 0 gives 0 samples instead of a division by
    // zero.
    const double interval = header[1];
    read.prestimulusPoints =
        interval != 0.0 ? static_cast<int>(std::fabs(static_cast<double>(header[0])) / std::fabs(interval)) : 0;
    read.scale = header[3];
    // The number of rows is fixed at kEegChannels, so a file with fewer values is refused; text
    // behind the last row is not looked at.
    read.rows.resize(kEegChannels);
    for (std::vector<float>& row : read.rows)
        if (!EegRow(t, row, read.points))
            return EegFail(t, message);
    data = std::move(read);
    return true;
}

bool ReadEegWaveformFile(const std::string& path, EegWaveforms& data, std::string& message)
{
    std::string text, error;
    if (!ReadEegText(path, text, error)) {
        message = "Can not open file !";
        return false;
    }
    return ParseEegWaveformText(text, path, data, message);
}

bool ParseAddedEegText(const std::string& text, const std::string& path, int rows, int points,
                       std::vector<std::vector<float>>& data, std::string& message)
{
    CheckedTextTokens t(text, "EEG/MEG data file", path);
    int filePoints = 0;
    float header[4] = {};
    // Tested before anything is sized, because a negative `rows` or `points` would turn into a
    // huge vector length.
    if (rows < 0 || rows > kEegChannels || points < 0 || points > kEegMaxSamples) {
        message = "ERROR: Can not add EEG/MEG data: the loaded data set has no valid size.";
        return false;
    }
    // The count in this header is bounded only by int because it sizes nothing: the row length
    // comes from `points`.
    if (!EegHeader(t, filePoints, std::numeric_limits<int>::max(), header))
        return EegFail(t, message);
    std::vector<std::vector<float>> read(static_cast<std::size_t>(rows));
    for (std::vector<float>& row : read)
        if (!EegRow(t, row, points))
            return EegFail(t, message);
    data = std::move(read);
    return true;
}

bool ParseSensorPositionText(const std::string& text, const std::string& path,
                             std::vector<std::array<float, kSensorValues>>& rows, std::string& message)
{
    CheckedTextTokens t(text, "sensor position file", path);
    // 121 rows of 9 values make 1089 numbers, read in one run with the row changing after every
    // ninth.
    std::vector<std::array<float, kSensorValues>> read(kEegChannels);
    for (auto& row : read)
        for (float& v : row)
            if (!t.FloatNumber(v))
                return EegFail(t, message);
    rows = std::move(read);
    return true;
}

bool ParseDipoleWaveformText(const std::string& text, const std::string& path, int dipoles, DipoleWaveforms& data,
                             std::string& message)
{
    CheckedTextTokens t(text, "dipole waveform file", path);
    if (dipoles > kMaxDipoleWaveforms) {
        message = "ERROR: Can not read dipole waveform file > " + path + " <: waveforms are shown for at most " +
                  std::to_string(kMaxDipoleWaveforms) + " dipoles, and " + std::to_string(dipoles) + " are loaded.";
        return false;
    }
    DipoleWaveforms read;
    float header[4] = {};
    if (!EegHeader(t, read.points, kMaxWaveformSamples, header))
        return EegFail(t, message);
    read.rows.resize(kMaxDipoleWaveforms);
    // The table has its full 200 rows, but the file supplies them only from dipole 3 on: with 5
    // dipoles loaded, rows 3 and 4 are read and the others stay empty. With 3 or fewer, only the
    // header is read. The test of `dipoles` at the top keeps i inside the table.
    for (int i = 3; i < dipoles; ++i)
        if (!EegRow(t, read.rows[static_cast<std::size_t>(i)], read.points))
            return EegFail(t, message);
    data = std::move(read);
    return true;
}

}  // namespace gy
