// Reading a series of 500 single-frame 256 x 256 16-bit DICOM files to
// pixels: the program's own reader beside DCMTK's library (where installed).
// The files are written once into a temporary folder (explicit VR little
// endian with a meta header and a header of the size scanners write) and are
// in the page cache for every reader.

#include "document/dicom/DicomFile.h"

#include "bench/BenchDicom.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef GY_HAVE_DCMTK
#include "bench/BenchDcmtk.h"
#endif

namespace bench_dicom {

namespace {

constexpr int kFiles = 500;
constexpr int kSize = 256;

using bench::DicomWriter;

std::string MakeFile(int index)
{
    DicomWriter meta;
    meta.Element(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.Element(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.4");
    meta.Element(0x0002, 0x0003, "UI", "1.2.826.0.1.3680043.2.1143." + std::to_string(index));
    meta.Element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
    meta.Element(0x0002, 0x0012, "UI", "1.2.826.0.1.3680043.2.1143");
    DicomWriter w;
    w.Element(0x0008, 0x0005, "CS", "ISO_IR 100");
    w.Element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\M\\ND");
    w.Element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.4");
    w.Element(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.2.1143." + std::to_string(index));
    w.Element(0x0008, 0x0020, "DA", "20240101");
    w.Element(0x0008, 0x0030, "TM", "120000");
    w.Element(0x0008, 0x0060, "CS", "MR");
    w.Element(0x0008, 0x0070, "LO", "Scanner maker");
    w.Element(0x0008, 0x1030, "LO", "Brain study");
    w.Element(0x0008, 0x103E, "LO", "T1 MPRAGE sagittal");
    w.Element(0x0010, 0x0010, "PN", "BENCH^PATIENT");
    w.Element(0x0010, 0x0020, "LO", "123456");
    w.Element(0x0010, 0x0030, "DA", "19700101");
    w.Element(0x0010, 0x0040, "CS", "O");
    w.Element(0x0018, 0x0020, "CS", "GR");
    w.Element(0x0018, 0x0050, "DS", "1");
    w.Element(0x0018, 0x0080, "DS", "2300");
    w.Element(0x0018, 0x0081, "DS", "2.98");
    w.Element(0x0018, 0x0088, "DS", "1");
    w.Element(0x0018, 0x1020, "LO", "syngo MR");
    w.Element(0x0018, 0x1314, "DS", "9");
    w.Element(0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.2.1143.1");
    w.Element(0x0020, 0x000E, "UI", "1.2.826.0.1.3680043.2.1143.2");
    w.Element(0x0020, 0x0011, "IS", "3");
    w.Element(0x0020, 0x0012, "IS", "1");
    w.Element(0x0020, 0x0013, "IS", std::to_string(index + 1));
    w.Element(0x0020, 0x0032, "DS", "-88.5\\-120.25\\" + std::to_string(-60 + index));
    w.Element(0x0020, 0x0037, "DS", "0\\1\\0\\0\\0\\-1");
    w.Element(0x0020, 0x0052, "UI", "1.2.826.0.1.3680043.2.1143.3");
    w.Element(0x0020, 0x1041, "DS", std::to_string(-60 + index));
    w.US(0x0028, 0x0002, 1);
    w.Element(0x0028, 0x0004, "CS", "MONOCHROME2");
    w.US(0x0028, 0x0010, kSize);
    w.US(0x0028, 0x0011, kSize);
    w.Element(0x0028, 0x0030, "DS", "1\\1");
    w.US(0x0028, 0x0100, 16);
    w.US(0x0028, 0x0101, 12);
    w.US(0x0028, 0x0102, 11);
    w.US(0x0028, 0x0103, 0);
    w.Element(0x0028, 0x1050, "DS", "600");
    w.Element(0x0028, 0x1051, "DS", "1200");
    std::string pixels(2 * kSize * kSize, '\0');
    for (int i = 0; i < kSize * kSize; ++i) {
        const std::uint16_t v = static_cast<std::uint16_t>((i * 7 + index * 13) % 4096);
        pixels[2 * i] = static_cast<char>(v & 0xFF);
        pixels[2 * i + 1] = static_cast<char>(v >> 8);
    }
    w.Element(0x7FE0, 0x0010, "OW", pixels);

    return bench::DicomFileBytes(meta, w);
}

// The series, written once for all benchmarks of the run.
class Series {
public:
    Series()
    {
        char name[] = "/tmp/gy-bench-dicom-XXXXXX";
        if (!mkdtemp(name))
            return;
        m_dir = name;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = m_dir + "/IM" + std::to_string(i) + ".dcm";
            const std::string bytes = MakeFile(i);
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            m_paths.push_back(path);
        }
    }
    ~Series()
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::string m_dir;
    std::vector<std::string> m_paths;
};

const Series& TheSeries()
{
    static const Series series;
    return series;
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
}

// The program's reader: pixels, statistics and geometry of every file.
void BM_DicomSeries_Gyrolux(benchmark::State& state)
{
    const auto& paths = TheSeries().Paths();
    DicomReadOptions options;
    DicomImageData image;  // the document's current image, read again for every file
    DicomMessage message;
    for (auto _ : state) {
        DicomSeriesGeometry geometry;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            options.nPosSlot = i == 0 ? 1 : (i + 1 == paths.size() ? 2 : 0);
            if (!ReadDicomImage(paths[i], options, geometry, image, message)) {
                state.SkipWithError(message.text.c_str());
                return;
            }
            benchmark::DoNotOptimize(image.pixels.data());
        }
    }
    Report(state);
}
BENCHMARK(BM_DicomSeries_Gyrolux)->Unit(benchmark::kMillisecond);

#ifdef GY_HAVE_DCMTK
// DCMTK's data-set layer: the file parsed and the pixel values copied out.
void BM_DicomSeries_DcmtkDataset(benchmark::State& state)
{
    bench::QuietDcmtk();
    const auto& paths = TheSeries().Paths();
    std::vector<std::uint16_t> pixels(kSize * kSize);
    for (auto _ : state)
        if (const char* error = bench::DcmtkDatasetToPixels(paths, pixels)) {
            state.SkipWithError(error);
            return;
        }
    Report(state);
}
BENCHMARK(BM_DicomSeries_DcmtkDataset)->Unit(benchmark::kMillisecond);

// DCMTK's image layer (DicomImage): the pixel values as the image decodes them.
void BM_DicomSeries_DcmtkImage(benchmark::State& state)
{
    bench::QuietDcmtk();
    const auto& paths = TheSeries().Paths();
    for (auto _ : state)
        if (const char* error = bench::DcmtkImageToPixels(paths, static_cast<unsigned long>(kSize) * kSize)) {
            state.SkipWithError(error);
            return;
        }
    Report(state);
}
BENCHMARK(BM_DicomSeries_DcmtkImage)->Unit(benchmark::kMillisecond);
#endif

} // namespace

} // namespace bench_dicom
