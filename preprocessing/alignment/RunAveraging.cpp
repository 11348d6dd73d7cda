/*
 * Reads the list of runs to average and forms the average of one slice over them. The list is
 * parsed into a local copy that reaches the caller once complete. For the sums, Reset sizes the
 * buffer, Add is called once per run starting with run 0, and Average then divides one image at a
 * time.
 */
#include "preprocessing/alignment/RunAveraging.h"

#include "platform/TextTokens.h"

#include <new>

namespace gy {

namespace {

// Refuses the two folder names as well as a slash, so that a name can not lead out of the project
// folder.
bool AverageListName(const std::string& token)
{
    return !token.empty() && token.find('/') == std::string::npos && token != "." && token != "..";
}

}  // namespace

bool ParseAverageRunList(const std::string& text, const std::string& path, AverageRunList& list,
                         std::string& message)
{
    TextTokens tokens(text);
    int n = 0;
    std::string token;
    const std::string where = "ERROR: The run list " + path + " ";
    switch (tokens.WholeInt(n, &token, 10)) {
    case TextTokens::IntResult::Ok:
        break;
    case TextTokens::IntResult::End:
        message = where + "is empty.";
        return false;
    default:
        message = where + "does not begin with the number of runs (\"" + token + "\").";
        return false;
    }
    if (n < 1 || n > kMaxAveragedRuns) {
        message = where + "names " + std::to_string(n) + " runs; 1 to " + std::to_string(kMaxAveragedRuns) +
                  " runs can be averaged.";
        return false;
    }
    AverageRunList read;
    // After the count come n + 2 names: with n = 2, tokens 0 and 1 are run prefixes, token 2 is
    // the averaged prefix and token 3 the header. Further text is not looked at.
    for (int i = 0; i < n + 2; ++i) {
        if (!tokens.Next(token)) {
            if (i < n)
                message = where + "announces " + std::to_string(n) + " runs but names only " + std::to_string(i) +
                          ".";
            else
                message = where + "ends before the " +
                          std::string(i == n ? "prefix of the averaged slice files." : "name of the averaged header.");
            return false;
        }
        if (!AverageListName(token)) {
            message = where + "holds \"" + token + "\", which is not a file name in the project folder.";
            return false;
        }
        if (i < n)
            read.prefixes.push_back(token);
        else if (i == n)
            read.averagePrefix = token;
        else
            read.headerName = token;
    }
    // Assigned last, so a failed parse leaves the caller's list as it was.
    list = std::move(read);
    return true;
}

bool ReadAverageRunList(const std::string& path, AverageRunList& list, std::string& message)
{
    std::string text, error;
    if (!ReadTextFile(path, 1 << 20, text, error)) {
        message = "ERROR: Can not open " + path + " (the list of runs to average): " + error;
        return false;
    }
    return ParseAverageRunList(text, path, list, message);
}

bool SliceAverage::Reset(std::size_t images, std::size_t values)
{
    m_images = images;
    m_values = values;
    try {
        m_sums.assign(images * values, 0.0f);
    } catch (const std::bad_alloc&) {
        m_sums.clear();
        // With both sizes at 0 a later Add does nothing.
        m_images = m_values = 0;
        return false;
    }
    return true;
}

void SliceAverage::Add(int run, const std::uint16_t* const* images)
{
    for (std::size_t i = 0; i < m_images; ++i) {
        float* sum = m_sums.data() + i * m_values;
        const std::uint16_t* in = images[i];
        // Run 0 overwrites, so the buffer can serve the next slice of equal size without a Reset.
        // Float sums stay exact: 100 runs of 65535 give 6553500, below 2^24.
        if (run == 0)
            for (std::size_t k = 0; k < m_values; ++k)
                sum[k] = static_cast<float>(in[k]);
        else
            for (std::size_t k = 0; k < m_values; ++k)
                sum[k] += static_cast<float>(in[k]);
    }
}

void SliceAverage::Average(std::size_t image, int runs, std::uint16_t* out) const
{
    const float* sum = m_sums.data() + image * m_values;
    // A run count below 1 divides by 1. A sum of 7 over 2 runs is 3.5 and is stored as 3.
    const float n = static_cast<float>(runs > 0 ? runs : 1);
    for (std::size_t k = 0; k < m_values; ++k)
        out[k] = static_cast<std::uint16_t>(sum[k] / n);
}

}  // namespace gy
