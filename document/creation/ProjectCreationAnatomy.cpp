// Project creation of the anatomical kinds: the slice stack (AMR) of one image
// per slice with its grey window, and the volume (VMR) of one image per slice,
// centred in 256 x 256 planes, with the planes between specially named bitmaps
// filled in, ANALYZE axes reordered on request, the slice geometry, and the
// conversion to 8-bit intensities from the central box's statistics.
#include "document/creation/ProjectCreationRun.h"

#include "app/core/ComputingStatus.h"
#include "app/core/WorkerPool.h"
#include "document/creation/VolumeCreation.h"
#include "document/formats/RandomAccessFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

bool ProjectCreationJob::Run_::CreateAMR()
{
    r.kind = ProjectKind::AMR;
    r.coordinateSystem = s.sourceType == "SIEMENS" ? 2 : 1;
    m_dimX = s.sourceResX;
    m_dimY = s.sourceResY;
    m_posSlot = 0;
    SliceStackWindow window(s.anatDevScale);
    ScannerImage image;
    // The slices of a series whose files give their positions in the order of those positions.
    if (!OrderSeriesSlices(true))
        return false;
    for (int i = 0; i < s.slices; ++i) {
        g_ComputingPercent = static_cast<int>((i + 1) * 70.0 / s.slices);
        std::string name, error;
        if (!AnatomicalSourceName(m_naming, SourceSlice(i), false, name, error))
            return Fail(error);
        if (!ReadImage(name, SourceSlice(i), 0, SourceSlice(i), image))
            return false;
        if (i == 0) {
            r.dimX = image.columns;
            r.dimY = image.rows;
        } else if (image.columns != r.dimX || image.rows != r.dimY) {
            return Fail("ERROR: The image of > " + FullPath(name) + " < has " + std::to_string(image.rows) + " x " +
                        std::to_string(image.columns) + " pixels; the stack started with " + std::to_string(r.dimY) +
                        " x " + std::to_string(r.dimX) + ".");
        }
        window.Add(image.statistics.mean, image.statistics.sd);
        r.amrSlices.push_back(image.pixels);
    }
    r.amrLow = window.Low();
    r.amrHigh = window.High();
    r.slices = s.slices;
    r.lastImage = std::move(image);
    g_ComputingPercent = 99;
    return PlaceStagedFiles();
}

bool ProjectCreationJob::Run_::CreateVMR()
{
    r.kind = ProjectKind::VMR;
    r.coordinateSystem = s.sourceType == "SIEMENS" ? 2 : 1;
    const std::string& type = s.sourceType;
    m_dimX = s.sourceResX;
    m_dimY = s.sourceResY;
    int slices = s.slices;

    // 1. Specially named bitmaps: each listed file goes to the slot its name gives.
    const bool bitmapMode = s.specialBMPMode && type == "BMP256";
    std::vector<std::string> slotNames;
    if (bitmapMode) {
        if (m_naming.scheme != 4)
            return Fail("Creation of .vmr projects from this kind of specially\nnamed .bmp files is only possible "
                        "with alphanumerical sorting file name schema.",
                        MB_OK | MB_ICONERROR);
        slotNames.assign(257, std::string());
        int last = -1;
        for (int k = 0; k < s.slices; ++k) {
            const long long index = static_cast<long long>(m_naming.first) + k;
            if (index >= static_cast<long long>(m_naming.list.size()))
                return Fail("ERROR: The folder holds fewer bitmaps than the " + std::to_string(s.slices) +
                            " slices asked for.");
            const std::string& name = m_naming.list[static_cast<std::size_t>(index)];
            const int slot = BitmapSlotOfName(name);
            if (slot < 0 || slot > 256)
                return Fail("ERROR: The bitmap > " + name + " < has no slot number from 0 to 256 in its name.");
            slotNames[static_cast<std::size_t>(slot)] = name;
            last = slot;
        }
        slices = last + 1;
    }

    // The slices of a series whose files give their positions in the order of those positions.
    if (!bitmapMode && !OrderSeriesSlices(true))
        return false;

    // 2. The size of the images.
    bool centring = false;
    const int X = s.sourceResX, Y = s.sourceResY;
    if (X == 512 && Y == 512) {
        Info("INFO: Image dimensions will be reduced from 512 x 512 to 256 x 256.");
    } else if (X == 512 || X > 256 || Y > 256) {
        return Fail("ERROR: Image dimensions exceed 256, which is not supported at present.");
    } else if (!(X == 256 && Y == 256)) {
        Info("INFO: Original image dimensions do not equal 256.\nOriginal images will be centered in 256 images");
        centring = true;
    }

    // 3. The reference image one third into the series gives the statistics.
    m_posSlot = 0;
    ScannerImage image;
    {
        const int ref = s.slices / 3;
        std::string name, error;
        if (bitmapMode)
            name = m_naming.list[static_cast<std::size_t>(m_naming.first + ref)];
        else if (!AnatomicalSourceName(m_naming, ref, true, name, error))
            return Fail(error);
        if (type == "BMP256") {
            if (!ReadBitmap(FullPath(name), image))
                return false;
            if (image.rows != 256 || image.columns != 256)
                return Fail("ERROR: Only 256 x 256 sized BMPs are supported!");
        } else if (!ReadImage(name, ref, 0, ref, image)) {
            return false;
        }
        if ((type == "DICOM" || s.IsUserType()) && type != "BMP256" && (image.rows != 256 || image.columns != 256) &&
            !centring) {
            Info("Original image dimensions do not equal 256.\nOriginal images will be centered in 256 images");
            centring = true;
        }
    }
    const ScannerImageStatistics reference = image.statistics;

    // 4. 32-bit user formats: one scale for the whole volume.
    if (IsRaw32BitUserFormat()) {
        std::vector<std::pair<std::string, long long>> images;
        for (int i = 0; i < slices; ++i) {
            std::string name, error;
            if (!AnatomicalSourceName(m_naming, i, true, name, error))
                return Fail(error);
            images.emplace_back(name, UserImageIndex(i, 0, i));
        }
        if (!SeriesRawMaximum(images, UserRawLayout()))
            return false;
    }

    // 5. The slices into the planes of the 16-bit volume. ANALYZE images
    // with "Adjust axes" go straight to their places in the reordered cube
    // (step 8), one plane at a time, instead of into a volume reordered
    // afterwards.
    int dimX = 0, dimY = 0;
    bool intoCube = false;
    std::vector<std::uint16_t> cubePlane;
    auto planeIndex = [&](int i) { return VolumePlanesReversed() ? slices - 1 - i : i; };
    auto planeOf = [&](int i) {
        return r.volume16.data() +
               static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY) * static_cast<std::size_t>(planeIndex(i));
    };
    std::vector<bool> filled(static_cast<std::size_t>(slices), false);
    // 16-bit ANALYZE images of the plane's size are read straight into their
    // planes and made host values there (no staging copy of each image); an
    // image that does not lie whole in its file, or a failed read, goes the
    // reader's way, which gives its message.
    const bool directAnalyze = type == "ANALYZE" && m_analyzeFormat == 2 && !bitmapMode;
    RandomAccessFile direct;
    std::string directPath;
    // The central box is counted as the planes come in, while each one is
    // still in the caches; planes filled in or moved afterwards (bitmap
    // slots, the ANALYZE cube) are counted once the volume is complete.
    std::unique_ptr<CentralBoxHistogram> box;
    // The planes read ahead, all at once, from one file (1 for each one read).
    std::vector<char> readAhead;
    for (int i = 0; i < slices; ++i) {
        g_ComputingPercent = static_cast<int>((i + 1) * 99.0 / slices);
        SetComputingStatusText("Creating volume: slice " + std::to_string(i + 1) + " of " + std::to_string(slices));
        if (i == 0) {
            g.posValid = 0;
            m_posSlot = 1;
        } else {
            m_posSlot = i == slices - 1 ? 2 : 0;
        }
        bool readIntoPlane = false;
        if (bitmapMode && slotNames[static_cast<std::size_t>(i)].empty()) {
            image.rows = image.columns = 256;
            image.pixels.assign(256 * 256, 0);
        } else {
            std::string name, error;
            if (bitmapMode)
                name = slotNames[static_cast<std::size_t>(i)];
            else if (!AnatomicalSourceName(m_naming, SourceSlice(i), true, name, error))
                return Fail(error);
            // The reference image gave the statistics of the volume; of the
            // others only the last one's are kept (the document's current image).
            m_wantStatistics = i == slices - 1;
            // Once the volume is there, a raw image of the plane's size goes
            // straight into its plane (the last one, the document's current
            // image, keeps its own pixels).
            if (!r.volume16.empty() && !centring && m_dimX == dimX && m_dimY == dimY && i < slices - 1)
                m_rawPixelsInto = intoCube ? cubePlane.data() : planeOf(i);
            if (directAnalyze && m_rawPixelsInto && !intoCube && i == 1)
                ReadAnalyzePlanesAhead(1, slices - 1, direct, directPath, planeOf, planeIndex, box.get(), readAhead);
            const bool ahead = m_rawPixelsInto && i < static_cast<int>(readAhead.size()) &&
                               readAhead[static_cast<std::size_t>(i)];
            if (ahead) {
                NoteSourceRead(directPath);
                m_wantStatistics = true;
                m_rawPixelsInto = nullptr;
                filled[static_cast<std::size_t>(i)] = true;
                continue;
            }
            if (directAnalyze && m_rawPixelsInto && !intoCube &&
                ReadAnalyzePlaneDirect(name, i, direct, directPath, m_rawPixelsInto)) {
                m_wantStatistics = true;
                m_rawPixelsInto = nullptr;
                filled[static_cast<std::size_t>(i)] = true;
                if (box)
                    box->AddPlane(planeIndex(i), planeOf(i));
                continue;
            }
            const bool intoPlane = m_rawPixelsInto != nullptr;
            const bool read = ReadImage(name, SourceSlice(i), 0, SourceSlice(i), image);
            m_wantStatistics = true;
            m_rawPixelsInto = nullptr;
            if (!read)
                return false;
            readIntoPlane = intoPlane && image.pixels.empty();
            if (type == "BMP256" && (image.rows != 256 || image.columns != 256))
                return Fail("ERROR: Only 256 x 256 sized BMPs are supported!");
            filled[static_cast<std::size_t>(i)] = true;
        }
        if (r.volume16.empty()) {
            dimX = centring ? 256 : image.columns;
            dimY = centring ? 256 : image.rows;
            const std::size_t values =
                static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY) * static_cast<std::size_t>(slices);
            intoCube = type == "ANALYZE" && s.adjustAxes && dimX == 256 && dimY == 256 && slices <= 256;
            // Every value of the cube is written: by its plane, or cleared
            // after the last one. Without centring every plane is written
            // whole below (one image per plane, of the plane's size): no
            // pass that clears it first.
            if (intoCube) {
                r.volume16.resize(std::size_t(256) * 256 * 256);
                cubePlane.resize(std::size_t(256) * 256);
            } else if (centring) {
                r.volume16.assign(values, 0);
            } else {
                r.volume16.resize(values);
            }
            if (!bitmapMode && !intoCube)
                box = std::make_unique<CentralBoxHistogram>(dimX, dimY, slices);
        }
        const int z = planeIndex(i);
        const std::size_t planeValues = static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY);
        std::uint16_t* plane = intoCube ? cubePlane.data() : planeOf(i);
        const std::uint16_t* placed = plane;
        if (readIntoPlane) {
            // The values are in the plane already.
        } else if (centring) {
            if (intoCube)
                std::fill(cubePlane.begin(), cubePlane.end(), std::uint16_t(0));
            PlaceImageCentred(image.pixels.data(), image.rows, image.columns, plane);
        } else if (image.columns != dimX || image.rows != dimY) {
            return Fail("ERROR: An image of the series has " + std::to_string(image.rows) + " x " +
                        std::to_string(image.columns) + " pixels; the volume started with " + std::to_string(dimY) +
                        " x " + std::to_string(dimX) + ".");
        } else if (intoCube && image.pixels.size() >= planeValues) {
            placed = image.pixels.data();  // the image is the plane
        } else {
            const std::size_t copied = std::min(image.pixels.size(), planeValues);
            std::copy(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(copied), plane);
            std::fill(plane + copied, plane + planeValues, std::uint16_t(0));
        }
        if (intoCube)
            PlaceAnalyzePlaneInCube(placed, z, slices, r.volume16.data());
        else if (box)
            box->AddPlane(z, plane);
    }
    m_posSlot = 0;
    int dimZ = slices;

    // 7. Planes between specially named bitmaps.
    if (bitmapMode)
        InterpolateBetweenFilledPlanes(r.volume16, dimX, dimY, filled);

    // 8. ANALYZE axes as this program orders them.
    if (intoCube) {
        ClearCubeOutsideAnalyzePlanes(slices, r.volume16.data());
        dimZ = 256;
    }

    // 9. Slice positions and the volume's header values.
    TakeGapOfPositions();
    r.vmrHeaderFromPositions = false;
    if (g.posValid) {
        if (centring)
            FieldOfViewOfCentredMatrix(image.rows, image.columns, dimY, dimX);
        double t[3];
        WritePositions(true, dimY, dimX, t);
        auto f = [](double v) {
            const float x = static_cast<float>(v);
            std::uint32_t bits;
            std::memcpy(&bits, &x, 4);
            return bits;
        };
        const std::uint32_t h[17] = {1,
                                     static_cast<std::uint32_t>(r.coordinateSystem),
                                     f(t[0]), f(t[1]), f(t[2]),
                                     f(g.rowDir[0]), f(g.rowDir[1]), f(g.rowDir[2]),
                                     f(g.colDir[0]), f(g.colDir[1]), f(g.colDir[2]),
                                     static_cast<std::uint32_t>(dimY), static_cast<std::uint32_t>(dimX),
                                     f(g.fovRows), f(g.fovColumns), f(g.posSliceThickness), f(g.posSliceGap)};
        std::copy(h, h + 17, r.vmrHeader);
        r.vmrHeaderFromPositions = true;
        g.posValid = 0;
    }

    // 10, 11. Central box and the 8-bit intensities.
    const CentralBoxStatistics central =
        box ? box->Statistics() : ComputeCentralBoxStatistics(r.volume16.data(), dimX, dimY, dimZ);
    r.vmrMin = central.minimum;
    r.vmrMax = central.maximum;
    r.vmrMedian = central.median;
    r.volume8.resize(r.volume16.size());  // every value is written next
    ConvertVolumeTo8Bit(r.volume16.data(), r.volume16.size(), central, s.convertBrightness, s.convertContrast,
                        r.volume8.data());

    r.dimX = dimX;
    r.dimY = dimY;
    r.dimZ = dimZ;
    r.slices = slices;
    image.statistics = reference;
    r.lastImage = std::move(image);
    return PlaceStagedFiles();
}

std::uint64_t ProjectCreationJob::Run_::AnalyzePlaneOffset(int i) const
{
    const long long index = AnalyzeImageIndex(i, 0, i);
    if (index < 0 || index > 0x7fffffffLL)
        return std::numeric_limits<std::uint64_t>::max();
    ForeignFormatLayout layout;
    layout.rows = m_dimY;
    layout.columns = m_dimX;
    layout.pixelFormat = 2;
    return ForeignImageOffset(layout, static_cast<std::uint64_t>(index));
}

namespace {

// Reads the 16-bit image at byte at of file into plane and makes its values
// host values; false when it does not lie whole in the file or is not read.
bool ReadSixteenBitPlane(const RandomAccessFile& file, std::uint64_t at, std::size_t values, bool swap,
                         bool highBitToZero, std::uint16_t* plane)
{
    if (values == 0 || at == std::numeric_limits<std::uint64_t>::max() || !file.Contains(at, values * 2) ||
        !file.ReadAt(at, plane, values * 2))
        return false;
    DecodeSixteenBitValuesInPlace(plane, values, swap, highBitToZero);
    return true;
}

}  // namespace

bool ProjectCreationJob::Run_::ReadAnalyzePlaneDirect(const std::string& name, int i, RandomAccessFile& file,
                                                     std::string& openPath, std::uint16_t* plane)
{
    const std::string path = FullPath(name);
    if (path != openPath) {
        openPath.clear();
        if (!file.Open(path))
            return false;
        openPath = path;
    }
    const std::size_t values = static_cast<std::size_t>(m_dimX) * static_cast<std::size_t>(m_dimY);
    if (!ReadSixteenBitPlane(file, AnalyzePlaneOffset(i), values, s.swapBytes != HostIsBigEndian(),
                             s.setHighBitToZero, plane))
        return false;
    NoteSourceRead(path);
    return true;
}

void ProjectCreationJob::Run_::ReadAnalyzePlanesAhead(int first, int end, RandomAccessFile& file,
                                                     std::string& openPath,
                                                     const std::function<std::uint16_t*(int)>& planeOf,
                                                     const std::function<int(int)>& planeIndex,
                                                     CentralBoxHistogram* box, std::vector<char>& done)
{
    done.assign(static_cast<std::size_t>(std::max(end, 0)), 0);
    if (end - first < 2)
        return;
    // Only the images of one file: the names first, each as the loop would
    // make it (a name that fails is left to the loop, which tells why).
    std::string path;
    for (int i = first; i < end; ++i) {
        std::string name, error;
        if (!AnatomicalSourceName(m_naming, i, true, name, error))
            return;
        const std::string full = FullPath(name);
        if (i == first)
            path = full;
        else if (full != path)
            return;
    }
    if (path != openPath) {
        openPath.clear();
        if (!file.Open(path))
            return;
        openPath = path;
    }
    std::vector<std::uint64_t> offsets(static_cast<std::size_t>(end));
    for (int i = first; i < end; ++i)
        offsets[static_cast<std::size_t>(i)] = AnalyzePlaneOffset(i);
    const std::size_t values = static_cast<std::size_t>(m_dimX) * static_cast<std::size_t>(m_dimY);
    const bool swap = s.swapBytes != HostIsBigEndian(), highBitToZero = s.setHighBitToZero;
    // Copying from the system's file cache is bound by what one core moves
    // through memory: a few threads, each with a run of whole planes and its
    // own count of the central box, merged at the end.
    CWorkerPool& pool = CWorkerPool::Instance();
    const int parts = std::max(1, std::min({static_cast<int>(pool.Threads()), 4, (end - first) / 8}));
    std::vector<std::unique_ptr<CentralBoxHistogram>> counts(static_cast<std::size_t>(parts));
    const int planes = end - first;
    const RandomAccessFile& shared = file;
    pool.ParallelFor(parts, 0, parts, [&](int p0, int p1) {
        for (int p = p0; p < p1; ++p) {
            const int a = first + static_cast<int>(static_cast<long long>(planes) * p / parts);
            const int b = first + static_cast<int>(static_cast<long long>(planes) * (p + 1) / parts);
            std::unique_ptr<CentralBoxHistogram> partCounts;
            if (box)
                partCounts = std::make_unique<CentralBoxHistogram>(box->Empty());
            for (int i = a; i < b; ++i) {
                std::uint16_t* const plane = planeOf(i);
                if (!ReadSixteenBitPlane(shared, offsets[static_cast<std::size_t>(i)], values, swap, highBitToZero,
                                         plane))
                    continue;
                done[static_cast<std::size_t>(i)] = 1;
                if (partCounts)
                    partCounts->AddPlane(planeIndex(i), plane);
            }
            counts[static_cast<std::size_t>(p)] = std::move(partCounts);
        }
    });
    if (box)
        for (const auto& part : counts)
            if (part)
                box->Merge(*part);
}
