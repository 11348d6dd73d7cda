/*
 * Reads activation movies (.amv), surface activation movies (.smv) and 3D cursor paths (.3dp) from
 * text files, and writes the latter two. Each reader loads the whole text and passes it to a
 * parser that does no file access itself. The parsers empty the result first, fill a local object
 * and move it out only when the whole text has been accepted, so a failure leaves an empty result
 * and a message. The formatters write the fields in the order in which the parsers expect them, so
 * a change on one side needs the same change on the other.
 */
#include "surface/movies/MovieFiles.h"

#include "platform/ReplacingFile.h"
#include "platform/StoredNames.h"
#include "platform/TextTokens.h"

#include <cstdarg>
#include <cstdio>

const char* const kAmvOpenFailed = "Can not open activation movie file !";
const char* const kAmvTooManyClusters = "ERROR: Too many clusters !";
const char* const kAmvUnequalCourses = "Cluster time courses do not have the same number of data points !";
const char* const kSmvOpenFailed = "Can not open surface activation movie file !";
const char* const kSmvWriteFailed = "ERROR: Could not open .SMV file for writing";
const char* const kSmvVertexTooBig = "ERROR: Vertex index too big! - Wrong surface loaded?";
const char* const kPathFileOpenFailed = "Can not open .3dp file !";
const char* const kPathOtherVolume =
    "Warining: Current .vmr file is not identical with .vmr file used for recording 3D path!";

namespace {

// Movie files are small texts; anything beyond this is no movie.
constexpr std::uint64_t kMovieFileMaxBytes = 512ull << 20;

// A count read from the file: a whole number from 0 to limit.
bool MfCount(gy::CheckedTextTokens& t, int limit, const std::string& what, int& value)
{
    if (!t.Number(value, what))
        return false;
    // The limit stops a damaged count before a loop runs on it. Refuse records the reason, which
    // the parser later fetches with t.Message().
    if (value < 0 || value > limit)
        return t.Refuse("gives " + std::to_string(value) + " " + what);
    return true;
}

// Labels: the count and its pairs (time point, one-word picture name).
bool MfLabels(gy::CheckedTextTokens& t, std::vector<MovieStimulusLabel>& labels)
{
    int n = 0;
    if (!MfCount(t, 1 << 24, "stimulus labels", n))
        return false;
    for (int i = 0; i < n; ++i) {
        MovieStimulusLabel l;
        if (!t.Number(l.timePoint, "a label's time point") || !t.Word(l.picture, "a label's picture"))
            return false;
        labels.push_back(std::move(l));
    }
    return true;
}

// The detailed reason from ReadTextFile is dropped in favour of the fixed text that the caller
// chose for its file type.
bool MfReadText(const std::string& path, const char* openFailed, std::string& text, std::string& message)
{
    std::string error;
    if (!gy::ReadTextFile(path, kMovieFileMaxBytes, text, error)) {
        message = openFailed;
        return false;
    }
    return true;
}

// The attribute lets the compiler check the arguments against the format: parameter 2 is the
// format string, and the values start at 3.
void MfAppend(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MfAppend(std::string& out, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text would need, not what it stored. A result of 600
    // therefore means 511 characters plus the closing zero, and just those 511 are appended; a
    // negative result appends nothing.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        out.append(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1);
}

}  // namespace

// ---- .amv -------------------------------------------------------------------------------------

bool ParseAmvText(const std::string& text, const std::string& path, AmvMovie& movie, std::string& message)
{
    movie = AmvMovie();
    message.clear();
    gy::CheckedTextTokens t(text, "activation movie file", path);
    AmvMovie m;
    int clusters = 0;
    if (!t.Number(clusters, "the cluster count")) {
        message = t.Message();
        return false;
    }
    // Read without MfCount because too many clusters has a message of its own, which does not come
    // from the token reader.
    if (clusters > kAmvMaxClusters) {
        message = kAmvTooManyClusters;
        return false;
    }
    if (clusters < 0) {
        t.Refuse("gives a negative cluster count");
        message = t.Message();
        return false;
    }
    // Once ok is false all further reads are skipped, so t.Message() at the end still tells of the
    // first refusal.
    bool ok = true;
    for (int c = 0; ok && c < clusters; ++c) {
        AmvCluster cluster;
        int voxels = 0, points = 0;
        ok = MfCount(t, 1 << 26, "voxels", voxels);
        // Voxels are added one at a time and no memory is reserved from the count, so a count far
        // larger than the file's contents simply fails when the text runs out.
        for (int v = 0; ok && v < voxels; ++v) {
            AmvVoxel x;
            ok = t.Number(x.x, "a voxel") && t.Number(x.y, "a voxel") && t.Number(x.z, "a voxel") &&
                 t.FloatNumber(x.value);
            if (ok)
                cluster.voxels.push_back(x);
        }
        ok = ok && MfCount(t, 1 << 26, "time points", points);
        // The first cluster sets the length for the others: 200 points there and 180 in the second
        // end in kAmvUnequalCourses. It returns directly, since t has refused nothing and has no
        // message to give.
        if (ok && c > 0 && points != static_cast<int>(m.clusters[0].course.size())) {
            message = kAmvUnequalCourses;
            return false;
        }
        for (int i = 0; ok && i < points; ++i) {
            float value = 0.0f;
            ok = t.FloatNumber(value);
            if (ok)
                cluster.course.push_back(value);
        }
        if (ok)
            m.clusters.push_back(std::move(cluster));
    }
    // The labels follow the last cluster. Their count has to be there even when it is 0.
    ok = ok && MfLabels(t, m.labels);
    if (!ok) {
        message = t.Message();
        return false;
    }
    movie = std::move(m);
    return true;
}

bool ReadAmvFile(const std::string& path, AmvMovie& movie, std::string& message)
{
    movie = AmvMovie();
    std::string text;
    if (!MfReadText(path, kAmvOpenFailed, text, message))
        return false;
    return ParseAmvText(text, path, movie, message);
}

std::string SmvNameForAmv(const std::string& amvPath)
{
    // Only the part after the last dot is replaced: "run.1.amv" gives "run.1.smv".
    const std::size_t dot = amvPath.rfind('.');
    if (dot == std::string::npos)
        return "default.smv";
    return amvPath.substr(0, dot) + ".smv";
}

// ---- .smv -------------------------------------------------------------------------------------

std::string FormatSmvText(const SmvMovie& m)
{
    std::string out;
    MfAppend(out, "\n%f %f\n", static_cast<double>(m.minValue), static_cast<double>(m.maxValue));
    MfAppend(out, "\n%i\n", static_cast<int>(m.entries.size()));
    // Values keep four decimals here and the courses below three, so a movie read back is rounded:
    // 2.34567 returns as 2.3457.
    for (const SmvEntry& e : m.entries)
        MfAppend(out, "%i  %6.4f  %i\n", e.vertex, static_cast<double>(e.value), e.cluster);
    MfAppend(out, "\n%i %i\n", static_cast<int>(m.courses.size()), m.timePoints);
    // The table has one row per time point and one column per cluster, so the outer loop runs over
    // time. A course shorter than timePoints is filled up with 0, because the parser expects a
    // full table.
    for (int t = 0; t < m.timePoints; ++t) {
        for (const std::vector<float>& course : m.courses)
            MfAppend(out, " %8.3f",
                     static_cast<double>(static_cast<std::size_t>(t) < course.size() ? course[static_cast<std::size_t>(t)]
                                                                                   : 0.0f));
        out += '\n';
    }
    MfAppend(out, "\n%i\n", static_cast<int>(m.labels.size()));
    // Appended directly and not through MfAppend, whose buffer would cut a long name. The name has
    // to be a single word, as MfLabels reads it with Word.
    for (const MovieStimulusLabel& l : m.labels) {
        out += std::to_string(l.timePoint);
        out += ' ';
        out += l.picture;
        out += '\n';
    }
    return out;
}

bool WriteSmvFile(const std::string& path, const SmvMovie& movie, std::string& message)
{
    message.clear();
    std::string error;
    if (!WriteFileReplacing(path, FormatSmvText(movie), error)) {
        message = kSmvWriteFailed;
        return false;
    }
    return true;
}

bool ParseSmvText(const std::string& text, const std::string& path, SmvMovie& movie, std::string& message)
{
    movie = SmvMovie();
    message.clear();
    gy::CheckedTextTokens t(text, "surface activation movie file", path);
    SmvMovie m;
    int entries = 0, clusters = 0;
    bool ok = t.FloatNumber(m.minValue) && t.FloatNumber(m.maxValue) && MfCount(t, 1 << 28, "entries", entries);
    for (int i = 0; ok && i < entries; ++i) {
        SmvEntry e;
        ok = t.Number(e.vertex, "an entry") && t.FloatNumber(e.value) && t.Number(e.cluster, "an entry");
        // Only the lower bound can be tested here, since the parser has no mesh to compare the
        // index with.
        if (ok && e.vertex < 0)
            ok = t.Refuse("gives the negative vertex index " + std::to_string(e.vertex));
        if (ok)
            m.entries.push_back(e);
    }
    ok = ok && t.Number(clusters, "the cluster count");
    if (ok && clusters > kSmvMaxClusters)
        ok = t.Refuse("holds " + std::to_string(clusters) + " clusters (at most " +
                      std::to_string(kSmvMaxClusters) + " are possible)");
    // Has to be refused before the cast to size_t below, where -1 would turn into an enormous
    // size.
    if (ok && clusters < 0)
        ok = t.Refuse("gives a negative cluster count");
    ok = ok && MfCount(t, 1 << 26, "time points", m.timePoints);
    if (ok)
        m.courses.assign(static_cast<std::size_t>(clusters), {});
    // Sorts the rows of the table into one course per cluster: with 2 clusters and 3 time points
    // the numbers 1 2 3 4 5 6 become the courses 1 3 5 and 2 4 6.
    for (int tp = 0; ok && tp < m.timePoints; ++tp)
        for (int c = 0; ok && c < clusters; ++c) {
            float value = 0.0f;
            ok = t.FloatNumber(value);
            if (ok)
                m.courses[static_cast<std::size_t>(c)].push_back(value);
        }
    ok = ok && MfLabels(t, m.labels);
    // The entries stand before the cluster count in the file, so their cluster numbers can be
    // checked only now. With 3 clusters 0 to 2 are valid; with none, any entry is refused.
    for (std::size_t i = 0; ok && i < m.entries.size(); ++i)
        if (m.entries[i].cluster < 0 || m.entries[i].cluster >= clusters)
            ok = t.Refuse("names cluster " + std::to_string(m.entries[i].cluster) + " of only " +
                          std::to_string(clusters));
    if (!ok) {
        message = t.Message();
        return false;
    }
    movie = std::move(m);
    return true;
}

bool ReadSmvFile(const std::string& path, SmvMovie& movie, std::string& message)
{
    // Emptied here too, because the parser, which does the same, is not reached when the file
    // cannot be read.
    movie = SmvMovie();
    std::string text;
    if (!MfReadText(path, kSmvOpenFailed, text, message))
        return false;
    return ParseSmvText(text, path, movie, message);
}

// ---- .3dp -------------------------------------------------------------------------------------

std::string FormatCursorPathText(const CursorPathFile& path)
{
    std::string out = "source_vmr_file: " + path.sourceFile + "\n\n";
    MfAppend(out, "NrOfFrames: %i\n", path.Count());
    for (int i = 0; i < path.Count(); ++i) {
        // Three numbers per position in one flat list: position 4 starts at index 12.
        const int* p = &path.points[3 * static_cast<std::size_t>(i)];
        MfAppend(out, "%3i %3i %3i\n", p[0], p[1], p[2]);
    }
    return out;
}

bool WriteCursorPathFile(const std::string& file, const CursorPathFile& path, std::string& message)
{
    // The name is stored as the rest of a line, so one that would not survive this is refused
    // before the file is touched. An empty message means the name can be stored.
    message = gy::StoredLineNameRefusal(path.sourceFile, "name of the path's volume", "a 3D path file");
    if (!message.empty())
        return false;
    std::string error;
    if (!WriteFileReplacing(file, FormatCursorPathText(path), error)) {
        message = kPathFileOpenFailed;
        return false;
    }
    return true;
}

bool ParseCursorPathText(const std::string& text, const std::string& file, int maxPositions, CursorPathFile& path,
                         std::string& message)
{
    path = CursorPathFile();
    message.clear();
    gy::CheckedTextTokens t(text, "3D path file", file);
    CursorPathFile p;
    std::string key;
    int count = 0;
    // The volume's name is the rest of the first line after the blank that
    // follows the key (a name may hold blanks, also at its ends).
    bool ok = t.Word(key, "the source volume");
    if (ok) {
        p.sourceFile = t.RestOfLine();
        if (!p.sourceFile.empty() && (p.sourceFile[0] == ' ' || p.sourceFile[0] == '\t'))
            p.sourceFile.erase(0, 1);
    }
    // The key word only holds its place before the count; its text is not used.
    ok = ok && t.Word(key, "the frame count") && t.Number(count, "the frame count");
    if (ok && count < 0)
        ok = t.Refuse("gives a negative frame count");
    // The caller sets the limit. It is tested before the loop, which reads three numbers per
    // position, so 5 positions take 15.
    if (ok && count > maxPositions)
        ok = t.Refuse("holds " + std::to_string(count) + " positions, more than the " +
                      std::to_string(maxPositions) + " a path can keep");
    for (int i = 0; ok && i < 3 * count; ++i) {
        int v = 0;
        ok = t.Number(v, "a position");
        if (ok)
            p.points.push_back(v);
    }
    if (!ok) {
        message = t.Message();
        return false;
    }
    path = std::move(p);
    return true;
}

bool ReadCursorPathFile(const std::string& file, int maxPositions, CursorPathFile& path, std::string& message)
{
    // Emptied first, so that a file that cannot be opened leaves no earlier path behind.
    path = CursorPathFile();
    std::string text;
    if (!MfReadText(file, kPathFileOpenFailed, text, message))
        return false;
    return ParseCursorPathText(text, file, maxPositions, path, message);
}
