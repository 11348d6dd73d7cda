// A functional project made the way a script's CreateProjectFMR makes it
// (CGyroluxDoc::CreateProjectFMR on a new document: the look at the first
// file, the task "CreateProject" with no window, the header, the document
// taking the project over) from a series of 200 single-slice DICOM files
// (20 volumes x 10 slices), beside DCMTK reading the same files to pixels
// (DcmFileFormat with the pixel values copied out, and DicomImage). The files
// are written once into a temporary folder and are in the page cache for
// every reader; each project is removed again outside the timed part.
// Sizes: 64 x 64 and 256 x 256 images.

#include "app/ComputingDlg.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"

#include "bench/BenchDicom.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef GY_HAVE_DCMTK
#include "bench/BenchDcmtk.h"
#endif

namespace bench_script_creation {

namespace {

namespace fs = std::filesystem;

constexpr int kVolumes = 20;
constexpr int kSlices = 10;
constexpr int kFiles = kVolumes * kSlices;

using bench::DicomWriter;

// Image `index` of the run (volume index / slices, slice index % slices), a
// side x side 12-bit image in explicit little endian with a meta header.
std::string MakeFile(int index, int side)
{
    const std::string uid = "1.2.826.0.1.3680043.2.1143." + std::to_string(index);
    DicomWriter meta;
    meta.Element(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.Element(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.4");
    meta.Element(0x0002, 0x0003, "UI", uid);
    meta.Element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
    meta.Element(0x0002, 0x0012, "UI", "1.2.826.0.1.3680043.2.1143");
    DicomWriter w;
    w.Element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\M\\ND");
    w.Element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.4");
    w.Element(0x0008, 0x0018, "UI", uid);
    w.Element(0x0008, 0x0060, "CS", "MR");
    w.Element(0x0008, 0x103E, "LO", "EPI run");
    w.Element(0x0010, 0x0010, "PN", "BENCH^PATIENT");
    w.Element(0x0018, 0x0050, "DS", "4");
    w.Element(0x0018, 0x0080, "DS", "2000");
    w.Element(0x0018, 0x0088, "DS", "5");
    w.Element(0x0020, 0x000E, "UI", "1.2.826.0.1.3680043.2.1143.2");
    w.Element(0x0020, 0x0013, "IS", std::to_string(index + 1));
    w.Element(0x0020, 0x0032, "DS", "-100\\-100\\" + std::to_string(-20 + 5 * (index % kSlices)));
    w.Element(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    w.US(0x0028, 0x0002, 1);
    w.Element(0x0028, 0x0004, "CS", "MONOCHROME2");
    w.US(0x0028, 0x0010, static_cast<std::uint16_t>(side));
    w.US(0x0028, 0x0011, static_cast<std::uint16_t>(side));
    w.Element(0x0028, 0x0030, "DS", "3\\3");
    w.US(0x0028, 0x0100, 16);
    w.US(0x0028, 0x0101, 12);
    w.US(0x0028, 0x0102, 11);
    w.US(0x0028, 0x0103, 0);
    std::string pixels(static_cast<std::size_t>(2) * side * side, '\0');
    for (int i = 0; i < side * side; ++i) {
        const int y = i / side, x = i % side;
        const bool inside = y > side / 5 && y < 4 * side / 5 && x > side / 5 && x < 4 * side / 5;
        const auto v = static_cast<std::uint16_t>(inside ? 800 + (i * 7 + index * 13) % 2000 : (i * 3 + index) % 50);
        pixels[2 * static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
        pixels[2 * static_cast<std::size_t>(i) + 1] = static_cast<char>(v >> 8);
    }
    w.Element(0x7FE0, 0x0010, "OW", pixels);
    return bench::DicomFileBytes(meta, w);
}

// The series of one image size in a folder of its own, and an empty target.
class Series {
public:
    explicit Series(int side) : m_side(side)
    {
        char name[] = "/tmp/gy-bench-script-creation-XXXXXX";
        if (!mkdtemp(name))
            return;
        m_dir = name;
        fs::create_directories(m_dir + "/src");
        fs::create_directories(m_dir + "/target");
        for (int v = 0; v < kVolumes; ++v)
            for (int k = 0; k < kSlices; ++k) {
                const int index = v * kSlices + k;
                char file[64];
                std::snprintf(file, sizeof file, "/src/func-%04d-%04d.dcm", v + 1, index + 1);
                const std::string bytes = MakeFile(index, side);
                std::ofstream(m_dir + file, std::ios::binary)
                    .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                m_paths.push_back(m_dir + file);
            }
    }
    ~Series()
    {
        std::error_code ec;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ec);
    }
    int Side() const { return m_side; }
    const std::vector<std::string>& Paths() const { return m_paths; }
    std::string Target() const { return m_dir + "/target/"; }
    void ClearTarget() const
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Target(), ec))
            fs::remove_all(e.path(), ec);
    }

private:
    int m_side;
    std::string m_dir;
    std::vector<std::string> m_paths;
};

const Series& TheSeries(int side)
{
    static std::map<int, std::unique_ptr<Series>> series;
    auto& s = series[side];
    if (!s)
        s = std::make_unique<Series>(side);
    return *s;
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
}

// The script's creation: a new document, CreateProjectFMR with the script's
// arguments (no mosaic), the project taken over by the document.
void BM_ScriptCreateProjectFMR(benchmark::State& state)
{
    static const bool registered = [] {
        RegisterDocument();
        CComputingDlg::SetShowWindow(false);
        return true;
    }();
    (void)registered;
    const Series& s = TheSeries(static_cast<int>(state.range(0)));
    const fs::path cwd = fs::current_path();
    MessageRecorder quiet;
    s.ClearTarget();
    for (auto _ : state) {
        {
            CGyroluxDoc doc;
            if (!doc.CreateProjectFMR("DICOM", s.Paths().front(), kVolumes, kSlices, "bench-", 0, s.Side(), s.Side(),
                                      2, s.Target(), 0, 0, 0)) {
                state.SkipWithError(quiet.LastText().c_str());
                break;
            }
        }
        state.PauseTiming();
        fs::current_path(cwd);
        s.ClearTarget();
        state.ResumeTiming();
    }
    Report(state);
}
BENCHMARK(BM_ScriptCreateProjectFMR)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef GY_HAVE_DCMTK
// DCMTK's data-set layer: each file parsed and its pixel values copied out.
void BM_DcmtkDatasetToPixels(benchmark::State& state)
{
    bench::QuietDcmtk();
    const Series& s = TheSeries(static_cast<int>(state.range(0)));
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(s.Side()) * s.Side());
    for (auto _ : state)
        if (const char* error = bench::DcmtkDatasetToPixels(s.Paths(), pixels)) {
            state.SkipWithError(error);
            return;
        }
    Report(state);
}
BENCHMARK(BM_DcmtkDatasetToPixels)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// DCMTK's image layer: the pixel values as DicomImage decodes them.
void BM_DcmtkImageToPixels(benchmark::State& state)
{
    bench::QuietDcmtk();
    const Series& s = TheSeries(static_cast<int>(state.range(0)));
    const auto values = static_cast<unsigned long>(s.Side()) * static_cast<unsigned long>(s.Side());
    for (auto _ : state)
        if (const char* error = bench::DcmtkImageToPixels(s.Paths(), values)) {
            state.SkipWithError(error);
            return;
        }
    Report(state);
}
BENCHMARK(BM_DcmtkImageToPixels)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

} // namespace bench_script_creation
