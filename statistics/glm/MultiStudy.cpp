/*
 * Reads, writes and resolves definitions of multi-study GLMs, and joins the single-run design
 * matrices they name into one design. A definition goes from text to paths as stored, then to
 * paths that were found; the design files are read and checked against the time points of the
 * data, and the design is built as one block of rows per study. Column numbering is shared
 * knowledge: MultiStudyColumns, FillMultiStudyBlocks, MultiStudyPredictorNames and
 * CountMultiStudyBaseline must agree that predictors come first and one constant per study last.
 * Results are mostly assembled in a local object and moved out at the end, so that a failure does
 * not leave a half-filled one.
 */
#include "statistics/glm/MultiStudy.h"

#include "app/core/ReferencedFile.h"
#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <new>

namespace gy {

// Used for a failed write as well as for a failed read.
const char* const kMdmOpenError = "Can not open .mdm file !";
const char* const kMdmNamesMismatchWarning =
    "WARNING: Predictor names do not match!\n\nPlease check the order of the defined predictors for each included "
    "design matrix RTC file!";

namespace {

// 16 MiB, the size limit handed to ReadTextFile for a definition.
constexpr std::uint64_t kMdmMaxBytes = 16ull << 20;

// The format must hold exactly one conversion for an int. Text beyond 63 characters is cut, which
// the short key lines used here do not reach.
std::string MdmFormat(const char* format, int value)
{
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

// Both kinds of slash count as separators on every platform, since a definition may have been
// written on another one.
std::string MdmFileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Only the file lists and the definition's own name are emptied; zTransformation and separation
// keep their values.
void ClearMultiStudyDefinition(MultiStudyDefinition& def)
{
    def.studyFiles.clear();
    def.designFiles.clear();
    def.definitionFile.clear();
}

// The order of the keys is the order in which ParseMdmText asks for them, so the two must be
// changed together. No studies give an empty text.
std::string FormatMdmText(const MultiStudyDefinition& def)
{
    if (def.Studies() == 0)
        return {};
    std::string text = "FileVersion:         1\n";
    text += MdmFormat("zTransformation:     %i\n", def.zTransformation);
    text += MdmFormat("SeparatePredictors:  %i\n\n", def.separation);
    text += MdmFormat("NrOfStudies:         %i\n", def.Studies());
    for (int s = 0; s < def.Studies(); ++s) {
        // A study without a design file gets an empty name, so its line still holds two fields and
        // the pairs that follow do not shift.
        const std::string design =
            static_cast<std::size_t>(s) < def.designFiles.size() ? def.designFiles[static_cast<std::size_t>(s)] : "";
        text += QuoteStoredName(def.studyFiles[static_cast<std::size_t>(s)]) + " " + QuoteStoredName(design) + "\n";
    }
    return text;
}

// Everything is read into a local definition, and `out` is replaced only after the last study has
// passed, so a refused text leaves it unchanged. The definition's own file name is not filled in
// here.
bool ParseMdmText(const std::string& text, const std::string& path, MultiStudyDefinition& out, std::string& message)
{
    CheckedTextTokens tokens(text, "multi-study definition file", path);
    int values[4] = {0, 0, 0, 0};
    const char* what[4] = {"FileVersion", "zTransformation", "SeparatePredictors", "NrOfStudies"};
    // The four keys are required in this order. The file version must be a number, but its value
    // does not influence the rest of the parsing.
    for (int i = 0; i < 4; ++i) {
        if (!tokens.Keys(1, what[i]) || !tokens.Number(values[i], what[i])) {
            message = tokens.Message();
            return false;
        }
    }
    if (values[1] < 0 || values[1] > 2 || values[2] < 0 || values[2] > 2) {
        tokens.Refuse("holds a z-transformation or separation other than 0, 1 or 2");
        message = tokens.Message();
        return false;
    }
    // Checked before the loop, so that a wild count cannot make it append empty studies without
    // end. Zero studies are accepted.
    if (values[3] < 0 || values[3] > kMdmMaxStudies) {
        tokens.Refuse("announces " + std::to_string(values[3]) + " studies");
        message = tokens.Message();
        return false;
    }
    MultiStudyDefinition def;
    def.zTransformation = values[1];
    def.separation = values[2];
    for (int s = 0; s < values[3]; ++s) {
        std::string data, design;
        // Study lines the file does not hold give empty paths.
        if (tokens.QuotedText(data))
            tokens.QuotedText(design);
        if (data.size() > kMdmMaxPathLength || design.size() > kMdmMaxPathLength) {
            tokens.Refuse("holds a path longer than " + std::to_string(kMdmMaxPathLength) + " bytes");
            message = tokens.Message();
            return false;
        }
        // FormatMdmText gives each study one line, so a name with a line break in it would not fit
        // the format.
        if (data.find('\n') != std::string::npos || design.find('\n') != std::string::npos) {
            tokens.Refuse("holds a path over more than one line");
            message = tokens.Message();
            return false;
        }
        def.studyFiles.push_back(std::move(data));
        def.designFiles.push_back(std::move(design));
    }
    out = std::move(def);
    return true;
}

bool ReadMdmFile(const std::string& path, MultiStudyDefinition& out, std::string& message)
{
    std::string text, error;
    // The reason ReadTextFile gives in `error` is replaced by the one fixed message; errors in the
    // content keep the detailed message of ParseMdmText.
    if (!ReadTextFile(path, kMdmMaxBytes, text, error)) {
        message = kMdmOpenError;
        return false;
    }
    return ParseMdmText(text, path, out, message);
}

// An empty result means that the definition may be written. The first name that is refused decides
// the text.
std::string MdmWriteRefusal(const MultiStudyDefinition& def)
{
    if (def.Studies() > kMdmMaxStudies)
        return "ERROR: The multi-study definition holds " + std::to_string(def.Studies()) +
               " studies; an .mdm file holds at most " + std::to_string(kMdmMaxStudies) + ". Nothing was written.";
    for (const std::vector<std::string>* list : {&def.studyFiles, &def.designFiles})
        for (const std::string& name : *list)
            if (std::string refusal = StoredLineNameRefusal(name, "file name", "an .mdm file"); !refusal.empty())
                return refusal;
    return {};
}

bool WriteMdmFile(const std::string& path, const MultiStudyDefinition& def, std::string& message)
{
    // Nothing to store counts as success: no file is written or replaced, and `message` is left as
    // it was.
    if (def.Studies() == 0)
        return true;
    message = MdmWriteRefusal(def);
    if (!message.empty())
        return false;
    // Names are rewritten relative to the file being saved in a copy, so the definition in memory
    // keeps the paths it is working with.
    MultiStudyDefinition stored = def;
    for (std::vector<std::string>* list : {&stored.studyFiles, &stored.designFiles})
        for (std::string& file : *list)
            file = StoredReference(path, file);
    std::string error;
    if (!WriteFileReplacing(path, FormatMdmText(stored), error)) {
        message = kMdmOpenError;
        return false;
    }
    return true;
}

bool ResolveMDMReferencedFiles(MultiStudyDefinition& def, const std::string& mdmFile, std::string& message,
                               const std::function<bool(const std::string&)>& exists)
{
    std::vector<std::string> notes;
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<std::string>& list = kind == 0 ? def.studyFiles : def.designFiles;
        // A list shorter than the number of studies is filled up with empty names, so that
        // indexing by study below stays in range.
        if (list.size() < static_cast<std::size_t>(def.Studies()))
            list.resize(static_cast<std::size_t>(def.Studies()));
    }
    std::vector<std::string> resolvedStudies, resolvedDesigns;
    // A file offered for a name that finds nothing is asked about once for
    // the whole definition.
    ReferenceOffers offers("ClearMultiStudyGLMDefinition, AddStudyAndDesignMatrix(bstrStudyFileName, "
                           "bstrDesignMatrixFileName) for each study, SaveMultiStudyGLMDefinitionFile");
    for (int s = 0; s < def.Studies(); ++s) {
        // The data file and the design file of a study are looked up in turn. Found paths are
        // collected apart from `def`, whose stored names are still needed for the messages and for
        // the comparison after the loop.
        for (int kind = 0; kind < 2; ++kind) {
            const std::string& stored = (kind == 0 ? def.studyFiles : def.designFiles)[static_cast<std::size_t>(s)];
            ResolvedReference found = ResolveReference(mdmFile, stored, {}, exists);
            offers.Offer(found, mdmFile, stored, kind == 0 ? resolvedStudies : resolvedDesigns);
            if (found.found) {
                notes.push_back(found.note);
                (kind == 0 ? resolvedStudies : resolvedDesigns).push_back(found.path);
                continue;
            }
            // The text must be built before the definition is cleared, because `stored` refers to
            // a string inside it. One file that is not found discards the whole definition.
            message = std::string("ERROR: Unable to open referenced ") +
                      (kind == 0 ? "functional data file" : "design matrix file") + " > " + stored +
                      " < for reading!" + ReferencePlacesText(mdmFile, stored, found);
            ClearMultiStudyDefinition(def);
            return false;
        }
    }
    // Two studies read one file only where the definition names it twice.
    for (const std::string& refused : {SharedResolutionRefusal(mdmFile, def.studyFiles, resolvedStudies),
                                       SharedResolutionRefusal(mdmFile, def.designFiles, resolvedDesigns)})
        if (!refused.empty()) {
            message = refused;
            ClearMultiStudyDefinition(def);
            return false;
        }
    // Replaced only once all files are found and both lists have passed, so the definition never
    // mixes stored and resolved names. The notes are reported only in this case.
    def.studyFiles = std::move(resolvedStudies);
    def.designFiles = std::move(resolvedDesigns);
    ReportReferenceNotes(notes);
    return true;
}

bool ParseSubjectNames(const std::vector<std::string>& studyFiles, std::vector<std::string>& subjects,
                       std::vector<int>& studySubjects, std::string& message)
{
    // Both outputs are refilled from the start; after a refusal they hold just the studies before
    // the offending file, so a caller must not use them then.
    subjects.clear();
    studySubjects.clear();
    for (const std::string& file : studyFiles) {
        const std::string name = MdmFileNameOf(file);
        const std::size_t underscore = name.find('_');
        if (underscore == std::string::npos) {
            message = "ERROR: The file name > " + name +
                      " < holds no \"_\": separate subject predictors need file names that begin with the subject's "
                      "name followed by \"_\".";
            return false;
        }
        // The subject is the part of the file name before the first underscore: S01_run1.vtc,
        // S02_run1.vtc and S01_run2.vtc give the subjects S01 and S02 and the study indices 0, 1,
        // 0. The comparison is case-sensitive, so s01 would be another subject.
        const std::string subject = name.substr(0, underscore);
        auto it = std::find(subjects.begin(), subjects.end(), subject);
        if (it == subjects.end()) {
            subjects.push_back(subject);
            it = subjects.end() - 1;
        }
        studySubjects.push_back(static_cast<int>(it - subjects.begin()));
    }
    return true;
}

// With 3 predictors, 4 studies and 2 subjects, separation 0 gives 3 + 4 = 7 columns, separation 1
// gives (3 + 1) * 4 = 16 and separation 2 gives 3 * 2 + 4 = 10. The sums are made in long long, so
// the caller can test the result against the int range before narrowing it.
long long MultiStudyColumns(int separation, int predictors, int studies, int subjects)
{
    switch (separation) {
    case 1: return (predictors + 1LL) * studies;
    case 2: return static_cast<long long>(predictors) * subjects + studies;
    default: return predictors + static_cast<long long>(studies);
    }
}

namespace {

// What tells two design files apart: the file a path names, whatever the
// spelling ("./a.rtc", "a.rtc", "x/../a.rtc").
std::string MultiStudyFileKey(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    // When the path cannot be resolved, its own spelling is the key. Two spellings of one file are
    // then merely read twice.
    return ec || p.empty() ? path : p.string();
}

const char* const kMultiStudyReadMemoryError =
    "ERROR: Not enough memory to read the design matrix files of the studies!";

}  // namespace

std::string MultiStudyMemoryText(std::uint64_t bytes)
{
    char text[64];
    // The units are powers of 1024: 512 * 1024 * 1024 bytes read "512.0 MB", three times as many
    // "1.5 GB".
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    if (mb < 1024.0)
        std::snprintf(text, sizeof text, "%.1f MB", mb);
    else
        std::snprintf(text, sizeof text, "%.1f GB", mb / 1024.0);
    return text;
}

std::string MultiStudyWholeDesignRefusal(const GlmDesignMatrix& x)
{
    // Negative sizes are raised to 0 first, as the unsigned cast would make them enormous. An
    // empty result means that the design may be held whole.
    const std::uint64_t bytes =
        MultiStudyDesignBytes(static_cast<std::uint64_t>(std::max(0, x.rows)), static_cast<std::uint64_t>(std::max(0, x.cols)));
    if (bytes <= kMultiStudyMaxDesignBytes)
        return std::string();
    return "ERROR: The design matrix of all studies (" + std::to_string(x.rows) + " rows x " + std::to_string(x.cols) +
           " columns) needs " + MultiStudyMemoryText(bytes) + " of memory with its cross-products; at most " +
           MultiStudyMemoryText(kMultiStudyMaxDesignBytes) +
           " can be used.\n\nFit fewer studies together, or separate the predictors less.";
}

std::uint64_t MultiStudyDesignBytes(std::uint64_t rows, std::uint64_t columns)
{
    // Four bytes for each cell of the design and eight for each cell of a columns x columns
    // matrix: 1000 rows and 100 columns take 400,000 + 80,000 = 480,000 bytes. The sum is made in
    // floating point because the integer products could wrap round to a small number and pass the
    // limit.
    const long double bytes = 4.0L * static_cast<long double>(rows) * static_cast<long double>(columns) +
                              8.0L * static_cast<long double>(columns) * static_cast<long double>(columns);
    const long double most = static_cast<long double>(std::numeric_limits<std::uint64_t>::max());
    // Saturates at the largest value. The test includes equality because `most` may have been
    // rounded up to 2^64, which the cast could not represent.
    return bytes >= most ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(bytes);
}

bool ReadMultiStudyDesignFiles(const MultiStudyDefinition& def, const std::vector<int>& studyTimePoints,
                               MultiStudyDesignFiles& designs, std::string& message)
{
    try {
        // Filled locally and moved into `designs` after the last study, so any failure leaves the
        // caller's object unchanged.
        MultiStudyDesignFiles read;
        // Each distinct file is read once; the studies that name it share it.
        std::map<std::string, int> known;
        // -1 stands for no study seen yet; afterwards each file must have as many curves as the
        // one before.
        int predictors = -1;
        for (int s = 0; s < def.Studies(); ++s) {
            const std::string& path = static_cast<std::size_t>(s) < def.designFiles.size()
                                          ? def.designFiles[static_cast<std::size_t>(s)]
                                          : std::string();
            const std::string key = MultiStudyFileKey(path);
            auto it = known.find(key);
            if (it == known.end()) {
                RtcFile file;
                std::string error;
                const RtcReadStatus status = ReadRtcFile(path, file, error);
                if (status == RtcReadStatus::CannotOpen) {
                    message = "ERROR: Can not open referenced design matrix file: > " + path + " <";
                    return false;
                }
                if (status == RtcReadStatus::UnknownFormat || status == RtcReadStatus::UnsupportedVersion) {
                    message = kRtcUnknownFormat;
                    return false;
                }
                if (status != RtcReadStatus::Ok) {
                    message = error;
                    return false;
                }
                // The type is tested only in version 2 files; a file of another version passes
                // without this test.
                if (file.version == 2 && file.type != RtcType::DesignMatrix) {
                    message = "ERROR: RTC file is not of type \"DesignMatrix\" !";
                    return false;
                }
                // The map keeps an index into read.files and not a pointer, because the vector may
                // move its elements as it grows.
                it = known.emplace(key, static_cast<int>(read.files.size())).first;
                read.files.push_back(std::move(file));
            }
            const RtcFile& file = read.files[static_cast<std::size_t>(it->second)];
            const int p = static_cast<int>(file.curves.size());
            if (predictors >= 0 && p != predictors) {
                message = "ERROR: Different number of predictors in design matrix files!";
                return false;
            }
            predictors = p;
            // Tested for every study, even when its file was read for an earlier one: two studies
            // may share a design file yet differ in the length of their data.
            if (static_cast<std::size_t>(s) >= studyTimePoints.size() ||
                file.nTimePoints != studyTimePoints[static_cast<std::size_t>(s)]) {
                message = "ERROR: Different number of time points between design matrix and data files!";
                return false;
            }
            read.studyFile.push_back(it->second);
        }
        designs = std::move(read);
        return true;
    } catch (const std::bad_alloc&) {
        message = kMultiStudyReadMemoryError;
        return false;
    }
}

namespace {

// The blocks of the studies' rows (d.x.blocks sized, the subjects of
// separation 2 parsed) and the names of the first design; row counts the
// rows filled.
void FillMultiStudyBlocks(int separation, const std::vector<const RtcFile*>& designs,
                          const std::vector<int>& studyTimePoints, MultiStudyDesign& d, int& row)
{
    const int S = static_cast<int>(designs.size());
    const int P = static_cast<int>(designs[0]->curves.size());
    const int G = static_cast<int>(d.subjects.size());
    for (int s = 0; s < S; ++s) {
        const RtcFile& rtc = *designs[static_cast<std::size_t>(s)];
        // Names come from the first study alone, and only when its version 2 file names all P
        // predictors. Otherwise basePredictors is not set here. A later study without usable names
        // is passed over, not counted as a mismatch.
        if (rtc.version == 2 && rtc.names.size() >= static_cast<std::size_t>(P)) {
            if (s == 0) {
                d.baseNames.assign(rtc.names.begin(), rtc.names.begin() + P);
                d.basePredictors = P;
            } else if (d.basePredictors == P) {
                for (int i = 0; i < P; ++i)
                    d.namesMismatch = d.namesMismatch || rtc.names[static_cast<std::size_t>(i)] !=
                                                             d.baseNames[static_cast<std::size_t>(i)];
            }
        }
        // `first` is the column of the study's first predictor, `confound` that of its constant.
        // With P = 3, separation 1 and S = 2 put study 1 at columns 3 to 5 and 7. Separation 2
        // with subject indices 0, 1, 0 puts study 2 back at columns 0 to 2, shared with study 0,
        // and its constant at 3 * 2 + 2 = 8.
        int first = 0, confound = 0;
        switch (separation) {
        case 1: first = s * P; confound = P * S + s; break;
        case 2: first = d.studySubjects[static_cast<std::size_t>(s)] * P; confound = P * G + s; break;
        default: first = 0; confound = P + s; break;
        }
        const int ts = studyTimePoints[static_cast<std::size_t>(s)];
        GlmDesignBlock& block = d.x.blocks[static_cast<std::size_t>(s)];
        block.row = row;
        block.rows = ts;
        // The predictors' columns come before every study's constant.
        for (int i = 0; i < P; ++i)
            block.cols.push_back(first + i);
        // Appended last so that the column numbers ascend; CountMultiStudyBaseline stops at the
        // first confound column and relies on this order.
        block.cols.push_back(confound);
        const std::size_t width = block.cols.size();
        // Row after row, with P + 1 values in each: value i of time point t is at t * (P + 1) + i.
        block.values.assign(static_cast<std::size_t>(ts) * width, 0.0f);
        for (int t = 0; t < ts; ++t, ++row) {
            float* r = block.values.data() + static_cast<std::size_t>(t) * width;
            for (int i = 0; i < P; ++i) {
                const std::vector<float>& curve = rtc.curves[static_cast<std::size_t>(i)];
                // A curve shorter than the study is continued with 0.
                r[i] = static_cast<std::size_t>(t) < curve.size() ? curve[static_cast<std::size_t>(t)] : 0.0f;
            }
            r[P] = 1.0f;
        }
    }
}

bool BuildMultiStudyDesign(int separation, const std::vector<std::string>& studyFiles,
                           const std::vector<int>& studyTimePoints, const std::vector<const RtcFile*>& designs,
                           MultiStudyDesign& out, std::string& message)
{
    const int S = static_cast<int>(studyFiles.size());
    // This refusal comes first because designs[0] is read further down and needs at least one
    // study.
    if (S == 0) {
        message = "No design matrix defined!\n\nAdd functional files (FMR or VTC) and single-run design matrix files "
                  "(RTC).";
        return false;
    }
    if (static_cast<int>(designs.size()) != S || static_cast<int>(studyTimePoints.size()) != S) {
        message = "ERROR: Wrong size of filled design matrix elements";
        return false;
    }
    MultiStudyDesign d;
    // Subjects are parsed only for separation 2; otherwise the list stays empty and G is 0, which
    // the other two column layouts do not use.
    if (separation == 2 && !ParseSubjectNames(studyFiles, d.subjects, d.studySubjects, message))
        return false;
    const int P = static_cast<int>(designs[0]->curves.size());
    long long T = 0;
    for (int s = 0; s < S; ++s) {
        const int ts = studyTimePoints[static_cast<std::size_t>(s)];
        const RtcFile& rtc = *designs[static_cast<std::size_t>(s)];
        if (static_cast<int>(rtc.curves.size()) != P) {
            message = "ERROR: Different number of predictors in design matrix files!";
            return false;
        }
        // The sizes are checked here again because the overload that takes a plain list of files
        // does not pass through ReadMultiStudyDesignFiles. A study without time points is refused
        // too.
        if (ts < 1 || rtc.nTimePoints != ts) {
            message = "ERROR: Different number of time points between design matrix and data files!";
            return false;
        }
        T += ts;
    }
    // At most 16,777,216 rows in all. T is a long long, so the sum itself cannot wrap before it is
    // tested, and the later cast to int fits.
    if (T > (1 << 24)) {
        message = "ERROR: Wrong size of filled design matrix elements";
        return false;
    }
    const int G = static_cast<int>(d.subjects.size());
    const long long columns = MultiStudyColumns(separation, P, S, G);
    // The design is held study by study (T rows of a few columns each): what
    // the whole design would take matters only where it is held whole.
    if (columns > std::numeric_limits<int>::max()) {
        message = "ERROR: Wrong size of filled design matrix elements";
        return false;
    }
    const int n = static_cast<int>(columns);
    d.x.rows = static_cast<int>(T);
    d.x.cols = n;
    // Each study's rows are 0 outside its predictors' columns and its
    // constant: the design is held as one block of those columns per study.
    int row = 0;
    try {
        d.x.blocks.resize(static_cast<std::size_t>(S));
        FillMultiStudyBlocks(separation, designs, studyTimePoints, d, row);
    } catch (const std::bad_alloc&) {
        message = "ERROR: Not enough memory for the design matrix of all studies!";
        return false;
    }
    // `row` was advanced once for each row filled, so a difference means that the blocks do not
    // cover the design.
    if (row != T) {
        message = "ERROR: Wrong size of filled design matrix elements";
        return false;
    }
    d.studyTimePoints = studyTimePoints;
    out = std::move(d);
    return true;
}

}  // namespace

bool BuildMultiStudyDesignMatrix(int separation, const std::vector<std::string>& studyFiles,
                                 const std::vector<int>& studyTimePoints, const MultiStudyDesignFiles& designs,
                                 MultiStudyDesign& out, std::string& message)
{
    // Only pointers are gathered, so a file shared by several studies is not copied. The files
    // need to live just for this call: the finished design holds its own copies of values and
    // names.
    std::vector<const RtcFile*> each;
    each.reserve(designs.studyFile.size());
    for (int s = 0; s < designs.Studies(); ++s)
        each.push_back(&designs.ForStudy(s));
    return BuildMultiStudyDesign(separation, studyFiles, studyTimePoints, each, out, message);
}

bool BuildMultiStudyDesignMatrix(int separation, const std::vector<std::string>& studyFiles,
                                 const std::vector<int>& studyTimePoints, const std::vector<RtcFile>& designs,
                                 MultiStudyDesign& out, std::string& message)
{
    std::vector<const RtcFile*> each;
    each.reserve(designs.size());
    for (const RtcFile& f : designs)
        each.push_back(&f);
    return BuildMultiStudyDesign(separation, studyFiles, studyTimePoints, each, out, message);
}

std::vector<std::string> MultiStudyPredictorNames(const MultiStudyDesign& design, int separation, int columns,
                                                  int studies)
{
    std::vector<std::string> names;
    const int P = design.basePredictors;
    char prefix[300];
    for (int j = 0; j < columns; ++j) {
        // The last `studies` columns are the constants, in the same order as FillMultiStudyBlocks
        // lays them out. For separation 1 with P = 3 and 2 studies, columns 6 and 7 of 8 are
        // confounds, and column 4 is "Study 2: " followed by the second base name.
        if (j >= columns - studies) {
            names.push_back("Study signal level (confound)");
            continue;
        }
        // Without base names every predictor column gets the same name; leaving here also keeps
        // the divisions by P below from dividing by 0.
        if (P <= 0) {
            names.push_back("Main Condition");
            continue;
        }
        // Emptied for each column, so that separation 0 gives the bare predictor name. A very long
        // subject name is cut to fit the buffer.
        prefix[0] = '\0';
        const int group = j / P;
        if (separation == 2 && group < static_cast<int>(design.subjects.size()))
            std::snprintf(prefix, sizeof prefix, "Subject %s: ", design.subjects[static_cast<std::size_t>(group)].c_str());
        else if (separation == 1)
            std::snprintf(prefix, sizeof prefix, "Study %i: ", group + 1);
        names.push_back(prefix + design.baseNames[static_cast<std::size_t>(j % P)]);
    }
    return names;
}

MultiStudyBaseline CountMultiStudyBaseline(const GlmDesignMatrix& x, const std::vector<int>& studyTimePoints,
                                           int studies, float maxValue)
{
    MultiStudyBaseline b;
    b.flags.assign(static_cast<std::size_t>(std::max(0, x.rows)), 0);
    const int nonConfound = std::max(0, x.cols - studies);
    int row = 0;
    // Starts at the number of rows, which no study's count can exceed, so the first study replaces
    // it or equals it. Without studies the minimum is 0.
    b.minimumPerStudy = studyTimePoints.empty() ? 0 : x.rows;
    for (int ts : studyTimePoints) {
        int count = 0;
        for (int t = 0; t < ts && row < x.rows; ++t, ++row) {
            float largest = 0.0f;
            if (x.Blocked()) {
                // The values outside the row's block are 0.
                if (const GlmDesignBlock* b = GlmDesignBlockOfRow(x.blocks, row)) {
                    const float* values = b->values.data() + static_cast<std::size_t>(row - b->row) * b->cols.size();
                    // Columns ascend within a block, so the loop can end at the first constant.
                    // Its value of 1 would otherwise take part in the maximum of every row.
                    for (std::size_t k = 0; k < b->cols.size() && b->cols[k] < nonConfound; ++k)
                        largest = std::max(largest, std::fabs(values[k]));
                }
            } else {
                for (int j = 0; j < nonConfound; ++j)
                    largest = std::max(largest, std::fabs(x.At(row, j)));
            }
            // A time point is baseline when no predictor, in absolute value, exceeds maxValue; a
            // strong negative value therefore rules it out as well. A row that no block covers has
            // a maximum of 0.
            if (largest <= maxValue) {
                b.flags[static_cast<std::size_t>(row)] = 1;
                ++count;
            }
        }
        b.total += count;
        b.minimumPerStudy = std::min(b.minimumPerStudy, count);
    }
    return b;
}

std::string BaselineInfoText(const MultiStudyBaseline& baseline, int timePoints, bool& refused)
{
    char text[200];
    std::snprintf(text, sizeof text, "INFO: %i / %i overall baseline values; minimum study baseline values: %i",
                  baseline.total, timePoints, baseline.minimumPerStudy);
    // One study with fewer than 10 baseline points is enough to refuse, however many the others
    // have.
    refused = baseline.minimumPerStudy < 10;
    if (refused)
        return std::string(text) + "\n\nBaseline-only z-Transformation not possible!";
    // A warning only; `refused` stays false. Three studies of 200 points with 15 baseline points
    // each pass the minimum, but 45 * 10 = 450 is less than 600, so less than a tenth of the
    // points is baseline.
    if (baseline.total < 20 || baseline.total * 10 < timePoints)
        return std::string(text) + "\n\nBaseline-only z-Transformation not recommended!";
    return text;
}

}  // namespace gy
