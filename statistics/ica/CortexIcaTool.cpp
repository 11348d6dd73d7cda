/*
 * Writes and reads the parameter file of the cortex-based ICA and carries out the run it
 * describes. The launcher side uses FormatCortexIcaParams through WriteCortexIcaParams; the tool
 * side starts at RunCortexIcaTool, which parses the same twelve keys again. The run reads the VTC
 * and mask, decomposes the time courses of the mask voxels with FastICA, normalises and orders the
 * components, and stores them as a GLM file whose predictors are the component time courses. Maps
 * and courses are two halves of one product, so each change of scale, sign or order has to be made
 * to both.
 */
#include "statistics/ica/CortexIcaTool.h"

#include "document/formats/VoiFile.h"
#include "document/formats/VtcFile.h"
#include "platform/FileIdentity.h"
#include "platform/KeyValueText.h"
#include "platform/ReplacingFile.h"
#include "platform/StoredNames.h"
#include "platform/TextTokens.h"
#include "statistics/glm/GlmFile.h"
#include "view2d/timecourses/RtcFile.h"
#include "volume/cortex/CortexMask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace gy {

const char* const kCortexIcaParamsName = "cbICAparams.txt";
const char* const kCortexIcaToolName = "cbICAforGY";

namespace {

// The key padded so that its value starts in column 20.
std::string CortexIcaLine(const char* key, const std::string& value)
{
    // "VTCFile:" has 8 characters and gets 11 blanks, so its value begins after 19 characters. A
    // key of 19 or more would run straight into its value; the longest here has 16.
    std::string line = key;
    if (line.size() < 19)
        line.append(19 - line.size(), ' ');
    return line + value + "\n";
}

// The position in this table is the index into found[] in ParseCortexIcaParams, where entries are
// picked by number: 0 to 2 the required names, 3 to 9 the settings, 10 and 11 the optional files.
// A new or moved key needs those numbers changed too.
const char* const kCortexIcaKeys[12] = {"VTCFile:",     "MaskFile:",    "OutputFile:",     "FirstEigenvalue:",
                                        "LastEigenvalue:", "NrOfComponents:", "FastICAApproach:", "Nonlinearity:",
                                        "Epsilon:",     "MaxIterations:", "RTCFile:",        "VOIFile:"};

// Reads a whole number within lo and hi, both allowed. The value is held as long long until the
// range test has passed, so the cast to int cannot cut it. On failure out keeps its value and the
// message names the line.
bool CortexIcaInt(const KeyValueLine& l, long long lo, long long hi, int& out, std::string& message)
{
    long long v = 0;
    if (!ParseKeyValueInt(l.value, v) || v < lo || v > hi) {
        message = "ERROR: Line " + std::to_string(l.line) + ": " + KeyName(l.key) + " must be a whole number from " +
                  std::to_string(lo) + " to " + std::to_string(hi) + ".";
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool CortexIcaOptional(const std::string& name)
{
    return !name.empty() && name != "<none>";
}

}  // namespace

std::string FormatCortexIcaParams(const CortexIcaParams& p)
{
    char eps[64];
    std::snprintf(eps, sizeof eps, "%f", p.epsilon);
    std::string t;
    t += CortexIcaLine("VTCFile:", keyvalue_detail::WrittenName(p.vtcFile));
    t += CortexIcaLine("MaskFile:", keyvalue_detail::WrittenName(p.maskFile));
    t += CortexIcaLine("OutputFile:", keyvalue_detail::WrittenName(p.outputFile));
    t += CortexIcaLine("FirstEigenvalue:", std::to_string(p.firstEigenvalue));
    t += CortexIcaLine("LastEigenvalue:", std::to_string(p.lastEigenvalue));
    t += CortexIcaLine("NrOfComponents:", std::to_string(p.components));
    t += CortexIcaLine("FastICAApproach:", std::to_string(p.deflation));
    t += CortexIcaLine("Nonlinearity:", std::to_string(p.nonlinearity));
    t += CortexIcaLine("Epsilon:", eps);
    t += CortexIcaLine("MaxIterations:", std::to_string(p.maxIterations));
    t += CortexIcaLine("RTCFile:", keyvalue_detail::WrittenName(p.rtcFile));
    t += CortexIcaLine("VOIFile:", keyvalue_detail::WrittenName(p.voiFile));
    return t;
}

// Accepts a text only when it has each of the twelve keys once and no other. Values are collected
// in a local record and copied to out at the very end, so a refused text leaves out as it was.
bool ParseCortexIcaParams(const std::string& text, CortexIcaParams& out, std::string& message)
{
    std::vector<KeyValueLine> lines;
    std::string error;
    if (!SplitKeyValueLines(text, lines, error)) {
        message = "ERROR: " + error;
        return false;
    }
    // The pointers refer to elements of lines, which must therefore not be changed while found is
    // in use. A null entry is a key not seen yet, which serves both the test for duplicates and
    // the test for missing keys.
    const KeyValueLine* found[12] = {};
    for (const KeyValueLine& l : lines) {
        int index = -1;
        for (int k = 0; k < 12; ++k)
            if (SameKey(l.key, kCortexIcaKeys[k]))
                index = k;
        if (index < 0) {
            message = "ERROR: Line " + std::to_string(l.line) + ": unknown key \"" + KeyName(l.key) + "\".";
            return false;
        }
        if (found[index]) {
            message = "ERROR: Line " + std::to_string(l.line) + ": " + KeyName(l.key) + " appears twice.";
            return false;
        }
        found[index] = &l;
    }
    for (int k = 0; k < 12; ++k)
        if (!found[k]) {
            message = "ERROR: The parameter file has no " + KeyName(kCortexIcaKeys[k]) + " line.";
            return false;
        }
    CortexIcaParams p;
    // A name is the rest of its line as written (a blank at its end is a
    // letter of it; one at its start was written behind "./"); "<none>" and
    // a line of blanks name no file.
    auto text_of = [&](int k) {
        const std::string trimmed = TrimmedText(found[k]->value);
        return trimmed.empty() || trimmed == "<none>" ? trimmed : keyvalue_detail::ReadName(found[k]->value);
    };
    p.vtcFile = text_of(0);
    p.maskFile = text_of(1);
    p.outputFile = text_of(2);
    p.rtcFile = text_of(10);
    p.voiFile = text_of(11);
    for (int k : {0, 1, 2})
        if ((k == 0 ? p.vtcFile : k == 1 ? p.maskFile : p.outputFile).empty()) {
            message = "ERROR: Line " + std::to_string(found[k]->line) + ": " + KeyName(kCortexIcaKeys[k]) +
                      " names no file.";
            return false;
        }
    // The || chain stops at the first bad value, so message describes that one. Approach is 0 or 1
    // and nonlinearity 1 to 3, so the 0 that Params gives when no nonlinearity is set is refused
    // here.
    if (!CortexIcaInt(*found[3], 1, 100000, p.firstEigenvalue, message) ||
        !CortexIcaInt(*found[4], 1, 100000, p.lastEigenvalue, message) ||
        !CortexIcaInt(*found[5], 1, 100000, p.components, message) ||
        !CortexIcaInt(*found[6], 0, 1, p.deflation, message) ||
        !CortexIcaInt(*found[7], 1, 3, p.nonlinearity, message) ||
        !CortexIcaInt(*found[9], 1, 100000000, p.maxIterations, message))
        return false;
    double eps = 0.0;
    // Written as !(eps > 0.0) so that a NaN, for which each comparison is false, is refused as
    // well.
    if (!ParseKeyValueFloat(found[8]->value, eps) || !(eps > 0.0) || eps >= 1.0) {
        message = "ERROR: Line " + std::to_string(found[8]->line) + ": Epsilon must be a number above 0 and below 1.";
        return false;
    }
    p.epsilon = eps;
    out = p;
    return true;
}

// Checks the names before anything is written, because a name that one line cannot hold would come
// back from the parser as another file. On failure message holds the reason and the path of the
// parameter file.
bool WriteCortexIcaParams(const std::string& path, const CortexIcaParams& p, std::string& message)
{
    // Every name comes back as written, or nothing is written.
    const std::pair<const char*, const std::string*> names[] = {{"VTC file name", &p.vtcFile},
                                                                {"grey matter mask file name", &p.maskFile},
                                                                {"output file name", &p.outputFile},
                                                                {"reference time course file name", &p.rtcFile},
                                                                {"VOI file name", &p.voiFile}};
    for (const auto& [what, name] : names)
        if (std::string refusal = StoredLineNameRefusal(*name, what, "the parameter file"); !refusal.empty()) {
            message = refusal + "\n\n" + path;
            return false;
        }
    std::string error;
    if (!WriteFileReplacing(path, FormatCortexIcaParams(p), error)) {
        message = "ERROR: Unable to write the parameter file " + path + (error.empty() ? "" : ": " + error);
        return false;
    }
    return true;
}

// Translates the file's numbers into the options of RunFastIca. A nonlinearity other than 2 or 3
// becomes tanh, and a deflation value other than 0 means deflation.
FastIcaOptions CortexIcaOptions(const CortexIcaParams& p)
{
    FastIcaOptions o;
    o.firstEigenvalue = p.firstEigenvalue;
    o.lastEigenvalue = p.lastEigenvalue;
    o.components = p.components;
    o.approach = p.deflation ? FastIcaApproach::Deflation : FastIcaApproach::Symmetric;
    o.nonlinearity = p.nonlinearity == 3   ? FastIcaNonlinearity::Pow3
                     : p.nonlinearity == 2 ? FastIcaNonlinearity::Gaussian
                                           : FastIcaNonlinearity::Tanh;
    o.epsilon = p.epsilon;
    o.maxIterations = p.maxIterations;
    // The seed is fixed, so repeated runs on the same data do not differ through their seed.
    o.seed = 20260101;
    return o;
}

// Gives the refusal text when the output would replace one of the run's own inputs, or an empty
// string. Optional files join the comparison only when they are really given.
std::string CortexIcaOutputOverInput(const CortexIcaParams& p)
{
    std::vector<InputFile> inputs = {{"VTC file", p.vtcFile}, {"grey matter mask file", p.maskFile}};
    if (CortexIcaOptional(p.rtcFile))
        inputs.push_back({"reference time course", p.rtcFile});
    if (CortexIcaOptional(p.voiFile))
        inputs.push_back({"VOI file", p.voiFile});
    return OutputOverInputMessage(p.outputFile, inputs, "the cortex-based ICA");
}

// Runs the whole analysis and returns the exit code: 0 for success, 2 for the parameters, 3 for an
// input file, 4 for the decomposition, 5 for memory and 6 for writing. The output is written only
// in the last step, so the earlier failures leave an existing output file alone. log may be null,
// in which case progress lines are dropped.
int RunCortexIcaTool(const std::string& paramPath, std::string& message, std::string* log)
{
    auto say = [&](const std::string& s) {
        if (log)
            *log += s + "\n";
    };
    std::string text, error;
    if (!ReadTextFile(paramPath, 1 << 20, text, error)) {
        message = "ERROR: Can not read the parameter file " + paramPath + (error.empty() ? "" : ": " + error);
        return 2;
    }
    CortexIcaParams p;
    if (!ParseCortexIcaParams(text, p, message)) {
        message += " (" + paramPath + ")";
        return 2;
    }
    // The launcher has made this check too, but the tool takes any parameter file, including one
    // edited after the launch.
    message = CortexIcaOutputOverInput(p);
    if (!message.empty())
        return 2;

    VtcHeader vtc;
    std::unique_ptr<std::uint16_t[]> data;
    if (ReadVtcFile(p.vtcFile, vtc, data, error) != VtcResult::Ok) {
        message = "ERROR: Can not open VTC file for cortex-based ICA: " + p.vtcFile + (error.empty() ? "" : " (" + error + ")");
        return 3;
    }
    // The box of the VTC is handed to the mask reader for comparison. Mask cells and VTC voxels
    // share one index from here on, so a mask with another box or resolution has to end the run.
    MaskGrid box;
    box.resolution = vtc.resolution;
    box.xStart = vtc.xStart, box.xEnd = vtc.xEnd, box.yStart = vtc.yStart, box.yEnd = vtc.yEnd;
    box.zStart = vtc.zStart, box.zEnd = vtc.zEnd;
    MaskGrid grid;
    std::vector<std::uint16_t> cells;
    int nonZero = 0;
    const CortexMaskStatus ms = ReadMaskFile(p.maskFile, &box, grid, cells, nonZero, error);
    if (ms == CortexMaskStatus::Mismatch) {
        message = "ERROR: The grey matter mask " + p.maskFile + " does not have the box and resolution of the VTC.";
        return 3;
    }
    if (ms != CortexMaskStatus::Done) {
        message = "ERROR: Can not open grey matter mask file for cortex-based ICA: " + p.maskFile +
                  (error.empty() ? "" : " (" + error + ")");
        return 3;
    }

    const std::uint64_t S = vtc.Voxels();
    const int T = vtc.volumes;
    // voxels[i] is the volume index of matrix row i. It is the only way back from the compact mask
    // rows to the volume and is used again for the VOI and the output maps.
    std::vector<std::uint64_t> voxels;
    for (std::uint64_t v = 0; v < S; ++v)
        if (cells[v] != 0)
            voxels.push_back(v);
    const Eigen::Index N = static_cast<Eigen::Index>(voxels.size());
    say("Mask voxels: " + std::to_string(N) + ", volumes: " + std::to_string(T));
    Eigen::MatrixXd x(N, T);
    for (Eigen::Index i = 0; i < N; ++i) {
        // The values of one voxel lie together in time, so a course starts at voxel index times T:
        // with 100 volumes, voxel 7 starts at element 700.
        const std::uint16_t* course = data.get() + voxels[static_cast<std::size_t>(i)] * static_cast<std::uint64_t>(T);
        for (int t = 0; t < T; ++t)
            x(i, t) = course[t];
    }
    // The matrix now has its own copy in double, so the raw volumes are released before the
    // decomposition needs its memory.
    data.reset();

    const FastIcaOptions options = CortexIcaOptions(p);
    FastIcaResult r;
    if (!RunFastIca(x, options, r, message))
        return 4;
    say(std::string("FastICA ") + (r.converged ? "converged" : "stopped at the iteration limit") + " after " +
        std::to_string(r.iterations) + " iterations");
    // The loops below take the result to have this many rows in sources and columns in mixing.
    const int k = options.components;

    // Per component: z-score over the mask, sign by the largest excursion,
    // time course scaled so that course x z-map reproduces the data.
    Eigen::MatrixXd maps = r.sources;  // k x N
    Eigen::MatrixXd courses = r.mixing; // T x k
    for (int c = 0; c < k; ++c) {
        // The order of the steps counts: the deviation is a true one only after the mean is taken
        // out, and it divides by N, not N - 1. The map is divided and the course multiplied by the
        // same scale, which leaves their product alone: with a deviation of 2, a map value of 6
        // becomes 3, a course value of 0.5 becomes 1, and both products are 3.
        const double mean = maps.row(c).mean();
        maps.row(c).array() -= mean;
        const double sd = std::sqrt(maps.row(c).squaredNorm() / std::max<double>(1, double(N)));
        // A constant map has deviation 0; scale 1 then avoids a division by zero.
        const double scale = sd > 0 ? sd : 1.0;
        maps.row(c) /= scale;
        courses.col(c) *= scale;
        // The sign of a component is arbitrary, so the larger excursion is made positive. With a
        // maximum of 3 and a minimum of -5 the test 3 < 5 holds, and map and course are both
        // turned.
        if (maps.row(c).maxCoeff() < -maps.row(c).minCoeff()) {
            maps.row(c) *= -1.0;
            courses.col(c) *= -1.0;
        }
    }

    // Order: explained variance, or the RTC or VOI criterion.
    std::vector<double> key(static_cast<std::size_t>(k));
    // The maps have unit variance by now, so the squared length of a course measures how much its
    // component contributes to the data. This key stands unless an RTC or VOI file replaces it;
    // when both are given, the RTC file is used.
    for (int c = 0; c < k; ++c)
        key[static_cast<std::size_t>(c)] = courses.col(c).squaredNorm();
    if (CortexIcaOptional(p.rtcFile)) {
        RtcFile rtc;
        if (ReadRtcFile(p.rtcFile, rtc, error, T) != RtcReadStatus::Ok || rtc.curves.empty()) {
            message = "ERROR: Can not use the reference time course file " + p.rtcFile + (error.empty() ? "" : ": " + error);
            return 3;
        }
        // The reference as its file says: a reference file's volumes without
        // a value (-1) take no part in the correlation.
        const ReferenceCourse reference = ReferenceOfRtcCurve(rtc);
        std::vector<int> used;
        for (int t = 0; t < T; ++t)
            if (reference[static_cast<std::size_t>(t)])
                used.push_back(t);
        // Two points always correlate perfectly unless one course is flat, so at least three are
        // needed for a ranking that says something.
        if (used.size() < 3) {
            message = "ERROR: The reference time course file " + p.rtcFile +
                      " gives fewer than 3 volumes with a value to order the components by.";
            return 3;
        }
        Eigen::VectorXd ref(static_cast<Eigen::Index>(used.size()));
        for (std::size_t i = 0; i < used.size(); ++i)
            ref(static_cast<Eigen::Index>(i)) = *reference[static_cast<std::size_t>(used[i])];
        // Reference and component course are both centred over the used volumes, so the dot
        // product divided by the two lengths is Pearson's correlation. Centring over all T volumes
        // would give another value when some are left out.
        ref.array() -= ref.mean();
        for (int c = 0; c < k; ++c) {
            Eigen::VectorXd tc(ref.size());
            for (std::size_t i = 0; i < used.size(); ++i)
                tc(static_cast<Eigen::Index>(i)) = courses(used[i], c);
            tc.array() -= tc.mean();
            const double den = ref.norm() * tc.norm();
            const double rc = den > 0 ? ref.dot(tc) / den : 0.0;
            // Here the reference decides the sign, which can undo the choice made by the largest
            // excursion. The key is the absolute value, so a component at -0.8 is turned and ranks
            // above one at 0.5.
            if (rc < 0) {
                maps.row(c) *= -1.0;
                courses.col(c) *= -1.0;
            }
            key[static_cast<std::size_t>(c)] = std::abs(rc);
        }
        say("Components ordered by their correlation with " + p.rtcFile);
    } else if (CortexIcaOptional(p.voiFile)) {
        VoiFileData voi;
        if (!ReadVoiFile(p.voiFile, voi, error) || voi.vois.empty()) {
            message = "ERROR: Can not use the VOI file " + p.voiFile + (error.empty() ? "" : ": " + error);
            return 3;
        }
        const int ac[3] = {128, 128, 128};
        // Only the first VOI of the file is used. The result is a flat list of coordinates, three
        // to a voxel, which is why the loop below steps by 3.
        const std::vector<int> vol = VoiVoxelsInVolume(voi.vois[0].voxels, voi.talairach, ac);
        std::vector<Eigen::Index> rows;
        // The reverse of voxels: the matrix row for each volume voxel, or -1 outside the mask.
        std::vector<Eigen::Index> maskRow(S, -1);
        for (Eigen::Index i = 0; i < N; ++i)
            maskRow[voxels[static_cast<std::size_t>(i)]] = i;
        for (std::size_t j = 0; j + 2 < vol.size(); j += 3) {
            // Coordinates become VTC cells by whole-number division: with a start of 57 and
            // resolution 3, coordinate 62 gives cell 1. Division cuts towards zero, so 56 would
            // also give cell 0; hence the test below compares the raw coordinate with the start as
            // well.
            const int gx = (vol[j] - vtc.xStart) / vtc.resolution, gy = (vol[j + 1] - vtc.yStart) / vtc.resolution,
                      gz = (vol[j + 2] - vtc.zStart) / vtc.resolution;
            if (vol[j] < vtc.xStart || vol[j + 1] < vtc.yStart || vol[j + 2] < vtc.zStart || gx >= vtc.NX() ||
                gy >= vtc.NY() || gz >= vtc.NZ())
                continue;
            const Eigen::Index row = maskRow[vtc.VoxelIndex(gx, gy, gz)];
            // Several VOI voxels can fall into one coarser cell. Its row is then entered once for
            // each, so the mean weights a cell by how many VOI voxels it holds.
            if (row >= 0)
                rows.push_back(row);
        }
        for (int c = 0; c < k; ++c) {
            double sum = 0.0;
            for (Eigen::Index row : rows)
                sum += maps(c, row);
            // The mean keeps its sign and the component is not turned, so components negative
            // inside the VOI come last. If no VOI voxel meets the mask, all keys are 0 and the
            // order stays that of FastICA.
            key[static_cast<std::size_t>(c)] = rows.empty() ? 0.0 : sum / double(rows.size());
        }
        say("Components ordered by their mean inside VOI \"" + voi.vois[0].name + "\" (" +
            std::to_string(rows.size()) + " mask voxels)");
    }
    std::vector<int> order(static_cast<std::size_t>(k));
    std::iota(order.begin(), order.end(), 0);
    // Largest key first; the stable sort keeps equal keys in their original order. Afterwards
    // order[c] is the component shown at place c.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return key[static_cast<std::size_t>(a)] > key[static_cast<std::size_t>(b)]; });

    // The file's content.
    GlmFileContent content;
    content.version = 1;
    content.kind = GlmKindVTC;
    content.resolution = vtc.resolution;
    content.dims = {vtc.xStart, vtc.xEnd, vtc.yStart, vtc.yEnd, vtc.zStart, vtc.zEnd};
    GlmState& g = content.glm;
    // One predictor more than there are components: the last is the constant.
    const int n = k + 1;
    g.fileVersion = 1;
    g.predictors = n;
    g.studies = 1;
    g.timePoints = T;
    g.studyTimePoints = {static_cast<std::uint32_t>(T)};
    g.studyFiles = {p.vtcFile};
    g.studyDesignFiles = {"<none>"};
    // Filling with 1 already makes the last column the constant predictor, since the loop below
    // writes only the first k columns. The design is stored by volume: predictor c at volume t is
    // element t * n + c.
    g.design.assign(static_cast<std::size_t>(T) * n, 1.0f);
    for (int c = 0; c < k; ++c) {
        const int src = order[static_cast<std::size_t>(c)];
        for (int t = 0; t < T; ++t)
            g.design[static_cast<std::size_t>(t) * n + c] = static_cast<float>(courses(t, src));
        g.predictorLabels.push_back("IC " + std::to_string(c + 1));
        g.predictorNames.push_back("Component " + std::to_string(c + 1));
        // Hues around the colour circle.
        const double h = 6.0 * c / k;
        const int sector = static_cast<int>(h) % 6;
        const double f = h - std::floor(h);
        const unsigned up = static_cast<unsigned>(255 * f), down = static_cast<unsigned>(255 * (1 - f));
        const unsigned rgb[6][3] = {{255, up, 0}, {down, 255, 0}, {0, 255, up}, {0, down, 255}, {up, 0, 255}, {255, 0, down}};
        g.predictorRed.push_back(rgb[sector][0]);
        g.predictorGreen.push_back(rgb[sector][1]);
        g.predictorBlue.push_back(rgb[sector][2]);
    }
    g.predictorLabels.push_back("Confound");
    g.predictorNames.push_back("Constant");
    g.predictorRed.push_back(128), g.predictorGreen.push_back(128), g.predictorBlue.push_back(128);
    g.fittedVoxels = -1;
    g.voxels = static_cast<std::size_t>(S);

    // The stack holds whole volumes one after another: R, the sum of squares, the k component maps
    // and the mean. For 30 components n is 31 and M is 33, with the mean in volume 32.
    const std::size_t M = static_cast<std::size_t>(n) + 2;
    // calloc clears the stack, which matters because only mask voxels are filled below; the others
    // keep 0 in each map.
    GlmStackBuffer stack(static_cast<float*>(std::calloc(M * S, sizeof(float))));
    if (!stack && M * S > 0) {
        message = "ERROR: Insufficient memory for the component maps.";
        return 5;
    }
    float* st = stack.get();
    // Back-projection per voxel: R and SST.
    const Eigen::MatrixXd fitted = r.mixing;  // unscaled courses with raw sources
    for (Eigen::Index i = 0; i < N; ++i) {
        const std::uint64_t v = voxels[static_cast<std::size_t>(i)];
        Eigen::VectorXd y = x.row(i).transpose();
        const double mean = y.mean();
        // The residual of the back-projection of the volume-centred course.
        Eigen::VectorXd e = y - r.mean - fitted * r.sources.col(i);
        // The residual and the course are both centred over time before squaring, so their sums of
        // squares can be compared.
        e.array() -= e.mean();
        y.array() -= mean;
        const double sst = y.squaredNorm();
        const double sse = e.squaredNorm();
        // A flat course has no variance to explain and gets 0. Otherwise, with sst 200 and sse 50,
        // r2 is 0.75 and the stored R about 0.87. The clamp keeps the square root from a negative
        // value when the residual exceeds the course.
        const double r2 = sst > 0 ? std::clamp(1.0 - sse / sst, 0.0, 1.0) : 0.0;
        st[v] = static_cast<float>(std::sqrt(r2));
        st[S + v] = static_cast<float>(sst);
        // Goes through order just as the design columns did, so map c belongs to predictor c.
        for (int c = 0; c < k; ++c)
            st[(2 + static_cast<std::size_t>(c)) * S + v] = static_cast<float>(maps(order[static_cast<std::size_t>(c)], i));
        // The voxel's mean over time fills the last volume, the place of the constant predictor.
        st[(M - 1) * S + v] = static_cast<float>(mean);
    }

    if (!WriteGlmFile(p.outputFile, content, st, message))
        return 6;
    say("Wrote " + p.outputFile);
    return 0;
}

}  // namespace gy
