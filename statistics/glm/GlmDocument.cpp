/*
 * Joins the GLM numerics to an open document: it checks the design and the data, fits the model at
 * the voxels into one newly allocated map stack, and makes the displayed map from that stack and
 * the current contrast. The fit works on a copy of the design state and on buffers of its own, and
 * the document's GLM is replaced after the fit has succeeded. From then on the stack and the GLM
 * state belong together, since the map step reads both by the same voxel count. The contrast,
 * colour and reset routines work on that same state.
 */
#include "statistics/glm/GlmDocument.h"

#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "document/formats/LargeBuffer.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"
#include "platform/WaitCursor.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmColorFile.h"
#include "statistics/glm/GlmDesign.h"
#include "statistics/glm/GlmFit.h"
#include "statistics/glm/GlmMapEngine.h"
#include "statistics/glm/GlmMatrix.h"
#include "statistics/maps/MapComputation.h"
#include "volume/cortex/CortexMaskDocument.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <vector>

GyHook<void(CGyroluxDoc&)> gy::g_hookComputeGLMContributionMaps;

namespace gy {

namespace {

// Voxels read from a linked VTC at a time. The buffer holds this many courses of N two-byte
// values: with 300 volumes, 4096 * 300 * 2 = 2,457,600 bytes.
constexpr std::size_t kGlmVtcChunkVoxels = 4096;
constexpr std::uint64_t kCtrMaxBytes = 64ull << 20;

// The voxel grid that the fit and the maps share. Slice z of an FMR project starts at z * nx * ny
// within each map, so the fit and ComputeGLMMaps must take the grid from the same function.
struct GlmGeometry {
    std::size_t voxels = 0;
    std::size_t nx = 0, ny = 0, nz = 0;
};

// For a VTC the grid comes from its box and resolution: a box from 57 to 231 at resolution 3 has
// 174 / 3 = 58 voxels along that axis, and a remainder is cut off. Without an FMR project or a
// positive resolution the extents stay 0, and so does the voxel count, which the fit refuses.
GlmGeometry GlmGeometryOf(const CGyroluxDoc& doc)
{
    GlmGeometry g;
    if (doc.IsFMR()) {
        g.nx = static_cast<std::size_t>(std::max(0, doc.m_nDimX));
        g.ny = static_cast<std::size_t>(std::max(0, doc.m_nDimY));
        // The upper limit also bounds the slice index that ComputeGLMMaps uses on doc.m_apMap2D1.
        g.nz = static_cast<std::size_t>(std::clamp(doc.m_nSlices, 0, 256));
    } else if (doc.m_nVTCResolution > 0) {
        const int r = doc.m_nVTCResolution;
        g.nx = static_cast<std::size_t>(std::max(0, (doc.m_nVTCXEnd - doc.m_nVTCXStart) / r));
        g.ny = static_cast<std::size_t>(std::max(0, (doc.m_nVTCYEnd - doc.m_nVTCYStart) / r));
        g.nz = static_cast<std::size_t>(std::max(0, (doc.m_nVTCZEnd - doc.m_nVTCZStart) / r));
    }
    g.voxels = g.nx * g.ny * g.nz;
    return g;
}

// The folder "DesignMatrix.txt" goes to: the project's or the VTC's.
std::string GlmOutputFolder(const CGyroluxDoc& doc)
{
    const std::string& data = doc.IsFMR() ? doc.m_strFMRPath : doc.m_strVTCFile;
    const std::filesystem::path folder = std::filesystem::path(data).parent_path();
    // A bare file name has no parent folder; "." then stands for the current directory.
    return folder.empty() ? std::string(".") : folder.string();
}

// Fits every voxel of the document's data into the stack; false after a message.
bool FitDocumentCourses(CGyroluxDoc& doc, const GlmFitModel& model, const GlmGeometry& geo, const GlmStackOutput& out,
                        int& fitted)
{
    const float threshold = static_cast<float>(doc.m_nIntensityThreshold);
    fitted = 0;
    // The workers' block matrices serve every slice and chunk.
    GlmScratchPool scratch;
    // Each slice writes its results from voxel z * pixels on, so with 64 x 64 pixels slice 2
    // starts at 8192. The counts of fitted voxels add up over the slices. No cortex mask is
    // applied to an FMR project.
    if (doc.IsFMR())
        return ForEachSliceCourses(doc, [&](std::size_t z, const std::uint16_t* courses, std::size_t pixels, int N) {
            fitted += FitGlmCourses(model, courses, pixels, N, threshold, nullptr, out, z * pixels, &scratch);
            return true;
        });
    const int N = doc.m_nVTCVolumes;
    const std::uint16_t* mask = nullptr;
    // The flag is tested again after LoadCortexMask, which can change the document. A mask with
    // fewer entries than the grid has voxels is not used, because the chunks below index it by
    // voxel; the fit then runs with no mask.
    if (doc.m_bUseCortexMask) {
        LoadCortexMask(doc, true);
        if (doc.m_bUseCortexMask && doc.m_pCortexMask.size() >= geo.voxels)
            mask = doc.m_pCortexMask.data();
    }
    if (doc.m_pVTCData) {
        fitted = FitGlmCourses(model, doc.m_pVTCData, geo.voxels, N, threshold, mask, out, 0, &scratch);
        return true;
    }
    // Reached when the VTC's values are not in memory. HasFunctionalTimeCourses has to have passed
    // before, since the linked file is dereferenced here. Its header is compared with the document
    // because the read offsets below are computed from the document's voxel and volume counts.
    const gy::VtcLinkedFile& file = *doc.m_pVTCFile;
    if (file.Header().Voxels() < geo.voxels || file.Header().volumes != N) {
        GyErrorBox("ERROR: The linked .vtc file does not match the document's VTC.");
        return false;
    }
    std::vector<std::uint16_t> chunk;
    try {
        // Sized for the largest chunk, or for the whole data set when that is smaller, so the loop
        // reuses one buffer.
        chunk.resize(std::min(geo.voxels, kGlmVtcChunkVoxels) * static_cast<std::size_t>(N));
    } catch (const std::bad_alloc&) {
        GyErrorBox("ERROR: Insufficient memory!");
        return false;
    }
    // 10,000 voxels are read as chunks of 4096, 4096 and 1808. The N values of a voxel lie
    // together in the file, two bytes each, so a chunk starts at byte 2 * first * N. The mask
    // pointer and the output offset must advance by the same first, or results would land at other
    // voxels.
    for (std::size_t first = 0; first < geo.voxels; first += kGlmVtcChunkVoxels) {
        const std::size_t count = std::min(kGlmVtcChunkVoxels, geo.voxels - first);
        if (!file.ReadDataBytes(2ull * first * static_cast<std::uint64_t>(N), 2ull * count * static_cast<std::uint64_t>(N),
                                chunk.data())) {
            GyErrorBox("ERROR: Unable to read the .vtc file " + file.Path() + "!");
            return false;
        }
        fitted += FitGlmCourses(model, chunk.data(), count, N, threshold, mask ? mask + first : nullptr, out, first,
                                &scratch);
    }
    return true;
}

}  // namespace

bool ComputeSingleStudyGLM(CGyroluxDoc& doc)
{
    if (!HasFunctionalTimeCourses(doc)) {
        GyErrorBox("ERROR: The document holds no time courses (a functional project, or a volume with a VTC).");
        return false;
    }
    // A working copy: the steps below drop columns and move names in it, and a return before the
    // end leaves the document's design as it was.
    GlmDesignState design = doc.m_GLMDesign;
    const int T = design.designTimePoints;
    if (T < 2) {
        GyErrorBox("ERROR: A general linear model needs a design of at least two time points.");
        return false;
    }
    // A design shorter than the data is accepted; one that is longer would have rows without a
    // volume.
    if (T > FunctionalTimePoints(doc)) {
        GyErrorBox("ERROR: The design has more time points than the data set has volumes.");
        return false;
    }
    // The sign is tested first, as a negative count would turn into a huge one in the cast. Three
    // predictors over 200 time points need at least 600 values; extra values do no harm to the
    // test.
    if (design.designPredictors < 0 ||
        design.designValues.size() < static_cast<std::size_t>(design.designPredictors) * static_cast<std::size_t>(T)) {
        GyErrorBox("ERROR: The design holds fewer values than its predictors need.");
        return false;
    }
    const GlmGeometry geo = GlmGeometryOf(doc);
    if (geo.voxels == 0) {
        GyErrorBox("ERROR: The data set has no voxels to fit.");
        return false;
    }
    // The design's text goes beside the data under a fixed name, which must
    // not be a file the document reads or holds (the design matrix file).
    const std::string designFile = (std::filesystem::path(GlmOutputFolder(doc)) / "DesignMatrix.txt").string();
    if (!OutputKeepsInputs(doc, designFile, "the single-study GLM"))
        return false;

    GyWaitCursor wait;
    // The order of these three steps matters: dropping records the removed positions in design,
    // and the names are closed up by those positions. Only then do name j and column j belong
    // together, as the message about dependent columns expects.
    GlmDesignMatrix x = BuildSingleStudyDesign(design);
    DropZeroPredictors(x, design);
    RemoveDroppedDesignNames(design);

    const GlmFitModel model = MakeGlmFitModel(x);
    const int n = model.n;
    // Predictors that depend on one another have no betas of their own: the
    // design is refused as a multi-study design is, before anything is written.
    if (const std::vector<int> dependent = GlmDependentColumns(model.X); !dependent.empty()) {
        // Design name j is column j's; the constant is the last column.
        std::vector<std::string> names = design.designNames;
        // The name array keeps its old length when columns are dropped, so it is cut to the n
        // columns left. The constant is not dropped, so n is at least 1 and back() is its entry.
        names.resize(static_cast<std::size_t>(n));
        names.back() = "Constant";
        GyErrorBox(GlmDependentColumnsMessage(dependent, names, "no GLM is fitted"));
        return false;
    }
    // The same count as GlmMapCountOf gives for version 2 without serial correction: three columns
    // make 2 * 3 + 3 = 9 maps, each of geo.voxels floats.
    const std::size_t maps = static_cast<std::size_t>(2 * n + 3);
    // Owned by this function until it is handed to the document below, so each failure return in
    // between has to free it.
    float* stack = GyAlloc<float>(maps * geo.voxels);
    std::vector<double> residualSS;
    try {
        // Without a stack nothing more is allocated. When this allocation fails instead, the stack
        // is released and both cases end in the one message below.
        residualSS.resize(stack ? geo.voxels : 0);
    } catch (const std::bad_alloc&) {
        GyFree(stack);
        stack = nullptr;
    }
    if (!stack) {
        GyErrorBox("ERROR: Insufficient memory for creating GLM-VTC map file!");
        return false;
    }
    // Written once by the workers: in large pages, not a page fault per 4 kB.
    AdviseLargePages(stack, maps * geo.voxels * sizeof(float));
    int fitted = 0;
    if (!FitDocumentCourses(doc, model, geo, GlmStackOutput{stack, geo.voxels, residualSS.data()}, fitted)) {
        GyFree(stack);
        return false;
    }
    // The design's text once the fit stands: a failed fit leaves the file of
    // an earlier one as it was.
    std::string error;
    // A failure here is reported but does not undo the fit: the maps do not depend on the text
    // file.
    if (!WriteDesignMatrixText(designFile, x, error))
        GyErrorBox("INFO: Can not write to file <DesignMatrix.txt> - write protected?");

    // The new GLM replaces the old one.
    GyFree(doc.m_pGLMMaps);
    // Ownership passes to the document, after the old stack has been freed.
    doc.m_pGLMMaps = stack;
    // Fitted here: kept only by a save of the GLM file.
    doc.m_bGLMUnsaved = 1;
    doc.NotifyUnsavedWorkChanged();
    doc.m_GLMDesign = design;
    StoreSingleStudyGlm(doc.m_GLM, x, model, design.designNames, geo.voxels);
    GlmState& glm = doc.m_GLM;
    // Set after StoreSingleStudyGlm, which fills doc.m_GLM, so that these values are the ones that
    // remain. The buffer is moved, not copied, as it holds one double per voxel.
    glm.residualSS = std::move(residualSS);
    glm.fittedVoxels = doc.IsFMR() ? 0 : fitted;
    glm.studyFiles = {doc.IsFMR() ? doc.m_strFMRPath : doc.m_strVTCFile};
    doc.m_bShowMap1 = 1;

    // Display defaults: the t map of every non-confound predictor.
    doc.m_fMapThresholdMin = 0.4f;
    doc.m_fMapThresholdMax = 0.8f;
    doc.m_strMap2DName1 = "<untitled>";
    if (doc.m_strReferenceName != "<untitled>")
        doc.m_strLastReferenceName = doc.m_strReferenceName;
    doc.m_nMapType = 4;
    glm.overlay.negativeBetas = doc.m_bNegativeBetaContribs != 0;
    doc.m_bICALoaded = 0;
    return ComputeGLMMaps(doc);
}

// The values are computed into a local result first, and the document's map is exchanged once they
// are complete.
bool ComputeGLMMaps(CGyroluxDoc& doc)
{
    if (!doc.m_pGLMMaps)
        return false;
    // A stack of this version holds components, so it goes to the hook before the size test and
    // the contrast computation, neither of which is applied to it.
    if (doc.m_GLM.fileVersion == 1) {
        g_hookComputeGLMContributionMaps(doc);
        return true;
    }
    // The stack must cover the data set's voxels, which the map is laid over.
    if (GlmGeometryOf(doc).voxels != doc.m_GLM.voxels) {
        GyErrorBox("ERROR: The GLM was computed for data of another size than the document's.");
        return false;
    }
    GlmMapResult result;
    std::string message;
    {
        GyWaitCursor wait;
        if (!ComputeGlmMapValues(doc.m_GLM, doc.m_pGLMMaps, result, message)) {
            GyErrorBox(message);
            return false;
        }
        if (doc.IsFMR()) {
            const GlmGeometry geo = GlmGeometryOf(doc);
            const std::size_t pixels = geo.nx * geo.ny;
            // All slices are allocated and filled before the document's own are touched. When one
            // allocation fails, those made so far are released and the old map stays whole, not
            // half replaced.
            std::vector<float*> slices(geo.nz, nullptr);
            for (std::size_t z = 0; z < geo.nz; ++z) {
                if (!(slices[z] = GyAlloc<float>(pixels))) {
                    for (float*& s : slices)
                        GyFree(s);
                    GyErrorBox("ERROR: Insufficient memory for creating GLM-VTC map file!");
                    return false;
                }
                for (std::size_t p = 0; p < pixels; ++p) {
                    // Pixel p of slice z lies at z * pixels + p: with 4096 pixels, pixel 10 of
                    // slice 1 is value 4106.
                    const float v = result.values[z * pixels + p];
                    slices[z][p] = result.mapType == GlmMapContribution ? TwoSetSliceValue(v) : v;
                }
            }
            // Nothing can fail from here on; each new slice passes to the document as the old one
            // is freed.
            for (std::size_t z = 0; z < geo.nz; ++z) {
                GyFree(doc.m_apMap2D1[z]);
                doc.m_apMap2D1[z] = slices[z];
            }
            doc.m_nMapSlices = static_cast<int>(geo.nz);
            doc.m_astrMap2DRead[0].clear();  // a computed map, read from no file
            if (result.mapType == GlmMapContribution)
                doc.m_bLagShowCorrelation = 0;
        } else {
            // The type is set before the map is created and put back on failure, so that it keeps
            // describing the map still held.
            const int previousType = doc.m_nMapType;
            doc.m_nMapType = result.mapType;
            if (!doc.CreateNew3DMap(result.values.data(), doc.m_bInterpolateGLMVMPs, result.binInterpolation ? 1 : 0,
                                    result.name)) {
                doc.m_nMapType = previousType;
                return false;
            }
            doc.m_nMaps = 1;
            doc.m_nMapResolution = 1;
        }
    }
    if (result.lags > 0)
        doc.m_nLags = result.lags;
    doc.m_nMaps2DSelected = 1;
    // The corrected p of a volume's map counts every fitted voxel as a test.
    FinishMapComputationOf(doc, result, doc.IsVMR() ? doc.m_GLM.fittedVoxels : 0);
    return true;
}

void ClearGLM(CGyroluxDoc& doc, bool releaseMaps)
{
    if (releaseMaps)
        GyFree(doc.m_pGLMMaps);
    GlmState& glm = doc.m_GLM;
    // The overlay options and colour values are taken out before the state is overwritten and put
    // back after it; both outlive a single GLM.
    const GlmOverlayOptions overlay = glm.overlay;
    std::vector<float> colours = std::move(glm.colorValues);
    glm = GlmState();
    glm.overlay = overlay;
    glm.colorValues = std::move(colours);  // the colour values stay for the document's life
    // The resolution a GLM's VTC box is read with goes back to 3, unless a
    // VTC is held: its grid is the VTC's own.
    if (doc.m_nVTCVolumes == 0 && !doc.m_pVTCData && !doc.HasLinkedVTC())
        doc.m_nVTCResolution = 3;
    doc.m_strGLMFile.clear();
    doc.m_bICALoaded = 0;
    doc.m_bGLMUnsaved = 0;
}

bool WriteContrastFile(const ContrastTable& table, const std::string& path)
{
    if (table.nContrasts <= 0)
        return false;
    // Asked before the file is opened, so a table that can not be stored leaves an existing file
    // alone.
    const std::string refusal = ContrastFileRefusal(table);
    if (!refusal.empty()) {
        GyErrorBox(refusal);
        return false;
    }
    std::string error;
    if (!WriteFileReplacing(path, FormatContrastFile(table), error)) {
        GyErrorBox("ERROR: Unable to open specified file!");
        return false;
    }
    return true;
}

bool WriteContrastFile(CGyroluxDoc& doc, const std::string& path)
{
    return WriteContrastFile(doc.m_GLM.contrasts, path);
}

bool ReadContrastFile(ContrastTable& table, int n, const std::string& path)
{
    std::string text, error;
    if (!ReadTextFile(path, kCtrMaxBytes, text, error)) {
        GyErrorBox("Can not open file !");
        return false;
    }
    std::string message;
    if (!ParseContrastFile(text, n, table, message)) {
        GyErrorBox(message);
        return false;
    }
    return true;
}

bool ReadContrastFile(CGyroluxDoc& doc, const std::string& path)
{
    // The file is parsed against the predictor count of the current GLM, so the GLM must be in
    // place before its contrasts are read.
    return ReadContrastFile(doc.m_GLM.contrasts, doc.m_GLM.predictors, path);
}

bool LoadGLMColorFile(CGyroluxDoc& doc, const std::string& path)
{
    // The box needs a resolution; 3 is the same default that ClearGLM restores.
    if (doc.m_nVTCResolution == 0)
        doc.m_nVTCResolution = 3;
    GlmColorBox box;
    box.xStart = doc.m_nVTCXStart, box.xEnd = doc.m_nVTCXEnd;
    box.yStart = doc.m_nVTCYStart, box.yEnd = doc.m_nVTCYEnd;
    box.zStart = doc.m_nVTCZStart, box.zEnd = doc.m_nVTCZEnd;
    box.resolution = doc.m_nVTCResolution;
    std::vector<float> values;
    std::string message;
    if (!ReadGlmColorFile(path, box, values, message)) {
        GyErrorBox(message);
        return false;
    }
    doc.m_GLM.colorValues = std::move(values);
    return true;
}

void LoadGLMColorFile(CGyroluxDoc& doc)
{
    CFileDialogEx prompt(true, "col", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Varnik GLM colors (*.col)|*.col||",
                         doc.GetViewWidget());
    if (prompt.DoModal() != IDOK)
        return;
    // The result is dropped, since the called form has already shown its message.
    LoadGLMColorFile(doc, prompt.GetPathName());
}

bool SaveMapsAsVMP(CGyroluxDoc& doc, const std::string& path) { return doc.Save3DMap(path); }

}  // namespace gy
