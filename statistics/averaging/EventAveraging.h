#pragma once
// Event-related averaging: the time course of a region is cut into epochs
// around the onsets of each curve's condition, optionally turned into percent
// signal change against a baseline, and the epochs are averaged point by
// point with their standard deviation or standard error.
//
// Qt-free; the region time courses come from the files a definition names
// (statistics/averaging/RegionCourses.h).

#include <vector>

namespace gy {

// One functional file: its region time course (one value per volume) and its
// repetition time in milliseconds.
struct EventAveragingFile {
    std::vector<float> course;
    float trMs = 2000.0f;
};

// One curve: per file it uses, the index of the file in the file table and
// the onsets of its condition in that file (1-based volumes or milliseconds,
// as the protocols count); the number of points of its epochs.
struct EventAveragingCurve {
    std::vector<int> files;
    std::vector<std::vector<int>> onsets;  // parallel to files
    int timePoints = 0;
};

struct EventAveragingSettings {
    bool version3 = true;     // older definitions sample per volume, baselines from the first point
    int protocolUnit = 1;     // 1 volumes, 2 milliseconds
    int dataResolution = -1;  // -1 volumes, -2 seconds, else milliseconds per data point
    int preInterval = 0;      // points before the onset
    int baselineMode = 0;     // 0 none, 1 file based, 2 condition-per-file based, 3 epoch based
    int baselineFrom = 0;     // points relative to the onset, inclusive
    int baselineTo = 0;
    bool standardErrors = true;  // else standard deviations
};

// The value of an epoch at offset d (points from the onset). Volumes with a
// volume protocol: course[onset - 1 + d]. Otherwise the sample time onset time
// + d x step (step: TR truncated to whole ms, 1000, or the free resolution;
// onset time: (onset - 1) x TR for volume protocols, the time volume `onset`
// was acquired at, so that the onset is time 0 at every resolution) taken
// from the volume at that time or interpolated linearly between the two
// volumes around it. False when the epoch has no value there.
bool SampleEpochPoint(const EventAveragingFile& file, int onset, int d, const EventAveragingSettings& s,
                      float& value);

struct EventAverage {
    std::vector<float> mean;
    // The spread of the epochs at each point: their standard deviation with
    // the number of epochs N as divisor, sqrt(sum (x - mean)^2 / N), or that
    // deviation / sqrt(N) as the standard error.
    std::vector<float> error;
    std::vector<int> count;    // epochs that gave a value, per point
};

// The averages of every curve (curves' file indices must lie in files).
// Per point the epochs without a value (outside the course, or without a
// usable baseline under percent signal change) are left out; a point no
// epoch reaches is 0 with error 0.
std::vector<EventAverage> AverageEventRelatedCourses(const std::vector<EventAveragingFile>& files,
                                                     const std::vector<EventAveragingCurve>& curves,
                                                     const EventAveragingSettings& s);

} // namespace gy
