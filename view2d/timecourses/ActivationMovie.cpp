/*
 * Finds the clusters of a statistical map and turns them into the text records of an activation
 * movie. CreateActivationMovieRecords checks its input, then hands ScanMovieClusters a callback
 * that builds a record from a found cluster: its voxels with their map values, followed by a time
 * course. That course is the cluster's mean in the input's VTC data, an average of this mean, or
 * event-related curves computed from the files an averaging definition names.
 * FormatActivationMovie is the separate last step, joining cluster count, records and frame texts.
 * Failures come back as false or a negative count, with the reason in message.
 */
#include "view2d/timecourses/ActivationMovie.h"

#include "document/formats/VtcFile.h"
#include "view2d/plots/PlotFormat.h"

#include <algorithm>
#include <map>
#include <new>

namespace gy {

const char* const kMovieNoVolume =
    "ERROR: Can not create activation movie - the clusters are found in a 3D anatomical data set (.vmr) only!";
const char* const kMovieNoMap = "ERROR: Can not create activation movie - no statistical map available!";
const char* const kMovieNoVtc = "ERROR: Can not create activation movie - no VTC time course data available!";
// The opening of a message: CreateActivationMovieRecords appends the reader's reason after a blank
// line when there is one.
const char* const kMovieNoAvg = "Can not load event-related average file!";
// Also an opening: ComputeMovieClusterCurves appends the places searched if the definition
// recorded them, and its caller adds the loader's own reason.
const char* const kMovieNoReferenced = "Can not load referenced VTC file!";

// ---- the scan -----------------------------------------------------------------------------

int ScanMovieClusters(const MovieClusterScan& scan,
                      const std::function<bool(const std::vector<MovieVoxel>& cluster)>& take, std::string& message)
{
    // x runs fastest, then y, then z, so clusters are reported in the order of their first voxel.
    // The result is the number of clusters given to take, 0 for empty dimensions or missing
    // callbacks, and -1 when memory runs out or take refuses. After a refusal message is still
    // empty here, so the callback must keep its own reason.
    message.clear();
    const int X = scan.dimX, Y = scan.dimY, Z = scan.dimZ;
    if (X <= 0 || Y <= 0 || Z <= 0 || !scan.mapValue || !scan.grow)
        return 0;
    // Each factor is widened before the multiplication, since the product of three int dimensions
    // can exceed the range of int.
    const std::size_t size = static_cast<std::size_t>(X) * static_cast<std::size_t>(Y) * static_cast<std::size_t>(Z);
    // In labels 0 is an open voxel, 226 one of a reported cluster and 10 one that is ruled out.
    // The mask is needed for an intersection only and holds 226 where both region tests pass.
    std::vector<std::uint8_t> labels, mask;
    try {
        labels.assign(size, 0);
        if (scan.intersection)
            mask.assign(size, 0);
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return -1;
    }
    auto Index = [&](int x, int y, int z) {
        return (static_cast<std::size_t>(z) * Y + static_cast<std::size_t>(y)) * X + static_cast<std::size_t>(x);
    };
    // Writes one label over a whole region. Voxels outside the dimensions are skipped, as they
    // would index past the end of labels.
    auto Label = [&](const std::vector<MovieVoxel>& region, std::uint8_t value) {
        for (const MovieVoxel& v : region)
            if (v.x >= 0 && v.y >= 0 && v.z >= 0 && v.x < X && v.y < Y && v.z < Z)
                labels[Index(v.x, v.y, v.z)] = value;
    };
    int k = 0;
    std::vector<MovieVoxel> region;
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x) {
                const std::size_t i = Index(x, y, z);
                float value = 0.0f;
                if (!scan.mapValue(x, y, z, &value)) {
                    labels[i] = 10;
                    continue;
                }
                if (labels[i] == 226 || labels[i] == 10)
                    continue;
                // With an intersection this pass only fills the mask; nothing is grown or reported
                // until every voxel has been tested. Without a regionLargeEnough callback the mask
                // stays 0 and no cluster is found.
                if (scan.intersection) {
                    if (scan.regionLargeEnough && scan.regionLargeEnough(x, y, z, 1) &&
                        scan.regionLargeEnough(x, y, z, 2))
                        mask[i] = 226;
                    continue;
                }
                region.clear();
                // A voxel that cannot be grown gets no label, so a region grown from a later voxel
                // may still contain it.
                if (!scan.grow(x, y, z, nullptr, region))
                    continue;
                // Both branches label the whole region so that its other voxels do not grow it
                // again. With a minimum of 50, a region of 30 voxels is marked 10 at its first
                // voxel and passed over at the rest.
                if (static_cast<long long>(region.size()) >= scan.minClusterSize) {
                    ++k;
                    Label(region, 226);
                    if (!take(region))
                        return -1;
                } else {
                    Label(region, 10);
                }
            }
    if (!scan.intersection)
        return k;
    // The second pass needs fresh labels, because the first left 10 at voxels without a map value;
    // from here on the mask alone decides which voxels are open.
    std::fill(labels.begin(), labels.end(), 0);
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x) {
                const std::size_t i = Index(x, y, z);
                if (mask[i] < 226) {
                    labels[i] = 10;
                    continue;
                }
                if (labels[i] == 226 || labels[i] == 10)
                    continue;
                region.clear();
                if (!scan.grow(x, y, z, mask.data(), region))
                    continue;
                // The minimum size is not compared again: the region tests behind the mask have
                // dealt with size, and the part grown inside the mask counts however small it is.
                ++k;
                Label(region, 226);
                if (!take(region))
                    return -1;
            }
    return k;
}

// ---- records -------------------------------------------------------------------------------

std::string FormatMovieVoxelLines(const std::vector<MovieVoxel>& voxels, const std::vector<float>& values)
{
    // The voxel count comes first, then one line per voxel with x, y, z and its map value. When
    // values is shorter than voxels, the remaining lines get 0.
    std::string s = std::to_string(voxels.size()) + "\n";
    for (std::size_t i = 0; i < voxels.size(); ++i) {
        const MovieVoxel& v = voxels[i];
        s += std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + " " +
             FormatPrintfFixed(i < values.size() ? values[i] : 0.0f, 6, 4) + "\n";
    }
    return s;
}

std::string FormatMovieTimeCourse(const std::vector<float>& values, bool endLine)
{
    // The number of values, then one value per line. endLine adds an empty line that closes the
    // record.
    std::string s = std::to_string(values.size()) + "\n";
    for (float v : values)
        s += FormatPrintfFixed(v, 6, 2) + "\n";
    if (endLine)
        s += "\n";
    return s;
}

namespace {

std::vector<int> VoxelTriples(const std::vector<MovieVoxel>& voxels)
{
    // Flattens the voxels to x, y, z, x, y, z and so on, the layout handed to SumVoxelTimeCourses
    // with a step of 3.
    std::vector<int> t;
    t.reserve(voxels.size() * 3);
    for (const MovieVoxel& v : voxels) {
        t.push_back(v.x);
        t.push_back(v.y);
        t.push_back(v.z);
    }
    return t;
}

} // namespace

std::vector<float> MovieClusterMeanCourse(const VtcGeometry& g, const VtcTimeCourseReader& read,
                                          const std::vector<MovieVoxel>& voxels)
{
    // An empty result means that there is no mean: no volumes, no reader, no voxels, or none that
    // entered the sum. Callers test for this before using the course.
    if (g.volumes < 1 || !read || voxels.empty())
        return {};
    const std::vector<int> triples = VoxelTriples(voxels);
    const VoxelCourseSum sum = SumVoxelTimeCourses(g, read, triples.data(), static_cast<int>(voxels.size()), 3);
    if (sum.voxels < 1)
        return {};
    std::vector<float> mean(sum.sum.size());
    // The divisor is the number of voxels that entered the sum, not the cluster size: if 8 of 10
    // voxels were summed, the sum is divided by 8.
    for (std::size_t t = 0; t < mean.size(); ++t)
        mean[t] = sum.sum[t] / static_cast<float>(sum.voxels);
    return mean;
}

bool ReadClusterCourseFromVtcFile(const std::string& path, const std::vector<MovieVoxel>& voxels,
                                  std::vector<float>& course, float& TR, std::string& message)
{
    VtcLinkedFile file;
    // A reason given by Open is kept; the general text only fills in when there is none.
    if (file.Open(path, message) != VtcResult::Ok) {
        if (message.empty())
            message = "ERROR: Can not read VTC file > " + path + " <!";
        return false;
    }
    const VtcHeader& h = file.Header();
    const VtcGeometry g = VtcGeometryOfHeader(h);
    // Headers below version 2 yield a TR of 0. Sample then finds no value wherever it has to
    // convert times to volumes.
    TR = h.version >= 2 ? h.tr : 0.0f;
    // Zeros stand in when no voxel of the cluster lies in the file's data. The call still
    // succeeds, and a course of zeros gives a baseline of 0, which Baseline rejects.
    course.assign(static_cast<std::size_t>(std::max(0, h.volumes)), 0.0f);
    const VtcTimeCourseReader read = [&file](std::int64_t voxel, std::uint16_t* out) {
        // A negative index is refused before the cast, which would turn it into a huge unsigned
        // one.
        return voxel >= 0 && file.ReadTimeCourse(static_cast<std::uint64_t>(voxel), out);
    };
    const std::vector<float> mean = MovieClusterMeanCourse(g, read, voxels);
    if (!mean.empty())
        course = mean;
    return true;
}

// ---- event-related curves ------------------------------------------------------------------

namespace {

// A running sum with its count, from which Baseline takes the mean; a count of 0 means no
// baseline.
struct Accumulator {
    double sum = 0.0;
    int count = 0;
    void Add(double v)
    {
        sum += v;
        ++count;
    }
};

struct Trial {
    int curve = 0;
    // A volume number counted from 1, or an onset time in the unit of TR; Sample chooses by the
    // definition's version and resolutions.
    int trigger = 0;
    int file = -1;  // index in the list of distinct files, -1 none loaded yet
};

struct FileCourse {
    std::vector<float> course;
    float TR = 0.0f;
};

} // namespace

bool ComputeMovieClusterCurves(const AvgDefinition& def, const MovieCourseLoader& load, std::vector<float>& values,
                               std::string& message)
{
    values.clear();
    message.clear();
    // Limited to the curves that have a trigger list, so that the trigger lists can be indexed by
    // curve below.
    const int curves = std::min<int>(def.m_nCurves, static_cast<int>(def.m_aTriggerPoints.size()));
    const bool v3 = def.m_fAVGVersion == 3.0f;

    // The trials with the file each one reads (files loaded once each).
    std::vector<std::string> files;
    // Parallel to files, and kept for this call only: each course is the mean over one cluster, so
    // the next cluster has to load its own.
    std::vector<FileCourse> courses;
    std::vector<Trial> trials;
    // The trials of curve c run from entry c up to, but not including, entry c + 1. Curves with 3
    // and 2 triggers give 0, 3, 5; the extra last entry closes the last curve.
    std::vector<std::size_t> firstTrialOfCurve(static_cast<std::size_t>(curves) + 1, 0);
    // Declared outside both loops because a file stays in use until another start replaces it,
    // even into the next curve. With starts 0 and 3 and five triggers, triggers 0 to 2 read the
    // first file and 3 to 4 the second.
    int current = -1;
    for (int c = 0; c < curves; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        firstTrialOfCurve[ci] = trials.size();
        const auto& triggers = def.m_aTriggerPoints[ci];
        for (std::size_t j = 0; j < triggers.size(); ++j) {
            if (ci < def.m_aCurveFileStarts.size() && ci < def.m_aCurveFiles.size()) {
                const auto& starts = def.m_aCurveFileStarts[ci];
                for (std::size_t f = 0; f < starts.size() && f < def.m_aCurveFiles[ci].size(); ++f) {
                    if (starts[f] != j)
                        continue;
                    const std::string& path = def.m_aCurveFiles[ci][f];
                    const auto found = std::find(files.begin(), files.end(), path);
                    if (found != files.end()) {
                        current = static_cast<int>(found - files.begin());
                    } else {
                        FileCourse fc;
                        if (!load(path, fc.course, fc.TR)) {
                            // A run the definition's name did not find: where it was looked for.
                            const auto refused = def.m_refusedFiles.find(path);
                            message = std::string(kMovieNoReferenced) +
                                      (refused != def.m_refusedFiles.end() ? refused->second : std::string());
                            return false;
                        }
                        files.push_back(path);
                        courses.push_back(std::move(fc));
                        current = static_cast<int>(files.size()) - 1;
                    }
                }
            }
            trials.push_back({c, triggers[j], current});
        }
    }
    firstTrialOfCurve[static_cast<std::size_t>(curves)] = trials.size();

    // A sample of a trial at time point t: whether it exists, its value, its l.
    auto Sample = [&](const Trial& trial, int t, double& value, int& l) {
        // l is the position relative to the trigger: in version 3 the first m_nPreInterval points
        // lie before it and have negative l. It is set even when the sample does not exist.
        l = v3 ? t - def.m_nPreInterval : t;
        if (trial.file < 0)
            return false;
        const FileCourse& fc = courses[static_cast<std::size_t>(trial.file)];
        const long long V = static_cast<long long>(fc.course.size());
        if (v3 && !(def.m_nDataResolution == -1 && def.m_nProtocolResolution == 1)) {
            const double TR = fc.TR;
            const long long TRi = static_cast<long long>(TR);
            const long long step = def.m_nDataResolution == -1 ? TRi
                                   : def.m_nDataResolution == -2 ? 1000
                                                                  : def.m_nDataResolution;
            const long long onset = def.m_nProtocolResolution == 1 ? trial.trigger * TRi : trial.trigger;
            // u is a time in the unit of TR, which is then interpolated between two volumes. With
            // TR 2000, step 1000 and a trigger at 5000, l = 0 gives w = 2.5, the average of
            // volumes 2 and 3 counted from 0, and l = 1 gives w = 3, volume 3 itself.
            const long long u = onset + step * l;
            if (u < 0 || u >= V * TRi || TR <= 0.0)
                return false;
            const double w = static_cast<double>(u) / TR;
            const long long i = static_cast<long long>(w);
            const double f = w - static_cast<double>(i);
            // Interpolation reads volume i + 1 as well, so a time that falls in the last volume
            // has no sample.
            if (i + 1 >= V)
                return false;
            value = (1.0 - f) * fc.course[static_cast<std::size_t>(i)] + f * fc.course[static_cast<std::size_t>(i + 1)];
            return true;
        }
        // Triggers count volumes from 1, the course from 0: trigger 5 with l = 0 reads index 4.
        const long long index = static_cast<long long>(trial.trigger) + l - 1;
        if (index < 0 || index >= V)
            return false;
        value = fc.course[static_cast<std::size_t>(index)];
        return true;
    };
    auto TimePoints = [&](int c) {
        // A curve without an entry has no time points and so adds nothing to values.
        return c < static_cast<int>(def.m_aCurveTimePoints.size()) ? def.m_aCurveTimePoints[static_cast<std::size_t>(c)]
                                                                    : 0;
    };

    // First pass: the baselines of the kind the definition names.
    enum class Kind { File, FileCurve, Trial };
    // The kind sets which trials share a baseline: all that read the same file, those of one curve
    // within a file, or each trial for itself. Versions before 3 always share it per file.
    const Kind kind = !v3 ? Kind::File
                      : def.m_nFileBasedPSC == 1 ? Kind::File
                      : def.m_nFileBasedPSC == 2 ? Kind::FileCurve
                                                 : Kind::Trial;
    std::vector<Accumulator> perFile(files.size());
    std::map<std::pair<int, int>, Accumulator> perFileCurve;
    std::vector<Accumulator> perTrial(trials.size());
    for (std::size_t i = 0; i < trials.size(); ++i) {
        const Trial& trial = trials[i];
        for (int t = 0; t < TimePoints(trial.curve); ++t) {
            double value = 0.0;
            int l = 0;
            // Sample has to come first in this test, because it sets l. Its success also
            // guarantees a valid file index for the accumulators below. Both ends of the baseline
            // interval are included.
            if (!Sample(trial, t, value, l) || l < def.m_nBaselineFrom || l > def.m_nBaselineTo)
                continue;
            switch (kind) {
            case Kind::File:
                perFile[static_cast<std::size_t>(trial.file)].Add(value);
                break;
            case Kind::FileCurve:
                perFileCurve[{trial.file, trial.curve}].Add(value);
                break;
            case Kind::Trial:
                perTrial[i].Add(value);
                break;
            }
        }
    }
    // The baseline of a trial, or false when it has none.
    auto Baseline = [&](std::size_t i, double& B) {
        const Trial& trial = trials[i];
        const Accumulator* a = nullptr;
        if (kind == Kind::Trial)
            a = &perTrial[i];
        else if (trial.file >= 0 && kind == Kind::File)
            a = &perFile[static_cast<std::size_t>(trial.file)];
        else if (trial.file >= 0) {
            const auto it = perFileCurve.find({trial.file, trial.curve});
            a = it == perFileCurve.end() ? nullptr : &it->second;
        }
        if (!a || a->count < 1)
            return false;
        B = a->sum / a->count;
        // A baseline of 0 counts as none, since the percent change divides by it.
        return B != 0.0;
    };

    // Second pass: per curve the mean percent change at each time point.
    for (int c = 0; c < curves; ++c) {
        const int P = std::max(0, TimePoints(c));
        const int triggers = static_cast<int>(def.m_aTriggerPoints[static_cast<std::size_t>(c)].size());
        std::vector<double> sum(static_cast<std::size_t>(P), 0.0);
        // Counts start at the number of triggers and drop by one for each missing sample. A trial
        // without a baseline stays in the count and enters as a change of 0: of three trials with
        // one sample missing, one lacking a baseline and one at 2 percent, the mean is 2 / 2 = 1.
        std::vector<int> count(static_cast<std::size_t>(P), triggers);
        for (std::size_t i = firstTrialOfCurve[static_cast<std::size_t>(c)];
             i < firstTrialOfCurve[static_cast<std::size_t>(c) + 1]; ++i) {
            double B = 0.0;
            const bool hasBaseline = Baseline(i, B);
            for (int t = 0; t < P; ++t) {
                double value = 0.0;
                int l = 0;
                if (!Sample(trials[i], t, value, l)) {
                    --count[static_cast<std::size_t>(t)];
                    continue;
                }
                if (!hasBaseline)
                    continue;
                // Percent change against the baseline: a value of 102 with B = 100 adds 2.
                sum[static_cast<std::size_t>(t)] += (value - B) * 100.0 / B;
            }
        }
        for (int t = 0; t < P; ++t) {
            const int n = count[static_cast<std::size_t>(t)];
            // The curves follow one another in values without a separator, each with its P points;
            // a point that no trial reaches becomes 0.
            values.push_back(n > 0 ? static_cast<float>(sum[static_cast<std::size_t>(t)] / n) : 0.0f);
        }
    }
    return true;
}

// ---- the whole file -----------------------------------------------------------------------

std::string FormatActivationMovie(int clusters, const std::string& records, const std::vector<std::string>& frames)
{
    std::string s = "\n" + std::to_string(clusters) + "\n\n";
    s += records;
    s += "\n" + std::to_string(frames.size()) + "\n";
    for (const std::string& f : frames)
        s += f + "\n";
    // Every line ends with CR LF.
    std::string crlf;
    crlf.reserve(s.size() + s.size() / 8);
    // Expects plain LF in records and frames: a CR LF already there would come out as CR CR LF.
    for (char c : s) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

bool CreateActivationMovieRecords(const MovieDataInput& in, int& clusters, std::string& records,
                                  std::string& message)
{
    clusters = 0;
    records.clear();
    message.clear();
    AvgDefinition def;
    const bool withAvg = !in.avgFile.empty();
    if (withAvg) {
        std::string why;
        // Other versions are refused here, so the callback below can treat whatever is not version
        // 1 as a definition with referenced files.
        if (!ReadAvgDefinition(in.avgFile, in.documentExtension, AvgReader::Movie, def, why) ||
            (def.m_fAVGVersion != 1.0f && def.m_fAVGVersion != 2.0f && def.m_fAVGVersion != 3.0f)) {
            message = kMovieNoAvg;
            if (!why.empty())
                message += "\n\n" + why;
            return false;
        }
    } else if (!in.hasVtc || in.vtc.volumes < 1) {
        message = kMovieNoVtc;
        return false;
    }
    auto loadReferenced = in.loadReferenced
                              ? in.loadReferenced
                              : [](const std::string& path, const std::vector<MovieVoxel>& cluster,
                                   std::vector<float>& course, float& TR, std::string& why) {
                                    return ReadClusterCourseFromVtcFile(path, cluster, course, TR, why);
                                };

    int written = 0;
    std::string text;
    bool failed = false;
    // Returning true without adding to text leaves a cluster out and lets the scan go on;
    // returning false stops the scan.
    const auto take = [&](const std::vector<MovieVoxel>& cluster) {
        std::vector<float> mapValues(cluster.size(), 0.0f);
        for (std::size_t i = 0; i < cluster.size(); ++i)
            in.scan.mapValue(cluster[i].x, cluster[i].y, cluster[i].z, &mapValues[i]);
        std::string record = FormatMovieVoxelLines(cluster, mapValues);
        const std::vector<float> mean =
            in.hasVtc ? MovieClusterMeanCourse(in.vtc, in.readVtc, cluster) : std::vector<float>();
        if (!withAvg) {
            if (mean.empty())
                return true;  // no voxel inside the VTC: no complete record
            record += FormatMovieTimeCourse(mean, true);
        } else if (def.m_fAVGVersion == 1.0f) {
            if (mean.empty() || def.m_aTriggerPoints.empty() || def.m_aCurveTimePoints.empty())
                return true;
            // Version 1 averages the mean course of the input's VTC data, using the definition's
            // first curve only.
            const std::vector<float> avg = AverageVersion1(mean.data(), static_cast<int>(mean.size()),
                                                           def.m_aTriggerPoints[0], def.m_aCurveTimePoints[0]);
            record += FormatMovieTimeCourse(avg, true);
        } else {
            std::string why;
            std::vector<float> curves;
            const MovieCourseLoader load = [&](const std::string& path, std::vector<float>& course, float& TR) {
                return loadReferenced(path, cluster, course, TR, why);
            };
            if (!ComputeMovieClusterCurves(def, load, curves, message)) {
                if (!why.empty())
                    message += "\n\n" + why;
                // Marks that message already holds the reason, so that the scan's empty text does
                // not replace it below.
                failed = true;
                return false;
            }
            record += FormatMovieTimeCourse(curves, false);
        }
        text += record;
        ++written;
        return true;
    };
    std::string scanMessage;
    const int found = ScanMovieClusters(in.scan, take, scanMessage);
    if (found < 0) {
        if (!failed)
            message = scanMessage;
        return false;
    }
    // The number of records written, not of clusters found: if the scan finds 5 and 2 are left
    // out, the count is 3 and matches the records. Both outputs are set only on success.
    clusters = written;
    records = std::move(text);
    return true;
}

} // namespace gy
