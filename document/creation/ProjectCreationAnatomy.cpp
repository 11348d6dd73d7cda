// Project creation of the anatomical kinds: the slice stack (AMR) of one image
// per slice with its grey window, and the volume (VMR) of one image per slice,
// centred in 256 x 256 planes, with the planes between specially named bitmaps
// filled in, ANALYZE axes reordered on request, the slice geometry, and the
// conversion to 8-bit intensities from the central box's statistics.
#include "document/creation/ProjectCreationRun.h"

#include "app/core/ComputingStatus.h"
#include "document/creation/VolumeCreation.h"

#include <algorithm>
#include <cstring>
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
    for (int i = 0; i < s.slices; ++i) {
        g_ComputingPercent = static_cast<int>((i + 1) * 70.0 / s.slices);
        std::string name, error;
        if (!AnatomicalSourceName(m_naming, i, false, name, error))
            return Fail(error);
        if (!ReadImage(name, i, 0, i, image))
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
    auto planeIndex = [&](int i) {
        const bool reversed =
            (type == "ANALYZE" && s.adjustAxes) || ((type == "GE_I" || type == "GE_MR") && g.gePlaneCode == 'L');
        return reversed ? slices - 1 - i : i;
    };
    auto planeOf = [&](int i) {
        return r.volume16.data() +
               static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY) * static_cast<std::size_t>(planeIndex(i));
    };
    std::vector<bool> filled(static_cast<std::size_t>(slices), false);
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
            else if (!AnatomicalSourceName(m_naming, i, true, name, error))
                return Fail(error);
            // The reference image gave the statistics of the volume; of the
            // others only the last one's are kept (the document's current image).
            m_wantStatistics = i == slices - 1;
            // Once the volume is there, a raw image of the plane's size goes
            // straight into its plane (the last one, the document's current
            // image, keeps its own pixels).
            if (!r.volume16.empty() && !centring && m_dimX == dimX && m_dimY == dimY && i < slices - 1)
                m_rawPixelsInto = intoCube ? cubePlane.data() : planeOf(i);
            const bool intoPlane = m_rawPixelsInto != nullptr;
            const bool read = ReadImage(name, i, 0, i, image);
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
    const CentralBoxStatistics box = ComputeCentralBoxStatistics(r.volume16.data(), dimX, dimY, dimZ);
    r.vmrMin = box.minimum;
    r.vmrMax = box.maximum;
    r.vmrMedian = box.median;
    r.volume8.resize(r.volume16.size());  // every value is written next
    ConvertVolumeTo8Bit(r.volume16.data(), r.volume16.size(), box, s.convertBrightness, s.convertContrast,
                        r.volume8.data());

    r.dimX = dimX;
    r.dimY = dimY;
    r.dimZ = dimZ;
    r.slices = slices;
    image.statistics = reference;
    r.lastImage = std::move(image);
    return PlaceStagedFiles();
}
