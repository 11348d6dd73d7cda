#include "volume/resampling/VolumeReslicing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "view2d/ResliceHooks.h"
#include "view2d/ViewToolHooks.h"
#include "volume/resampling/ObliquePlane.h"
#include "volume/resampling/ResliceExports.h"
#include "volume/transforms/VolumeTransformRequests.h"

using namespace gy;

namespace {

// Copies an n x n image (rows `stride` apart) into the quadrant of `side`
// pixels, centre on centre: a quadrant smaller than the image shows its
// middle, a larger one shows it whole. Nothing is written outside the quadrant.
void CopyIntoQuadrant(const std::uint8_t* image, int n, std::ptrdiff_t stride, PixelTarget& picture, int qx, int qy,
                      int side)
{
    const int offset = n / 2 - side / 2;  // image index of quadrant pixel 0
    for (int y = 0; y < side; ++y) {
        const int iy = y + offset;
        if (iy < 0 || iy >= n)
            continue;
        for (int x = 0; x < side; ++x) {
            const int ix = x + offset;
            if (ix >= 0 && ix < n)
                picture.Set(qx + x, qy + y, image[static_cast<std::ptrdiff_t>(iy) * stride + ix]);
        }
    }
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The first 2D map of functional slice i as the projection reads it.
bool FirstSliceMap(const CGyroluxDoc& doc, int slice, SliceMapSource& s)
{
    if (slice < 0 || slice >= 256 || !doc.m_apMap2D1[slice] || doc.m_nMapSliceDimX <= 0 || doc.m_nMapSliceDimY <= 0)
        return false;
    s.values = doc.m_apMap2D1[slice];
    s.width = doc.m_nMapSliceDimX;
    s.height = doc.m_nMapSliceDimY;
    s.mapType = doc.m_nMapType;
    s.lags = doc.m_nLags;
    s.lagMin = doc.m_nLagRangeMin;
    s.lagMax = doc.m_nLagRangeMax;
    s.thresholdMin = doc.m_fMapThresholdMin;
    s.thresholdMax = doc.m_fMapThresholdMax;
    return true;
}

// The reference slice of the shown index in the quadrant (the "Show .FMR
// (.AMR) slice" display). False when the display is off or has no slices.
bool DrawReferenceSlice(CGyroluxDoc& doc, PixelTarget& picture, int qx, int qy, int side)
{
    if (doc.m_bShowFMRSlice != 1 || doc.m_nReferenceAMRSlices <= 0)
        return false;
    const int index = std::clamp(doc.m_nSlabShownSlice - 1, 0, std::min(doc.m_nReferenceAMRSlices, 256) - 1);
    const CDIB* slice = doc.m_apAMRSlices[index];
    if (!slice || slice->GetWidth() != kResliceSide || slice->GetHeight() != kResliceSide) {
        GyMessageBox("Width or height of reference .amr file != 256 pixels!", MB_OK | MB_ICONERROR);
        return true;
    }
    std::vector<std::uint8_t> image(std::size_t(kResliceSide) * kResliceSide, 0);
    for (int y = 0; y < kResliceSide; ++y)
        if (const std::uint8_t* row = slice->GetPixelAddress(0, y))
            std::copy(row, row + kResliceSide, image.begin() + static_cast<std::ptrdiff_t>(y) * kResliceSide);
    // The maps of the slices around the shown one, where their clusters are
    // large enough.
    const int last = std::min(doc.m_nReferenceAMRSlices, 256) - 1;
    for (int k = std::max(0, index - 1); k <= std::min(last, index + 1); ++k) {
        SliceMapSource source;
        if (!FirstSliceMap(doc, k, source))
            continue;
        source.clusterTest = true;
        source.clusterSizes = doc.m_apClusterSizes[k];
        source.minClusterSize = doc.m_nClusterSize;
        PaintSliceMap(source, SliceMapMagnification(kResliceSide, source.width), image.data(), kResliceSide);
    }
    CopyIntoQuadrant(image.data(), kResliceSide, kResliceSide, picture, qx, qy, side);
    return true;
}

// Where the document's volume lies: from the slice positions its header
// keeps when it was made from scanner images of its own sizes, else the
// program's standard arrangement about the volume's centre.
VolumePatientPlacement VolumePlacementOf(const CGyroluxDoc& doc)
{
    const std::uint32_t* h = doc.m_aVMRHeader;
    const auto value = [h](int i) {
        float f = 0.0f;
        std::memcpy(&f, &h[i], sizeof f);
        return double{f};
    };
    if (doc.m_bVMRHeaderFromFile && h[0] == 1 && int(h[11]) == doc.m_nDimY && int(h[12]) == doc.m_nDimX) {
        const double centre[3] = {value(2), value(3), value(4)};
        const double rowDir[3] = {value(5), value(6), value(7)};
        const double colDir[3] = {value(8), value(9), value(10)};
        const double fovRows = value(13), fovColumns = value(14), thickness = value(15), gap = value(16);
        bool usable = fovRows > 0.0 && fovColumns > 0.0 && thickness + gap > 0.0;
        double rowLength = 0.0, colLength = 0.0;
        for (int k = 0; k < 3; ++k) {
            usable = usable && std::isfinite(centre[k]) && std::isfinite(rowDir[k]) && std::isfinite(colDir[k]);
            rowLength += rowDir[k] * rowDir[k];
            colLength += colDir[k] * colDir[k];
        }
        // Directions that are no unit vectors describe no slices.
        usable = usable && std::fabs(rowLength - 1.0) < 1e-3 && std::fabs(colLength - 1.0) < 1e-3;
        if (usable)
            return VolumePatientPlacement::FromSlices(centre, rowDir, colDir, fovRows, fovColumns, thickness, gap,
                                                      doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ);
    }
    const double middle[3] = {double(doc.m_nDimX / 2), double(doc.m_nDimY / 2), double(doc.m_nDimZ / 2)};
    return VolumePatientPlacement::Standard(middle);
}

}  // namespace

ResliceSettings ResliceSettingsOfDocument(const CGyroluxDoc& doc)
{
    ResliceSettings s;
    s.geometry = ResliceGeometryOfDocument(doc);
    s.signConvention = doc.m_bResliceSignConvention != 0;
    s.thickness = doc.m_fSlabThickness;
    s.gap = doc.m_fSlabGap;
    s.slices = std::max(1, doc.m_nSlabSlices);
    s.currentSlice = std::clamp(doc.m_nSlabShownSlice, 1, s.slices);
    s.trilinear = doc.m_bTrilinearInterpolation != 0;
    s.slab = doc.m_bAverageSlabThickness != 0;
    s.talairach = doc.m_bResliceTalairachSpace != 0;
    for (int i = 0; i < kTalLandmarkCount; ++i)
        for (int k = 0; k < 3; ++k)
            s.landmarks.point[i][k] = doc.m_aLandmarks[i][k];
    return s;
}

void RenderObliqueSlice(CGyroluxDoc& doc, PixelTarget& picture, int qx, int qy, int side)
{
    if (!doc.m_pVMRData || doc.m_nDimX <= 0 || doc.m_nDimY <= 0 || doc.m_nDimZ <= 0)
        return;
    ObliquePlaneRequest request;
    request.geometry = ResliceGeometryOfDocument(doc);
    request.sampler = SamplerOfDocument(doc);
    request.showSag = doc.m_bShowSag != 0;
    request.showTra = doc.m_bShowTra != 0;
    request.showCor = doc.m_bShowCor != 0;
    // One plane of nearest or trilinear samples takes about 2 ms on one
    // thread, less than starting threads costs; sinc sums are worth them.
    request.threads = request.sampler.Choice() == Sampler::Sinc ? ResamplingThreads() : 1;
    const int m = ObliquePlaneSide(doc.m_nDimX, doc.m_nDimY);
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(m) * static_cast<std::size_t>(m), 0);
    if (!RenderObliquePlane({doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ}, request, plane.data(), m))
        return;
    CopyIntoQuadrant(plane.data(), m, m, picture, qx, qy, side);
}

void RenderReslicing(CGyroluxDoc& doc, const VolumeRenderInput* planes, PixelTarget& picture, int qx, int qy,
                     int side)
{
    if (!doc.m_pVMRData || doc.m_nDimX <= 0 || doc.m_nDimY <= 0 || doc.m_nDimZ <= 0)
        return;
    const ResliceSettings settings = ResliceSettingsOfDocument(doc);

    ResliceRequests requests;
    requests.seriesExport = doc.m_bExportAMRRequest != 0;
    requests.dicomExport = doc.m_bExportDICOMRequest != 0;
    requests.eachSlice = doc.m_bBuildFromSlicesRequest != 0;
    requests.wholeVolume = doc.m_bResliceWholeVolume != 0;
    requests.talairach = doc.m_bResliceTalairachSpace != 0;
    requests.projectInto3DMap = doc.m_bCreate3DMapRequest != 0;
    requests.projectIntoByteMap = doc.m_bAMRToVMRRequest != 0;

    ResliceOutputs outputs;
    outputs.seriesPath = doc.m_strExportFile;
    outputs.volumePath = doc.m_strExportFile;
    outputs.map3DPath = doc.m_strCreate3DMapFile;
    outputs.byteMapPath = doc.m_strAMRToVMRFile;
    outputs.dicomTemplate = doc.m_strDicomTemplate;
    outputs.dicomDirectory = WithSlash(doc.m_strDicomExportDirectory);
    outputs.dicomPrefix = doc.m_strDicomPrefix;
    outputs.dicomExtension = doc.m_strDicomExtension;
    outputs.dicomPlacement = VolumePlacementOf(doc);

    ResliceMapInputs maps;
    maps.sliceMap = [&doc](int slice, SliceMapSource& s) { return FirstSliceMap(doc, slice, s); };
    // A lag map projected into the byte map needs a lag block beside it.
    if (requests.projectIntoByteMap && doc.m_pByteMap && doc.m_nMapType == MapTypeLag && !doc.m_pByteMapLags) {
        doc.m_pByteMapLags = GyAlloc<unsigned char>(static_cast<std::size_t>(doc.m_nDimX) * doc.m_nDimY *
                                                    doc.m_nDimZ);
        if (doc.m_pByteMapLags)
            doc.m_nByteMapMode = 1;
    }
    maps.byteMap = doc.m_pByteMap;
    maps.lagMap = doc.m_pByteMapLags;
    maps.lags = doc.m_nLags;
    maps.map3DHeader.mapType = doc.m_nMapType;
    maps.map3DHeader.lags = doc.m_nLags;
    maps.map3DHeader.clusterSize = doc.m_nClusterSize;
    maps.map3DHeader.thresholdMin = doc.m_fMapThresholdMin;
    maps.map3DHeader.thresholdMax = doc.m_fMapThresholdMax;
    maps.map3DHeader.df1 = doc.m_nMapDF1;
    maps.map3DHeader.df2 = doc.m_nMapDF2;
    // The overlay colours a voxel where the map does; elsewhere the sampled
    // anatomy stays.
    if (planes && planes->overlay3DMap && planes->volume == doc.m_pVMRData) {
        maps.voxelColour = [planes](int x, int y, int z, std::uint8_t anatomy) {
            const std::uint8_t colour = VolumeVoxelIndex(*planes, x, y, z);
            const std::size_t i =
                (static_cast<std::size_t>(z) * planes->dimY + static_cast<std::size_t>(y)) * planes->dimX + x;
            return colour != planes->volume[i] ? colour : anatomy;
        };
    }

    DicomExportState dicom;
    dicom.m_strDicomPrefix = doc.m_strDicomPrefix;
    dicom.m_strDicomExtension = doc.m_strDicomExtension;
    dicom.m_strDicomTemplate = doc.m_strDicomTemplate;
    dicom.m_strDicomPosPrefix = doc.m_strDicomPosPrefix;
    dicom.m_strDicomPosZ = doc.m_strDicomPosZ;

    ResliceCoordinateTables tables;
    tables.x.swap(doc.m_aResliceTableX);
    tables.y.swap(doc.m_aResliceTableY);
    tables.z.swap(doc.m_aResliceTableZ);

    std::vector<std::uint8_t> quadrant(std::size_t(kResliceSide) * kResliceSide, 0);
    ResliceRunResult result;
    const VolumeView<std::uint8_t> volume{doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ};
    const std::uint8_t* lagBlock = doc.m_nByteMapMode == 1 ? doc.m_pByteMapLags : nullptr;
    // The current slice alone is quicker on one thread; exports use every core.
    const int threads = requests.Any() ? ResamplingThreads() : 1;
    RunReslicePass(volume, lagBlock, doc.m_nLags, settings, requests, outputs, maps, dicom, quadrant.data(),
                   kResliceSide, tables, threads, result);

    tables.x.swap(doc.m_aResliceTableX);
    tables.y.swap(doc.m_aResliceTableY);
    tables.z.swap(doc.m_aResliceTableZ);
    doc.m_strDicomPosPrefix = dicom.m_strDicomPosPrefix;
    doc.m_strDicomPosZ = dicom.m_strDicomPosZ;

    // Every request the pass took on is cleared (the page clears the
    // build-from-slices request it set itself).
    doc.m_bExportAMRRequest = requests.seriesExport ? 1 : 0;
    doc.m_bExportDICOMRequest = requests.dicomExport ? 1 : 0;
    doc.m_bResliceWholeVolume = requests.wholeVolume ? 1 : 0;
    doc.m_bResliceTalairachSpace = requests.talairach ? 1 : 0;
    doc.m_bCreate3DMapRequest = requests.projectInto3DMap ? 1 : 0;
    doc.m_bAMRToVMRRequest = requests.projectIntoByteMap ? 1 : 0;

    if (result.map3DMade) {
        float* map = GyAlloc<float>(result.map3D.size());
        if (map) {
            std::copy(result.map3D.begin(), result.map3D.end(), map);
            GyFree(doc.m_pMap3D);
            doc.m_pMap3D = map;
            doc.m_nMapXStart = result.box.xStart;
            doc.m_nMapXEnd = result.box.xEnd;
            doc.m_nMapYStart = result.box.yStart;
            doc.m_nMapYEnd = result.box.yEnd;
            doc.m_nMapZStart = result.box.zStart;
            doc.m_nMapZEnd = result.box.zEnd;
            doc.m_nMaps = 1;
            doc.m_nMapResolution = 1;
            doc.m_astrMapNames.assign(1, "<none>");
            doc.InvalidateMapClusterSizes();
        } else {
            result.messages.push_back({"Insufficient memory!", MB_OK | MB_ICONERROR});
        }
    }

    if (!DrawReferenceSlice(doc, picture, qx, qy, side))
        CopyIntoQuadrant(quadrant.data(), kResliceSide, kResliceSide, picture, qx, qy, side);

    for (const ResliceMessage& m : result.messages)
        GyMessageBox(m.text, m.type);
}

bool FourthQuadrantVoxel(const CGyroluxDoc& doc, int column, int row, int& x, int& y, int& z)
{
    const std::size_t cells = std::size_t(kResliceSide) * kResliceSide;
    if (doc.m_nSlicingMode != 1 || doc.m_aResliceTableX.size() != cells || doc.m_aResliceTableY.size() != cells ||
        doc.m_aResliceTableZ.size() != cells)
        return false;
    const int offset = kResliceSide / 2 - std::max(doc.m_nDimX, doc.m_nDimY) / 2;  // as CopyIntoQuadrant places it
    const int c = std::clamp(column + offset, 0, kResliceSide - 1);
    const int r = std::clamp(row + offset, 0, kResliceSide - 1);
    const std::size_t i = static_cast<std::size_t>(r) * kResliceSide + static_cast<std::size_t>(c);
    if (doc.m_aResliceTableX[i] < 0 || doc.m_aResliceTableY[i] < 0 || doc.m_aResliceTableZ[i] < 0)
        return false;
    x = doc.m_aResliceTableX[i];
    y = doc.m_aResliceTableY[i];
    z = doc.m_aResliceTableZ[i];
    return true;
}

void RegisterVolumeReslicing()
{
    g_hookFourthQuadrantVoxel.Set([](const CGyroluxDoc& doc, int column, int row, int* x, int* y, int* z) {
        return FourthQuadrantVoxel(doc, column, row, *x, *y, *z);
    });
    g_hookVolumeTransformRequests.Set([](CGyroluxDoc& doc) { return CarryOutTransformRequests(doc); });
    g_hookDrawObliquePlane.Set([](CGyroluxDoc& doc, PixelTarget& picture, int x, int y, int side) {
        RenderObliqueSlice(doc, picture, x, y, side);
    });
    g_hookDrawReslicing.Set(
        [](CGyroluxDoc& doc, const VolumeRenderInput& planes, PixelTarget& picture, int x, int y, int side) {
            RenderReslicing(doc, &planes, picture, x, y, side);
        });
}
