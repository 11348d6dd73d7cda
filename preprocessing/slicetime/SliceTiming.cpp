#include "preprocessing/slicetime/SliceTiming.h"

#include "document/creation/SliceOrder.h"
#include "document/creation/SlicePositionFile.h"
#include "platform/ByteReader.h"
#include "volume/transforms/SameSessionPosition.h"

#include "preprocessing/PreprocessingGlobals.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <cmath>

namespace gy {

namespace {

// Pixels whose time courses are corrected together: their values of one
// volume lie side by side, so every step runs over a row of pixels.
constexpr std::size_t kSliceTimingChunk = 256;

// out[j x count + c] for j = 1 .. volumes - 1 from images[j][first + c],
// c < count; sum is a work row of count doubles. The sinc sums run over the
// six samples in their order, for all pixels of the chunk at once.
__attribute__((target_clones("avx2", "default")))
void CorrectSliceTimingChunk(const std::uint16_t* const* images, std::size_t first, std::size_t count, int volumes,
                             float t, bool sinc, const std::array<float, 6>& w, float* out, double* sum)
{
    const double td = t;
    for (int j = 1; j < volumes; ++j) {
        float* o = out + static_cast<std::size_t>(j) * count;
        if (sinc && j >= 3 && j + 3 < volumes) {
            for (int q = 0; q < 6; ++q) {
                const std::uint16_t* row = images[j - 3 + q] + first;
                const double wq = w[static_cast<std::size_t>(q)];
                if (q == 0)
                    for (std::size_t c = 0; c < count; ++c)
                        sum[c] = wq * static_cast<double>(row[c]);
                else
                    for (std::size_t c = 0; c < count; ++c)
                        sum[c] += wq * static_cast<double>(row[c]);
            }
            for (std::size_t c = 0; c < count; ++c)
                o[c] = static_cast<float>(sum[c]);
        } else {
            const std::uint16_t* before = images[j - 1] + first;
            const std::uint16_t* now = images[j] + first;
            for (std::size_t c = 0; c < count; ++c) {
                const double a = before[c], b = now[c];
                o[c] = static_cast<float>(b + td * (a - b));
            }
        }
    }
}

}  // namespace

std::vector<int> SliceAcquisitionSequence(int slices, const SliceScanOrder& order)
{
    return NamedSliceAcquisitionOrder(slices, order.descending, order.interleaved, order.interleaved2);
}

std::string SliceScanOrderName(const SliceScanOrder& order)
{
    return SliceAcquisitionOrderName(order.descending, order.interleaved && !order.interleaved2, order.interleaved2);
}

namespace {

// The record of the run's slice position file ("" and an empty record when
// it has none); false with the refusal when the file can not be read or its
// record is damaged.
bool ReadRunSliceOrderRecord(const std::string& projectPath, int slices, std::string& pos, SliceOrderRecord& record,
                             std::string& refusal)
{
    record = SliceOrderRecord{};
    pos = FindPositionFile(projectPath, "FMR");
    if (pos.empty())
        return true;
    std::string text, error;
    if (!ReadWholeFile(pos, text, kPosMaxFileSize, error)) {
        refusal = "ERROR: The slice position file > " + pos + " < of the run can not be read (" + error +
                  "): the order in which its slices were acquired is not known, and the slice scan time correction "
                  "was not run.";
        return false;
    }
    if (!ParseSliceOrderRecord(text, slices, record, error)) {
        refusal = "ERROR: The slice position file > " + pos + " < of the run records no order of its " +
                  std::to_string(slices) + " slices: " + error + ". The slice scan time correction was not run.";
        return false;
    }
    return true;
}

}  // namespace

bool RecordedSliceScanOrder(const std::string& projectPath, int slices, SliceScanOrder& order)
{
    std::string pos, refusal;
    SliceOrderRecord record;
    if (!ReadRunSliceOrderRecord(projectPath, slices, pos, record, refusal) || record.acquisition.empty())
        return false;
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < 3; ++i) {
            const SliceScanOrder named{d == 1, i == 1, i == 2};
            if (SliceAcquisitionSequence(slices, named) == record.acquisition) {
                order = named;
                return true;
            }
        }
    return false;
}

std::string SliceScanOrderRefusal(const std::string& projectPath, int slices, const SliceScanOrder& order)
{
    std::string pos, refusal;
    SliceOrderRecord record;
    if (!ReadRunSliceOrderRecord(projectPath, slices, pos, record, refusal))
        return refusal;
    const std::vector<int> asked = SliceAcquisitionSequence(slices, order);
    if (record.acquisition.empty() || record.acquisition == asked)
        return std::string();
    return "ERROR: The run records that its slices were acquired " + SliceAcquisitionOrderText(record.acquisition) +
           " (the slice position file > " + pos + " <, from the files' Acquisition Time), but the slice scan time "
           "correction was asked for " + SliceAcquisitionOrderText(asked) +
           ". The two contradict each other: nothing was corrected. Choose the order the run records.";
}

int SliceAcquisitionPosition(int slice, int slices, const SliceScanOrder& order)
{
    const std::vector<int> sequence = SliceAcquisitionSequence(slices, order);
    const auto it = std::find(sequence.begin(), sequence.end(), slice);
    return it == sequence.end() ? -1 : static_cast<int>(it - sequence.begin());
}

float SliceTimeOffset(int position, float interSliceTime, float tr)
{
    return static_cast<float>(position) * interSliceTime / tr;
}

std::array<float, 6> SincSliceTimingWeights(float t)
{
    std::array<float, 6> w{};
    for (int q = 0; q < 6; ++q) {
        // Sample i = j - 3 + q lies at distance d = (j - i) - t = 3 - q - t.
        const float d = static_cast<float>(3 - q) - t;
        const float x = 3.14159265f * d;
        if (std::fabs(static_cast<double>(x)) < 0.00001) {
            w[static_cast<std::size_t>(q)] = 1.0f;
            continue;
        }
        const double xd = x;
        w[static_cast<std::size_t>(q)] = static_cast<float>(0.5 * (1.0 + std::cos(xd / 4.0)) * std::sin(xd) / xd);
    }
    // The six weights sum to 1, so that a course of one value keeps it: the
    // windowed sinc alone sums to up to 1.0100 (at t = 0.5), which raised the
    // sinc-interpolated volumes of a slice by up to 1 % against the linearly
    // interpolated first and last three, by a gain that differs by slice.
    double total = 0.0;
    for (float v : w)
        total += v;
    for (float& v : w)
        v = static_cast<float>(static_cast<double>(v) / total);
    return w;
}

void SliceTimingCourse(const std::uint16_t* in, std::size_t stride, int volumes, float t, bool sinc, float* out)
{
    std::vector<const std::uint16_t*> samples(static_cast<std::size_t>(std::max(volumes, 0)));
    for (int j = 0; j < volumes; ++j)
        samples[static_cast<std::size_t>(j)] = in + static_cast<std::size_t>(j) * stride;
    double sum = 0.0;
    CorrectSliceTimingChunk(samples.data(), 0, 1, volumes, t, sinc, SincSliceTimingWeights(t), out, &sum);
}

std::uint16_t SliceTimingValue(float v)
{
    v = v > 65535.0f ? 65535.0f : v;
    v = v >= 0.0f ? v : 0.0f;  // also a value that is not a number
    return static_cast<std::uint16_t>(static_cast<double>(v) + 0.5);
}

void CorrectSliceTiming(std::uint16_t* const* images, int volumes, std::size_t pixels, float t, bool sinc,
                        int threads)
{
    if (volumes < 2 || pixels == 0)
        return;
    const std::array<float, 6> w = SincSliceTimingWeights(t);
    const std::size_t chunks = (pixels + kSliceTimingChunk - 1) / kSliceTimingChunk;
    threads = ThreadsForValues(threads, pixels * static_cast<std::size_t>(volumes));
    RunParallelRanges(static_cast<int>(chunks), threads, [&](int firstChunk, int endChunk) {
        const std::size_t n = static_cast<std::size_t>(volumes);
        std::vector<float> out(n * kSliceTimingChunk);
        std::vector<double> sum(kSliceTimingChunk);
        for (int chunk = firstChunk; chunk < endChunk; ++chunk) {
            const std::size_t p0 = static_cast<std::size_t>(chunk) * kSliceTimingChunk;
            const std::size_t count = std::min(kSliceTimingChunk, pixels - p0);
            // Every new value is computed before the first is stored.
            CorrectSliceTimingChunk(images, p0, count, volumes, t, sinc, w, out.data(), sum.data());
            for (std::size_t j = 1; j < n; ++j) {
                std::uint16_t* target = images[j] + p0;
                const float* source = out.data() + j * count;
                for (std::size_t c = 0; c < count; ++c)
                    target[c] = SliceTimingValue(source[c]);
            }
        }
    });
}

PreprocessingStatus CorrectSliceScanTimes(const STCRunFiles& run, const SliceTimingOptions& options, int threads)
{
    // A TR of 0 would make every offset infinite.
    if (!(options.tr > 0.0f) || !(options.interSliceTime >= 0.0f) || !std::isfinite(options.interSliceTime))
        return PreprocessingStatus::Failed("ERROR: Slice scan time correction needs a TR above 0 and an inter-slice "
                                           "time of 0 or more.");
    return RunSlicePass(run, [&](int slice, std::uint16_t* const* images) {
        const int k = SliceAcquisitionPosition(slice, run.slices, options.order);
        const float t = SliceTimeOffset(k, options.interSliceTime, options.tr);
        CorrectSliceTiming(images, run.volumes, run.ImageValues(), t, options.sinc, threads);
        return PreprocessingStatus();
    });
}

}  // namespace gy
