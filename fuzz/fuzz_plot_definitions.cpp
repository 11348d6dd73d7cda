// The plots' text definitions read from outside: reference time courses and
// design matrices (.rtc, the whole file and the predictor names as well as
// the plot's reference) and event-related averaging definitions (.avg). The first byte of an
// input chooses the reader (.rtc, .avg for the plot, .avg for the movie) and
// the number of time points the reference must have; the rest is the file.
// Every refusal comes with a message (an empty name excepted), every accepted
// definition keeps to the limits of its tables, and averaging what it
// accepted stays inside the courses. A version-3.0 definition the plot
// accepted is written again; when the writer takes it, it reads back to the
// same curves, files and trigger points.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "statistics/averaging/AvgWriter.h"
#include "view2d/timecourses/ActivationMovie.h"
#include "view2d/timecourses/AvgFile.h"
#include "view2d/timecourses/RtcFile.h"

#include <vector>

GY_FUZZ_TARGET(fuzz_plot_definitions)
{
    if (size < 1)
        return 0;
    const int choice = data[0] % 3;
    const int n = 3 + data[0] / 3;
    gyfuzz::EmptyWorkFolder();
    const std::string path = gyfuzz::WriteWorkFile(choice == 0 ? "ref.rtc" : "events.avg", data + 1, size - 1);
    std::string message;

    if (choice == 0) {
        gy::ReferenceCourse reference;
        const bool ok = gy::LoadRTCReferenceFile(path, n, reference, message);
        gyfuzz::Note(ok ? "rtc read" : "rtc refused");
        GYFUZZ_CHECK(ok ? reference.size() == static_cast<std::size_t>(n) : !message.empty());
        // The whole file: curves of N values each; written again, it reads
        // back to the same curves.
        gy::RtcFile file;
        const gy::RtcReadStatus status = gy::ReadRtcFile(path, file, message);
        GYFUZZ_CHECK(status == gy::RtcReadStatus::UnsupportedVersion || status == gy::RtcReadStatus::Ok ||
                     !message.empty());
        if (status == gy::RtcReadStatus::Ok) {
            GYFUZZ_CHECK(!file.curves.empty());
            for (const std::vector<float>& c : file.curves)
                GYFUZZ_CHECK(c.size() == static_cast<std::size_t>(file.nTimePoints));
            std::string text;
            if (gy::FormatRtcText(file, text, message)) {
                gy::RtcFile again;
                GYFUZZ_CHECK(gy::ParseRtcText(text, path, again, message) == gy::RtcReadStatus::Ok);
                GYFUZZ_CHECK(again.curves.size() == file.curves.size() && again.names == file.names);
            }
        }
        gy::ReadRTCPredictorNames(path, message);
        return 0;
    }

    gy::AvgDefinition def;
    const gy::AvgReader reader = choice == 1 ? gy::AvgReader::Plot : gy::AvgReader::Movie;
    if (!gy::ReadAvgDefinition(path, ".vmr", reader, def, message)) {
        gyfuzz::Note("avg refused");
        GYFUZZ_CHECK(!message.empty());
        return 0;
    }
    gyfuzz::Note("avg read");
    const bool known = def.m_fAVGVersion == 1.0f || def.m_fAVGVersion == 2.0f || def.m_fAVGVersion == 3.0f;
    if (!known)
        return 0;
    GYFUZZ_CHECK(def.m_nCurves >= 1 && def.m_nCurves <= gy::kMaxAvgCurves);
    GYFUZZ_CHECK(def.m_aTriggerPoints.size() == static_cast<std::size_t>(def.m_nCurves));
    GYFUZZ_CHECK(def.m_aCurveTimePoints.size() == static_cast<std::size_t>(def.m_nCurves));
    long long samples = 0;
    for (int c = 0; c < def.m_nCurves; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        const int k = def.TriggerCount(c);
        GYFUZZ_CHECK(k >= 1 && k <= gy::kMaxAvgTriggerPoints);
        GYFUZZ_CHECK(def.m_aCurveTimePoints[ci] >= 1 && def.m_aCurveTimePoints[ci] <= gy::kMaxAvgTimePoints);
        GYFUZZ_CHECK(def.m_aCurveFiles[ci].size() == def.m_aCurveFileStarts[ci].size());
        if (def.m_fAVGVersion != 1.0f)
            GYFUZZ_CHECK(def.styles[ci].segments >= 0 && def.styles[ci].segments <= gy::kMaxAvgSegments);
        samples += static_cast<long long>(k) * def.m_aCurveTimePoints[ci];
    }
    if (def.m_fAVGVersion != 1.0f)
        GYFUZZ_CHECK(samples <= gy::kMaxAvgSamples);

    std::string written;
    if (reader == gy::AvgReader::Plot && def.m_fAVGVersion == 3.0f && gy::FormatAvgDefinition(def, written, message)) {
        gyfuzz::Note("avg written again");
        const std::string again = gyfuzz::WriteWorkFile(
            "again.avg", reinterpret_cast<const std::uint8_t*>(written.data()), written.size());
        gy::AvgDefinition back;
        GYFUZZ_CHECK(gy::ReadAvgDefinition(again, ".vmr", gy::AvgReader::Plot, back, message));
        GYFUZZ_CHECK(back.m_aCurveNames == def.m_aCurveNames && back.m_aCurveFiles == def.m_aCurveFiles &&
                     back.m_aCurveFileStarts == def.m_aCurveFileStarts && back.m_aTriggerPoints == def.m_aTriggerPoints);
    }

    // The averages over a short course, every referenced file giving it.
    std::vector<float> course(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t)
        course[static_cast<std::size_t>(t)] = static_cast<float>(100 + (t * 37) % 23);
    if (def.m_fAVGVersion == 1.0f) {
        const std::vector<float> avg = gy::AverageVersion1(course.data(), n, def.m_aTriggerPoints[0],
                                                           def.m_aCurveTimePoints[0]);
        GYFUZZ_CHECK(avg.size() == static_cast<std::size_t>(def.m_aCurveTimePoints[0]));
        return 0;
    }
    if (samples > 4'000'000)
        return 0;  // averaging that many samples is correct, only slow for a fuzzer
    std::vector<float> values;
    const gy::MovieCourseLoader load = [&](const std::string&, std::vector<float>& out, float& TR) {
        out = course;
        TR = 2000.0f;
        return true;
    };
    GYFUZZ_CHECK(gy::ComputeMovieClusterCurves(def, load, values, message));
    long long points = 0;
    for (int c = 0; c < def.m_nCurves; ++c)
        points += def.m_aCurveTimePoints[static_cast<std::size_t>(c)];
    GYFUZZ_CHECK(static_cast<long long>(values.size()) == points);
    return 0;
}
