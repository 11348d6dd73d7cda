#include "volume/resampling/ResliceExports.h"

#include "document/creation/SliceOrder.h"
#include "document/formats/AMRFile.h"
#include "platform/MessageBox.h"
#include "volume/transforms/VolumeTransform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace gy {

namespace {

constexpr std::size_t kSlicePixels = std::size_t(kResliceSide) * kResliceSide;

void Say(ResliceRunResult& r, std::string text, unsigned type = MB_OK | MB_ICONERROR)
{
    r.messages.push_back({std::move(text), type});
}

bool SliceMapOf(ResliceMapInputs& maps, int slice, SliceMapSource& source)
{
    if (!maps.sliceMap || !maps.sliceMap(slice, source))
        return false;
    return source.values != nullptr && source.width > 0 && source.height > 0;
}

// The map overlay at the voxel each pixel of a slice samples.
void ColourVoxels(const VolumeView<std::uint8_t>& volume, const ResliceSettings& settings, const ResliceFrame& frame,
                  float offset, const ResliceMapInputs& maps, std::uint8_t* slice, std::ptrdiff_t stride)
{
    if (!maps.voxelColour || settings.slab)
        return;
    for (int row = 0; row < kResliceSide; ++row) {
        std::uint8_t* line = slice + static_cast<std::ptrdiff_t>(row) * stride;
        for (int col = 0; col < kResliceSide; ++col) {
            float x, y, z;
            ReslicePoint(settings, frame, offset, false, row - kResliceHalf, col - kResliceHalf, x, y, z);
            int ix, iy, iz;
            if (FloorIndex(x, volume.dimX, ix) && FloorIndex(y, volume.dimY, iy) && FloorIndex(z, volume.dimZ, iz))
                line[col] = maps.voxelColour(ix, iy, iz, line[col]);
        }
    }
}

void WriteSeries(const std::vector<std::vector<std::uint8_t>>& kept, bool dicom, const ResliceOutputs& outputs,
                 const ResliceSettings& settings, const ResliceFrame& frame, DicomExportState& dicomState,
                 ResliceRunResult& result)
{
    if (dicom) {
        const int n = static_cast<int>(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            const std::string path =
                outputs.dicomDirectory + DicomExportFileName(outputs.dicomPrefix, number, outputs.dicomExtension);
            const DicomSliceBitmap bitmap{kept[i].data(), kResliceSide, kResliceSide, kResliceSide};
            const DicomSliceGeometry place = ResliceSliceGeometry(
                settings, frame, ResliceSliceOffset(static_cast<int>(i), n, settings.thickness, settings.gap),
                outputs.dicomPlacement);
            DicomMessage message;
            if (!SaveDicom(outputs.dicomTemplate, path, number, bitmap, dicomState, message, &place)) {
                // The template or the folder fails every later file alike:
                // the series ends here with its message.
                Say(result, message.text.empty() ? "ERROR: Could not open file >  " + path + "  < !" : message.text,
                    message.type ? message.type : MB_OK | MB_ICONERROR);
                return;
            }
            ++result.filesWritten;
        }
        return;
    }
    std::vector<AMRSlice> slices;
    try {
        slices.reserve(kept.size());
        for (const auto& pixels : kept) {
            slices.emplace_back(kResliceSide, kResliceSide);
            slices.back().pixels = pixels;
        }
    } catch (const std::bad_alloc&) {
        Say(result, "Insufficient memory!");
        return;
    }
    const AMRError e = WriteAMRFile(outputs.seriesPath, slices);
    if (e != AMRError::None) {
        Say(result, "ERROR: Unable to create file " + outputs.seriesPath + " (" + AMRErrorText(e) + ").");
        return;
    }
    ++result.filesWritten;
}

}  // namespace

VolumePatientPlacement VolumePatientPlacement::Standard(const double centre[3])
{
    VolumePatientPlacement p;
    for (int k = 0; k < 3; ++k)
        p.origin[k] = 0.0;
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k)
            p.origin[k] -= centre[a] * p.axis[a][k];
    return p;
}

VolumePatientPlacement VolumePatientPlacement::FromSlices(const double centre[3], const double rowDir[3],
                                                          const double colDir[3], double fovRows, double fovColumns,
                                                          double thickness, double gap, int dimX, int dimY, int dimZ)
{
    VolumePatientPlacement p;
    double normal[3];
    SliceStackNormal(rowDir, colDir, normal);
    const double columnStep = fovColumns / std::max(1, dimX), rowStep = fovRows / std::max(1, dimY);
    for (int k = 0; k < 3; ++k) {
        p.axis[0][k] = rowDir[k] * columnStep;
        p.axis[1][k] = colDir[k] * rowStep;
        p.axis[2][k] = normal[k] * (thickness + gap);
    }
    // The slab's centre lies at the middle of the volume's voxels.
    const double middle[3] = {0.5 * (dimX - 1), 0.5 * (dimY - 1), 0.5 * (dimZ - 1)};
    for (int k = 0; k < 3; ++k) {
        p.origin[k] = centre[k];
        for (int a = 0; a < 3; ++a)
            p.origin[k] -= middle[a] * p.axis[a][k];
    }
    return p;
}

void VolumePatientPlacement::Place(double x, double y, double z, double out[3]) const
{
    for (int k = 0; k < 3; ++k)
        out[k] = origin[k] + x * axis[0][k] + y * axis[1][k] + z * axis[2][k];
}

DicomSliceGeometry ResliceSliceGeometry(const ResliceSettings& settings, const ResliceFrame& frame, float offset,
                                        const VolumePatientPlacement& placement)
{
    // The grid point of pixel (row, column) before any landmark mapping:
    // centre + offset x normal + M (row - 128, 0, column - 128).
    const auto grid = [&](int row, int column, double out[3]) {
        const C3dPoint m = frame.matrix.Transform(static_cast<float>(row - kResliceHalf), 0.0f,
                                                  static_cast<float>(column - kResliceHalf));
        const double q[3] = {double(offset) * frame.normal.x + m.x, double(offset) * frame.normal.y + m.y,
                             double(offset) * frame.normal.z + m.z};
        if (settings.talairach) {
            // Millimetres about the AC, in the standard arrangement.
            static const double kAc[3] = {0.0, 0.0, 0.0};
            VolumePatientPlacement::Standard(kAc).Place(q[0], q[1], q[2], out);
            return;
        }
        placement.Place(frame.centre[0] + q[0], frame.centre[1] + q[1], frame.centre[2] + q[2], out);
    };
    double first[3], nextColumn[3], nextRow[3];
    grid(0, 0, first);
    grid(0, 1, nextColumn);
    grid(1, 0, nextRow);
    DicomSliceGeometry g;
    double along[3], down[3];
    for (int k = 0; k < 3; ++k) {
        g.position[k] = first[k];
        along[k] = nextColumn[k] - first[k];
        down[k] = nextRow[k] - first[k];
    }
    g.columnSpacing = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
    g.rowSpacing = std::sqrt(down[0] * down[0] + down[1] * down[1] + down[2] * down[2]);
    for (int k = 0; k < 3; ++k) {
        g.rowDirection[k] = g.columnSpacing > 0.0 ? along[k] / g.columnSpacing : 0.0;
        g.columnDirection[k] = g.rowSpacing > 0.0 ? down[k] / g.rowSpacing : 0.0;
    }
    return g;
}

void RunReslicePass(const VolumeView<std::uint8_t>& volume, const std::uint8_t* lagBlock, int lags,
                    const ResliceSettings& settings, ResliceRequests& requests, const ResliceOutputs& outputs,
                    ResliceMapInputs& maps, DicomExportState& dicomState, std::uint8_t* quadrant,
                    std::ptrdiff_t stride, ResliceCoordinateTables& tables, int threads, ResliceRunResult& result)
{
    result = ResliceRunResult{};
    if (!volume.Valid()) {
        if (requests.Any())
            Say(result, "ERROR: There is no volume to reslice; nothing was exported.");
        requests = ResliceRequests{};
        return;
    }
    const int n = std::max(1, settings.slices);
    const float thickness = settings.thickness, gap = settings.gap;

    // The series: at most 500 slices are held, and a slice stack file holds
    // at most 256. A series that cannot be made says so instead of
    // returning as if it had been written.
    bool series = requests.seriesExport;
    bool dicom = series && requests.dicomExport;
    requests.seriesExport = requests.dicomExport = false;
    if (series && !LimitSeriesExport(n, series, dicom)) {
        Say(result, "ERROR: A series export holds at most " + std::to_string(kMaxSeriesSlices) + " slices (" +
                        std::to_string(n) + " set); nothing was exported.");
    } else if (series && !dicom && n > kMaxStackSlices) {
        Say(result, "ERROR: An .amr file holds at most " + std::to_string(kMaxStackSlices) + " slices (" +
                        std::to_string(n) + " set); nothing was written to\n" + outputs.seriesPath);
        series = false;
    }

    const ResliceFrame frame = MakeResliceFrame(settings, volume.dimX);

    // The projection targets.
    bool into3D = requests.projectInto3DMap;
    const bool intoByte = requests.projectIntoByteMap && maps.byteMap != nullptr;
    std::vector<float> cube;
    if (into3D) {
        try {
            cube.assign(kCubeVoxels, 0.0f);
        } catch (const std::bad_alloc&) {
            Say(result, "Insufficient memory!");
            into3D = false;
            requests.projectInto3DMap = false;
        }
    }
    MapBox box;
    SliceMapProjectionTargets targets;
    targets.map3D = into3D ? cube.data() : nullptr;
    targets.box = &box;
    targets.byteMap = intoByte ? maps.byteMap : nullptr;
    targets.lagMap = intoByte ? maps.lagMap : nullptr;
    targets.dimX = volume.dimX;
    targets.dimY = volume.dimY;
    targets.dimZ = volume.dimZ;

    // The whole resliced volume.
    if (requests.wholeVolume) {
        std::vector<std::uint8_t> cubeVoxels, cubeBlock;
        std::string message;
        ResliceSettings whole = settings;
        whole.talairach = requests.talairach || settings.talairach;
        if (!ComputeResliceVolume(volume, lagBlock, whole, threads, cubeVoxels, lagBlock ? &cubeBlock : nullptr,
                                  message))
            Say(result, message);
        else if (!WriteOldLayoutVmr(outputs.volumePath, cubeVoxels.data(), lagBlock ? cubeBlock.data() : nullptr,
                                    kResliceSide, kResliceSide, kResliceSide, lags, message))
            Say(result, message);
        else
            ++result.filesWritten;
        requests.wholeVolume = false;
        requests.talairach = false;
    }

    // The slab's slices, each with its functional map.
    if (series || requests.eachSlice) {
        std::vector<std::vector<std::uint8_t>> kept;
        bool keep = series;
        for (int k = 0; k < n; ++k) {
            std::vector<std::uint8_t> slice;
            try {
                slice.assign(kSlicePixels, 0);
            } catch (const std::bad_alloc&) {
                Say(result, "Insufficient memory!");
                keep = false;
                break;
            }
            const float offset = ResliceSliceOffset(k, n, thickness, gap);
            ComputeResliceSlice(volume, settings, frame, offset, slice.data(), kResliceSide, &tables, threads);
            ColourVoxels(volume, settings, frame, offset, maps, slice.data(), kResliceSide);
            SliceMapSource source;
            if (SliceMapOf(maps, k, source)) {
                const int m = SliceMapMagnification(volume.dimX, source.width);
                PaintSliceMap(source, m, slice.data(), kResliceSide);
                if (requests.eachSlice && (targets.map3D || targets.byteMap))
                    ProjectSliceMap(source, m, tables, frame.normal, thickness, gap, targets);
            }
            ++result.slicesComputed;
            if (keep) {
                try {
                    kept.push_back(std::move(slice));
                } catch (const std::bad_alloc&) {
                    Say(result, "Insufficient memory!");
                    keep = false;
                }
            }
        }
        if (series && keep)
            WriteSeries(kept, dicom, outputs, settings, frame, dicomState, result);
    }
    requests.eachSlice = false;

    // The projected byte map: gaps filled, then written.
    if (requests.projectIntoByteMap) {
        std::string message;
        if (!maps.byteMap) {
            Say(result, "ERROR: There is no byte map to project into; nothing was written to\n" + outputs.byteMapPath);
        } else if (!FillByteMapGaps(maps.byteMap, volume.dimX, volume.dimY, volume.dimZ, threads)) {
            Say(result, "Insufficient memory!");
        } else {
            const bool lagMap = maps.map3DHeader.mapType == MapTypeLag && maps.lagMap != nullptr;
            if (WriteOldLayoutVmr(outputs.byteMapPath, maps.byteMap, lagMap ? maps.lagMap : nullptr, volume.dimX,
                                  volume.dimY, volume.dimZ, maps.lags, message))
                ++result.filesWritten;
            else
                Say(result, message);
        }
        requests.projectIntoByteMap = false;
    }

    // The projected 3D map, cut to its box and written.
    if (requests.projectInto3DMap) {
        Say(result, ProjectedBoxText(box), MB_OK | MB_ICONINFORMATION);
        std::vector<float> values;
        if (!CropCubeToBox(cube.data(), box, values)) {
            Say(result, "Insufficient memory!");
        } else {
            VmpHeaderValues header = maps.map3DHeader;
            header.names.assign(1, "<none>");
            std::string bytes, message;
            if (FormatVmp1(header, 1, volume.dimX, volume.dimY, volume.dimZ, box, 1, values.data(), bytes,
                           message) &&
                WriteBytesReplacing(outputs.map3DPath, bytes, message))
                ++result.filesWritten;
            else
                Say(result, message);
            result.map3DMade = true;
            result.box = box;
            result.map3D.swap(values);
        }
        requests.projectInto3DMap = false;
    }

    // The current slice for the fourth quadrant, with its coordinate tables.
    if (quadrant != nullptr) {
        const int current = std::clamp(settings.currentSlice - 1, 0, n - 1);
        const float offset = ResliceSliceOffset(current, n, thickness, gap);
        ComputeResliceSlice(volume, settings, frame, offset, quadrant, stride, &tables, threads);
        ColourVoxels(volume, settings, frame, offset, maps, quadrant, stride);
        SliceMapSource source;
        if (SliceMapOf(maps, current, source))
            PaintSliceMap(source, SliceMapMagnification(volume.dimX, source.width), quadrant, stride);
    }
}

}  // namespace gy
