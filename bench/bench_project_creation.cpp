// Project creation from scanner files: a functional project from a
// 64 x 64 x 30 x 200 run of single-slice DICOM files, one from 200 DICOM
// mosaics (8 x 8 tiles of 64 x 64), and a volume from a 256 x 256 x 256 16-bit
// ANALYZE pair, each beside a plain read of the same files and beside a plain
// read and write: the sources read whole, then as many files of the same sizes
// as the project's written with plain writes (the anchor that creation is
// measured against). Bytes per second are reported as MB/s of source data.
// The projects are written into a temporary folder and discarded after each
// run.

#include "document/scanner/AnalyzeFile.h"
#include "document/creation/ProjectCreation.h"
#include "document/creation/VolumeCreation.h"
#include "app/core/WorkerPool.h"
#include "platform/MessageBox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_project_creation {

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as given, and trunc replaces any file already at the path,
// so the size on disk is bytes.size().
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends the low byte first and drops everything above 16 bits: the group 0x7FE0 becomes the
// bytes E0 7F.
void Put16(std::string& b, unsigned v)
{
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}

// Four bytes, lowest first, whatever the byte order of the machine, since the value is taken apart
// by shifts.
void Put32(std::string& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((v >> (8 * i)) & 0xff);
}

// One explicit little-endian element.
void Element(std::string& b, unsigned group, unsigned element, const char* vr, const std::string& value)
{
    Put16(b, group);
    Put16(b, element);
    b += vr;
    // In explicit encoding OW and OB carry two reserved bytes and a 32-bit length, while the other
    // types used here have a 16-bit length. The pixels of a mosaic need the long form: 512 x 512 x
    // 2 = 524,288 bytes would not fit in 16 bits.
    const bool longForm = std::string(vr) == "OW" || std::string(vr) == "OB";
    if (longForm) {
        Put16(b, 0);
        Put32(b, static_cast<std::uint32_t>(value.size()));
    } else {
        Put16(b, static_cast<unsigned>(value.size()));
    }
    b += value;
}

// Pads a text value with one space to an even length, which DICOM requires of every value: "4"
// becomes "4 ". The lengths written by Element are taken after this padding.
std::string Text(std::string s)
{
    if (s.size() % 2)
        s += ' ';
    return s;
}

// The two-byte binary value of a US element; already even, so it needs no padding.
std::string US(unsigned v)
{
    std::string b;
    Put16(b, v);
    return b;
}

// A DICOM image file of rows x columns 16-bit pixels.
std::string DicomImage(int rows, int columns, double z, unsigned seed)
{
    // The meta elements are built first because the group length element in front of them states
    // how many bytes follow it in the group. Here that is 28: 8 bytes of tag, type and length, and
    // the 19-character UID with one null, the padding DICOM prescribes for UIDs. The UID names
    // explicit little-endian encoding, which is what Element writes.
    std::string meta;
    Element(meta, 0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1") + '\0');
    std::string group;
    std::string length;
    Put32(length, static_cast<std::uint32_t>(meta.size()));
    Element(group, 0x0002, 0x0000, "UL", length);
    std::string data;
    // The data elements go in by ascending tag, as DICOM demands, so a new one has to be inserted
    // at its place in the order.
    Element(data, 0x0018, 0x0050, "DS", Text("4"));
    Element(data, 0x0018, 0x0088, "DS", Text("5"));
    char position[64];
    // The backslashes separate the three coordinates; only z differs between slices, so slice 1 of
    // a volume gives "-100\-100\4".
    std::snprintf(position, sizeof position, "-100\\-100\\%g", z);
    Element(data, 0x0020, 0x0032, "DS", Text(position));
    Element(data, 0x0020, 0x0037, "DS", Text("1\\0\\0\\0\\1\\0"));
    Element(data, 0x0028, 0x0002, "US", US(1));
    Element(data, 0x0028, 0x0010, "US", US(static_cast<unsigned>(rows)));
    Element(data, 0x0028, 0x0011, "US", US(static_cast<unsigned>(columns)));
    Element(data, 0x0028, 0x0030, "DS", Text("3\\3"));
    Element(data, 0x0028, 0x0100, "US", US(16));
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(rows) * columns * 2);
    // The unsigned product wraps at 32 bits, which is well defined, and the remainder keeps values
    // within 0 to 2999. The seed shifts the pattern, so files with different seeds hold different
    // pixels, yet each run generates the same ones.
    for (int i = 0; i < rows * columns; ++i)
        Put16(pixels, (static_cast<unsigned>(i) * 2654435761u + seed) % 3000u);
    Element(data, 0x7FE0, 0x0010, "OW", pixels);
    // The order is fixed by the file format: a 128-byte preamble, the letters DICM, the group
    // length, the rest of the meta group, then the data set.
    return std::string(128, '\0') + "DICM" + group + meta + data;
}

// The format must take exactly two ints; "run-%04d-%04d.dcm" with 1 and 31 gives
// run-0001-0031.dcm. Names over 63 characters would be cut off.
std::string Name(const char* format, int a, int b)
{
    char name[64];
    std::snprintf(name, sizeof name, format, a, b);
    return name;
}

// These give 30 x 200 = 6000 single-slice files, or 200 mosaics of 512 x 512 pixels with 64 tiles
// each. The settings below are derived from the same constants, so files and settings change
// together.
constexpr int kSlices = 30, kVolumes = 200, kSide = 64, kTiles = 8;

// Owns the temporary folder with the source files of all three kinds and the target folder. The
// constructor writes every source, whichever benchmark asks first, and the destructor removes the
// whole tree.
class Fixture {
public:
    Fixture()
    {
        // The process id in the name keeps two benchmark processes running at once out of each
        // other's files.
        m_folder = fs::temp_directory_path() / ("gy-bench-create-" + std::to_string(::getpid()));
        for (const char* sub : {"single", "mosaic", "analyze", "target"})
            fs::create_directories(m_folder / sub);
        // The second number in the name runs on through the whole series instead of restarting per
        // volume: volume 2 begins with run-0002-0031.dcm. The slice positions do restart, going
        // from 0 to 116 in each volume.
        for (int v = 0; v < kVolumes; ++v)
            for (int s = 0; s < kSlices; ++s)
                WriteFile(Single() + Name("run-%04d-%04d.dcm", v + 1, v * kSlices + s + 1),
                          DicomImage(kSide, kSide, 4.0 * s, static_cast<unsigned>(v * kSlices + s)));
        // One file holds a whole volume here, so the volume number and the file number are the
        // same.
        for (int v = 0; v < kVolumes; ++v)
            WriteFile(Mosaic() + Name("mos-%04d-%04d.dcm", v + 1, v + 1),
                      DicomImage(kSide * kTiles, kSide * kTiles, 0.0, static_cast<unsigned>(v)));
        AnalyzeHeader h;
        // The first entry is the number of dimensions, followed by their sizes. They must agree
        // with the voxel count written to head.img below.
        h.dim = {3, 256, 256, 256, 1, 1, 1, 1};
        h.type = AnalyzeDataType::Int16;
        h.pixdim = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        WriteFile(Analyze() + "head.hdr", FormatAnalyzeHeader(h));
        std::string voxels(std::size_t(2) * 256 * 256 * 256, '\0');
        // The voxels are a ramp in steps of 7 that wraps at 4000 (voxel 571 is 3997, voxel 572 is
        // 4), stored low byte first.
        for (std::size_t i = 0; i < voxels.size() / 2; ++i) {
            const auto v = static_cast<std::uint16_t>((i * 7) % 4000);
            voxels[2 * i] = static_cast<char>(v & 0xff);
            voxels[2 * i + 1] = static_cast<char>(v >> 8);
        }
        WriteFile(Analyze() + "head.img", voxels);
    }
    ~Fixture()
    {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    // The four paths end in a slash, so callers append a file name directly.
    std::string Single() const { return (m_folder / "single").string() + "/"; }
    std::string Mosaic() const { return (m_folder / "mosaic").string() + "/"; }
    std::string Analyze() const { return (m_folder / "analyze").string() + "/"; }
    std::string Target() const { return (m_folder / "target").string() + "/"; }

private:
    fs::path m_folder;
};

// The sources are written at the first call and removed at program exit. Runs filtered to the
// conversion benchmarks never pay for them. The benchmarks below make that first call before their
// timed loop, so writing the files is not measured.
Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// Reads every regular file of the folder whole; the bytes read.
std::uint64_t PlainRead(const std::string& folder, std::vector<char>& buffer)
{
    std::uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        // Reads until 0 at the end of the file or -1 on an error. The 33,554,432 bytes of head.img
        // take at least 32 reads of a 1 MiB buffer and one more that returns 0. The buffer must
        // not be empty, or the first read would return 0 and nothing would be counted.
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got <= 0)
                break;
            total += static_cast<std::uint64_t>(got);
        }
        ::close(fd);
    }
    return total;
}

// Taken from the file sizes without reading any content. For the ANALYZE folder it counts both the
// header and the image.
std::uint64_t FolderBytes(const std::string& folder)
{
    std::uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(folder))
        total += e.file_size();
    return total;
}

// What the three creations share. They all write into the same target folder, which is why each
// run is discarded before the next. The delimiter is the dash that the generated DICOM names
// contain.
CreateProjectSettings Base(const std::string& sources)
{
    CreateProjectSettings s;
    s.sourceFolder = sources;
    s.targetFolder = TheFixture().Target();
    s.delimiter = "-";
    s.statistics.autoThresholding = false;
    return s;
}

// The caller passes the size of the sources, so the rate is source data per second and not bytes
// written. A failed run ends the benchmark with the last recorded message as its reason.
void RunCreation(benchmark::State& state, const CreateProjectSettings& s, std::uint64_t bytes)
{
    MessageRecorder quiet;
    for (auto _ : state) {
        ProjectCreationJob job(s);
        if (!job.Run()) {
            state.SkipWithError(quiet.LastText().c_str());
            return;
        }
        // Discarding lies inside the timed loop, so its cost is part of the reported time; the
        // anchor likewise removes its files within its own time.
        job.Discard();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

CreateProjectSettings SingleSliceSettings()
{
    CreateProjectSettings s = Base(TheFixture().Single());
    s.createFMR = true;
    s.sourceType = "DICOM";
    s.slices = kSlices;
    s.volumes = kVolumes;
    s.prefix = "run";
    s.extension = "dcm";
    // Four digits match the %04d fields of the generated names.
    s.fileDigits = s.volumeDigits = 4;
    s.firstSourceFile = TheFixture().Single() + "run-0001-0001.dcm";
    return s;
}

CreateProjectSettings MosaicSettings()
{
    CreateProjectSettings s = Base(TheFixture().Mosaic());
    s.createFMR = true;
    s.mosaic = true;
    s.sourceType = "DICOM";
    s.slices = kTiles * kTiles;
    s.volumes = kVolumes;
    // The whole mosaic is 512 pixels a side and one tile 64, which makes the 8 x 8 = 64 slices set
    // above.
    s.sourceResX = s.sourceResY = kSide * kTiles;
    s.mosaicSliceResX = s.mosaicSliceResY = kSide;
    s.prefix = "mos";
    s.extension = "dcm";
    s.fileDigits = s.volumeDigits = 4;
    s.firstSourceFile = TheFixture().Mosaic() + "mos-0001-0001.dcm";
    return s;
}

CreateProjectSettings AnalyzeSettings()
{
    CreateProjectSettings s = Base(TheFixture().Analyze());
    s.createVMR = true;
    s.sourceType = "ANALYZE";
    s.slices = 256;
    s.sourceResX = s.sourceResY = 256;
    s.bytesPerPixel = 2;
    s.prefix = "head";
    s.extension = "img";
    // The first file is the header although the extension is that of the image; the size and the
    // two bytes per pixel repeat what the fixture put into the header.
    s.firstSourceFile = TheFixture().Analyze() + "head.hdr";
    return s;
}

void BM_FunctionalFromSingleSliceFiles(benchmark::State& state)
{
    // Both arguments are evaluated before RunCreation starts its loop, so building the fixture and
    // summing the sizes stay untimed.
    RunCreation(state, SingleSliceSettings(), FolderBytes(TheFixture().Single()));
}

void BM_FunctionalFromMosaics(benchmark::State& state)
{
    RunCreation(state, MosaicSettings(), FolderBytes(TheFixture().Mosaic()));
}

void BM_VolumeFromAnalyze(benchmark::State& state)
{
    RunCreation(state, AnalyzeSettings(), FolderBytes(TheFixture().Analyze()));
}

// The folder arrives as a pointer to a Fixture member function, so one body serves all three
// sources and the fixture is not built while benchmarks are being registered.
void BM_PlainRead(benchmark::State& state, std::string (Fixture::*folder)() const)
{
    std::vector<char> buffer(1 << 20);
    const std::string path = (TheFixture().*folder)();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = PlainRead(path, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The sizes of the files a creation writes (one run, then discarded).
std::vector<std::uint64_t> OutputSizes(const CreateProjectSettings& s)
{
    MessageRecorder quiet;
    ProjectCreationJob job(s);
    std::vector<std::uint64_t> sizes;
    // An empty list is the sign of failure that the callers test before they time anything.
    if (!job.Run())
        return sizes;
    // The sizes have to be collected before the job is discarded. A file whose size cannot be read
    // is left out of the list.
    for (const std::string& f : job.result.filesWritten) {
        std::error_code ec;
        const auto n = fs::file_size(f, ec);
        if (!ec)
            sizes.push_back(n);
    }
    // A volume's voxels are written by the document as one .vmr afterwards.
    if (!job.result.volume8.empty())
        sizes.push_back(job.result.volume8.size() + 6);
    job.Discard();
    return sizes;
}

// Reads the sources whole, then writes files of the given sizes into a new
// folder and removes it again; the bytes read.
std::uint64_t ReadAndWriteOnce(const CreateProjectSettings& s, const std::vector<std::uint64_t>& sizes,
                               std::vector<char>& buffer, const std::vector<char>& out)
{
    const std::string folder = TheFixture().Target() + "anchor/";
    const std::uint64_t bytes = PlainRead(s.sourceFolder, buffer);
    fs::create_directories(folder);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const std::string path = folder + std::to_string(k);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // A write may take fewer bytes than offered, so the loop goes on with what is left. A size
        // of 2,500,000 goes out as 1,048,576, 1,048,576 and 402,848 when each write is complete. A
        // file that could not be opened skips the loop, and a failed write ends it.
        for (std::uint64_t left = sizes[k]; left > 0 && fd >= 0;) {
            const ssize_t n = ::write(fd, out.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size())));
            if (n <= 0)
                break;
            left -= static_cast<std::uint64_t>(n);
        }
        if (fd >= 0)
            ::close(fd);
    }
    fs::remove_all(folder);
    return bytes;
}

// The read + write anchor of a creation: the sizes of the files the creation
// writes (none when it fails), a read buffer and a block of bytes to write.
struct ReadWriteAnchor {
    std::vector<std::uint64_t> sizes;
    std::vector<char> buffer = std::vector<char>(1 << 20);
    std::vector<char> out = std::vector<char>(1 << 20, 7);
    // Constructing the anchor runs one entire creation to learn the sizes, so it has to happen
    // before a timed loop. Once must then be given the same settings, since the sizes belong to
    // them.
    explicit ReadWriteAnchor(const CreateProjectSettings& s) : sizes(OutputSizes(s)) {}
    std::uint64_t Once(const CreateProjectSettings& s) { return ReadAndWriteOnce(s, sizes, buffer, out); }
};

// The same as a benchmark.
void BM_ReadAndWrite(benchmark::State& state, const CreateProjectSettings& s)
{
    ReadWriteAnchor anchorRun(s);
    if (anchorRun.sizes.empty()) {
        state.SkipWithError("the creation failed");
        return;
    }
    std::uint64_t bytes = 0;
    for (auto _ : state)
        bytes = anchorRun.Once(s);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Creation and its anchor in turn, each timed on its own in every
// iteration: their times and the ratio of the sums (one run, the same
// conditions for both).
void BM_RatioToReadAndWrite(benchmark::State& state, const CreateProjectSettings& s)
{
    ReadWriteAnchor anchorRun(s);
    if (anchorRun.sizes.empty()) {
        state.SkipWithError("the creation failed");
        return;
    }
    MessageRecorder quiet;
    using Clock = std::chrono::steady_clock;
    // Sums over all iterations in milliseconds. The benchmark's own time covers creation and
    // anchor together, so only the counters tell them apart.
    double creation = 0.0, anchor = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        ProjectCreationJob job(s);
        if (!job.Run()) {
            state.SkipWithError(quiet.LastText().c_str());
            return;
        }
        job.Discard();
        // This one reading ends the creation and starts the anchor, leaving no gap between them.
        // The job itself is destroyed at the end of the loop body, after the last reading, so its
        // destructor counts for neither.
        const Clock::time_point t1 = Clock::now();
        anchorRun.Once(s);
        const Clock::time_point t2 = Clock::now();
        creation += std::chrono::duration<double, std::milli>(t1 - t0).count();
        anchor += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["creation_ms"] = creation / n;
    state.counters["read_write_ms"] = anchor / n;
    // A quotient of sums, not a mean of quotients: 300 ms of creation against 200 ms of anchor
    // gives 1.5. Without any anchor time it is 0 instead of a division by zero.
    state.counters["ratio"] = anchor > 0.0 ? creation / anchor : 0.0;
}

void BM_ReadAndWriteSingleSliceFiles(benchmark::State& state) { BM_ReadAndWrite(state, SingleSliceSettings()); }
void BM_ReadAndWriteMosaics(benchmark::State& state) { BM_ReadAndWrite(state, MosaicSettings()); }
void BM_ReadAndWriteAnalyze(benchmark::State& state) { BM_ReadAndWrite(state, AnalyzeSettings()); }
void BM_VolumeFromAnalyzeRatio(benchmark::State& state) { BM_RatioToReadAndWrite(state, AnalyzeSettings()); }

// The 8-bit conversion of a 256-cube alone: by ConvertVolumeTo8Bit with the
// ramp's instructions limited to level (1 AVX2, 2 AVX-512; at 0 it looks
// each value up in its table), beside the same look-up written out here.
struct ConversionData {
    // Must stay declared before out, because members are initialised in declaration order and out
    // takes its length from volume.
    LargeVector<std::uint16_t> volume;
    LargeVector<std::uint8_t> out;
    CentralBoxStatistics box;
    ConversionData() : volume(std::size_t(256) * 256 * 256), out(volume.size())
    {
        for (std::size_t i = 0; i < volume.size(); ++i)
            volume[i] = static_cast<std::uint16_t>((i * 7) % 4000);
        // The statistics need the filled volume, so they come after the loop.
        box = ComputeCentralBoxStatistics(volume.data(), 256, 256, 256);
    }
};

// Built once and shared by the three conversion benchmarks. Each overwrites the same output, and
// none changes the input.
ConversionData& Conversion()
{
    static ConversionData data;
    return data;
}

void BM_ConvertVolumeTo8Bit(benchmark::State& state)
{
    ConversionData& d = Conversion();
    // The call returns the level really in force. If that differs from the one asked for, the row
    // is skipped rather than reporting a lower level's speed under the wrong name.
    const int level = LimitIntensityRampVectors(static_cast<int>(state.range(0)));
    if (level != state.range(0)) {
        state.SkipWithError("the processor lacks these instructions");
        LimitIntensityRampVectors(2);
        return;
    }
    for (auto _ : state) {
        ConvertVolumeTo8Bit(d.volume.data(), d.volume.size(), d.box, 51, 60, d.out.data());
        benchmark::DoNotOptimize(d.out.data());
    }
    // The limit outlasts this function, so both ways out set it back to 2; otherwise a row run at
    // level 0 would leave later conversions limited too.
    LimitIntensityRampVectors(2);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.volume.size() * 2));
}

// The 8-bit table of every 16-bit value at brightness 51 and contrast 60, as
// the conversion computes it, and its window W.
std::vector<std::uint8_t> BenchIntensityTable(const CentralBoxStatistics& box, double& W)
{
    // With minimum 0, maximum 4000 and median 2000, R is 4000, W is 1600 and L is -80 + 2000 - 800
    // = 1120. Values up to 1120 then map to 10, 1920 maps to 107 + 10 = 117, and values from 2720
    // on map to 225. W is a divisor, so the box needs a maximum above its minimum.
    const double R = static_cast<double>(box.maximum) - box.minimum;
    W = R * (1.0 - 0.01 * 60);
    const double L = R * (1.0 - 0.02 * 51) + box.median - W * 0.5;
    std::vector<std::uint8_t> table(65536);
    // The counter is an int because a 16-bit one would wrap after 65535 and the loop would never
    // end.
    for (int v = 0; v < 65536; ++v)
        table[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(static_cast<int>(std::clamp((v - L) / W * 215.0, 0.0, 215.0)) + 10);
    return table;
}

// The ramp on the calling thread alone: what the worker pool's hand-over
// has to beat.
void BM_ConvertVolumeByRampOnOneThread(benchmark::State& state)
{
    ConversionData& d = Conversion();
    double W = 0;
    const std::vector<std::uint8_t> table = BenchIntensityTable(d.box, W);
    IntensityRamp ramp;
    // The last argument is the slope of the table, in grey steps per intensity: for W = 1600 it is
    // 0.134375. Table and fit are prepared before the loop, so only the conversion is timed.
    if (!FitIntensityRamp(table.data(), ramp, 215.0 / W)) {
        state.SkipWithError("no ramp");
        return;
    }
    for (auto _ : state) {
        ConvertByIntensityRamp(d.volume.data(), d.volume.size(), ramp, d.out.data());
        benchmark::DoNotOptimize(d.out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.volume.size() * 2));
}

void BM_ConvertVolumeByTableLookUp(benchmark::State& state)
{
    ConversionData& d = Conversion();
    double W = 0;
    const std::vector<std::uint8_t> table = BenchIntensityTable(d.box, W);
    // The unit of work handed to the pool, in voxels: the 16,777,216 voxels of the cube make 16
    // pieces.
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const std::size_t count = d.volume.size();
    const std::uint8_t* const lut = table.data();
    const std::uint16_t* const in = d.volume.data();
    std::uint8_t* const to = d.out.data();
    // Converts pieces first up to but not including end. The minimum stops a last, partial piece
    // at the end of the volume. Pieces cover separate parts of the output, so threads need no
    // locking.
    const auto convert = [lut, in, to, count](int first, int end) {
        const std::size_t e = std::min(count, static_cast<std::size_t>(end) * kPiece);
        for (std::size_t i = static_cast<std::size_t>(first) * kPiece; i < e; ++i)
            to[i] = lut[in[i]];
    };
    CWorkerPool& pool = CWorkerPool::Instance();
    // Rounds up, so a remainder smaller than a piece would still get one of its own.
    const int pieces = static_cast<int>((count + kPiece - 1) / kPiece);
    for (auto _ : state) {
        // Asks for no more threads than there are pieces, as any extra one would have nothing to
        // do.
        pool.ParallelForChunks(std::min(pieces, static_cast<int>(pool.Threads())), 0, pieces, 1, convert);
        benchmark::DoNotOptimize(d.out.data());
    }
    // Two bytes for each input voxel, the same measure as in the other conversion benchmarks, so
    // the rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * 2));
}

}  // namespace

// The arguments are the instruction levels read through state.range(0). Real time is used
// throughout because work done on pool threads would not show in the main thread's CPU time.
BENCHMARK(BM_ConvertVolumeTo8Bit)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertVolumeByRampOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertVolumeByTableLookUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FunctionalFromSingleSliceFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
// The second argument becomes part of the benchmark's name, and the third is passed on as the
// folder getter. Each plain read stands next to the creation from the same files, so the report
// lists them together.
BENCHMARK_CAPTURE(BM_PlainRead, single_slice_files, &Fixture::Single)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndWriteSingleSliceFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FunctionalFromMosaics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainRead, mosaic_files, &Fixture::Mosaic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndWriteMosaics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VolumeFromAnalyze)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainRead, analyze_pair, &Fixture::Analyze)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndWriteAnalyze)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VolumeFromAnalyzeRatio)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace bench_project_creation
