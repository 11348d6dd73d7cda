#include "volume/v16/V16DocumentTools.h"
#include "platform/Processors.h"

#include <QApplication>
#include <QCursor>

#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "platform/WaitCursor.h"
#include "volume/VolumeOutputFiles.h"
#include "volume/transforms/VolumeTransform.h"
#include "volume/transforms/VolumeTransformRequests.h"
#include "volume/v16/WMIntensityFit.h"

namespace {

const char* const kNoV16 = "ERROR: No original 16 bit data set loaded!";

// The wait cursor while a routine runs (only with a user interface).
bool HasVolume(const CGyroluxDoc& doc)
{
    return doc.m_nDimX > 0 && doc.m_nDimY > 0 && doc.m_nDimZ > 0;
}

std::size_t V16VoxelCount(const CGyroluxDoc& doc)
{
    return static_cast<std::size_t>(doc.m_nDimX) * static_cast<std::size_t>(doc.m_nDimY) *
           static_cast<std::size_t>(doc.m_nDimZ);
}

// Puts a computed volume in place of the document's 16-bit volume.
bool ReplaceV16(CGyroluxDoc& doc, const std::vector<std::uint16_t>& voxels)
{
    if (voxels.size() != V16VoxelCount(doc))
        return false;
    uint16_t* fresh = GyAlloc<uint16_t>(voxels.size());
    if (fresh == nullptr) {
        GyMessageBox("Insufficient memory!", MB_OK | MB_ICONERROR);
        return false;
    }
    std::memcpy(fresh, voxels.data(), voxels.size() * sizeof(uint16_t));
    GyFree(doc.m_pV16Data);
    doc.m_pV16Data = fresh;
    return true;
}

// The values of a caller without the dialog may be out of range: say so and do nothing.
bool ValuesValid(const gy::V16ToolsValues& values)
{
    std::string message;
    if (values.Validate(message))
        return true;
    GyMessageBox(message, MB_OK | MB_ICONERROR);
    return false;
}

int WorkerThreads()
{
    return static_cast<int>(AllowedProcessorCount());
}

void SetDocumentGeometry(CGyroluxDoc& doc, const gy::ResliceGeometry& g)
{
    doc.m_fCursorX = g.cursorX;
    doc.m_fCursorY = g.cursorY;
    doc.m_fCursorZ = g.cursorZ;
    doc.m_fAngleTraCor = g.angleTraCor;
    doc.m_fAngleTraSag = g.angleTraSag;
    doc.m_fAngleSagCor = g.angleSagCor;
    doc.m_fFOVX = g.fovX;
    doc.m_fFOVY = g.fovY;
    doc.m_fFOVZ = g.fovZ;
}

}  // namespace

void ComputeV16Statistics(CGyroluxDoc& doc)
{
    if (!doc.m_pV16Data || !HasVolume(doc))
        return;
    const gy::V16Statistics s = gy::ComputeV16Statistics(doc.m_pV16Data, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ);
    doc.m_nV16Min = s.min;
    doc.m_nV16Max = s.max;
    doc.m_nV16Median = s.median;
}

bool LoadV16(CGyroluxDoc& doc, const std::string& path)
{
    std::vector<std::uint16_t> voxels;
    int x = 0, y = 0, z = 0;
    std::string message;
    if (!HasVolume(doc)) {
        GyMessageBox(gy::kV16SizeMismatch, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!gy::ReadV16File(path, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, voxels, x, y, z, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!ReplaceV16(doc, voxels))
        return false;
    doc.m_strV16File = HeldFilePath(path);
    ComputeV16Statistics(doc);
    return true;
}

bool SaveV16(CGyroluxDoc& doc, const std::string& path)
{
    if (!doc.m_pV16Data || !HasVolume(doc)) {
        GyMessageBox(kNoV16, MB_OK | MB_ICONERROR);
        return false;
    }
    // Not over a file the document reads or holds; over the 16-bit volume
    // it was loaded from it may write.
    if (!OutputKeepsInputs(doc, path, "the 16-bit volume save", {}, kDocV16File))
        return false;
    std::string message;
    if (!gy::WriteV16File(path, doc.m_pV16Data, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    doc.m_strV16File = HeldFilePath(path);
    return true;
}

bool CanSaveV16(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_pV16Data != nullptr;
}

bool ConvertV16ToVMR(CGyroluxDoc& doc, const gy::V16ToolsValues& values)
{
    if (!doc.m_pV16Data || !doc.m_pVMRData || !HasVolume(doc) || !ValuesValid(values))
        return false;
    {
        GyWaitCursor wait;
        gy::V16Statistics s;
        s.min = doc.m_nV16Min;
        s.max = doc.m_nV16Max;
        s.median = doc.m_nV16Median;
        const gy::V16Window window = gy::ConversionWindow(s, values.nBrightness, values.nContrast);
        gy::ConvertV16To8Bit(doc.m_pV16Data, V16VoxelCount(doc), window, doc.m_pVMRData);
        g_nConvert16To8BitBrightness = values.nBrightness;
        g_nConvert16To8BitContrast = values.nContrast;
    }
    // The volume's voxels are new: a save writes them.
    doc.SetModifiedFlag(true);
    if (IDocumentView* view = doc.GetView())
        view->RenderAndDraw();
    return true;
}

bool InvertV16(CGyroluxDoc& doc, const gy::V16ToolsValues& values)
{
    if (!doc.m_pV16Data || !HasVolume(doc) || !ValuesValid(values))
        return false;
    {
        GyWaitCursor wait;
        gy::InvertV16(doc.m_pV16Data, V16VoxelCount(doc));
        ComputeV16Statistics(doc);
    }
    ConvertV16ToVMR(doc, values);
    return true;
}

bool FitWMIntensityPolynomial(CGyroluxDoc& doc, int nOrder, bool bShowFit, bool bMultiplicative)
{
    if (!doc.IsVMR())
        return false;
    if (!doc.m_pV16Data || !doc.m_pVMRData || !HasVolume(doc)) {
        GyMessageBox(kNoV16, MB_OK | MB_ICONERROR);
        return false;
    }
    gy::WMFitRequest rq;
    rq.labels = doc.m_pVMRData;
    rq.v16 = doc.m_pV16Data;
    rq.dimX = doc.m_nDimX;
    rq.dimY = doc.m_nDimY;
    rq.dimZ = doc.m_nDimZ;
    rq.order = nOrder;
    rq.multiplicative = bMultiplicative;
    rq.keepField = bShowFit;
    gy::WMFitResult result;
    std::string message;
    bool fitted;
    {
        GyWaitCursor wait;
        fitted = gy::FitWMIntensityPolynomial(rq, result, message);
    }
    if (!fitted) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    GySetStatusText(result.report);
    // Everything new is at hand before anything is replaced.
    unsigned char* field = nullptr;
    if (bShowFit) {
        field = GyAlloc<unsigned char>(result.field.size());
        if (field == nullptr) {
            GyMessageBox("Insufficient memory!", MB_OK | MB_ICONERROR);
            return false;
        }
        std::memcpy(field, result.field.data(), result.field.size());
    }
    if (!ReplaceV16(doc, result.corrected)) {
        GyFree(field);
        return false;
    }
    if (field != nullptr && !doc.MayReplaceSecondaryVolume())
        GyFree(field);  // the corrected volume stands; the fit's field is not shown
    if (field != nullptr) {
        GyFree(doc.m_pSecondaryVMR);
        doc.m_pSecondaryVMR = field;
        doc.SecondaryVolumeReplaced();
        doc.m_nSecondaryDimZ = doc.m_nDimZ;
        doc.UpdateTitle();
    }
    return true;
}

bool CorrectV16Inhomogeneity(CGyroluxDoc& doc, const gy::V16ToolsValues& values)
{
    if (!doc.m_pV16Data) {
        GyMessageBox(kNoV16, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!ValuesValid(values))
        return false;
    if (!FitWMIntensityPolynomial(doc, values.nFitOrder, values.bVisualizeFit != 0, values.bMultiplicativeModel != 0))
        return false;
    ComputeV16Statistics(doc);
    ConvertV16ToVMR(doc, values);
    return true;
}

bool ShiftV16(CGyroluxDoc& doc, const gy::V16ToolsValues& values, gy::V16Axis axis)
{
    if (!doc.m_pV16Data || !HasVolume(doc) || !ValuesValid(values))
        return false;
    uint16_t* shifted = GyAlloc<uint16_t>(V16VoxelCount(doc));
    if (shifted == nullptr) {
        GyMessageBox("Insufficient memory!", MB_OK | MB_ICONERROR);
        return false;
    }
    {
        GyWaitCursor wait;
        if (!gy::ShiftV16(doc.m_pV16Data, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, axis, values.nShiftStep,
                          values.bApplyCyclic != 0, shifted)) {
            GyFree(shifted);
            return false;
        }
    }
    GyFree(doc.m_pV16Data);
    doc.m_pV16Data = shifted;
    ConvertV16ToVMR(doc, values);
    return true;
}

bool TransformV16(CGyroluxDoc& doc, const std::string& path, bool bTrilinear, bool bSinc, int nSincRadius,
                  bool bInverse)
{
    if (!doc.m_pV16Data || !HasVolume(doc)) {
        GyMessageBox(kNoV16, MB_OK | MB_ICONERROR);
        return false;
    }
    gy::CubeTransformRequest rq;
    rq.geometry = ResliceGeometryOfDocument(doc);
    rq.sampler.sinc = bSinc;
    rq.sampler.trilinear = bTrilinear;
    rq.sampler.sincRadius = nSincRadius;
    rq.inverse = bInverse;
    rq.threads = WorkerThreads();
    // The transformed volume replaces no file the document reads or holds,
    // the 16-bit volume it transforms included.
    if (!OutputKeepsInputs(doc, path, "the 16-bit transformation"))
        return false;
    std::vector<std::uint16_t> cube;
    std::string message;
    GyWaitCursor wait;
    const gy::VolumeView<std::uint16_t> source{doc.m_pV16Data, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ};
    if (!gy::TransformV16ToCube(source, rq, cube, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!message.empty())
        GyMessageBox(message, MB_OK | MB_ICONWARNING);
    if (!gy::WriteV16File(path, cube.data(), gy::kCubeSide, gy::kCubeSide, gy::kCubeSide, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool ExportV16(CGyroluxDoc& doc, const gy::V16ToolsValues& values, const std::string& path, bool bBackward)
{
    if (!ValuesValid(values))
        return false;
    return TransformV16(doc, path, values.bTrilinear != 0, values.bSinc != 0, values.nSincRadius, bBackward);
}

bool SetUpV16IsoVoxel(CGyroluxDoc& doc, gy::V16ToolsValues& values, const gy::IsoVoxelRequest& request)
{
    if (!HasVolume(doc))
        return false;
    gy::ResliceGeometry geometry = ResliceGeometryOfDocument(doc);
    gy::SamplerSettings sampler;
    sampler.sinc = values.bSinc != 0;
    sampler.trilinear = values.bTrilinear != 0;
    sampler.sincRadius = values.nSincRadius;
    std::string message;
    if (!gy::SetUpIsoVoxel(request, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, geometry, sampler, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    values.bSinc = sampler.sinc ? 1 : 0;
    values.bTrilinear = sampler.trilinear ? 1 : 0;
    values.nSincRadius = sampler.sincRadius;
    SetDocumentGeometry(doc, geometry);
    return true;
}

bool V16ToIsoVoxel(CGyroluxDoc& doc, gy::V16ToolsValues& values, const gy::IsoVoxelRequest& request,
                   const std::string& path)
{
    if (!doc.m_pV16Data || !SetUpV16IsoVoxel(doc, values, request))
        return false;
    return TransformV16(doc, path, values.bTrilinear != 0, values.bSinc != 0, values.nSincRadius, false);
}

bool V16ToStandardSag(CGyroluxDoc& doc, const gy::V16ToolsValues& values, int nOrientationId, const std::string& path)
{
    if (!doc.m_pV16Data || !HasVolume(doc))
        return false;
    const gy::ResliceGeometry saved = ResliceGeometryOfDocument(doc);
    gy::ResliceGeometry geometry = saved;
    if (!gy::SetUpStandardSag(nOrientationId, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, geometry))
        return false;
    geometry.fovX = geometry.fovY = geometry.fovZ = 256.0f;
    SetDocumentGeometry(doc, geometry);
    const bool written = TransformV16(doc, path, false, false, values.nSincRadius, false);
    SetDocumentGeometry(doc, saved);
    return written;
}
