#include "statistics/glm/MultiStudyGlm.h"

#include "app/ComputingDlg.h"
#include "app/ComputingTask.h"
#include "app/Registry.h"
#include "app/core/ComputingStatus.h"
#include "app/core/SystemInfo.h"
#include "app/core/WorkerPool.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/LargeBuffer.h"
#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/GlmFileDocument.h"
#include "statistics/glm/GlmMatrix.h"
#include "statistics/glm/MultiStudyFit.h"
#include "volume/cortex/CortexMaskDocument.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

namespace gy {

namespace {

constexpr std::size_t kMsgVoxelBlock = 4096;

// The study VTCs: their headers, read and checked before the fit. A file is
// open only while it is read (its header here, a block of its voxels in the
// fit), so that a design of more studies than the process may hold open
// files at once still computes. Each file's stamp tells whether it is still
// the file that was checked when a block of it is read.
struct MsgStudyFiles {
    std::vector<std::string> paths;
    std::vector<VtcFileStamp> stamps;
    VtcHeader box;  // the common box and resolution
    std::vector<int> timePoints;
};

// Opens a study's VTC; false after a message.
bool OpenMsgStudy(const std::string& path, VtcLinkedFile& file)
{
    std::string message;
    if (file.Open(path, message) == VtcResult::Ok)
        return true;
    GyErrorBox("ERROR: Unable to open referenced .vtc file > " + path + " <");
    return false;
}

bool OpenMsgStudyFiles(const MultiStudyDefinition& def, MsgStudyFiles& out)
{
    MsgStudyFiles opened;
    for (int s = 0; s < def.Studies(); ++s) {
        const std::string& path = def.studyFiles[static_cast<std::size_t>(s)];
        VtcLinkedFile file;
        if (!OpenMsgStudy(path, file))
            return false;
        const VtcHeader& h = file.Header();
        if (s > 0 && h.resolution != opened.box.resolution) {
            GyErrorBox("ERROR: Different resolutions of .vtc files!");
            return false;
        }
        if (s > 0 && (h.xStart != opened.box.xStart || h.xEnd != opened.box.xEnd || h.yStart != opened.box.yStart ||
                      h.yEnd != opened.box.yEnd || h.zStart != opened.box.zStart || h.zEnd != opened.box.zEnd)) {
            GyErrorBox("ERROR: The box of the .vtc file > " + path +
                       " < differs from that of the first study; all studies must cover the same box.");
            return false;
        }
        if (h.volumes < 3 || h.Voxels() == 0) {
            GyErrorBox("ERROR: The .vtc file > " + path + " < holds no time courses to fit.");
            return false;
        }
        if (s == 0)
            opened.box = h;
        opened.timePoints.push_back(h.volumes);
        opened.paths.push_back(path);
        opened.stamps.push_back(file.Stamp());
    }
    out = std::move(opened);
    return true;
}

// count voxels' courses of study s from voxel `first` on, opened for this
// read only; false after a message, also when the file is no longer the one
// checked before the fit (replaced or written since): the blocks of a GLM
// come from one version of each study.
bool ReadMsgStudyBlock(const MsgStudyFiles& studies, std::size_t s, std::size_t first, std::size_t count,
                       std::uint16_t* out)
{
    const std::string& path = studies.paths[s];
    VtcLinkedFile file;
    if (!OpenMsgStudy(path, file))
        return false;
    if (file.Stamp() != studies.stamps[s]) {
        GyErrorBox("ERROR: The .vtc file > " + path + " < changed while the GLM was computed.");
        return false;
    }
    const std::size_t ts = static_cast<std::size_t>(studies.timePoints[s]);
    if (!file.ReadDataBytes(2ull * first * ts, 2ull * count * ts, out)) {
        GyErrorBox("ERROR: Unable to read the .vtc file " + path + "!");
        return false;
    }
    return true;
}

// The FMR studies of a functional project: each study's header read, its
// slices and image size checked against the document's project.
struct MsgFmrStudies {
    std::vector<std::string> prefixes;  // the study's folder + its Prefix
    std::vector<int> timePoints;
};

bool ReadMsgFmrStudies(const CGyroluxDoc& doc, const MultiStudyDefinition& def, MsgFmrStudies& out)
{
    MsgFmrStudies read;
    for (int s = 0; s < def.Studies(); ++s) {
        const std::string& path = def.studyFiles[static_cast<std::size_t>(s)];
        FmrHeader h;
        const FmrReadResult result = ReadFmrHeaderFile(path, h);
        if (result.status == FmrReadStatus::CannotOpen) {
            GyErrorBox("ERROR: Can not open referenced functional project file > " + path + " <");
            return false;
        }
        if (result.status != FmrReadStatus::Ok) {
            GyErrorBox(result.message);
            return false;
        }
        if (h.nSlices != doc.m_nSlices) {
            GyErrorBox("ERROR: Different number of slices of functional data files!");
            return false;
        }
        if (h.nDimX != doc.m_nDimX || h.nDimY != doc.m_nDimY) {
            GyErrorBox("ERROR: Different image resolution of functional data files!");
            return false;
        }
        if (h.nVolumes < 3) {
            GyErrorBox("ERROR: The functional project > " + path + " < holds no time courses to fit.");
            return false;
        }
        read.prefixes.push_back((std::filesystem::path(path).parent_path() / h.strPrefix).string());
        read.timePoints.push_back(h.nVolumes);
    }
    out = std::move(read);
    return true;
}

// The multi-study image table emptied.
void FreeMsgImageTable(CGyroluxDoc& doc)
{
    if (!doc.m_ppMultiStudyVolumes)
        return;
    for (int i = 0; i < doc.m_nMultiStudyVolumesEntries; ++i)
        GyFree(doc.m_ppMultiStudyVolumes[i]);
    GyFree(doc.m_ppMultiStudyVolumes);
    doc.m_nMultiStudyVolumesEntries = 0;
}

bool BuildMsgDesign(const MultiStudyDefinition& def, int separation, const std::vector<int>& timePoints,
                    MultiStudyDesign& design)
{
    MultiStudyDesignFiles designs;
    std::string message;
    if (!ReadMultiStudyDesignFiles(def, timePoints, designs, message) ||
        !BuildMultiStudyDesignMatrix(separation, def.studyFiles, timePoints, designs, design, message)) {
        GyErrorBox(message);
        return false;
    }
    if (design.namesMismatch)
        GyMessageBox(kMdmNamesMismatchWarning, MB_OK | MB_ICONWARNING);
    return true;
}

// The memory the machine has available now (what it could give without
// swapping); the most a size can be when it cannot be read.
std::uint64_t MsgAvailableMemory()
{
    const CSystemFacts facts = GatherSystemFacts(CSystemSources());
    return facts.memoryKnown ? facts.availableMemory : std::numeric_limits<std::uint64_t>::max();
}

// What the worker hands to the user-interface thread.
struct MsgFitResult {
    bool ok = false;
    MultiStudyGlmRequest request;
    int separation = 0;
    int zTransformation = 0;
    VtcHeader box;
    MultiStudyDesign design;
    GlmDesignMatrix x;
    MultiStudyFitModel model;
    std::vector<std::string> names;
    float* stack = nullptr;
    std::size_t voxels = 0;
    std::vector<float> ar1Before, ar1After;
    std::vector<double> residualSS;  // beside the stack: the fit's residual sums of squares
    MultiStudyFitTally tally;
    float meanBefore = -2.0f, meanAfter = -2.0f;
};

void ReleaseMsgResult(MsgFitResult& r)
{
    GyFree(r.stack);
    r.stack = nullptr;
}

std::string MsgOutputFolder(const std::string& glmFile)
{
    const std::filesystem::path folder = std::filesystem::path(glmFile).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// The AR(1) means and the status text.
void SetMsgStatusText(const MultiStudyGlmRequest& request, const MultiStudyFitSettings& settings, MsgFitResult& r)
{
    if (settings.estimateAR1 && r.tally.ar1Count > 0)
        r.meanBefore = static_cast<float>(r.tally.sumBefore / r.tally.ar1Count);
    if (request.serialCorrection && r.tally.ar1Count > 0)
        r.meanAfter = static_cast<float>(r.tally.sumAfter / r.tally.ar1Count);
    char text[160] = "";
    if (r.meanBefore > -2.0f && r.meanAfter > -2.0f)
        std::snprintf(text, sizeof text,
                      " Before correction of serial correlations, mean AR(1) = %6.4f  After correction, mean AR(1) = "
                      "%6.4f",
                      r.meanBefore, r.meanAfter);
    else if (r.meanBefore > -2.0f)
        std::snprintf(text, sizeof text, " Mean AR(1) = %6.4f", r.meanBefore);
    SetComputingStatusText(text);
}

// The voxels of VTC studies, a block at a time: each study's courses of a
// block come in one read into that study's own buffer, read on this thread
// while the workers fit the block before. False after a message, the stack
// released.
bool FitMsgVtcBlocks(const MsgStudyFiles& studies, const MultiStudyFitModel& model, const MultiStudyAr1Model* ar1,
                     const MultiStudyFitSettings& settings, const std::uint16_t* mask, std::size_t S, MsgFitResult& r)
{
    const MultiStudyFitOutput out{r.stack, S, r.ar1Before.empty() ? nullptr : r.ar1Before.data(),
                                  r.ar1After.empty() ? nullptr : r.ar1After.data(), r.residualSS.data()};
    bool read = false;
    try {
        read = FitMultiStudyStudyBlocks(
            model, ar1, settings, S, kMsgVoxelBlock,
            [&](std::size_t s, std::size_t first, std::size_t count, std::uint16_t* values) {
                return ReadMsgStudyBlock(studies, s, first, count, values);
            },
            [S](std::size_t first) {
                g_ComputingPercent = static_cast<int>(static_cast<double>(first) / static_cast<double>(S) * 99.0);
            },
            mask, out, r.tally);
    } catch (const std::bad_alloc&) {
        ReleaseMsgResult(r);
        GyErrorBox("ERROR: Insufficient memory for creating time course!");
        return false;
    }
    if (!read)
        ReleaseMsgResult(r);
    return read;
}

// The pixels of FMR studies, a slice at a time: slice z of every study is
// read into the multi-study image table at the study's first row, then the
// workers fit the slice's pixels from the images. False after a message.
bool FitMsgFmrSlices(CGyroluxDoc& doc, const MsgFmrStudies& studies, const MultiStudyFitModel& model,
                     const MultiStudyAr1Model* ar1, const MultiStudyFitSettings& settings, const MultiStudyFitOutput& out,
                     MultiStudyFitTally& tally)
{
    const int T = model.T;
    const std::size_t pixels = static_cast<std::size_t>(doc.m_nDimX) * doc.m_nDimY;
    FreeMsgImageTable(doc);
    GlmScratchPool scratch;
    bool ok = true;
    for (int z = 1; z <= doc.m_nSlices && ok; ++z) {
        g_ComputingPercent = static_cast<int>(static_cast<double>(z - 1) / doc.m_nSlices * 99.0);
        int row = 0;
        for (std::size_t s = 0; s < studies.prefixes.size() && ok; ++s) {
            ok = doc.LoadSTCSliceVolumes(studies.prefixes[s], z, row, studies.timePoints[s]);
            row += studies.timePoints[s];
        }
        if (!ok || row != T || doc.m_nMultiStudyVolumesEntries < T) {
            ok = false;
            break;
        }
        tally.Add(FitMultiStudyCourses(model, ar1, settings, MultiStudyCourses::ByTimePoint(doc.m_ppMultiStudyVolumes),
                                       pixels, nullptr, out, static_cast<std::size_t>(z - 1) * pixels, &scratch));
    }
    FreeMsgImageTable(doc);
    return ok;
}

// The fit proper: no window is touched, so it may run on the worker thread.
bool FitMultiStudySteps(CGyroluxDoc& doc, const MultiStudyGlmRequest& request, MsgFitResult& r)
{
    SetComputingStatusText(" Computing Multi-Study GLM..");
    r.request = request;
    r.separation = request.def.separation;
    r.zTransformation = request.def.zTransformation;
    if (request.def.Studies() == 0) {
        GyErrorBox("No design matrix defined!\n\nAdd functional files (FMR or VTC) and single-run design matrix files "
                   "(RTC).");
        return false;
    }
    // FMR studies for a functional project, VTC studies for a volume.
    const bool fmr = doc.IsFMR();
    MsgStudyFiles studies;
    MsgFmrStudies fmrStudies;
    if (fmr ? !ReadMsgFmrStudies(doc, request.def, fmrStudies) : !OpenMsgStudyFiles(request.def, studies))
        return false;
    const std::vector<int>& timePoints = fmr ? fmrStudies.timePoints : studies.timePoints;
    if (!BuildMsgDesign(request.def, r.separation, timePoints, r.design))
        return false;
    r.box = studies.box;
    // The design's values are held once: the names need only its other parts.
    r.x = std::move(r.design.x);
    const int columns = r.x.cols;
    GlmDesignState dropped;
    DropZeroPredictors(r.x, dropped);
    r.names = MultiStudyPredictorNames(r.design, r.separation, columns, request.def.Studies());
    for (auto it = dropped.droppedColumns.begin(); it != dropped.droppedColumns.end(); ++it)
        r.names.erase(r.names.begin() + *it);

    // A design whose X'X is singular gives no GLM.
    if (!MakeMultiStudyFitModel(r.x, timePoints, r.model).ok) {
        GyErrorBox(GlmSingularMessage("multi-study design's X'X"));
        return false;
    }
    const std::size_t S = fmr ? static_cast<std::size_t>(doc.m_nDimX) * doc.m_nDimY * doc.m_nSlices : studies.box.Voxels();
    // The AR(1) maps are made for VTC studies only.
    const bool ar1Maps = !fmr && request.createAR1Map;
    const bool ar1MapsAfter = !fmr && request.createAR1MapAfterCorrection && request.serialCorrection;
    const bool withMask = request.useCortexMask && !fmr;
    const int maps = 2 * r.model.n + 3 + (request.serialCorrection ? 1 : 0);
    MultiStudyFitSettings settings;
    settings.studyTimePoints = timePoints;
    settings.zTransformation = r.zTransformation;
    settings.threshold = static_cast<float>(request.intensityThreshold);
    settings.serialCorrection = request.serialCorrection;
    settings.estimateAR1 = request.serialCorrection || ar1Maps;
    if (r.zTransformation == 2) {
        MultiStudyBaseline baseline = CountMultiStudyBaseline(r.x, timePoints, request.def.Studies(),
                                                              request.maxBaselinePredictorValue);
        if (baseline.minimumPerStudy < 10)
            r.zTransformation = settings.zTransformation = 1;
        else
            settings.baseline = std::move(baseline.flags);
    }

    // What the fit will hold, against the memory the machine has: a group
    // too large is refused before anything large is made.
    {
        const std::size_t voxelBytes = sizeof(double) + sizeof(float) * ((ar1Maps ? 1 : 0) + (ar1MapsAfter ? 1 : 0)) +
                                       (withMask ? sizeof(std::uint16_t) : 0);
        const MultiStudyFitMemory need = EstimateMultiStudyFitMemory(
            r.model, settings, maps, S, voxelBytes,
            fmr ? static_cast<std::size_t>(doc.m_nDimX) * doc.m_nDimY : 0, kMsgVoxelBlock,
            CWorkerPool::Instance().Threads() + 1);
        const std::string refusal = MultiStudyFitMemoryRefusal(need, MsgAvailableMemory(), maps, S);
        if (!refusal.empty()) {
            GyErrorBox(refusal);
            return false;
        }
    }
    MultiStudyAr1Model ar1;
    if (request.serialCorrection && !MakeMultiStudyAr1Model(r.model, ar1).ok) {
        GyErrorBox(GlmSingularMessage("prewhitened multi-study design's X'X"));
        return false;
    }

    const std::uint16_t* mask = nullptr;
    if (withMask) {
        doc.m_strCortexMaskFile = request.cortexMaskFile;
        doc.m_bUseCortexMask = true;
        if (!LoadCortexMask(doc, false) || doc.m_pCortexMask.size() != S) {
            GyErrorBox("ERROR: The cortex mask > " + request.cortexMaskFile +
                       " < does not cover the box of the .vtc file > " + request.def.studyFiles[0] + " <.");
            return false;
        }
        mask = doc.m_pCortexMask.data();
    }
    r.voxels = S;
    r.stack = GyAlloc<float>(static_cast<std::size_t>(maps) * S);
    if (!r.stack) {
        GyErrorBox("ERROR: Insufficient memory for creating GLM-VTC map file!");
        return false;
    }
    // The workers write the whole stack once: in large pages, not one page
    // fault per 4 kB of a fresh stack.
    AdviseLargePages(r.stack, static_cast<std::size_t>(maps) * S * sizeof(float));
    try {
        r.residualSS.assign(S, 0.0);
    } catch (const std::bad_alloc&) {
        ReleaseMsgResult(r);
        GyErrorBox("ERROR: Insufficient memory for creating GLM-VTC map file!");
        return false;
    }
    try {
        if (ar1Maps)
            r.ar1Before.assign(S, 0.0f);
        if (ar1MapsAfter)
            r.ar1After.assign(S, 0.0f);
    } catch (const std::bad_alloc&) {
        ReleaseMsgResult(r);
        GyErrorBox("ERROR: Insufficient memory for creating AR map file!");
        return false;
    }
    const MultiStudyAr1Model* ar1Model = request.serialCorrection ? &ar1 : nullptr;
    if (fmr) {
        const MultiStudyFitOutput out{r.stack, S, nullptr, nullptr, r.residualSS.data()};
        if (!FitMsgFmrSlices(doc, fmrStudies, r.model, ar1Model, settings, out, r.tally)) {
            ReleaseMsgResult(r);
            return false;
        }
        r.tally.fitted = 0;  // counted for VTC studies only
    } else if (!FitMsgVtcBlocks(studies, r.model, ar1Model, settings, mask, S, r)) {
        return false;
    }
    // The design's text is written once the fit stands: a fit that fails
    // (a singular design, a mask that does not fit, a study that can not be
    // read) leaves the file of an earlier fit as it was.
    std::string error;
    if (!WriteDesignMatrixText((std::filesystem::path(MsgOutputFolder(request.glmFile)) / "DesignMatrix.txt").string(),
                               r.x, error))
        GyMessageBox("INFO: Can not write to file <DesignMatrix.txt> - write protected?", MB_OK | MB_ICONINFORMATION);
    SetMsgStatusText(request, settings, r);
    r.ok = true;
    return true;
}

// The fit; memory that cannot be had ends it with a message, not the program.
// It yields to the user's other work: its work is spread over the background
// pool, whose workers run at a lowered priority, while the calling thread
// reads and fits its own share at the caller's priority, so that on a machine
// kept busy by other programs the fit still moves on.
bool FitMultiStudy(CGyroluxDoc& doc, const MultiStudyGlmRequest& request, MsgFitResult& r)
{
    const CWorkerPool::UseForThisThread background(CWorkerPool::Background());
    try {
        return FitMultiStudySteps(doc, request, r);
    } catch (const std::bad_alloc&) {
        ReleaseMsgResult(r);
        r.ok = false;
        GyErrorBox("ERROR: Insufficient memory for the multi-study GLM!");
        return false;
    }
}

std::size_t GlmVoxelsOfDocumentVtc(const CGyroluxDoc& doc)
{
    VtcHeader h;
    h.resolution = doc.m_nVTCResolution;
    h.xStart = doc.m_nVTCXStart, h.xEnd = doc.m_nVTCXEnd;
    h.yStart = doc.m_nVTCYStart, h.yEnd = doc.m_nVTCYEnd;
    h.zStart = doc.m_nVTCZStart, h.zEnd = doc.m_nVTCZEnd;
    return h.Voxels();
}

// The new GLM into the document, on the user-interface thread.
bool FinishMultiStudy(CGyroluxDoc& doc, MsgFitResult& r)
{
    const MultiStudyGlmRequest& req = r.request;
    if (doc.IsFMR()) {
        // The project's own slices are the fitted grid.
        if (static_cast<std::size_t>(doc.m_nDimX) * doc.m_nDimY * doc.m_nSlices != r.voxels) {
            GyErrorBox("ERROR: The functional project changed while the GLM was fitted.");
            return false;
        }
    } else if (!doc.LoadVTC(req.def.studyFiles[0])) {
        return false;
    } else if (doc.m_nVTCResolution != r.box.resolution || GlmVoxelsOfDocumentVtc(doc) != r.voxels) {
        GyErrorBox("ERROR: The .vtc file > " + req.def.studyFiles[0] + " < changed while the GLM was fitted.");
        return false;
    }
    const std::string folder = MsgOutputFolder(req.glmFile);
    const struct {
        const std::vector<float>* values;
        const char* name;
        const char* file;
    } ar1Maps[] = {{&r.ar1Before, "<Pre-AR(1)>", "PreAR1.vmp"}, {&r.ar1After, "<Post-AR(1)>", "PostAR1.vmp"}};
    for (const auto& m : ar1Maps) {
        if (m.values->empty())
            continue;
        doc.m_nMapType = 2;
        // Sampled into the volume trilinearly, as the other maps of a fit.
        if (doc.CreateNew3DMap(m.values->data(), 1, 0, m.name))
            SaveMapsAsVMP(doc, (std::filesystem::path(folder) / m.file).string());
    }

    StoreSingleStudyGlm(doc.m_GLM, r.x, r.model.Inverse(), {}, r.voxels);
    GlmState& glm = doc.m_GLM;
    glm.residualSS = std::move(r.residualSS);
    const int S = req.def.Studies();
    glm.studies = S;
    glm.separation = r.separation;
    glm.zTransformation = r.zTransformation;
    glm.serialCorrection = req.serialCorrection;
    glm.meanAR1Before = r.meanBefore;
    glm.meanAR1After = r.meanAfter;
    glm.studyTimePoints.assign(r.design.studyTimePoints.begin(), r.design.studyTimePoints.end());
    glm.studyFiles = req.def.studyFiles;
    glm.studyDesignFiles = req.def.designFiles;
    glm.fittedVoxels = r.tally.fitted;
    glm.predictorNames = r.names;
    glm.predictorNames.resize(static_cast<std::size_t>(r.model.n));
    const int nonConfound = r.model.n - S;
    glm.contrasts = ContrastTable();
    AddContrast(glm.contrasts, r.model.n, nonConfound);
    for (int i = 0; i < nonConfound; ++i)
        SetContrastValue(glm.contrasts, 0, i, 1);
    FormatContrastRow(glm.contrasts, 0, nonConfound);
    GyFree(doc.m_pGLMMaps);
    doc.m_pGLMMaps = r.stack;
    r.stack = nullptr;
    // Fitted here: kept only by a save of the GLM file (the one below, when it is written).
    doc.m_bGLMUnsaved = 1;
    doc.m_bShowMap1 = 1;
    const bool saved = SaveGLMFile(doc, req.glmFile);

    doc.m_fMapThresholdMin = 0.4f;
    doc.m_fMapThresholdMax = 0.8f;
    doc.m_strMap2DName1 = "<untitled>";
    if (doc.m_strReferenceName != "<untitled>")
        doc.m_strLastReferenceName = doc.m_strReferenceName;
    doc.m_nMapType = 4;
    glm.overlay.negativeBetas = true;
    glm.overlay.positiveBetas = true;
    doc.m_bICALoaded = 0;
    return saved;
}

// The studies of this fit are FMR projects fitted in a functional project,
// or VTCs fitted in the volume they belong to.
bool RefuseMsgWithoutVolume(const CGyroluxDoc& doc)
{
    if (doc.IsVMR() || doc.IsFMR())
        return true;
    GyErrorBox("ERROR: The multi-study GLM fits FMR studies in a functional project (.fmr) or VTC studies in the "
               "anatomical volume (.vmr) they belong to.");
    return false;
}

std::mutex g_msgLock;
std::optional<MultiStudyGlmRequest> g_msgPending;
MsgFitResult g_msgResult;

void RunPendingMultiStudyTask(CGyroluxDoc& doc)
{
    std::optional<MultiStudyGlmRequest> request;
    {
        std::lock_guard<std::mutex> guard(g_msgLock);
        request.swap(g_msgPending);
    }
    MsgFitResult result;
    if (request)
        FitMultiStudy(doc, *request, result);
    std::lock_guard<std::mutex> guard(g_msgLock);
    ReleaseMsgResult(g_msgResult);
    g_msgResult = std::move(result);
    result.stack = nullptr;
}

MsgFitResult TakeMsgResult()
{
    std::lock_guard<std::mutex> guard(g_msgLock);
    MsgFitResult r = std::move(g_msgResult);
    g_msgResult = MsgFitResult();
    return r;
}

}  // namespace

namespace {

// The files of a definition that a fit or a save reads besides the
// document's: the studies, their design files, the cortex mask ("" none) and,
// for a fit, the definition file it was loaded from.
std::vector<InputFile> MsgInputFiles(const MultiStudyDefinition& def, const std::string& maskFile,
                                     bool withDefinitionFile)
{
    std::vector<InputFile> files;
    for (const std::string& study : def.studyFiles)
        files.push_back({"study file", study});
    for (const std::string& design : def.designFiles)
        files.push_back({"design matrix file", design});
    if (!maskFile.empty())
        files.push_back({"cortex mask", maskFile});
    if (withDefinitionFile && !def.definitionFile.empty())
        files.push_back({"multi-study definition file", def.definitionFile});
    return files;
}

// The files a fit writes beside the .glm under fixed names: the design
// matrix and, for VTC studies, the AR(1) maps asked for.
std::vector<std::string> MsgSideOutputs(const CGyroluxDoc& doc, const MultiStudyGlmRequest& request)
{
    const std::filesystem::path folder = MsgOutputFolder(request.glmFile);
    std::vector<std::string> outputs = {(folder / "DesignMatrix.txt").string()};
    if (!doc.IsFMR() && request.createAR1Map)
        outputs.push_back((folder / "PreAR1.vmp").string());
    if (!doc.IsFMR() && request.createAR1MapAfterCorrection && request.serialCorrection)
        outputs.push_back((folder / "PostAR1.vmp").string());
    return outputs;
}

// Neither the .glm nor a side file may replace a file the fit reads or the
// document holds: refused, with a message, before the fit runs. The .glm may
// replace the GLM file the document holds (the fit replaces that GLM).
bool MsgOutputKeepsInputs(const CGyroluxDoc& doc, const MultiStudyGlmRequest& request)
{
    const std::vector<InputFile> inputs =
        MsgInputFiles(request.def, request.useCortexMask ? request.cortexMaskFile : "", true);
    if (!OutputKeepsInputs(doc, request.glmFile, "the multi-study GLM", inputs, kDocGLM))
        return false;
    // The AR(1) maps are saved as the document's 3D map, which may replace
    // the map file that map was read from.
    for (const std::string& side : MsgSideOutputs(doc, request))
        if (!OutputKeepsInputs(doc, side, "the multi-study GLM", inputs,
                               side.size() > 4 && side.compare(side.size() - 4, 4, ".vmp") == 0 ? kDoc3DMaps : 0u))
            return false;
    return true;
}

}  // namespace

std::string MultiStudyOutputOverInput(const CGyroluxDoc& doc, const MultiStudyDefinition& def,
                                      const std::string& output, const std::string& operation,
                                      const std::string& maskFile)
{
    // The definition may be saved over the definition file it came from.
    return DocumentOutputOverInput(doc, output, operation, MsgInputFiles(def, maskFile, false), kDocMultiStudyFile);
}

bool BuildDocumentMultiStudyDesign(CGyroluxDoc& doc, const MultiStudyDefinition& def, int separation,
                                   MultiStudyDesign& design)
{
    if (!RefuseMsgWithoutVolume(doc))
        return false;
    if (doc.IsFMR()) {
        MsgFmrStudies fmrStudies;
        return ReadMsgFmrStudies(doc, def, fmrStudies) && BuildMsgDesign(def, separation, fmrStudies.timePoints, design);
    }
    MsgStudyFiles studies;
    return OpenMsgStudyFiles(def, studies) && BuildMsgDesign(def, separation, studies.timePoints, design);
}

bool ComputeGLMMultiStudy(CGyroluxDoc& doc, const MultiStudyGlmRequest& request)
{
    if (!RefuseMsgWithoutVolume(doc))
        return false;
    if (!MsgOutputKeepsInputs(doc, request))
        return false;
    MsgFitResult result;
    FitMultiStudy(doc, request, result);
    if (!result.ok) {
        ReleaseMsgResult(result);
        return false;
    }
    const bool ok = FinishMultiStudy(doc, result);
    ReleaseMsgResult(result);
    return ok;
}

bool RunMultiStudyGLMTask(CGyroluxDoc& doc, const MultiStudyGlmRequest& request, bool& finished)
{
    finished = false;
    if (!RefuseMsgWithoutVolume(doc) || !MsgOutputKeepsInputs(doc, request))
        return false;
    {
        std::lock_guard<std::mutex> guard(g_msgLock);
        g_msgPending = request;
    }
    g_pComputingDoc = &doc;
    g_ComputingTask = QStringLiteral("ComputeGLMMultiStudy");
    {
        CComputingDlg dlg(doc.GetViewWidget() ? doc.GetViewWidget()->window() : QApplication::activeWindow());
        dlg.DoModal();
    }
    g_ComputingTask.clear();
    MsgFitResult result = TakeMsgResult();
    if (!result.ok) {
        ReleaseMsgResult(result);
        return false;
    }
    finished = true;
    const bool ok = FinishMultiStudy(doc, result);
    ReleaseMsgResult(result);
    return ok;
}

bool RunMultiStudyGLM(CGyroluxDoc& doc, const MultiStudyGlmRequest& request)
{
    bool finished = false;
    const bool ok = RunMultiStudyGLMTask(doc, request, finished);
    return finished && ComputeGLMMaps(doc) && ok;
}

void RegisterMultiStudyGLMTask()
{
    GyRegistry().AddTask(QStringLiteral("ComputeGLMMultiStudy"), [](CDocument* d, const QString&) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            RunPendingMultiStudyTask(*doc);
    });
}

}  // namespace gy
