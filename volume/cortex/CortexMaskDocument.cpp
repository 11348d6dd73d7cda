/*
 * Connects a volume document to its cortex masks: it samples surface meshes over the VTC grid,
 * loads and merges mask files, and writes the result. The document carries the state between the
 * functions: the cells in m_pCortexMask and the grid in the m_nMask fields, which have to describe
 * the same mask. Merging and writing read both, so a load or a build has to fill them first.
 * Combining runs as load of the first file, merge of the others, then write. Failures in the file
 * and build steps are shown in a message box and returned as false.
 */
#include "volume/cortex/CortexMaskDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/cortex/CombineCortexMasksDlg.h"
#include "volume/segmentation/SegmentationDocument.h"

using namespace gy;

namespace {

// The members go in by position: resolution first, then start and end for x, y and z. MaskGridOf
// uses the same order, which keeps the two grids comparable.
MaskGrid VtcGrid(const CGyroluxDoc& doc)
{
    return MaskGrid{doc.m_nVTCResolution, doc.m_nVTCXStart, doc.m_nVTCXEnd, doc.m_nVTCYStart,
                    doc.m_nVTCYEnd,       doc.m_nVTCZStart, doc.m_nVTCZEnd};
}

MaskGrid MaskGridOf(const CGyroluxDoc& doc)
{
    return MaskGrid{doc.m_nMaskResolution, doc.m_nMaskXStart, doc.m_nMaskXEnd, doc.m_nMaskYStart,
                    doc.m_nMaskYEnd,       doc.m_nMaskZStart,  doc.m_nMaskZEnd};
}

// Counterpart of MaskGridOf. Call it whenever m_pCortexMask gets cells of another grid, because
// the writer and the merge take the box from these fields.
void SetMaskGrid(CGyroluxDoc& doc, const MaskGrid& g)
{
    doc.m_nMaskResolution = g.resolution;
    doc.m_nMaskXStart = g.xStart;
    doc.m_nMaskXEnd = g.xEnd;
    doc.m_nMaskYStart = g.yStart;
    doc.m_nMaskYEnd = g.yEnd;
    doc.m_nMaskZStart = g.zStart;
    doc.m_nMaskZEnd = g.zEnd;
}

// The emptied file name is also a signal: CombineCortexMasks recognises a failed load by it. The
// cells and the grid in the document are left alone.
void TurnCortexStatisticsOff(CGyroluxDoc& doc)
{
    doc.m_bUseCortexMask = false;
    doc.m_strCortexMaskFile.clear();
}

// The project folder wins, then the folder of the FMR file, then that of the document itself. With
// no project folder and an FMR path of /data/s1/run.fmr the result is /data/s1; with no path at
// all it is empty.
std::string MaskDocumentFolder(const CGyroluxDoc& doc)
{
    if (!doc.m_strProjectFolder.empty())
        return doc.m_strProjectFolder;
    const std::string& file = !doc.m_strFMRPath.empty() ? doc.m_strFMRPath : doc.GetPathName();
    return file.empty() ? std::string() : std::filesystem::path(file).parent_path().string();
}

}  // namespace

bool CreateCortexMaskFromSurface(CGyroluxDoc& doc, const CortexMaskSurface& surface, const std::string& givenPath)
{
    if (doc.m_nVTCVolumes < 1) {
        GyMessageBox("ERROR: No reference to a .VTC file established.");
        return false;
    }
    const MaskGrid grid = VtcGrid(doc);
    if (!grid.Valid() || grid.Cells() == 0) {
        GyMessageBox("ERROR: The VTC's resolution or box does not give a mask grid.");
        return false;
    }
    std::string path = givenPath;
    if (path.empty()) {
        IDocumentView* view = doc.GetView();
        CFileDialogEx dlg(false, "msk", std::string(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                          "Cortex-based statistics - mask files (*.msk)|*.msk||", view ? view->ViewWidget() : nullptr);
        dlg.m_strInitialDir = MaskDocumentFolder(doc);
        if (dlg.DoModal() != IDOK)
            return false;
        path = dlg.GetPathName();
    }
    // Not over the VTC it samples, the meshes or another file the document
    // holds; the mask in use it may replace.
    if (!OutputKeepsInputs(doc, path, "the cortex mask from the surface", {}, kDocCortexMask))
        return false;
    if (!doc.MayReplaceSecondaryVolume())
        return false;
    SegmentationWaitCursor wait;

    // Every refusal and the cancelled prompt return above this line, so they leave the former
    // secondary volume in place.
    GyFree(doc.m_pSecondaryVMR);
    // Cleared before SecondaryVolumeReplaced runs, so that the document does not hold a pointer to
    // the freed block meanwhile.
    doc.m_pSecondaryVMR = nullptr;
    doc.SecondaryVolumeReplaced();
    // Each dimension is widened before multiplying: 2048 x 2048 x 2048 is 8589934592, too large
    // for a 32-bit int. A zero dimension gives no allocation and ends in the memory message below.
    const std::size_t voxels = std::size_t(doc.m_nDimX) * std::size_t(doc.m_nDimY) * std::size_t(doc.m_nDimZ);
    doc.m_pSecondaryVMR = voxels ? GyAlloc<unsigned char>(voxels) : nullptr;
    if (!doc.m_pSecondaryVMR) {
        GyMessageBox("ERROR: Insufficient memory!");
        return false;
    }
    std::memset(doc.m_pSecondaryVMR, 0, voxels);
    doc.m_nSecondaryDimZ = doc.m_nDimZ;
    doc.m_strSecondaryVMRName = "CortexMaskOverVTC.vmr";
    doc.m_strSecondaryVMRPath = (std::filesystem::path(MaskDocumentFolder(doc)) / "CortexMaskOverVTC.vmr").string();

    // The first time point of every grid voxel.
    const std::uint64_t n = grid.Cells();
    std::vector<std::uint16_t> first;
    const std::uint64_t volumes = std::uint64_t(doc.m_nVTCVolumes);
    if (doc.m_pVTCData) {
        first.resize(std::size_t(n));
        // The time points of one voxel lie side by side, so voxel i starts at i * volumes. With
        // 200 volumes, voxel 3 has its first value at index 600.
        for (std::uint64_t i = 0; i < n; ++i)
            first[std::size_t(i)] = doc.m_pVTCData[i * volumes];
    } else if (doc.HasLinkedVTC() && doc.m_pVTCFile->Header().Voxels() == n) {
        // The buffer has room for exactly n values, hence the test that the linked file's header
        // has the same voxel count.
        first.resize(std::size_t(n));
        if (!doc.m_pVTCFile->ReadVolume(0, first.data())) {
            GyMessageBox("ERROR: Can not read the first volume of the linked VTC file.");
            return false;
        }
    } else {
        GyMessageBox("ERROR: Insufficient memory for creating VTC volume!");
        return false;
    }
    CortexMaskBuild build;
    // The builder gets its values through a callback by grid index, so it works the same for VTC
    // data in memory and for a linked file.
    if (!BuildCortexMask(grid, [&](std::uint64_t i) { return first[std::size_t(i)]; }, g_nFuncIntensityThreshold,
                         g_fFuncBrightnessScale, g_fFuncDevScale, surface.meshes, surface.depthStart,
                         surface.depthEnd, build)) {
        GyMessageBox("ERROR: Insufficient memory for creating VTC volume!");
        return false;
    }
    // WriteCortexMaskFile takes grid and cells from the document, so both are set before the call.
    SetMaskGrid(doc, grid);
    doc.m_pCortexMask = build.cells;
    WriteCortexMaskFile(doc, path);
    FillMaskOverlay(grid, build, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, doc.m_pSecondaryVMR);

    // The overlay and the file are done with the cells by now. Clearing alone would keep the
    // vector's capacity, so shrink_to_fit asks for the memory back.
    doc.m_pCortexMask.clear();
    doc.m_pCortexMask.shrink_to_fit();
    // The mask over the anatomy is what the planes show now.
    if (doc.m_nLinkDirection == 0)
        doc.m_nLinkDirection = 1;
    doc.UpdateTitle();
    // With the tools sheet open, its values are changed and applied, so sheet and document agree.
    // Without a sheet the view is redrawn directly.
    if (C3DPropertySheet* sheet = VolumeToolsSheet(doc)) {
        sheet->m_values.spatialTransf.bShow3DRef = 0;
        sheet->m_values.spatialTransf.bOverlay3DMap = 0;
        sheet->ApplyToDocument();
    } else if (IDocumentView* view = doc.GetView()) {
        view->RenderAndDraw();
    }
    char text[160];
    std::snprintf(text, sizeof text, "%i surface voxels, %i full Talairach-restricted 3D space voxels\n(voxel size: 3mm x 3mm x 3mm)",
                  build.surfaceVoxels, int(n));
    GyMessageBox(text);
    return true;
}

// The file is read into local variables, and the document's cells and grid are replaced only on
// success. Each failing case clears m_strCortexMaskFile.
bool LoadCortexMask(CGyroluxDoc& doc, bool bCheckAgainstVTC)
{
    const MaskGrid vtc = VtcGrid(doc);
    MaskGrid grid;
    std::vector<std::uint16_t> cells;
    int count = 0;
    std::string message;
    // A null grid pointer leaves out the comparison with the VTC, which lets masks be combined
    // without a matching VTC.
    switch (ReadMaskFile(doc.m_strCortexMaskFile, bCheckAgainstVTC ? &vtc : nullptr, grid, cells, count, message)) {
    case CortexMaskStatus::Done:
        break;
    case CortexMaskStatus::CannotOpen:
        GyMessageBox("Can not open mask file, cortex-based statistics turned off !\n" + doc.m_strCortexMaskFile);
        TurnCortexStatisticsOff(doc);
        doc.m_nMaskVoxels = 0;
        return false;
    case CortexMaskStatus::Mismatch:
        GyMessageBox("Mask file does not fit VTC file, cortex-based statistics turned off !\n" +
                     doc.m_strCortexMaskFile);
        TurnCortexStatisticsOff(doc);
        return false;
    case CortexMaskStatus::OutOfMemory:
        GyMessageBox("ERROR: Insufficient memory for creating VTC mask volume!");
        TurnCortexStatisticsOff(doc);
        return false;
    case CortexMaskStatus::Malformed:
        GyMessageBox(message + "\nCortex-based statistics turned off !", MB_OK | MB_ICONERROR);
        TurnCortexStatisticsOff(doc);
        return false;
    }
    doc.m_pCortexMask = std::move(cells);
    SetMaskGrid(doc, grid);
    doc.m_nMaskVoxels = count;
    return true;
}

// The mask in memory sets the grid that the file has to match. Unlike a failed load, a failed
// merge does not touch the statistics setting or the file name.
bool MergeCortexMaskFile(CGyroluxDoc& doc, const std::string& path)
{
    std::string message;
    switch (MergeMaskFile(path, MaskGridOf(doc), doc.m_pCortexMask, message)) {
    case CortexMaskStatus::Done:
        return true;
    case CortexMaskStatus::Mismatch:
        GyMessageBox("ERROR: Mask files do not have the same resolution or dimensions !");
        return false;
    case CortexMaskStatus::Malformed:
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    default:
        GyMessageBox("Can not open mask file!\n" + path);
        return false;
    }
}

bool WriteCortexMaskFile(CGyroluxDoc& doc, const std::string& path)
{
    std::string message;
    if (!WriteMaskFile(path, MaskGridOf(doc), doc.m_pCortexMask, message)) {
        GyMessageBox(message);
        return false;
    }
    return true;
}

std::string CombinedMaskOverInputs(const CGyroluxDoc& doc, const std::vector<std::string>& masks,
                                   const std::string& outPath)
{
    std::vector<InputFile> inputs;
    for (const std::string& mask : masks)
        inputs.push_back({"mask file", mask});
    return DocumentOutputOverInput(doc, outPath, "the combining of the cortex masks", inputs);
}

bool CombineCortexMasks(CGyroluxDoc& doc, const std::string& outPath)
{
    // The smaller of list size and m_nMaskFiles counts, with negatives taken as 0. A list of 3
    // with m_nMaskFiles 5 gives 3; with -1 it gives 0, and the function returns without a message.
    const std::size_t count = std::min<std::size_t>(doc.m_astrMaskFiles.size(), std::size_t(std::max(0, doc.m_nMaskFiles)));
    if (count < 2)
        return false;
    const std::vector<std::string> masks(doc.m_astrMaskFiles.begin(),
                                         doc.m_astrMaskFiles.begin() + static_cast<std::ptrdiff_t>(count));
    // Tested before anything is loaded, so a refusal leaves the document's mask and file name
    // unchanged.
    if (const std::string refused = CombinedMaskOverInputs(doc, masks, outPath); !refused.empty()) {
        GyErrorBox(refused);
        return false;
    }
    // LoadCortexMask takes its path from this field, so the first file is put there for the call.
    // Still being set afterwards means that the load succeeded.
    doc.m_strCortexMaskFile = doc.m_astrMaskFiles[0];
    LoadCortexMask(doc, false);
    if (doc.m_strCortexMaskFile.empty())
        return false;
    doc.m_strCortexMaskFile.clear();
    // File 0 is already in memory and sets the grid. With three files, 1 and 2 are merged into it,
    // and a failure at either returns before the write.
    for (std::size_t f = 1; f < count; ++f)
        if (!MergeCortexMaskFile(doc, doc.m_astrMaskFiles[f]))
            return false;
    return WriteCortexMaskFile(doc, outPath);
}

std::string DefaultCombinedMaskPath()
{
    // The error_code form reports a failure here instead of throwing. The fallback is then a bare
    // relative name.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) {
        GyMessageBox("ERROR: Unable to get current working directory.");
        return "subjects.msk";
    }
    return (cwd / "subjects.msk").string();
}

void OnCombineCortexMasks(CGyroluxDoc& doc)
{
    CombineCortexMasksValues values;
    values.m_strResultFile = DefaultCombinedMaskPath();
    IDocumentView* view = doc.GetView();
    CCombineCortexMasksDlg dlg(&doc, view ? view->ViewWidget() : nullptr);
    dlg.m_values = values;
    if (dlg.DoModal() != IDOK)
        return;
    // List and count are set together, since CombineCortexMasks uses the smaller of the two. A
    // cancelled dialog has returned by now and leaves both as they were.
    doc.m_astrMaskFiles = dlg.m_values.files;
    doc.m_nMaskFiles = int(doc.m_astrMaskFiles.size());
    CombineCortexMasks(doc, dlg.m_values.m_strResultFile);
}
