// Project creation of mosaics, volumes, slice stacks and user formats against
// independent references: the slices of a DICOM mosaic series equal the tiles
// numpy cuts out of the files; a volume and a slice stack made from an
// ANALYZE pair written by nibabel equal a numpy reimplementation of the
// conversion (centring, central-box median, 16 -> 8 bit; the grey window of
// the stack); a raw series read through a registered user format equals
// numpy's reading.
#include "document/creation/ProjectCreation.h"
#include "document/dicom/DicomMosaic.h"

#include "document/CoreTestSupport.h"
#include "document/DicomFixtures.h"
#include "document/ScannerFixtures.h"
#include "document/scanner/RegisterFileFormatValues.h"
#include "document/formats/STCFile.h"
#include "document/formats/STCImageStatistics.h"
#include "document/formats/VmrFile.h"
#include "app/core/Settings.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool KindsReference(const std::vector<std::string>& args, std::string& error)
{
    return coretest::RunReferenceScript("creation_reference.py", args, error);
}

// The number after key in the text of a slice position file.
double PosFileValue(const std::string& pos, const std::string& key)
{
    const std::size_t at = pos.find(key);
    return at == std::string::npos ? std::nan("") : std::atof(pos.c_str() + at + key.size());
}

template <class T>
std::vector<T> ReadValues(const std::string& path)
{
    const std::string bytes = coretest::ReadBytes(path);
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// Protocol text of a Siemens mosaic with the slice positions along z.
std::string ProtocolLine(const dcmtest::TempDir& dir, int slices)
{
    std::string text = "### ASCCONV BEGIN ###\n";
    for (int i = 0; i < slices; ++i)
        text += "sSliceArray.asSlice[" + std::to_string(i) + "].sPosition.dTra = " + std::to_string(-30.0 + 5.0 * i) +
                "\n";
    text += "### ASCCONV END ###\n";
    if (text.size() % 2)
        text += '\n';
    dcmtest::WriteFile(dir / "protocol.txt", text);
    return "(0029,1020) OB =" + (dir / "protocol.txt");
}

std::vector<std::uint16_t> MosaicPixels(int side, unsigned seed)
{
    std::vector<std::uint16_t> p(static_cast<std::size_t>(side) * side);
    std::srand(seed);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint16_t>(std::rand() % 4000);
    return p;
}

CreateProjectSettings MosaicSettings(const std::string& sources, const std::string& target)
{
    CreateProjectSettings s;
    s.createFMR = true;
    s.mosaic = true;
    s.sourceType = "DICOM";
    s.sourceFolder = sources + "/";
    s.targetFolder = target;
    s.mosaicSliceResX = s.mosaicSliceResY = 64;
    s.delimiter = "-";
    s.extension = "dcm";
    s.statistics.autoThresholding = false;
    return s;
}

// The settings of a mosaic series "mos-VVVV-IIII.dcm" of side x side mosaics.
CreateProjectSettings MosSeriesSettings(const std::string& sources, const std::string& target, int side, int slices,
                                        int volumes, const std::string& first)
{
    CreateProjectSettings s = MosaicSettings(sources, target);
    s.sourceResX = s.sourceResY = side;
    s.slices = slices;
    s.volumes = volumes;
    s.prefix = "mos";
    s.fileDigits = s.volumeDigits = 4;
    s.firstSourceFile = first;
    return s;
}

// Slice n (from 1), volume j of the project's slice files.
std::vector<std::uint16_t> SliceImage(const std::string& folder, int n, int j, int rows, int columns)
{
    std::vector<std::uint16_t> image(static_cast<std::size_t>(rows) * columns);
    EXPECT_EQ(ReadSTCImage(folder + "untitled-" + std::to_string(n) + ".stc", rows, columns, j, image.data()),
              STCError::None);
    return image;
}

// The grey slice stack of volume 0 of the project's slice files, as the
// document makes it from them.
std::vector<std::vector<std::uint8_t>> FirstVolumeGreyFromFiles(const std::string& folder, int slices, int rows,
                                                               int columns, const CreateProjectSettings& s)
{
    std::vector<std::vector<std::uint16_t>> images;
    STCProjectWindow window(s.funcDevScale);
    for (int n = 1; n <= slices; ++n) {
        images.push_back(SliceImage(folder, n, 0, rows, columns));
        const STCImageStatistics st =
            ComputeSTCImageStatistics(images.back().data(), rows, columns, s.firstVolumeStatistics);
        window.Add(st.mean, st.sd);
    }
    const STCGreyWindow w = window.Window();
    std::vector<std::vector<std::uint8_t>> grey;
    for (const std::vector<std::uint16_t>& image : images) {
        grey.emplace_back();
        for (const std::uint16_t v : image)
            grey.back().push_back(STCGreyIndex(v, w.low, w.high));
    }
    return grey;
}

}  // namespace

TEST(ProjectCreationMosaic, SlicesEqualTheTilesNumpyCutsOut)
{
    // Why: one volume per mosaic image under scheme 1 (a file per volume) and
    // 2 x 2 volumes per image under alphanumeric sorting with a skipped
    // volume; every tile of every volume must land in its slice file.
    DCMTK_REQUIRE("dump2dcm");
    struct Case {
        const char* what;
        int side;      // mosaic columns and rows
        int across;    // volumes per image side
        int files;
        int slices;
        int skip;
        int scheme;
    };
    const Case cases[] = {
        {"one volume per image", 256, 1, 5, 12, 0, 1},
        {"2 x 2 volumes per image", 512, 2, 2, 16, 1, 4},
    };
    for (const Case& c : cases) {
        dcmtest::TempDir sources, scratch, target;
        std::vector<std::string> files;
        std::string error;
        for (int f = 0; f < c.files; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "mos-%04d-%04d", f + 1, f + 1);
            const dcmtest::DumpFixture fixture{name, "+te", true, 16, c.side, c.side, "OW"};
            const std::string path = dcmtest::MakeDumpFixture(scratch, fixture, MosaicPixels(c.side, 7 + f),
                                                              dcmtest::FixtureGeometry{}, error,
                                                              {ProtocolLine(scratch, c.slices)});
            ASSERT_FALSE(path.empty()) << error;
            files.push_back(sources / (std::string(name) + ".dcm"));
            fs::copy_file(path, files.back());
        }
        const std::string tilesPath = scratch / "tiles.bin";
        std::vector<std::string> args = {"tiles", tilesPath, std::to_string(c.side), std::to_string(c.side), "64",
                                         "64", std::to_string(c.across), std::to_string(c.slices)};
        args.insert(args.end(), files.begin(), files.end());
        ASSERT_TRUE(KindsReference(args, error)) << error;
        const std::vector<std::uint16_t> tiles = ReadValues<std::uint16_t>(tilesPath);
        const int perFile = c.across * c.across;
        const int volumes = c.files * perFile - c.skip;

        CreateProjectSettings s = MosSeriesSettings(sources.Path(), target.Path(), c.side, c.slices, volumes, files.front());
        s.volsInImage = c.across;
        s.skipVolumes = c.skip;
        s.namingScheme = c.scheme;
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << c.what << ": " << messages.LastText();
        EXPECT_EQ(job.result.dimX, 64) << c.what;
        EXPECT_EQ(job.result.dimY, 64) << c.what;
        for (int j = 0; j < volumes; ++j) {
            const int v = c.skip + j;
            for (int n = 1; n <= c.slices; ++n) {
                const std::size_t at =
                    ((static_cast<std::size_t>(v / perFile) * perFile + v % perFile) * c.slices + (n - 1)) * 64 * 64;
                const std::vector<std::uint16_t> expected(tiles.begin() + static_cast<std::ptrdiff_t>(at),
                                                          tiles.begin() + static_cast<std::ptrdiff_t>(at + 64 * 64));
                ASSERT_EQ(SliceImage(target.Path() + "/", n, j, 64, 64), expected)
                    << c.what << ": slice " << n << ", volume " << j;
            }
        }
        // The first volume's slice stack, made from the tiles in memory.
        EXPECT_EQ(job.result.firstVolumeGrey, FirstVolumeGreyFromFiles(target.Path() + "/", c.slices, 64, 64, s))
            << c.what;
        // The slab's centre: the mosaic's centre (the first slice's) moved
        // half the slab along the normal (0, 0.5, 0.8660254) of the
        // orientation, the slices 1.75 mm apart (Spacing Between Slices).
        ASSERT_FALSE(job.result.positionFile.empty()) << c.what;
        EXPECT_NEAR(PosFileValue(coretest::ReadBytes(job.result.positionFile), "TranslationZ:"),
                    45.125 - (c.side - 1) / 2.0 * 0.9375 * 0.5 + 1.75 * (c.slices - 1) / 2.0 * 0.8660254, 2e-6)
            << c.what;
        job.Commit();
    }
}

TEST(ProjectCreationMosaic, LargeTilesOfManyVolumesLandInTheirSliceFiles)
{
    // Why: the tiles of each slice file are collected in a part of one block
    // that is written out whenever it is full (here every two volumes) and at
    // the end; a file's header is walked once for all its tiles. Every tile
    // of every volume must still land in its slice file, in both byte orders
    // of the pixel data.
    constexpr int kSide = 512, kTile = 256, kVolumes = 5, kSlices = 4;
    for (const dcmtest::Encoding enc : {dcmtest::Encoding::ExplicitLittle, dcmtest::Encoding::ExplicitBig}) {
        const bool big = enc == dcmtest::Encoding::ExplicitBig;
        dcmtest::TempDir sources, target;
        std::vector<std::vector<std::uint16_t>> mosaics;
        for (int f = 0; f < kVolumes; ++f) {
            mosaics.push_back(MosaicPixels(kSide, 31 + f));
            dcmtest::DataSetWriter w(enc);
            w.Add(dcmtest::Text(0x0018, 0x0050, "DS", "3"));
            w.Add(dcmtest::US(0x0028, 0x0002, 1, enc));
            w.Add(dcmtest::US(0x0028, 0x0010, kSide, enc));
            w.Add(dcmtest::US(0x0028, 0x0011, kSide, enc));
            w.Add(dcmtest::Text(0x0028, 0x0030, "DS", "2\\2"));
            w.Add(dcmtest::US(0x0028, 0x0100, 16, enc));
            std::string pixels;
            for (const std::uint16_t p : mosaics.back()) {
                pixels += static_cast<char>(big ? p >> 8 : p & 0xff);
                pixels += static_cast<char>(big ? p & 0xff : p >> 8);
            }
            w.Add({0x7FE0, 0x0010, "OW", pixels, std::nullopt});
            char name[32];
            std::snprintf(name, sizeof name, "mos-%04d-%04d.dcm", f + 1, f + 1);
            dcmtest::WriteFile(sources / name, w.File(dcmtest::SyntaxOf(enc)));
        }
        CreateProjectSettings s = MosaicSettings(sources.Path(), target.Path());
        s.sourceResX = s.sourceResY = kSide;
        s.mosaicSliceResX = s.mosaicSliceResY = kTile;
        s.slices = kSlices;
        s.volumes = kVolumes;
        s.prefix = "mos";
        s.fileDigits = s.volumeDigits = 4;
        s.firstSourceFile = sources / "mos-0001-0001.dcm";
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << messages.LastText();
        for (int j = 0; j < kVolumes; ++j)
            for (int n = 1; n <= kSlices; ++n) {
                // Tile n - 1 of the 2 x 2 tiles, cut out by hand.
                const int top = (n - 1) / 2 * kTile, left = (n - 1) % 2 * kTile;
                std::vector<std::uint16_t> expected;
                for (int y = 0; y < kTile; ++y)
                    for (int x = 0; x < kTile; ++x)
                        expected.push_back(mosaics[static_cast<std::size_t>(j)]
                                                  [static_cast<std::size_t>(top + y) * kSide + left + x]);
                ASSERT_EQ(SliceImage(target.Path() + "/", n, j, kTile, kTile), expected)
                    << (big ? "big-endian" : "little-endian") << ": slice " << n << ", volume " << j;
            }
        // The last tile is kept with the statistics of the tile read alone.
        DicomMosaicTile tile;
        tile.tileRows = tile.tileColumns = kTile;
        tile.slice = kSlices - 1;
        DicomSeriesGeometry geometry;
        ScannerImage alone;
        ReaderFailure failure;
        ASSERT_TRUE(LoadDicomMosaicTile(sources / "mos-0005-0005.dcm", tile, s.dicomOptions, geometry, alone, failure))
            << failure.text;
        EXPECT_EQ(job.result.lastImage.pixels, alone.pixels);
        EXPECT_EQ(job.result.lastImage.statistics.maximum, alone.statistics.maximum);
        EXPECT_EQ(job.result.lastImage.statistics.mean, alone.statistics.mean);
        job.Discard();
    }
}

TEST(ProjectCreationMosaic, TypesWithoutMosaicsAreRefusedWithAMessage)
{
    // Why: a mosaic of an ANALYZE series (also under alphanumeric sorting)
    // is a dialog choice; it fails the task with the message and the program
    // goes on.
    dcmtest::TempDir sources, target;
    dcmtest::WriteFile(sources / "a.img", std::string(64, '\0'));
    for (int scheme : {1, 4}) {
        CreateProjectSettings s = MosaicSettings(sources.Path(), target.Path());
        s.sourceType = "ANALYZE";
        s.sourceResX = s.sourceResY = 256;
        s.slices = 4;
        s.volumes = 2;
        s.namingScheme = scheme;
        s.firstSourceFile = sources / "a.img";
        MessageRecorder messages;
        ProjectCreationJob job(s);
        EXPECT_FALSE(job.Run());
        EXPECT_EQ(messages.LastText(), "File type does not support imas-in-imas analysis");
        EXPECT_TRUE(fs::is_empty(target.Path()));
    }
}

namespace {

class AnatomyFromAnalyze : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(KindsReference({"analyze", m_dir / "anat.hdr", "100", "120", "40", "0", "5"}, error)) << error;
        ASSERT_TRUE(KindsReference({"analyze", m_dir / "big.hdr", "100", "120", "40", "1", "5"}, error)) << error;
    }

    CreateProjectSettings Settings(const std::string& prefix, ProjectKind kind) const
    {
        CreateProjectSettings s;
        s.createVMR = kind == ProjectKind::VMR;
        s.createAMR = kind == ProjectKind::AMR;
        s.sourceType = "ANALYZE";
        s.sourceFolder = m_dir.Path() + "/";
        s.targetFolder = m_target.Path();
        s.firstSourceFile = m_dir / (prefix + ".hdr");
        s.prefix = prefix;
        s.extension = "img";
        s.sourceResX = 100;
        s.sourceResY = 120;
        s.slices = 40;
        s.bytesPerPixel = 2;
        s.swapBytes = prefix == "big";
        s.statistics.autoThresholding = false;
        s.statistics.threshold = 10;
        s.statistics.brightnessScale = 1.3;
        s.anatDevScale = 2.5f;
        s.convertBrightness = 51;
        s.convertContrast = 60;
        return s;
    }

    dcmtest::TempDir m_dir, m_target;
};

}  // namespace

TEST_F(AnatomyFromAnalyze, VolumeEqualsTheNumpyConversion)
{
    for (const auto& [prefix, adjust] : {std::pair<std::string, int>{"anat", 0}, {"big", 1}}) {
        std::string error;
        const std::string expected = m_dir / ("expected-" + prefix);
        ASSERT_TRUE(KindsReference({"vmr", m_dir / (prefix + ".hdr"), expected, std::to_string(adjust), "51", "60"}, error))
            << error;
        int dx = 0, dy = 0, dz = 0, lo = 0, hi = 0, median = 0;
        std::istringstream(coretest::ReadBytes(expected + ".txt")) >> dx >> dy >> dz >> lo >> hi >> median;

        CreateProjectSettings s = Settings(prefix, ProjectKind::VMR);
        s.adjustAxes = adjust != 0;
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << prefix << ": " << messages.LastText();
        EXPECT_TRUE(messages.Has("INFO: Original image dimensions do not equal 256.")) << messages.LastText();
        const CreateProjectResult& r = job.result;
        EXPECT_EQ(r.dimX, dx) << prefix;
        EXPECT_EQ(r.dimY, dy) << prefix;
        EXPECT_EQ(r.dimZ, dz) << prefix;
        EXPECT_EQ(r.vmrMin, lo) << prefix;
        EXPECT_EQ(r.vmrMax, hi) << prefix;
        EXPECT_EQ(r.vmrMedian, median) << prefix;
        EXPECT_EQ(std::vector<std::uint16_t>(r.volume16.begin(), r.volume16.end()),
                  ReadValues<std::uint16_t>(expected + ".v16"))
            << prefix;
        EXPECT_EQ(std::vector<std::uint8_t>(r.volume8.begin(), r.volume8.end()),
                  ReadValues<std::uint8_t>(expected + ".v8"))
            << prefix;
        // The raw reader sees no slice positions: no position file, no header values.
        EXPECT_TRUE(r.positionFile.empty());
        EXPECT_FALSE(r.vmrHeaderFromPositions);
        job.Commit();
    }
}

TEST_F(AnatomyFromAnalyze, FullPlanesEqualTheNumpyConversionInEveryOrientation)
{
    // 256 x 256 images fill their planes without centring: read straight into
    // the volume, or, with "Adjust axes", straight into the reordered cube.
    struct Case {
        const char* prefix;
        int slices;
        int bigEndian;
        int adjust;
    };
    const Case cases[] = {{"fa", 30, 0, 0}, {"fb", 7, 1, 1}, {"fc", 20, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::string error;
        const std::string pair = m_dir / (std::string(c.prefix) + ".hdr");
        ASSERT_TRUE(KindsReference({"analyze", pair, "256", "256", std::to_string(c.slices), std::to_string(c.bigEndian), "9"},
                                   error))
            << error;
        const std::string expected = m_dir / ("expected-" + std::string(c.prefix));
        ASSERT_TRUE(KindsReference({"vmr", pair, expected, std::to_string(c.adjust), "51", "60"}, error)) << error;
        int dx = 0, dy = 0, dz = 0, lo = 0, hi = 0, median = 0;
        std::istringstream(coretest::ReadBytes(expected + ".txt")) >> dx >> dy >> dz >> lo >> hi >> median;

        CreateProjectSettings s = Settings(c.prefix, ProjectKind::VMR);
        s.sourceResX = s.sourceResY = 256;
        s.slices = c.slices;
        s.swapBytes = c.bigEndian != 0;
        s.adjustAxes = c.adjust != 0;
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << messages.LastText();
        const CreateProjectResult& r = job.result;
        EXPECT_EQ(r.dimX, dx);
        EXPECT_EQ(r.dimY, dy);
        EXPECT_EQ(r.dimZ, dz);
        EXPECT_EQ(r.vmrMin, lo);
        EXPECT_EQ(r.vmrMax, hi);
        EXPECT_EQ(r.vmrMedian, median);
        EXPECT_TRUE(std::vector<std::uint16_t>(r.volume16.begin(), r.volume16.end()) ==
                    ReadValues<std::uint16_t>(expected + ".v16"));
        EXPECT_TRUE(std::vector<std::uint8_t>(r.volume8.begin(), r.volume8.end()) ==
                    ReadValues<std::uint8_t>(expected + ".v8"));
        // The last image stays the document's current image.
        EXPECT_EQ(r.lastImage.pixels.size(), 256u * 256u);
        job.Discard();
    }
}

TEST_F(AnatomyFromAnalyze, CutImageFileTellsTheFirstMissingSlice)
{
    // A volume whose image file ends early: the first slice that does not lie
    // whole in it is named (the reference slice, 12 / 3 = 4, is read first),
    // and nothing reaches the target folder.
    std::string error;
    const std::string pair = m_dir / "cut.hdr";
    ASSERT_TRUE(KindsReference({"analyze", pair, "256", "256", "12", "0", "3"}, error)) << error;
    const std::string img = m_dir / "cut.img";
    const std::string whole = coretest::ReadBytes(img);
    ASSERT_EQ(whole.size(), std::size_t(12) * 256 * 256 * 2);
    const std::size_t plane = std::size_t(256) * 256 * 2;
    const std::string past = "ERROR: Reading past the end of file!";
    const std::string beyond = "ERROR: Unable to position file pointer";
    struct Cut {
        std::size_t bytes;
        int missing;
        const std::string& message;
    };
    const Cut cuts[] = {{5 * plane + 1000, 5, past},
                        {7 * plane, 7, past},
                        {11 * plane + 2, 11, past},
                        {2 * plane, 4, beyond},
                        {0, 4, beyond}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.bytes);
        {
            std::ofstream out(img, std::ios::binary | std::ios::trunc);
            out.write(whole.data(), static_cast<std::streamsize>(c.bytes));
        }
        CreateProjectSettings s = Settings("cut", ProjectKind::VMR);
        s.sourceResX = s.sourceResY = 256;
        s.slices = 12;
        MessageRecorder messages;
        ProjectCreationJob job(s);
        EXPECT_FALSE(job.Run());
        EXPECT_TRUE(messages.Has(c.message)) << messages.LastText();
        EXPECT_NE(messages.LastText().find("image " + std::to_string(c.missing) + " "), std::string::npos)
            << messages.LastText();
        EXPECT_TRUE(fs::is_empty(m_target.Path()));
    }
}

TEST_F(AnatomyFromAnalyze, SliceStackEqualsTheNumpyWindow)
{
    std::string error;
    const std::string expected = m_dir / "expected-amr";
    ASSERT_TRUE(KindsReference({"amr", m_dir / "anat.hdr", expected, "10", "1.3", "2.5"}, error)) << error;
    int low = 0, high = 0;
    std::istringstream(coretest::ReadBytes(expected + ".txt")) >> low >> high;
    const std::vector<std::uint8_t> indices = ReadValues<std::uint8_t>(expected + ".idx");

    MessageRecorder messages;
    ProjectCreationJob job(Settings("anat", ProjectKind::AMR));
    ASSERT_TRUE(job.Run()) << messages.LastText();
    const CreateProjectResult& r = job.result;
    EXPECT_EQ(r.amrLow, low);
    EXPECT_EQ(r.amrHigh, high);
    ASSERT_EQ(r.amrSlices.size(), 40u);
    ASSERT_EQ(indices.size(), 40u * 100 * 120);
    for (std::size_t i = 0; i < 40; ++i)
        for (std::size_t k = 0; k < 100 * 120; ++k)
            ASSERT_EQ(STCGreyIndex(r.amrSlices[i][k], r.amrLow, r.amrHigh), indices[i * 100 * 120 + k])
                << "slice " << i << " pixel " << k;
}

TEST_F(AnatomyFromAnalyze, VolumeOfAnImpossibleSizeIsRefused)
{
    CreateProjectSettings s = Settings("anat", ProjectKind::VMR);
    s.sourceResX = 512;
    s.sourceResY = 300;
    MessageRecorder messages;
    ProjectCreationJob job(s);
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(messages.LastText(), "ERROR: Image dimensions exceed 256, which is not supported at present.");
    EXPECT_TRUE(fs::is_empty(m_target.Path()));
}

TEST(ProjectCreationAnalyzeTypes, EveryTypeGivesTheNumpyImages)
{
    // Why: each ANALYZE voxel type must reach the raw reader as its own pixel
    // format, and 32-bit images must be scaled by one maximum over the series
    // (an int32 series was read as float bit patterns, each slice scaled to
    // its own maximum, so that the slices' ratios changed). Every type
    // nibabel writes, in both byte orders, as a functional project and as a
    // volume; the types projects are not made of are refused with a message.
    constexpr int kColumns = 64, kRows = 32, kSlices = 4;
    const char* const types[] = {"uint8", "int16", "int32", "float32", "float64", "complex64"};
    dcmtest::TempDir dir;
    std::string error;
    std::vector<std::string> args = {"types", dir.Path(), std::to_string(kColumns), std::to_string(kRows),
                                     std::to_string(kSlices), "11"};
    args.insert(args.end(), std::begin(types), std::end(types));
    ASSERT_TRUE(KindsReference(args, error)) << error;
    for (const char* type : types)
        for (const int big : {0, 1}) {
            const std::string what = std::string(type) + (big ? " big-endian" : " little-endian");
            const std::string folder = dir / (std::string(type) + "-" + std::to_string(big));
            const std::vector<std::uint16_t> expected = ReadValues<std::uint16_t>(folder + "/expected.bin");
            const bool readable = !expected.empty();
            ASSERT_TRUE(!readable || expected.size() == std::size_t(kSlices) * kColumns * kRows) << what;
            CreateProjectSettings s;
            s.sourceType = "ANALYZE";
            s.sourceFolder = folder + "/";
            s.firstSourceFile = folder + "/run-1.hdr";
            s.extension = "img";
            s.sourceResX = kColumns;
            s.sourceResY = kRows;
            s.slices = kSlices;
            s.bytesPerPixel = 4;  // what the probe says of every 32-bit type: not the type itself
            s.swapBytes = big != 0;
            s.statistics.autoThresholding = false;
            for (const bool volume : {false, true}) {
                dcmtest::TempDir target;
                s.targetFolder = target.Path();
                s.createFMR = !volume;
                s.createVMR = volume;
                if (volume) {
                    s.prefix = "run-1";  // the volume's pair: prefix.img
                } else {
                    s.prefix = "run";
                    s.delimiter = "-";
                    s.firstFile = 1;
                    s.volumes = 1;
                    s.skipVolumes = 0;
                }
                const std::string kind = volume ? " volume" : " project";
                MessageRecorder messages;
                ProjectCreationJob job(s);
                if (!readable) {
                    EXPECT_FALSE(job.Run()) << what << kind;
                    EXPECT_EQ(messages.LastText().rfind("ERROR:", 0), 0u) << what << ": " << messages.LastText();
                    EXPECT_TRUE(fs::is_empty(target.Path())) << what << kind;
                    continue;
                }
                ASSERT_TRUE(job.Run()) << what << kind << ": " << messages.LastText();
                for (int n = 1; n <= kSlices; ++n) {
                    const auto at = expected.begin() + static_cast<std::ptrdiff_t>(n - 1) * kColumns * kRows;
                    const std::vector<std::uint16_t> image(at, at + kColumns * kRows);
                    if (!volume) {
                        EXPECT_EQ(SliceImage(target.Path() + "/", n, 0, kRows, kColumns), image)
                            << what << " slice " << n;
                        continue;
                    }
                    // The volume: each image centred in its 256 x 256 plane.
                    ASSERT_EQ(job.result.volume16.size(), std::size_t(kSlices) * 256 * 256) << what;
                    std::vector<std::uint16_t> centred;
                    for (int y = 0; y < kRows; ++y)
                        for (int x = 0; x < kColumns; ++x)
                            centred.push_back(job.result.volume16[(std::size_t(n - 1) * 256 + 128 - kRows / 2 + y) *
                                                                     256 +
                                                                 128 - kColumns / 2 + x]);
                    EXPECT_EQ(centred, image) << what << " volume plane " << n;
                }
                job.Commit();
            }
        }
}

namespace {

// A run of two oblique 256 x 256 mosaics of ten 64 x 64 slices of 1.796875 mm
// pixels ("mos-000F-000F.dcm", or "mos.000F" for "DCMPI") whose protocol text
// lists the slice centres as Siemens writes them, half a pixel along both
// in-plane axes from the tile centres, in the order sign gives along row x
// column (none for 0). The slab centre and gap of the position file must be
// those of nibabel's MosaicWrapper, its slice normal being the one a Siemens
// CSA header carries (row x column, turned round for descending slices).
void ExpectMosaicSlabOfNibabel(const char* what, int sign, const std::string& type)
{
    SCOPED_TRACE(what);
    constexpr int kSide = 256, kTile = 64, kSlices = 10;
    // Rows turned 5 degrees about z, columns tilted 14 degrees out of the plane.
    const double a = 5.0 * M_PI / 180.0, b = 14.0 * M_PI / 180.0;
    const double row[3] = {std::cos(a), std::sin(a), 0.0},
                 column[3] = {-std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), -std::sin(b)};
    const double normal[3] = {row[1] * column[2] - row[2] * column[1], row[2] * column[0] - row[0] * column[2],
                              row[0] * column[1] - row[1] * column[0]};
    const double ipp[3] = {-115.25, -132.5, 40.75}, pixel = 1.796875, spacing = 3.3, thickness = 3.0;
    dcmtest::TempDir sources, scratch, target;
    std::string text = "### ASCCONV BEGIN ###\nsSliceArray.lSize = " + std::to_string(kSlices) + "\n";
    const char* names[3] = {"dSag", "dCor", "dTra"};
    for (int k = 0; k < kSlices && sign != 0; ++k)
        for (int x = 0; x < 3; ++x) {
            const double centre = ipp[x] + (kSide - 1) / 2.0 * pixel * (row[x] + column[x]) +
                                  sign * k * spacing * normal[x] + 0.5 * pixel * (row[x] + column[x]);
            char line[128];
            std::snprintf(line, sizeof line, "sSliceArray.asSlice[%d].sPosition.%s = %.6f\n", k, names[x], centre);
            text += line;
        }
    text += "### ASCCONV END ###\n";
    if (text.size() % 2)
        text += '\n';
    dcmtest::WriteFile(scratch / "protocol.txt", text);
    dcmtest::FixtureGeometry g;
    char orientation[160];
    std::snprintf(orientation, sizeof orientation, "%.9f\\%.9f\\%.9f\\%.9f\\%.9f\\%.9f", row[0], row[1], row[2],
                  column[0], column[1], column[2]);
    g.orientation = orientation;
    g.position = "-115.25\\-132.5\\40.75";
    g.spacing = "1.796875\\1.796875";
    g.thickness = "3";
    g.spacingBetween = "3.3";
    std::string error;
    std::vector<std::string> files;
    const bool dcmpi = type == "DCMPI";
    for (int f = 1; f <= 2; ++f) {
        const std::string name = "mos-000" + std::to_string(f) + "-000" + std::to_string(f);
        const dcmtest::DumpFixture fixture{name.c_str(), "+te", true, 16, kSide, kSide, "OW"};
        const std::string path = dcmtest::MakeDumpFixture(scratch, fixture, MosaicPixels(kSide, 3 + f), g, error,
                                                          {"(0029,1020) OB =" + (scratch / "protocol.txt")});
        ASSERT_FALSE(path.empty()) << error;
        files.push_back(sources / (dcmpi ? "mos.000" + std::to_string(f) : name + ".dcm"));
        fs::copy_file(path, files.back());
    }
    CreateProjectSettings s = MosSeriesSettings(sources.Path(), target.Path(), kSide, kSlices, 2, files.front());
    s.mosaicSliceResX = s.mosaicSliceResY = kTile;
    s.sourceType = type;
    if (dcmpi)
        s.extension.clear();
    MessageRecorder messages;
    ProjectCreationJob job(s);
    ASSERT_TRUE(job.Run()) << messages.LastText();
    ASSERT_FALSE(job.result.positionFile.empty());
    const std::string pos = coretest::ReadBytes(job.result.positionFile);

    const std::string out = scratch / "nibabel.txt";
    ASSERT_TRUE(
        KindsReference({"mosaic_centres", out, std::to_string(kSlices), sign < 0 ? "-1" : "1", files.front()}, error))
        << error;
    std::ifstream in(out);
    double first[3], last[3], slab[3];
    int rows = 0, columns = 0;
    in >> first[0] >> first[1] >> first[2] >> last[0] >> last[1] >> last[2] >> slab[0] >> slab[1] >> slab[2] >> rows >>
        columns;
    ASSERT_TRUE(in);
    ASSERT_EQ(rows, kTile);
    ASSERT_EQ(columns, kTile);
    const char* keys[3] = {"TranslationX:", "TranslationY:", "TranslationZ:"};
    // Tiles that run against the slice direction are taken last to first:
    // slice 1 of the project is then the last tile.
    const double* projectFirst = sign < 0 ? last : first;
    const double* projectLast = sign < 0 ? first : last;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(PosFileValue(pos, keys[k]), slab[k], 2e-6) << keys[k] << "\n" << pos;
        EXPECT_NEAR(job.result.geometry.first[k], projectFirst[k], 1e-6) << "first slice " << k;
        EXPECT_NEAR(job.result.geometry.last[k], projectLast[k], 1e-6) << "last slice " << k;
    }
    // nibabel's slice spacing less the thickness.
    EXPECT_NEAR(PosFileValue(pos, "GapThickness:"), spacing - thickness, 2e-6) << pos;
    EXPECT_NEAR(PosFileValue(pos, "SliceThickness:"), thickness, 1e-9);
}

}  // namespace

namespace {

// A user format registered in a data folder of its own.
class RegisteredUserFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        m_oldXdg = old ? old : "";
        m_hadXdg = old != nullptr;
        setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
        m_oldProgramFolder = g_strProgramFolder;
        g_strProgramFolder.clear();
    }
    void TearDown() override
    {
        if (m_hadXdg)
            setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        g_strProgramFolder = m_oldProgramFolder;
    }

    dcmtest::TempDir m_data, m_sources, m_target;
    std::string m_oldXdg, m_oldProgramFolder;
    bool m_hadXdg = false;
};

}  // namespace

TEST_F(RegisteredUserFormat, DcmpiMosaicSlabIsNibabelsToo)
{
    // Why: "DCMPI" mosaics are DICOM mosaics (a user format with the DICOM
    // flag, files named "mos.0001") read by the same tile reader; their slab
    // centre took the formula of Vision mosaics with the gap -1 (not known),
    // 18 mm off along the slices for ten slices of 3 mm.
    DCMTK_REQUIRE("dump2dcm");
    RegisterFileFormatValues v;
    v.m_strNewName = "DCMPI";
    v.m_nColumns = v.m_nRows = 256;
    v.m_bDicom = 1;
    std::string message;
    ASSERT_TRUE(v.DefineUFF(message)) << message;
    ExpectMosaicSlabOfNibabel("DCMPI type", 1, "DCMPI");
}

TEST_F(RegisteredUserFormat, RawSeriesReadThroughItEqualsNumpy)
{
    // Why: 16-bit big-endian images and 32-bit floats behind a header and
    // sub-headers, time x slices in one file: every slice file equals numpy's
    // reading of the images (centred in the next power of two); the floats
    // of a series that fits the 16-bit range are kept as stored (rounded).
    struct Case {
        const char* name;
        const char* dtype;
        int pixelFormat;
    };
    for (const Case& c : {Case{"Raw16", ">u2", 1}, Case{"RawFloat", ">f4", 3}}) {
        const int rows = 40, columns = 48, slices = 3, volumes = 2, header = 100, sub = 16;
        const std::string file = m_sources / (std::string(c.name) + "-run.dat");
        std::string error;
        ASSERT_TRUE(KindsReference({"raw", file, std::to_string(rows), std::to_string(columns),
                               std::to_string(slices * volumes), std::to_string(header), std::to_string(sub), c.dtype,
                               "11"},
                              error))
            << error;
        const std::vector<double> reference = coretest::ReadDoubles(file + ".ref");

        // The description through the dialog's values.
        RegisterFileFormatValues v;
        v.m_strNewName = c.name;
        v.m_nColumns = columns;
        v.m_nRows = rows;
        v.m_nHeaderSize = header;
        v.m_nSubHeaderSize = sub;
        v.m_nPixelFormat = c.pixelFormat;
        v.m_bSwapBytes = 1;
        v.m_bMultiImageFile = 1;
        v.SetSingleFuncType(2);
        std::string message;
        ASSERT_TRUE(v.DefineUFF(message)) << message;
        EXPECT_TRUE(fs::exists(m_data / ("Gyrolux/" + std::string(c.name) + ".uff")));

        CreateProjectSettings s;
        s.createFMR = true;
        s.sourceType = c.name;
        s.sourceFolder = m_sources.Path() + "/";
        s.targetFolder = m_target.Path();
        s.firstSourceFile = file;
        s.prefix = std::string(c.name) + "-run";
        s.extension = "dat";
        s.sourceResX = columns;
        s.sourceResY = rows;
        s.slices = slices;
        s.volumes = volumes;
        s.stcPrefix = "untitled-";
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << c.name << ": " << messages.LastText();
        // 40 x 48 is no power of two: the images are centred in 64 x 64.
        EXPECT_TRUE(messages.Has("Original image dimensions (40 x 48) are not both power of 2.\nOriginal data will "
                                 "be centered in 64 x 64 matrices."))
            << messages.LastText();
        ASSERT_EQ(job.result.dimY, 64);
        ASSERT_EQ(job.result.dimX, 64);
        double maximum = 0.0;
        for (double x : reference)
            maximum = std::max(maximum, x);
        for (int j = 0; j < volumes; ++j)
            for (int n = 1; n <= slices; ++n) {
                const std::vector<std::uint16_t> image = SliceImage(m_target.Path() + "/", n, j, 64, 64);
                const std::size_t at = static_cast<std::size_t>(j * slices + n - 1) * rows * columns;
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        const int r = y - 12, col = x - 8;
                        double want = 0.0;
                        if (r >= 0 && r < rows && col >= 0 && col < columns) {
                            want = reference[at + static_cast<std::size_t>(r) * columns + col];
                            // Floats of a series that fits the 16-bit range are kept, rounded.
                            if (c.pixelFormat == 3)
                                want = maximum <= 65535.0 && maximum >= 256.0
                                           ? std::floor(std::max(want, 0.0) + 0.5)
                                           : std::trunc(std::clamp(want, 0.0, maximum) * 65535.0 / maximum);
                        }
                        ASSERT_EQ(image[static_cast<std::size_t>(y) * 64 + x], static_cast<std::uint16_t>(want))
                            << c.name << " slice " << n << " volume " << j << " at " << x << "," << y;
                    }
            }
        job.Discard();

        // The dialog's test read of image 2 shows it scaled to grey levels.
        v.m_strTestFile = file;
        v.m_nImageNumber = 2;
        std::vector<std::uint8_t> preview;
        ASSERT_TRUE(v.TryReading(0, preview, message)) << message;
        if (c.pixelFormat == 1) {
            const std::size_t at = static_cast<std::size_t>(rows) * columns;
            double lo = 1e9, hi = -1e9;
            for (std::size_t k = 0; k < at; ++k) {
                lo = std::min(lo, reference[at + k]);
                hi = std::max(hi, reference[at + k]);
            }
            const int top = (256 - rows) / 2, left = (256 - columns) / 2;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                    ASSERT_EQ(preview[static_cast<std::size_t>(top + y) * 256 + left + x],
                              static_cast<std::uint8_t>((reference[at + y * columns + x] - lo) / (hi - lo) * 255.0));
            EXPECT_EQ(preview[0], 192);
        }
    }
}

TEST(ProjectCreationMosaic, SiemensVisionMosaicTilesAndTheSlabFromTheLastSlice)
{
    // Why: Vision mosaics (big-endian pixels behind the 6144-byte header) are
    // cut into their tiles; the slab centre of a Siemens mosaic moves from the
    // last slice's centre by half the slab along (0, ColDirZ, -ColDirY).
    dcmtest::TempDir sources, target;
    coretest::VisionValues values;
    values.centre = {1.0, 2.0, 3.0};
    values.columnVector = {0.0, 0.6, 0.8};
    values.thickness = 4.0;
    values.distanceFactor = 0.25;  // gap 1 mm
    const std::string header = coretest::VisionHeader(values);
    for (int f = 1; f <= 2; ++f) {
        std::string bytes = header;
        for (int r = 0; r < 128; ++r)
            for (int c = 0; c < 128; ++c) {
                const std::uint16_t v = static_cast<std::uint16_t>(f * 1000 + r * 7 + c);
                bytes += static_cast<char>(v >> 8);
                bytes += static_cast<char>(v & 0xff);
            }
        dcmtest::WriteFile(sources / ("vis-" + std::string(f == 1 ? "0001-0001" : "0002-0002") + ".ima"), bytes);
    }
    CreateProjectSettings s = MosaicSettings(sources.Path(), target.Path());
    s.sourceType = "SIEMENS";
    s.extension = "ima";
    s.prefix = "vis";
    s.fileDigits = s.volumeDigits = 4;
    s.sourceResX = s.sourceResY = 128;
    s.volsInImage = 1;
    s.slices = 4;
    s.volumes = 2;
    s.firstSourceFile = sources / "vis-0001-0001.ima";
    MessageRecorder messages;
    ProjectCreationJob job(s);
    ASSERT_TRUE(job.Run()) << messages.LastText();
    for (int j = 0; j < 2; ++j)
        for (int n = 1; n <= 4; ++n) {
            const std::vector<std::uint16_t> image = SliceImage(target.Path() + "/", n, j, 64, 64);
            const int top = ((n - 1) / 2) * 64, left = ((n - 1) % 2) * 64;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    ASSERT_EQ(image[static_cast<std::size_t>(y) * 64 + x],
                              static_cast<std::uint16_t>((j + 1) * 1000 + (top + y) * 7 + left + x))
                        << n << "," << j << " at " << x << "," << y;
        }
    EXPECT_EQ(job.result.coordinateSystem, 2);
    // D = 3 x (4 + 1) = 15: (1, 2 + 15 x 0.8 / 2, 3 - 15 x 0.6 / 2).
    const std::string pos = coretest::ReadBytes(job.result.positionFile);
    EXPECT_NE(pos.find("TranslationX:       1.000000\n"), std::string::npos) << pos;
    EXPECT_NE(pos.find("TranslationY:       8.000000\n"), std::string::npos) << pos;
    EXPECT_NE(pos.find("TranslationZ:      -1.500000\n"), std::string::npos) << pos;
    EXPECT_NE(pos.find("CoordinateSystem:          2\n"), std::string::npos) << pos;
    // The header tells where one slice lies, not which way the tiles run: the
    // position file and the status say that the order is not known.
    EXPECT_NE(pos.find("SliceFileOrder:   unknown\nSliceAcquisitionOrder: unknown\n"), std::string::npos) << pos;
    EXPECT_EQ(pos.find("FirstSliceX:"), std::string::npos) << pos;
    EXPECT_NE(CreationValuesText(job.result).find("taken in the order of the tiles of the mosaic"), std::string::npos)
        << CreationValuesText(job.result);
    // The header's repetition time (2000 ms) is the run's TR, 4 slices 500 ms apart.
    float tr = 0.0f, interSlice = 0.0f;
    const std::string timing = CreationTimingText(job.result.geometry, job.result.slices, tr, interSlice);
    EXPECT_FLOAT_EQ(tr, 2000.0f);
    EXPECT_FLOAT_EQ(interSlice, 500.0f);
    EXPECT_NE(timing.find("Siemens header"), std::string::npos) << timing;
}


TEST(ProjectCreationSiemens, SlicesOfVisionImagesFollowTheirPositions)
{
    // Why: a series of Siemens images was taken in the order of its files,
    // so one stored from head to feet gave a run whose slice 1 was its top
    // slice, against the slice positions the header gives. The slices run
    // from feet to head whatever the order of the files; the position file
    // names the file each slice came from.
    dcmtest::TempDir sources, target;
    constexpr int kSide = 64, kSlices = 4;
    for (int f = 1; f <= kSlices; ++f) {
        coretest::VisionValues values;
        values.rowVector = {1.0, 0.0, 0.0};
        values.columnVector = {0.0, 1.0, 0.0};
        values.normal = {0.0, 0.0, 1.0};
        values.centre = {1.0, 2.0, 30.0 - 5.0 * (f - 1)};  // file 1 at the top
        values.distanceFactor = 0.0;
        std::string bytes = coretest::VisionHeader(values);
        for (int p = 0; p < kSide * kSide; ++p) {
            const std::uint16_t v = static_cast<std::uint16_t>(f * 1000 + p % 97);
            bytes += static_cast<char>(v >> 8);
            bytes += static_cast<char>(v & 0xff);
        }
        dcmtest::WriteFile(sources / ("vis-0001-000" + std::to_string(f) + ".ima"), bytes);
    }
    CreateProjectSettings s = MosaicSettings(sources.Path(), target.Path());
    s.mosaic = false;
    s.sourceType = "SIEMENS";
    s.extension = "ima";
    s.prefix = "vis";
    s.fileDigits = s.volumeDigits = 4;
    s.sourceResX = s.sourceResY = kSide;
    s.slices = kSlices;
    s.volumes = 1;
    s.firstSourceFile = sources / "vis-0001-0001.ima";
    MessageRecorder messages;
    ProjectCreationJob job(s);
    ASSERT_TRUE(job.Run()) << messages.LastText();
    for (int n = 1; n <= kSlices; ++n)
        EXPECT_EQ(SliceImage(target.Path() + "/", n, 0, kSide, kSide)[0], (kSlices + 1 - n) * 1000) << n;
    const std::string pos = coretest::ReadBytes(job.result.positionFile);
    EXPECT_NE(pos.find("SliceFileOrder:   4 3 2 1\n"), std::string::npos) << pos;
    EXPECT_NE(pos.find("FirstSliceZ:       15.000000\n"), std::string::npos) << pos;
    EXPECT_NE(pos.find("LastSliceZ:        30.000000\n"), std::string::npos) << pos;
}

TEST(ProjectCreationMosaic, SlabCentreAndGapAreTheOnesNibabelGives)
{
    // Why: the slab centre of a DICOM mosaic came from the slice centres of
    // its protocol text, which lie half a pixel along both in-plane axes from
    // the centres the Image Position gives, so a run sat 0.9 mm from the
    // anatomy of its session; and a protocol text without positions gave the
    // slab centre (0, 0, 0) and a gap of minus the thickness, with no word.
    // The slice centres come from the Image Position moved from the mosaic's
    // corner to the tile, as nibabel's MosaicWrapper reads it.
    DCMTK_REQUIRE("dump2dcm");
    ExpectMosaicSlabOfNibabel("ascending slices", 1, "DICOM");
    ExpectMosaicSlabOfNibabel("descending slices", -1, "DICOM");
    ExpectMosaicSlabOfNibabel("no positions in the protocol", 0, "DICOM");
}

TEST(ProjectCreationAnalyzeValues, StoredValuesAreKeptWhereTheyFitAndAScaleIsNamed)
{
    // Why: a float or 32-bit ANALYZE run whose values fit the 16-bit range
    // keeps them (floats rounded to whole numbers), so that 800 and 808 stay
    // 1 % apart; a run with a value beyond the range is scaled so that its
    // largest value becomes 65535 (not 4096), and the creation says by which
    // factor. The reference: the values nibabel reads back from the pairs.
    constexpr int kColumns = 16, kRows = 8, kSlices = 2, kVolumes = 4;
    struct Case {
        const char* dtype;
        double bright;   // one voxel of that value (0: none)
        bool kept;
        const char* said;  // in the values line ("" : nothing to say)
    };
    const Case cases[] = {
        {"float32", 0.0, true, "kept, rounded to whole numbers"},
        {"float32", 100000.0, false, "scaled by 0.65535 so that the largest, 100000, became 65535"},
        {"int32", 0.0, true, ""},
        {"int32", 100000.0, false, "scaled by 0.65535 so that the largest, 100000, became 65535"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.dtype) + (c.bright > 0 ? " with a bright voxel" : "");
        dcmtest::TempDir dir, target;
        std::string error;
        ASSERT_TRUE(KindsReference({"analyze_run", dir.Path(), c.dtype, std::to_string(c.bright),
                                    std::to_string(kVolumes)},
                                   error))
            << error;
        const std::vector<double> stored = ReadValues<double>(dir / "stored.bin");
        ASSERT_EQ(stored.size(), std::size_t(kVolumes) * kSlices * kRows * kColumns) << what;
        CreateProjectSettings s;
        s.createFMR = true;
        s.sourceType = "ANALYZE";
        s.sourceFolder = dir.Path() + "/";
        s.firstSourceFile = dir / "run-1.hdr";
        s.extension = "img";
        s.prefix = "run";
        s.delimiter = "-";
        s.sourceResX = kColumns;
        s.sourceResY = kRows;
        s.slices = kSlices;
        s.volumes = kVolumes;
        s.bytesPerPixel = 4;
        s.targetFolder = target.Path();
        s.statistics.autoThresholding = false;
        MessageRecorder messages;
        ProjectCreationJob job(s);
        ASSERT_TRUE(job.Run()) << what << ": " << messages.LastText();
        const double largest = *std::max_element(stored.begin(), stored.end());
        const double scale = c.kept ? 1.0 : 65535.0 / largest;
        int wrong = 0;
        for (int v = 0; v < kVolumes; ++v)
            for (int n = 1; n <= kSlices; ++n) {
                const std::vector<std::uint16_t> image = SliceImage(target.Path() + "/", n, v, kRows, kColumns);
                ASSERT_EQ(image.size(), std::size_t(kRows) * kColumns) << what;
                for (std::size_t p = 0; p < image.size(); ++p) {
                    const double x = stored[(std::size_t(v) * kSlices + std::size_t(n - 1)) * kRows * kColumns + p];
                    const double want = c.kept ? std::floor(x + 0.5) : std::trunc(x * scale);
                    if (std::fabs(double(image[p]) - want) > 0.0 && ++wrong <= 3)
                        ADD_FAILURE() << what << ": volume " << v << " slice " << n << " pixel " << p << " holds "
                                      << image[p] << ", stored " << x << " -> " << want;
                }
            }
        EXPECT_EQ(wrong, 0) << what;
        const std::string said = CreationValuesText(job.result);
        if (*c.said)
            EXPECT_NE(said.find(c.said), std::string::npos) << what << ": " << said;
        else  // the text names only the order of the slices, which the files do not give
            EXPECT_EQ(said.find("value"), std::string::npos) << what << ": " << said;
        job.Discard();
    }
}
