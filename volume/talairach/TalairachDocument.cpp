#include "volume/talairach/TalairachDocument.h"
#include "platform/Processors.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <thread>

#include "document/GyroluxDoc.h"
#include "platform/FileIdentity.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "volume/talairach/TalFile.h"
#include "volume/VolumeOutputFiles.h"

using namespace gy;

namespace {

int MachineThreads()
{
    return static_cast<int>(std::min(AllowedProcessorCount(), 64u));
}

// The wait cursor while a transformation runs (only with a window).
bool Fail(const std::string& message)
{
    GyMessageBox(message, MB_OK | MB_ICONERROR);
    return false;
}

void Warn(const std::string& message)
{
    if (!message.empty())
        GyMessageBox(message, MB_OK | MB_ICONWARNING);
}

}  // namespace

TalLandmarks DocumentTalLandmarks(const CGyroluxDoc& doc)
{
    TalLandmarks l;
    for (int i = 0; i < kTalLandmarkCount; ++i)
        for (int k = 0; k < 3; ++k)
            l.point[i][k] = doc.m_aLandmarks[i][k];
    return l;
}

void SetDocumentTalLandmarks(CGyroluxDoc& doc, const TalLandmarks& l)
{
    for (int i = 0; i < kTalLandmarkCount; ++i)
        for (int k = 0; k < 3; ++k)
            doc.m_aLandmarks[i][k] = l.point[i][k];
}

TalairachRequest DocumentTalairachRequest(const CGyroluxDoc& doc, bool inverse)
{
    TalairachRequest r;
    r.landmarks = DocumentTalLandmarks(doc);
    r.sampler.sinc = doc.m_bSincInterpolation != 0;
    r.sampler.trilinear = doc.m_bTrilinearInterpolation != 0;
    r.sampler.sincRadius = doc.m_nSincRadius;
    r.inverse = inverse;
    r.threads = MachineThreads();
    return r;
}

bool TalairachTransformVMRToFile(CGyroluxDoc& doc, const std::string& path, bool inverse)
{
    if (!doc.m_pVMRData || doc.m_nDimX <= 0 || doc.m_nDimY <= 0 || doc.m_nDimZ <= 0)
        return Fail("ERROR: There is no volume to transform.");
    const GyWaitCursor wait;
    const TalairachRequest request = DocumentTalairachRequest(doc, inverse);
    const bool withBlock = doc.m_nByteMapMode == 1 && doc.m_pByteMapLags != nullptr;
    std::vector<std::uint8_t> out, block;
    std::string message;
    if (!TalairachTransformVMR({doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ},
                               withBlock ? doc.m_pByteMapLags : nullptr, request, out, withBlock ? &block : nullptr,
                               message))
        return Fail(message);
    const std::string warning = message;
    if (!WriteOldLayoutVmr(path, out.data(), withBlock ? block.data() : nullptr, doc.m_nDimX, doc.m_nDimY,
                           doc.m_nDimZ, doc.m_nLags, message))
        return Fail(message);
    Warn(warning);
    return true;
}

bool TalairachTransformVMPToFile(CGyroluxDoc& doc, const std::string& path, bool inverse)
{
    if (!doc.m_pMap3D)
        return Fail("ERROR: No 3D float map available.");
    MapSet maps;
    maps.values = doc.m_pMap3D;
    maps.maps = std::max(1, doc.m_nMaps);
    maps.box.xStart = doc.m_nMapXStart;
    maps.box.xEnd = doc.m_nMapXEnd;
    maps.box.yStart = doc.m_nMapYStart;
    maps.box.yEnd = doc.m_nMapYEnd;
    maps.box.zStart = doc.m_nMapZStart;
    maps.box.zEnd = doc.m_nMapZEnd;
    maps.mapType = doc.m_nMapType;
    const GyWaitCursor wait;
    TransformedMaps out;
    std::string message;
    if (!TalairachTransformMaps(maps, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, DocumentTalairachRequest(doc, inverse),
                                out, message))
        return Fail(message);
    VmpHeaderValues header;
    header.mapType = doc.m_nMapType;
    header.lags = doc.m_nLags;
    header.clusterSize = doc.m_nClusterSize;
    header.thresholdMin = doc.m_fMapThresholdMin;
    header.thresholdMax = doc.m_fMapThresholdMax;
    header.df1 = doc.m_nMapDF1;
    header.df2 = doc.m_nMapDF2;
    header.names = doc.m_astrMapNames;
    // The maps keep their resolution; the box lies in the 256-voxel grid of
    // Talairach space along the third axis.
    if (!WriteTransformedMapsFile(path, header, doc.m_nDimX, doc.m_nDimY, 256, out, message,
                                  std::max(1, doc.m_nMapResolution)))
        return Fail(message);
    return true;
}

bool TalairachScaleV16ToFile(CGyroluxDoc& doc, const std::string& path, bool inverse)
{
    if (!doc.m_pV16Data || doc.m_nDimX <= 0 || doc.m_nDimY <= 0 || doc.m_nDimZ <= 0)
        return Fail("ERROR: There is no 16-bit volume to transform.");
    const GyWaitCursor wait;
    std::vector<std::uint16_t> out;
    std::string message;
    if (!TalairachTransformV16({doc.m_pV16Data, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ},
                               DocumentTalairachRequest(doc, inverse), out, message))
        return Fail(message);
    if (!WriteV16File(path, out.data(), doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, message))
        return Fail(message);
    return true;
}

TrfRecord DocumentTrfRecord(const CGyroluxDoc& doc)
{
    TrfRecord r;
    r.position[0] = doc.m_fCursorX;
    r.position[1] = doc.m_fCursorY;
    r.position[2] = doc.m_fCursorZ;
    r.angleTraCor = doc.m_fAngleTraCor;
    r.angleTraSag = doc.m_fAngleTraSag;
    r.angleSagCor = doc.m_fAngleSagCor;
    r.fovX = doc.m_fFOVX;
    r.fovY = doc.m_fFOVY;
    r.fovZ = doc.m_fFOVZ;
    r.slices = doc.m_nSlabSlices;
    r.thickness = doc.m_fSlabThickness;
    r.gap = doc.m_fSlabGap;
    r.coordinateSystem = doc.m_nCoordinateSystem;
    return r;
}

void SetDocumentTrfRecord(CGyroluxDoc& doc, const TrfRecord& r)
{
    doc.m_fCursorX = r.position[0];
    doc.m_fCursorY = r.position[1];
    doc.m_fCursorZ = r.position[2];
    doc.m_fAngleTraCor = r.angleTraCor;
    doc.m_fAngleTraSag = r.angleTraSag;
    doc.m_fAngleSagCor = r.angleSagCor;
    doc.m_fFOVX = r.fovX;
    doc.m_fFOVY = r.fovY;
    doc.m_fFOVZ = r.fovZ;
    doc.m_nSlabSlices = std::max(1, r.slices);
    doc.m_fSlabThickness = r.thickness;
    doc.m_fSlabGap = r.gap;
    doc.m_nCoordinateSystem = r.coordinateSystem;
}

bool ReadTrfFileIntoDocument(CGyroluxDoc& doc, const std::string& path)
{
    TrfRecord r = DocumentTrfRecord(doc);
    std::string message;
    if (!ReadTrfFile(path, r, message))
        return Fail(message);
    SetDocumentTrfRecord(doc, r);
    doc.m_strTrfFileRead = HeldFilePath(path);
    return true;
}

bool ReadTalFileIntoDocument(CGyroluxDoc& doc, const std::string& path)
{
    TalLandmarks l = DocumentTalLandmarks(doc);
    std::string message;
    if (!ReadTalFile(path, l, message))
        return Fail(message);
    SetDocumentTalLandmarks(doc, l);
    doc.m_bTalLandmarksSet = 1;
    doc.m_strTalFileRead = HeldFilePath(path);
    return true;
}
