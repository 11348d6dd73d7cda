#pragma once
// Averaging several functional runs of one design volume by volume (Qt-free
// part): the list file "avg_fmrs.txt" and the running sums of one slice.
//
// The list file holds whitespace-separated tokens: the number of runs n (1 to
// 100), the slice-file prefix of each run, the prefix of the averaged slice
// files and the name of the averaged run's header. Names are plain file names
// in the project folder (no '/').

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gy {

inline constexpr int kMaxAveragedRuns = 100;
inline constexpr const char* kAverageListName = "avg_fmrs.txt";

struct AverageRunList {
    std::vector<std::string> prefixes;  // the runs
    std::string averagePrefix;          // the averaged slice files
    std::string headerName;             // the averaged run's .fmr
};

// Parses the list text; false with a message naming the file (path) and what
// is missing or wrong.
bool ParseAverageRunList(const std::string& text, const std::string& path, AverageRunList& list,
                         std::string& message);
// Reads the list file; "ERROR: Can not open avg_fmrs.txt ..." when it is missing.
bool ReadAverageRunList(const std::string& path, AverageRunList& list, std::string& message);

// The running sums of one slice: `images` images of `values` values each.
class SliceAverage {
public:
    // False when the sums could not be allocated.
    bool Reset(std::size_t images, std::size_t values);
    // Run r's images of the slice: run 0 sets the sums, every later run adds.
    void Add(int run, const std::uint16_t* const* images);
    // Image i of the average over `runs` runs, truncated toward zero.
    void Average(std::size_t image, int runs, std::uint16_t* out) const;

private:
    std::size_t m_images = 0, m_values = 0;
    std::vector<float> m_sums;
};

}  // namespace gy
