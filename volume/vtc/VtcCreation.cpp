#include "volume/vtc/VtcCreation.h"

#include "app/core/ComputingStatus.h"
#include "app/core/WorkerPool.h"
#include "app/core/WorkerThread.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/LargeBuffer.h"
#include "document/formats/STCFile.h"
#include "platform/FileIdentity.h"
#include "platform/StoredNames.h"
#include "volume/talairach/TalFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace gy {

namespace {

const char* const kNoMemory = "ERROR: Insufficient memory for creating .vtc 3D functional time course!";

// The target grid's side.
constexpr int kSide = kWorkSide;

bool IsFinitePositive(float v) { return std::isfinite(v) && v > 0.0f; }

// Runs body(first, end) over [s, e) on up to `parts` threads of the
// program's worker pool (the calling one among them), in small pieces that
// each thread takes in turn: the cost of a slice differs with how much of it
// the run covers, and equal shares would leave threads idle. The pieces are
// disjoint, so the result does not depend on their number.
void RunInParts(int parts, int s, int e, const std::function<void(int, int)>& body)
{
    if (parts <= 1) {
        body(s, e);
        return;
    }
    const int chunk = std::max(1, (e - s) / (parts * 8));
    CWorkerPool::Instance().ParallelForChunks(parts, s, e, chunk, body);
}

bool CheckTrf(const std::string& path, const char* what, TrfRecord& trf, std::string& message)
{
    if (path.empty()) {
        message = std::string("ERROR: No ") + what + " specified!";
        return false;
    }
    std::string reason;
    if (!ReadTrfFile(path, trf, reason)) {
        message = reason.rfind("ERROR:", 0) == 0 ? reason : "ERROR: " + reason + " > " + path + " <";
        return false;
    }
    if (!IsFinitePositive(trf.fovX) || !IsFinitePositive(trf.fovY) || !IsFinitePositive(trf.thickness + trf.gap)) {
        message = "ERROR: The .trf file > " + path +
                  " < holds a field of view or slice distance that is not positive; no .vtc was written.";
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// ---- the input record ------------------------------------------------------------

bool VtcCreationInput::Validate(std::string& message) const
{
    if (fmrPath.empty()) {
        message = "ERROR: No FMR file specified !";
        return false;
    }
    if (vtcPath.empty()) {
        message = "ERROR: No resulting VTC file specified !";
        return false;
    }
    // The run's name goes into the VTC's header: refused here, before any work.
    message = StoredNameRefusal(fmrPath, "name of the FMR project");
    if (!message.empty())
        return false;
    if (trfPath.empty()) {
        message = "ERROR: .trf file for importing 2D slices into 3D volume not specified !";
        return false;
    }
    if (mode < 1 || mode > 3) {
        message = "ERROR: Unknown VTC creation mode " + std::to_string(mode) + ".";
        return false;
    }
    if ((mode >= 2 && acpcTrfPath.empty()) || (mode == 3 && talPath.empty())) {
        message = "ERROR: The AC-PC .trf file or the .tal file of the run is not specified!";
        return false;
    }
    if (resolution != 1 && resolution != 3) {
        message = "ERROR: The VTC resolution must be 1 or 3.";
        return false;
    }
    if (dimX < 1 || dimX > kSide || dimY < 1 || dimY > kSide || dimZ < 1 || dimZ > kSide) {
        message = "ERROR: The anatomical volume must have 1 to 256 voxels on each axis.";
        return false;
    }
    if (!std::isfinite(threshold)) {
        message = "ERROR: The threshold is not a number.";
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        if (talairachBox[2 * a] < 0 || talairachBox[2 * a + 1] > kSide ||
            talairachBox[2 * a] >= talairachBox[2 * a + 1]) {
            message = "ERROR: The Talairach box is not inside the 256 voxel cube.";
            return false;
        }
        if (fixedBox && (box[2 * a] < 0 || box[2 * a + 1] > kSide || box[2 * a] > box[2 * a + 1])) {
            message = "ERROR: The fixed bounding box is not inside the 256 voxel cube.";
            return false;
        }
    }
    return true;
}

std::string VtcCreationInput::OutputPath() const
{
    if (!vtcPath.empty() && vtcPath.front() == '/')
        return vtcPath;
    return SliceFolder() + vtcPath;
}

std::string VtcCreationInput::SliceFolder() const
{
    std::string folder = stcFolder.empty() ? FolderOf(fmrPath) : stcFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// ---- geometry ----------------------------------------------------------------------

C3dMatrix FunctionalToAnatomicalMatrix(const TrfRecord& trf, int rows, int columns, int dimX, int dimY, int dimZ)
{
    // The file's "x:" is the third index, "y:" the first, "z:" the second.
    const float x = trf.position[2], y = trf.position[0], z = trf.position[1];
    C3dMatrix m;
    // Rows over the field of view in y, columns over the one in x: the same
    // for the aligned and the Talairach VTC, so non-square images map alike.
    m.Scale(float(rows) / trf.fovY, 1.0f / (trf.thickness + trf.gap), float(columns) / trf.fovX);
    m.Rotate(0.0f, 0.0f, trf.coordinateSystem == 1 ? trf.angleTraCor : -trf.angleTraCor);
    m.Rotate(0.0f, -trf.angleSagCor, 0.0f);
    m.Rotate(trf.angleTraSag, 0.0f, 0.0f);
    m.Translate(float(dimX / 2) - y, float(dimY / 2) - z, float(dimZ / 2) - x);
    return m;
}

C3dMatrix AppendACPCTransformation(const C3dMatrix& m, const TrfRecord& acpc, int dimX, int dimY, int dimZ,
                                   int zShift)
{
    const float x = acpc.position[2], y = acpc.position[0], z = acpc.position[1];
    C3dMatrix b;
    b.Translate(y - float(dimX / 2), z - float(dimY / 2), x - float(dimZ / 2) - float(zShift));
    b.Rotate(-acpc.angleTraSag, acpc.angleSagCor, acpc.angleTraCor);
    C3dMatrix out;
    MultiplyMatrices(out, m, b);
    return out;
}

TalairachLandmarks ToJobLandmarks(const TalLandmarks& l)
{
    TalairachLandmarks t;
    auto copy = [&](int (&dst)[3], int slot) {
        for (int k = 0; k < 3; ++k)
            dst[k] = l.point[slot][k];
    };
    copy(t.AC, TalAC);
    copy(t.PC, TalPC);
    copy(t.AP, TalAP);
    copy(t.PP, TalPP);
    copy(t.SP, TalSP);
    copy(t.IP, TalIP);
    copy(t.RP, TalRP);
    copy(t.LP, TalLP);
    return t;
}

VtcBox AdjustVtcBox(const VtcBox& box, int resolution)
{
    VtcBox out = box;
    for (int a = 0; a < 3; ++a) {
        int start = box[2 * a], end = box[2 * a + 1];
        if (resolution == 3)
            end = std::clamp(end + 2, 0, 252);
        else
            end = std::clamp(end, 0, 255);
        start = std::clamp(start, 0, end);
        if (resolution > 0)
            end -= (end - start) % resolution;
        out[2 * a] = start;
        out[2 * a + 1] = end;
    }
    return out;
}

VtcBox ClampIntoTalairachBox(const VtcBox& box, const VtcBox& tal)
{
    VtcBox out;
    for (int a = 0; a < 3; ++a) {
        const int ts = tal[2 * a], te = tal[2 * a + 1];
        out[2 * a] = std::max(ts, std::min(box[2 * a], te - 1));
        out[2 * a + 1] = std::max(ts + 1, std::min(box[2 * a + 1], te));
    }
    return out;
}

void AverageVtcBlocks(const std::uint16_t* work, const VtcBox& box, int r, std::uint16_t* out, std::size_t stride)
{
    std::size_t v = 0;
    for (int z = box[4]; z + r <= box[5]; z += r) {
        for (int y = box[2]; y + r <= box[3]; y += r) {
            for (int x = box[0]; x + r <= box[1]; x += r, ++v) {
                std::uint64_t sum = 0;
                int count = 0;
                for (int dz = 0; dz < r; ++dz)
                    for (int dy = 0; dy < r; ++dy) {
                        const std::uint16_t* row =
                            work + (std::size_t(z + dz) * kSide + std::size_t(y + dy)) * kSide + std::size_t(x);
                        for (int dx = 0; dx < r; ++dx)
                            if (row[dx] != 0) {
                                sum += row[dx];
                                ++count;
                            }
                    }
                out[v * stride] =
                    count == 0 ? 0 : static_cast<std::uint16_t>(static_cast<int>(double(sum) / count + 0.5));
            }
        }
    }
}

// ---- the functional run ----------------------------------------------------------

bool FunctionalRun::Check(std::string& message) const
{
    if (slices < 1 || rows < 1 || columns < 1 || volumes < 1) {
        message = "ERROR: The functional run has no slices, images or volumes.";
        return false;
    }
    for (int n = 1; n <= slices; ++n) {
        const std::string path = STCSliceFileName(folder, prefix, n);
        const STCError e = CheckSTCFile(path, rows, columns, std::uint64_t(volumes));
        switch (e) {
        case STCError::None:
            continue;
        case STCError::CannotOpen:
            message = "Error: Can not open .stc file! > " + path + " <";
            return false;
        case STCError::DimensionMismatch:
            message = "ERROR: The .stc file > " + path + " < does not hold images of " + std::to_string(columns) +
                      " x " + std::to_string(rows) + " values.";
            return false;
        case STCError::TooShort:
            message = "ERROR: The .stc file > " + path + " < holds fewer than " + std::to_string(volumes) +
                      " volumes.";
            return false;
        default:
            message = "ERROR: The .stc file > " + path + " < could not be read (" + STCErrorText(e) + ").";
            return false;
        }
    }
    return true;
}

bool FunctionalRun::LoadVolume(int volume, std::uint16_t* out, std::string& message) const
{
    for (int s = 0; s < slices; ++s)
        if (!LoadSlice(volume, s, out, message))
            return false;
    return true;
}

bool FunctionalRun::LoadSlice(int volume, int slice, std::uint16_t* out, std::string& message) const
{
    std::uint16_t* target = out + std::size_t(slice) * std::size_t(rows) * std::size_t(columns);
    const std::string path = STCSliceFileName(folder, prefix, slice + 1);
    if (ReadSTCImages(path, rows, columns, std::uint64_t(volume), 1, &target, true) != STCError::None) {
        message = "ERROR: Can not read volume " + std::to_string(volume + 1) + " of the .stc file > " + path + " <";
        return false;
    }
    return true;
}

// ---- the run -----------------------------------------------------------------------

namespace {

// One VTC creation, step by step: the inputs read, the matrix, the box and
// the buffers the steps hand on to each other live here.
class VtcCreator {
public:
    explicit VtcCreator(const VtcCreationInput& in) : in(in), parts(std::max(1, in.workerThreads)) {}

    VtcCreationResult Run()
    {
        if (!in.Validate(message) || !ReadInputs())
            return std::move(result);
        KeepInputsRead();
        BuildMatrix();
        ChooseBox();
        if (!AllocateWorkBuffers())
            return std::move(result);
        FillHeader();
        for (int n = 0; n < fmr.nVolumes; ++n) {
            g_ComputingPercent = int(double(n + 1) / fmr.nVolumes * 99.0);
            if (!LoadVolume(n))
                return std::move(result);
            if (in.mode == 3)
                TalairachTransformVolume(n);
            else
                AlignVolume(n);
            if (n == 0 && !StartSamples())
                return std::move(result);
            AverageIntoSamples(n);
        }
        WriteFile();
        return std::move(result);
    }

private:
    // Every input is read and checked before anything is mapped.
    bool ReadInputs()
    {
        const FmrReadResult fr = ReadFmrHeaderFile(in.fmrPath, fmr);
        if (fr.status != FmrReadStatus::Ok) {
            message = fr.message.empty() ? "ERROR: Can not read the .fmr file > " + in.fmrPath + " <" : fr.message;
            return false;
        }
        if (fmr.nVolumes < 1 || fmr.nVolumes > 65535) {
            message = "ERROR: The functional run > " + in.fmrPath + " < has " + std::to_string(fmr.nVolumes) +
                      " volumes; a .vtc holds 1 to 65535.";
            return false;
        }
        run.folder = in.SliceFolder();
        run.prefix = fmr.strPrefix;
        run.slices = fmr.nSlices;
        run.rows = fmr.nDimY;
        run.columns = fmr.nDimX;
        run.volumes = fmr.nVolumes;
        if (!run.Check(message))
            return false;
        if (!CheckTrf(in.trfPath, "functional-to-anatomical .trf file", trf, message))
            return false;
        if (in.mode >= 2 && !CheckTrf(in.acpcTrfPath, "AC-PC .trf file", acpc, message))
            return false;
        if (in.mode == 3) {
            std::string reason;
            if (!ReadTalFile(in.talPath, landmarks, reason)) {
                message = reason.rfind("ERROR:", 0) == 0 ? reason : "ERROR: " + reason + " > " + in.talPath + " <";
                return false;
            }
        }
        // The .vtc must not replace a file this run reads.
        std::vector<InputFile> inputs = {{"functional project", in.fmrPath},
                                         {"functional-to-anatomical .trf file", in.trfPath}};
        if (in.mode >= 2)
            inputs.push_back({"AC-PC .trf file", in.acpcTrfPath});
        if (in.mode == 3)
            inputs.push_back({".tal file", in.talPath});
        for (int z = 1; z <= run.slices; ++z)
            inputs.push_back({"slice file", STCSliceFileName(run.folder, run.prefix, z)});
        message = OutputOverInputMessage(in.OutputPath(), inputs, "the VTC creation");
        return message.empty();
    }

    // What the document takes over even when the creation fails later.
    void KeepInputsRead()
    {
        result.inputsRead = true;
        result.documentTrf = in.mode >= 2 ? acpc : trf;
        result.documentTrf.coordinateSystem = trf.coordinateSystem;
        result.landmarksRead = in.mode == 3;
        if (result.landmarksRead)
            result.landmarks = landmarks;
    }

    // The slices of volume n are read side by side; a failure names the
    // first slice that failed, as a read slice by slice would.
    bool LoadVolume(int n)
    {
        int failed = run.slices;
        std::mutex lock;
        RunInParts(parts, 0, run.slices, [&](int s0, int s1) {
            std::string m;
            for (int s = s0; s < s1; ++s)
                if (!run.LoadSlice(n, s, functional.data(), m)) {
                    std::lock_guard<std::mutex> guard(lock);
                    if (s < failed) {
                        failed = s;
                        message = m;
                    }
                    return;
                }
        });
        return failed == run.slices;
    }

    // The matrix of the run: the coordinate system is the first file's.
    void BuildMatrix()
    {
        result.coordinateSystem = trf.coordinateSystem;
        negateY = trf.coordinateSystem == 1;
        matrix = FunctionalToAnatomicalMatrix(trf, run.rows, run.columns, in.dimX, in.dimY, in.dimZ);
        if (in.mode == 2)
            matrix = AppendACPCTransformation(matrix, acpc, in.dimX, in.dimY, in.dimZ, (kSide - in.dimZ) / 2);
        else if (in.mode == 3)
            matrix = AppendACPCTransformation(matrix, acpc, in.dimX, in.dimY, in.dimZ, 0);
    }

    // The box: in Talairach space the Talairach box (or the fixed box inside
    // it); a fixed box is made whole before the first volume, so that every
    // volume sweeps the same voxels; otherwise the first volume finds it.
    void ChooseBox()
    {
        box = in.box;
        if (in.mode == 3)
            box = AdjustVtcBox(in.fixedBox ? ClampIntoTalairachBox(in.box, in.talairachBox) : in.talairachBox,
                               in.resolution);
        else if (in.fixedBox)
            box = AdjustVtcBox(in.box, in.resolution);
        else
            automaticBox = true;
    }

    bool AllocateWorkBuffers()
    {
        try {
            work.assign(kWorkVoxels, 0);
            functional.assign(std::size_t(run.slices) * run.rows * run.columns, 0);
        } catch (const std::bad_alloc&) {
            message = kNoMemory;
            return false;
        }
        source = FunctionalVolume{functional.data(), run.columns, run.rows, run.slices};
        return true;
    }

    void FillHeader()
    {
        header.version = 2;
        header.sourceFMR = in.fmrPath;
        header.protocol = fmr.strProtocolFile.empty() ? "<none>" : fmr.strProtocolFile;
        header.volumes = fmr.nVolumes;
        header.resolution = in.resolution;
        header.hrfShift = in.hrfShift;
        header.tr = fmr.fTR;
        header.hrfDelta = in.hrfDelta;
        header.hrfTau = in.hrfTau;
        header.segmentSize = in.segmentSize;
        header.segmentOffset = in.segmentOffset;
    }

    // Volume n into the working cube through the Talairach grid.
    void TalairachTransformVolume(int n)
    {
        SetComputingStatusText(
            parts < 2 ? FormatJobStatus(" Single-threaded VTC Talairach transformation, volume: %i", n + 1)
                      : FormatJobStatus(" Multi-threaded VTC Talairach transformation, volume: %i  (%i worker threads)",
                                        n + 1, parts));
        TalairachInput t;
        t.source = source;
        t.target = work.data();
        t.anatX = in.dimX;
        t.anatY = in.dimY;
        t.j0 = box[0];
        t.j1 = box[1];
        t.k0 = box[4];
        t.k1 = box[5];
        t.matrix = matrix;
        t.negateY = negateY;
        t.landmarks = ToJobLandmarks(landmarks);
        RunInParts(parts, box[2], box[3], [&](int i0, int i1) { TalairachSlices(t, i0, i1); });
    }

    // Volume n into the working cube by the alignment; the first volume finds
    // the box when none is fixed.
    void AlignVolume(int n)
    {
        SetComputingStatusText(
            parts < 2 ? FormatJobStatus(" Single-threaded 2D-3D alignment, volume: %i", n + 1)
                      : FormatJobStatus(" Multi-threaded 2D-3D alignment, volume: %i   (%i worker threads)", n + 1,
                                        parts));
        AlignmentInput a;
        a.source = source;
        a.target = work.data();
        a.anatX = in.dimX;
        a.anatY = in.dimY;
        a.anatZ = in.dimZ;
        a.matrix = matrix;
        a.negateY = negateY;
        a.intensityThreshold = in.threshold;
        const bool findBox = automaticBox && n == 0;
        int z0 = box[4], z1 = box[5];
        if (findBox) {
            const int l[3] = {in.mode == 1 ? in.dimX : kSide, in.mode == 1 ? in.dimY : kSide,
                              in.mode == 1 ? in.dimZ : kSide};
            a.x0 = 0, a.x1 = l[0], a.y0 = 0, a.y1 = l[1];
            z0 = 0, z1 = l[2];
            a.trackBox = true;
            for (int k = 0; k < 3; ++k)
                a.boxExtent[k] = l[k];
        } else {
            a.x0 = box[0], a.x1 = box[1], a.y0 = box[2], a.y1 = box[3];
        }
        // Each piece finds its own box; the minima and maxima merge in any
        // order to the same box.
        AlignmentBox b;
        std::mutex lock;
        RunInParts(parts, z0, z1, [&](int from, int to) {
            AlignmentBox piece;
            AlignFunctionalSlices(a, from, to, piece);
            std::lock_guard<std::mutex> guard(lock);
            b.Merge(piece);
        });
        if (findBox)
            box = AdjustVtcBox({b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ}, in.resolution);
    }

    // After the first volume the box is known: the header takes it and the
    // samples get their buffer.
    bool StartSamples()
    {
        header.xStart = box[0], header.xEnd = box[1];
        header.yStart = box[2], header.yEnd = box[3];
        header.zStart = box[4], header.zEnd = box[5];
        if (header.Voxels() == 0) {
            message = automaticBox ? "ERROR: No functional value lies above the threshold inside the anatomical "
                                     "volume; no .vtc was written."
                                   : "ERROR: The bounding box holds no VTC voxel; no .vtc was written.";
            return false;
        }
        // The anatomical volume links the new VTC: a box it cannot hold would
        // be refused there, after the file was written. Nothing is written.
        if (!CheckVtcBoxInVolume(header, in.dimX, in.dimY, in.dimZ, message)) {
            message += "\nNo .vtc was written.";
            return false;
        }
        // Every sample is written once, by the block means of its volume, so
        // the buffer is not cleared first: its pages are first touched by the
        // pieces of the first volume, side by side.
        const std::size_t values = header.DataValues();
        if (values > std::size_t(-1) / sizeof(std::uint16_t) ||
            !(samples.data = static_cast<std::uint16_t*>(AllocateLargeBlock(values * sizeof(std::uint16_t))))) {
            message = kNoMemory;
            return false;
        }
        samples.bytes = values * sizeof(std::uint16_t);
        return true;
    }

    // The block means of the working cube become the samples of volume n.
    void AverageIntoSamples(int n)
    {
        // The block means of disjoint slabs of cubes go to disjoint voxels.
        const int r = in.resolution;
        const std::size_t plane = std::size_t(header.NX()) * std::size_t(header.NY());
        RunInParts(parts, 0, header.NZ(), [&](int from, int to) {
            VtcBox slab = box;
            slab[4] = box[4] + from * r;
            slab[5] = box[4] + to * r;
            AverageVtcBlocks(work.data(), slab, r, samples.data + (std::size_t(from) * plane) * fmr.nVolumes + n,
                             std::size_t(fmr.nVolumes));
        });
    }

    void WriteFile()
    {
        // The working buffers are not needed while the file is written.
        std::vector<std::uint16_t>().swap(work);
        std::vector<std::uint16_t>().swap(functional);
        const std::string path = in.OutputPath();
        if (!WriteVtc(path, header, samples.data, nullptr, message))
            return;
        g_ComputingPercent = 100;
        result.ok = true;
        result.path = path;
        result.header = header;
        result.box = box;
    }

    const VtcCreationInput& in;
    const int parts;
    VtcCreationResult result;
    std::string& message = result.message;
    FmrHeader fmr;
    FunctionalRun run;
    TrfRecord trf, acpc;
    TalLandmarks landmarks;
    C3dMatrix matrix;
    bool negateY = false;
    VtcBox box{};
    bool automaticBox = false;
    std::vector<std::uint16_t> work, functional;
    // The samples, voxel by voxel with the volumes side by side.
    struct SampleBuffer {
        std::uint16_t* data = nullptr;
        std::size_t bytes = 0;
        SampleBuffer() = default;
        SampleBuffer(const SampleBuffer&) = delete;
        SampleBuffer& operator=(const SampleBuffer&) = delete;
        ~SampleBuffer() { FreeLargeBlock(data, bytes); }
    } samples;
    FunctionalVolume source{};
    VtcHeader header;
};

}  // namespace

VtcCreationResult CreateVtc(const VtcCreationInput& in)
{
    return VtcCreator(in).Run();
}

}  // namespace gy
