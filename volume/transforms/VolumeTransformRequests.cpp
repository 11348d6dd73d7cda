#include "volume/transforms/VolumeTransformRequests.h"
#include "platform/Processors.h"

#include <QApplication>

#include <algorithm>
#include <cstring>
#include <thread>

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "volume/tools/3DPropertyPage1.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/VolumeOutputFiles.h"
#include "volume/transforms/VolumeTransform.h"

using namespace gy;

namespace {

CubeTransformRequest RequestOfDocument(const CGyroluxDoc& doc)
{
    CubeTransformRequest r;
    r.geometry = ResliceGeometryOfDocument(doc);
    r.sampler = SamplerOfDocument(doc);
    r.inverse = doc.m_bInverseTransform != 0;
    r.threads = ResamplingThreads();
    return r;
}

bool VolumePresent(const CGyroluxDoc& doc)
{
    return doc.m_pVMRData && doc.m_nDimX > 0 && doc.m_nDimY > 0 && doc.m_nDimZ > 0;
}

// The volume tools show the replaced volume's sizes and cursor, so that the
// next apply of the tools does not move the cursor back.
void ShowReplacedVolumeInTools(CGyroluxDoc& doc)
{
    C3DPropertySheet* sheet = VolumeToolsSheet(doc);
    if (!sheet)
        return;
    CoordsPageValues& c = sheet->m_values.coords;
    c.fCursor[0] = doc.m_fCursorX;
    c.fCursor[1] = doc.m_fCursorY;
    c.fCursor[2] = doc.m_fCursorZ;
    const int held = c.bApplyImmediately;
    c.bApplyImmediately = 0;
    sheet->m_Page1->SetRanges(doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ);
    sheet->m_Page1->ShowCursor(c.fCursor);
    c.bApplyImmediately = held;
    // A resized volume lost its second volume: "Show 3D ref" went off.
    sheet->TakeDisplaySwitchesFromDocument();
}

}  // namespace

ResliceGeometry ResliceGeometryOfDocument(const CGyroluxDoc& doc)
{
    ResliceGeometry g;
    g.cursorX = doc.m_fCursorX;
    g.cursorY = doc.m_fCursorY;
    g.cursorZ = doc.m_fCursorZ;
    g.angleTraCor = doc.m_fAngleTraCor;
    g.angleTraSag = doc.m_fAngleTraSag;
    g.angleSagCor = doc.m_fAngleSagCor;
    g.fovX = doc.m_fFOVX;
    g.fovY = doc.m_fFOVY;
    g.fovZ = doc.m_fFOVZ;
    return g;
}

SamplerSettings SamplerOfDocument(const CGyroluxDoc& doc)
{
    SamplerSettings s;
    s.sinc = doc.m_bSincInterpolation != 0;
    s.trilinear = doc.m_bTrilinearInterpolation != 0;
    s.sincRadius = ClampSincRadius(doc.m_nSincRadius);
    return s;
}

int ResamplingThreads()
{
    return static_cast<int>(std::clamp(AllowedProcessorCount(), 1u, 32u));
}

bool TransformVMR(CGyroluxDoc& doc, bool bReplace)
{
    doc.m_bTransformVMRRequest = 0;
    if (!VolumePresent(doc)) {
        GyMessageBox("ERROR: There is no volume to transform.", MB_OK | MB_ICONERROR);
        return false;
    }
    const GyWaitCursor wait;
    const VolumeView<std::uint8_t> source{doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ};
    // The map block travels with the volume; only mode 1 is written.
    const std::uint8_t* block = doc.m_nByteMapMode != 0 ? doc.m_pByteMapLags : nullptr;
    std::vector<std::uint8_t> cube, blockCube;
    std::string message;
    if (!TransformVMRToCube(source, block, RequestOfDocument(doc), cube, block ? &blockCube : nullptr, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!message.empty())
        GyMessageBox(message, MB_OK | MB_ICONWARNING);

    if (!bReplace) {
        const std::uint8_t* written = doc.m_nByteMapMode == 1 && block ? blockCube.data() : nullptr;
        if (!WriteOldLayoutVmr(doc.m_strExportFile, cube.data(), written, kCubeSide, kCubeSide, kCubeSide,
                               doc.m_nLags, message)) {
            GyMessageBox(message, MB_OK | MB_ICONERROR);
            return false;
        }
        return true;
    }

    // The 16-bit volume is turned with the anatomy, so that it keeps matching it.
    std::vector<std::uint16_t> cube16;
    if (doc.m_pV16Data &&
        !TransformV16ToCube({doc.m_pV16Data, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ}, RequestOfDocument(doc), cube16,
                            message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    // A volume of other sizes drops the secondary volume: its unsaved
    // changes are not lost without a question.
    const bool resizes = doc.m_nDimX != kCubeSide || doc.m_nDimY != kCubeSide || doc.m_nDimZ != kCubeSide;
    if (resizes && !doc.MayReplaceSecondaryVolume())
        return false;
    // Everything new is in place before anything old is given up.
    unsigned char* volume = GyAlloc<unsigned char>(kCubeVoxels);
    unsigned char* newBlock = block ? GyAlloc<unsigned char>(kCubeVoxels) : nullptr;
    uint16_t* v16 = doc.m_pV16Data ? GyAlloc<uint16_t>(kCubeVoxels) : nullptr;
    if (!volume || (block && !newBlock) || (doc.m_pV16Data && !v16)) {
        GyFree(volume);
        GyFree(newBlock);
        GyFree(v16);
        GyMessageBox("Insufficient memory!", MB_OK | MB_ICONERROR);
        return false;
    }
    std::memcpy(volume, cube.data(), kCubeVoxels);
    if (newBlock)
        std::memcpy(newBlock, blockCube.data(), kCubeVoxels);
    if (v16)
        std::memcpy(v16, cube16.data(), kCubeVoxels * sizeof(uint16_t));
    const bool resized = resizes;
    GyFree(doc.m_pVMRData);
    GyFree(doc.m_pByteMapLags);
    doc.m_pVMRData = volume;
    doc.m_pByteMapLags = newBlock;
    if (!newBlock)
        doc.m_nByteMapMode = 0;
    if (v16) {
        GyFree(doc.m_pV16Data);
        doc.m_pV16Data = v16;
    }
    if (resized) {
        // Buffers of the old sizes would be read past their ends.
        GyFree(doc.m_pByteMap);
        GyFree(doc.m_pByteMap2);
        doc.m_bShowMap1 = doc.m_bShowMap2 = 0;
        GyFree(doc.m_pSecondaryVMR);
        doc.m_nSecondaryDimZ = 0;
        doc.SecondaryVolumeReplaced();
        doc.m_bShow3DRef = 0;
        if (doc.m_nLinkDirection != 0)
            doc.m_nLinkDirection = 0;
        doc.UpdateTitle();
    }
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = kCubeSide;
    doc.m_fCursorX = doc.m_fCursorY = doc.m_fCursorZ = 128.0f;
    // The version-2 header values described the old grid.
    doc.m_bVMRHeaderFromFile = 0;
    doc.InvalidateMapClusterSizes();
    doc.SetModifiedFlag(true);
    ShowReplacedVolumeInTools(doc);
    return true;
}

bool TransformVMP(CGyroluxDoc& doc)
{
    doc.m_bTransformVMPRequest = 0;
    MapSet maps;
    maps.values = doc.m_pMap3D;
    maps.maps = std::max(1, doc.m_nMaps);
    maps.box = MapBox{doc.m_nMapXStart, doc.m_nMapXEnd, doc.m_nMapYStart,
                      doc.m_nMapYEnd,   doc.m_nMapZStart, doc.m_nMapZEnd};
    maps.mapType = doc.m_nMapType;
    if (!maps.Valid() || !VolumePresent(doc)) {
        GyMessageBox("ERROR: No 3D float map available.", MB_OK | MB_ICONERROR);
        return false;
    }
    const GyWaitCursor wait;
    TransformedMaps out;
    std::string message;
    if (!TransformMapsToCube(maps, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, RequestOfDocument(doc), out, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    VmpHeaderValues header;
    header.mapType = doc.m_nMapType;
    header.lags = doc.m_nLags;
    header.clusterSize = doc.m_nClusterSize;
    header.thresholdMin = doc.m_fMapThresholdMin;
    header.thresholdMax = doc.m_fMapThresholdMax;
    header.df1 = doc.m_nMapDF1;
    header.df2 = doc.m_nMapDF2;
    header.names = doc.m_astrMapNames;
    if (!WriteTransformedMapsFile(doc.m_strExportFile, header, kCubeSide, kCubeSide, kCubeSide, out, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool CarryOutTransformRequests(CGyroluxDoc& doc)
{
    bool replaced = false;
    if (doc.m_bTransformVMRRequest) {
        const bool replace = doc.m_bReplaceVMR != 0;
        replaced = TransformVMR(doc, replace) && replace;
    }
    if (doc.m_bTransformVMPRequest)
        TransformVMP(doc);
    return replaced;
}
