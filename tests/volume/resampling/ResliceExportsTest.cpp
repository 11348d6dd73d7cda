// One reslicing pass over the requests of the volume tools: the series of the
// slab as a slice stack that reopens with the slices of the slab, as DICOM
// files that DCMTK reads without complaint, the whole resliced volume, the
// functional maps projected into byte and 3D maps; refused series say so; an
// output that cannot be created gives a message and ends only its own export,
// and every request taken on is cleared.

#include "document/formats/AMRFile.h"
#include "document/DicomFixtures.h"
#include "document/maps/VmpFile.h"
#include "document/formats/VmrFile.h"
#include "common/PythonScript.h"
#include "platform/MessageBox.h"
#include "volume/resampling/ResliceExports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace gy;

// Synthetic anatomy with x running fastest, then y, then z. Each voxel is 20 + (3x + 5y + 7z) %
// 200, so the values stay within 20 to 219: voxel (1, 1, 1) holds 35. The upper limit matters to
// the map tests, which mark pixels with 230 and 250, values the volume itself cannot hold.
struct ExportVolume {
    int nx, ny, nz;
    std::vector<std::uint8_t> bytes;
    ExportVolume(int x, int y, int z) : nx(x), ny(y), nz(z), bytes(static_cast<std::size_t>(x) * y * z)
    {
        std::size_t i = 0;
        for (int k = 0; k < z; ++k)
            for (int j = 0; j < y; ++j)
                for (int l = 0; l < x; ++l, ++i)
                    bytes[i] = static_cast<std::uint8_t>(20 + (3 * l + 5 * j + 7 * k) % 200);
    }
    // A view on the bytes owned here, so the ExportVolume has to outlive each use of the view.
    VolumeView<std::uint8_t> View() const { return {bytes.data(), nx, ny, nz}; }
};

// Settings of a tilted slab through the middle of the volume. Thickness 2 plus gap 1 puts
// neighbouring slices 3 voxels apart. The slice number in current counts from 1, whereas SliceOf
// takes an index from 0. The three fields of view all take the width nx, also when ny and nz are
// smaller.
ResliceSettings Slab(int slices, int current, int nx = 40, int ny = 32, int nz = 24)
{
    ResliceSettings s;
    s.geometry.cursorX = static_cast<float>(nx / 2);
    s.geometry.cursorY = static_cast<float>(ny / 2);
    s.geometry.cursorZ = static_cast<float>(nz / 2);
    s.geometry.angleTraCor = 12.0f;
    s.geometry.angleSagCor = -7.0f;
    s.geometry.fovX = s.geometry.fovY = s.geometry.fovZ = static_cast<float>(nx);
    s.thickness = 2.0f;
    s.gap = 1.0f;
    s.slices = slices;
    s.currentSlice = current;
    return s;
}

// The expected picture of slice k, counted from 0, as plain anatomy at 256 x 256. It calls the
// slice computation directly with its own frame and offset, past the requests, maps and files of
// the pass, so a test can compare what an export or the display produced with it.
std::vector<std::uint8_t> SliceOf(const ExportVolume& v, const ResliceSettings& s, int k)
{
    std::vector<std::uint8_t> img(256 * 256);
    const ResliceFrame f = MakeResliceFrame(s, v.nx);
    ComputeResliceSlice(v.View(), s, f, ResliceSliceOffset(k, s.slices, s.thickness, s.gap), img.data(), 256,
                        nullptr, 1);
    return img;
}

// A pass with everything it needs; the test changes what it checks.
struct Pass {
    // Three slices with the second as the current one, hence the comparisons of the quadrant with
    // SliceOf(..., 1). A test that replaces the settings must keep them matched to the volume's
    // dimensions; the defaults of Slab and of this constructor agree.
    Pass(int nx = 40, int ny = 32, int nz = 24) : volume(nx, ny, nz), settings(Slab(3, 2, nx, ny, nz)) {}
    ExportVolume volume;
    ResliceSettings settings;
    ResliceRequests requests;
    ResliceOutputs outputs;
    ResliceMapInputs maps;
    DicomExportState dicom;
    // Prefilled with 99, so a pass that leaves the quadrant undrawn fails the comparison with
    // SliceOf.
    std::vector<std::uint8_t> quadrant = std::vector<std::uint8_t>(256 * 256, 99);
    ResliceCoordinateTables tables;
    ResliceRunResult result;
    // Empty means a volume without lags: Run then hands over a null pointer. A test that fills it
    // gives it as many bytes as the volume has.
    std::vector<std::uint8_t> lagBlock;

    // Runs one pass over the members as they stand. Requests, quadrant, tables, dicom and result
    // are inspected afterwards, so inputs have to be set before the call. The lag count of 4 is
    // handed over even when there is no lag block.
    void Run()
    {
        RunReslicePass(volume.View(), lagBlock.empty() ? nullptr : lagBlock.data(), 4, settings, requests, outputs,
                       maps, dicom, quadrant.data(), 256, tables, 3, result);
    }
    // Searches for a part of the text, so a caller can leave out the variable end of a message.
    bool Said(const std::string& part) const
    {
        for (const ResliceMessage& m : result.messages)
            if (m.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Lists the request flags by hand; a flag added to ResliceRequests has to be added here too,
    // or the tests would not notice that it stays set.
    bool RequestsCleared() const
    {
        return !requests.seriesExport && !requests.dicomExport && !requests.eachSlice && !requests.wholeVolume &&
               !requests.talairach && !requests.projectInto3DMap && !requests.projectIntoByteMap;
    }
};

TEST(ResliceExports, SeriesAsSliceStackReopensWithTheSlicesOfTheSlab)
{
    dcmtest::TempDir dir;
    Pass p;
    p.requests.seriesExport = true;
    p.outputs.seriesPath = dir / "slab.amr";
    p.Run();
    // The text after << is evaluated only when the expectation fails, that is when there is a
    // first message, so front() is not called on an empty list.
    EXPECT_TRUE(p.result.messages.empty()) << p.result.messages.front().text;
    EXPECT_TRUE(p.RequestsCleared());
    EXPECT_EQ(p.result.slicesComputed, 3);
    EXPECT_EQ(p.result.filesWritten, 1);

    std::vector<AMRSlice> slices;
    ASSERT_EQ(ReadAMRFile(p.outputs.seriesPath, slices), AMRError::None);
    // A fatal check, because the loop below indexes three slices and would read past the end of a
    // shorter stack.
    ASSERT_EQ(slices.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(slices[k].width, 256);
        EXPECT_EQ(slices[k].height, 256);
        EXPECT_EQ(slices[k].pixels, SliceOf(p.volume, p.settings, k));
    }
    // The slices differ (they lie 3 voxels apart along the normal).
    EXPECT_NE(slices[0].pixels, slices[2].pixels);
    // The quadrant shows the current slice, and the tables are its tables.
    EXPECT_EQ(p.quadrant, SliceOf(p.volume, p.settings, 1));
    // The reference tables come from computing the current slice on its own. The picture made
    // along the way goes into scratch and is not compared, since the quadrant was checked above.
    ResliceCoordinateTables expected;
    std::vector<std::uint8_t> scratch(256 * 256);
    ComputeCurrentResliceSlice(p.volume.View(), p.settings, scratch.data(), 256, &expected, 1);
    EXPECT_EQ(p.tables.x, expected.x);
    EXPECT_EQ(p.tables.y, expected.y);
    EXPECT_EQ(p.tables.z, expected.z);
}

TEST(ResliceExports, WithoutRequestsOnlyTheCurrentSliceIsMade)
{
    dcmtest::TempDir dir;
    Pass p;
    // The path is set although nothing is requested: it is the request flag, not a filled path,
    // that makes the pass write a file.
    p.outputs.seriesPath = dir / "never.amr";
    p.Run();
    // The count covers slices made for exports. It stays 0 here even though the current slice is
    // computed for the quadrant, as the last check shows.
    EXPECT_EQ(p.result.slicesComputed, 0);
    EXPECT_EQ(p.result.filesWritten, 0);
    EXPECT_TRUE(p.result.messages.empty());
    EXPECT_FALSE(fs::exists(p.outputs.seriesPath));
    EXPECT_EQ(p.quadrant, SliceOf(p.volume, p.settings, 1));
}

TEST(ResliceExports, MapOverlayColoursTheSampledVoxelsOfEverySliceWithoutTheSlab)
{
    dcmtest::TempDir dir;
    for (bool slab : {false, true}) {
        SCOPED_TRACE(slab);
        Pass p;
        p.settings.slab = slab;
        p.requests.seriesExport = true;
        p.outputs.seriesPath = dir / "coloured.amr";
        // The "map" covers the voxels of the first half of the first axis.
        p.maps.voxelColour = [](int x, int, int, std::uint8_t anatomy) {
            return x < 20 ? std::uint8_t(250) : anatomy;
        };
        p.Run();
        std::vector<AMRSlice> slices;
        ASSERT_EQ(ReadAMRFile(p.outputs.seriesPath, slices), AMRError::None);
        ASSERT_EQ(slices.size(), 3u);
        // The quadrant joins the three slices read from the file as a fourth entry, so the loop
        // applies the same checks to the display. Its reference is slice index 1, the current
        // slice.
        slices.push_back(AMRSlice(256, 256));
        slices.back().pixels = p.quadrant;
        for (std::size_t k = 0; k < slices.size(); ++k) {
            const std::vector<std::uint8_t> plain = SliceOf(p.volume, p.settings, k < 3 ? int(k) : 1);
            // Splits the pixels in two: coloured counts those showing the map's 250, changed
            // counts those that are neither 250 nor the plain anatomy. The second must be 0, since
            // the callback returns the anatomy unchanged from x = 20 on. No anatomy voxel exceeds
            // 219, so a 250 can come only from the map.
            int coloured = 0, changed = 0;
            for (std::size_t i = 0; i < plain.size(); ++i) {
                coloured += slices[k].pixels[i] == 250;
                changed += slices[k].pixels[i] != plain[i] && slices[k].pixels[i] != 250;
            }
            EXPECT_EQ(changed, 0) << k;
            if (slab)
                EXPECT_EQ(coloured, 0) << k;
            else
                EXPECT_GT(coloured, 200) << k;
        }
    }
}

// One series above a limit, with a part of the message expected for it. The name becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct RefusedSeries {
    const char* name;
    int slices;
    bool dicom;
    const char* message;
};

class ResliceRefusedSeries : public ::testing::TestWithParam<RefusedSeries> {};

TEST_P(ResliceRefusedSeries, SaysSoWritesNothingAndClearsTheRequests)
{
    const RefusedSeries& c = GetParam();
    dcmtest::TempDir dir;
    Pass p;
    // Slice 1 is the current one, so the display is compared with index 0 below. The dimensions
    // left at their defaults are those of the default Pass.
    p.settings = Slab(c.slices, 1);
    p.requests.seriesExport = true;
    // DICOM output is a variant of the series export: both flags are set for it, while
    // seriesExport alone asks for the .amr stack.
    p.requests.dicomExport = c.dicom;
    p.outputs.seriesPath = dir / "slab.amr";
    p.outputs.dicomDirectory = dir.Path() + "/";
    // This template is not created. The refusal has to come before the template is opened,
    // otherwise a second message about the file would break the count of one.
    p.outputs.dicomTemplate = dir / "template.dcm";
    p.outputs.dicomPrefix = "D";
    p.Run();
    ASSERT_EQ(p.result.messages.size(), 1u);
    EXPECT_TRUE(p.Said(c.message)) << p.result.messages.front().text;
    EXPECT_TRUE(p.RequestsCleared());
    EXPECT_EQ(p.result.slicesComputed, 0);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_EQ(p.quadrant, SliceOf(p.volume, p.settings, 0)) << "the display goes on";
}

// Each row lies one above its limit: 256 slices for a stack, 500 for a series of either kind. A
// stack of 501 exceeds both limits and must report the general one, and that alone.
const RefusedSeries kRefusedSeries[] = {
    {"StackOf257Slices", 257, false, "An .amr file holds at most 256 slices (257 set)"},
    {"DicomSeriesOf501Slices", 501, true, "A series export holds at most 500 slices (501 set)"},
    {"StackOf501Slices", 501, false, "A series export holds at most 500 slices"},
};
INSTANTIATE_TEST_SUITE_P(Series, ResliceRefusedSeries, ::testing::ValuesIn(kRefusedSeries),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the functional maps of the slab -------------------------------------------------------

// An 8 x 8 t map per functional slice: 0.6 in the left half of slice 0 and
// the right half of slice 1, 0 elsewhere.
struct SliceMaps {
    std::vector<float> values[3];
    SliceMaps()
    {
        // Values are stored row by row, i * 8 + j, with j as the column: j < 4 is the left half.
        // Slice 2 stays all zero. The value 0.6 lies midway between the thresholds 0.4 and 0.8 set
        // below, while 0 lies under both.
        for (int s = 0; s < 3; ++s) {
            values[s].assign(64, 0.0f);
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j)
                    if ((s == 0 && j < 4) || (s == 1 && j >= 4))
                        values[s][i * 8 + j] = 0.6f;
        }
    }
    // The callback captures this, and the source it fills points into the vectors here. The
    // SliceMaps object therefore has to stay alive and unchanged until the pass has run. Slices
    // outside 0 to 2 get false, meaning no map.
    void Into(ResliceMapInputs& maps)
    {
        maps.sliceMap = [this](int slice, SliceMapSource& src) {
            if (slice < 0 || slice >= 3)
                return false;
            src.values = values[slice].data();
            src.width = src.height = 8;
            src.mapType = MapTypeT;
            src.thresholdMin = 0.4f;
            src.thresholdMax = 0.8f;
            return true;
        };
    }
};

TEST(ResliceExports, MapsOfTheSlabAreProjectedIntoA3DMapAndAByteMap)
{
    // The functional image covers the 256 x 256 grid of a volume 256 wide.
    dcmtest::TempDir dir;
    Pass p(256, 40, 32);
    SliceMaps sliceMaps;
    sliceMaps.Into(p.maps);
    // The caller owns the byte map and gives it one byte per voxel of the volume. The pass writes
    // into it in place, which lets the test compare it with the file afterwards.
    std::vector<std::uint8_t> byteMap(p.volume.bytes.size(), 0);
    p.maps.byteMap = byteMap.data();
    p.maps.map3DHeader.mapType = MapTypeT;
    // Both projections are asked for together with eachSlice, the request to go through the slices
    // of the slab; three slices are computed for the two files.
    p.requests.eachSlice = true;
    p.requests.projectInto3DMap = true;
    p.requests.projectIntoByteMap = true;
    p.outputs.map3DPath = dir / "projected.vmp";
    p.outputs.byteMapPath = dir / "projected.vmr";
    p.Run();
    EXPECT_TRUE(p.RequestsCleared());
    EXPECT_EQ(p.result.slicesComputed, 3);
    EXPECT_EQ(p.result.filesWritten, 2);

    // The box of the projected map is reported, and is the box of the written map.
    ASSERT_TRUE(p.result.map3DMade);
    ASSERT_TRUE(p.result.box.Valid());
    // Success also leaves a message here, the box as information. Tests that project maps
    // therefore cannot take an empty message list as the sign of success.
    ASSERT_EQ(p.result.messages.size(), 1u);
    EXPECT_EQ(p.result.messages[0].text, ProjectedBoxText(p.result.box));
    EXPECT_EQ(p.result.messages[0].type, unsigned(MB_OK | MB_ICONINFORMATION));
    VmpFile vmp;
    std::string message;
    ASSERT_TRUE(ReadVmpFile(p.outputs.map3DPath, vmp, message)) << message;
    ASSERT_EQ(vmp.header.maps.size(), 1u);
    EXPECT_EQ(vmp.header.maps[0].name, "<none>");
    EXPECT_EQ(vmp.header.dimX, 256);
    EXPECT_EQ(vmp.header.dimZ, 32);
    EXPECT_EQ(vmp.header.box.xStart, p.result.box.xStart);
    EXPECT_EQ(vmp.header.box.zEnd, p.result.box.zEnd);
    EXPECT_EQ(vmp.data, p.result.map3D);
    int projected = 0;
    for (float v : vmp.data) {
        // The exact comparison of floats is intended: a projected voxel carries the value of the
        // map unchanged, or 0. Blending neighbouring map values would give numbers in between and
        // fail here.
        EXPECT_TRUE(v == 0.0f || v == 0.6f) << v;
        projected += v == 0.6f;
    }
    EXPECT_GT(projected, 100);

    // The byte map holds the same voxels (gaps filled afterwards), and was written.
    VmrVolume vmr;
    ASSERT_TRUE(ReadVmrFile(p.outputs.byteMapPath, vmr, message)) << message;
    EXPECT_EQ(vmr.nDimX, 256);
    EXPECT_EQ(vmr.voxels, byteMap);
    int marked = 0;
    // The byte stands for the value relative to the upper threshold, 0.6 / 0.8 = 0.75. The count
    // may exceed that of the 3D map because filling the gaps marks further voxels, hence the
    // comparison with >= below.
    for (std::uint8_t b : byteMap)
        marked += b == EncodeMapByte(0.6f / 0.8f);
    EXPECT_GE(marked, projected);

    // The current slice (2 of 3) shows its map over the right half.
    const std::uint8_t colour = 226 + 4;  // (0.6 - 0.4) / 0.4 x 9 = 4.5
    // Scales map positions up to the picture. The first pixel checked is row 1, column 6 of the
    // map, in the right half where slice index 1 holds 0.6. The second is row 1, column 1, where
    // the value 0 lies below the threshold of 0.4 and must leave the colour out.
    const int m = SliceMapMagnification(256, 8);
    EXPECT_EQ(p.quadrant[static_cast<std::size_t>(m) * 256 + 6 * m], colour);
    EXPECT_NE(p.quadrant[static_cast<std::size_t>(m) * 256 + m], colour);
}

TEST(ResliceExports, WholeVolumeFileHasTheOldLayoutWithTheLagBlockWhenThereIsOne)
{
    dcmtest::TempDir dir;
    for (bool withLags : {false, true}) {
        SCOPED_TRACE(withLags);
        Pass p;
        // The block has the size of the source volume, 40 x 32 x 24 = 30720 bytes, yet the file
        // grows by a full 256 cube: the lag data is written at the size of the resliced volume.
        if (withLags)
            p.lagBlock.assign(p.volume.bytes.size(), 13);
        p.requests.wholeVolume = true;
        p.requests.talairach = true;
        p.outputs.volumePath = dir / (withLags ? "lags.vmr" : "plain.vmr");
        p.Run();
        EXPECT_TRUE(p.result.messages.empty());
        EXPECT_TRUE(p.RequestsCleared()) << "the whole volume ends Talairach space too";
        const std::uintmax_t cube = std::uintmax_t(256) * 256 * 256;
        // With cube = 16777216 the plain file has 16777222 bytes, a header of 6 and one block.
        // With lags it has 33554442, a header of 10 and two blocks. Comparing the exact size
        // catches a changed header that a reader might still accept.
        EXPECT_EQ(fs::file_size(p.outputs.volumePath), withLags ? 10 + 2 * cube : 6 + cube);
        VmrVolume vmr;
        std::string message;
        ASSERT_TRUE(ReadVmrFile(p.outputs.volumePath, vmr, message)) << message;
        EXPECT_EQ(vmr.nDimX, 256);
        EXPECT_EQ(vmr.nDimZ, 256);
        EXPECT_EQ(vmr.nByteMapMode, withLags ? 1 : 0);
        if (withLags) {
            EXPECT_EQ(vmr.nLags, 4);
        }
    }
}

// ---- outputs that cannot be created ---------------------------------------------------------

enum class Output { Series, Volume, Map3D, ByteMap };

// One export whose path is made unusable while the other three keep good paths. The name has to be
// usable in a test name, as for RefusedSeries.
struct UncreatableOutput {
    const char* name;
    Output bad;
};

class ResliceUncreatableOutput : public ::testing::TestWithParam<UncreatableOutput> {};

TEST_P(ResliceUncreatableOutput, GivesAMessageEndsOnlyItsExportAndClearsTheRequests)
{
    const UncreatableOutput& c = GetParam();
    dcmtest::TempDir dir;
    // A path below a plain file cannot be created whatever rights the user has. A folder without
    // write permission would not stop a test run as root.
    dcmtest::WriteFile(dir / "blocker", "a file, not a folder");
    auto path = [&](Output o, const char* name) {
        // The / of the TempDir binds tighter than +, so the bad path reads as blocker, then a
        // slash, then the name.
        return o == c.bad ? dir / "blocker" + "/" + name : dir / name;
    };
    Pass p;
    SliceMaps sliceMaps;
    sliceMaps.Into(p.maps);
    std::vector<std::uint8_t> byteMap(p.volume.bytes.size(), 0);
    p.maps.byteMap = byteMap.data();
    // Filled by position, so it depends on the order in which ResliceRequests declares its flags.
    // Read in the order of RequestsCleared, it asks for everything except DICOM and Talairach.
    // With seriesExport alone the series goes into an .amr file, which makes four output files.
    p.requests = {true, false, true, true, false, true, true};
    p.outputs.seriesPath = path(Output::Series, "slab.amr");
    p.outputs.volumePath = path(Output::Volume, "whole.vmr");
    p.outputs.map3DPath = path(Output::Map3D, "map.vmp");
    p.outputs.byteMapPath = path(Output::ByteMap, "map.vmr");
    p.Run();

    EXPECT_TRUE(p.RequestsCleared());
    int errors = 0;
    for (const ResliceMessage& m : p.result.messages)
        if (m.type & MB_ICONERROR) {
            ++errors;
            // rfind with start 0 tests whether the text begins with this string; what follows the
            // folder, such as the file name, is left open.
            EXPECT_EQ(m.text.rfind("ERROR: Unable to create file " + dir / "blocker" + "/", 0), 0u) << m.text;
        }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(p.result.filesWritten, 3) << "the other exports are written";
    for (Output o : {Output::Series, Output::Volume, Output::Map3D, Output::ByteMap}) {
        const std::string& out = o == Output::Series ? p.outputs.seriesPath
                                  : o == Output::Volume ? p.outputs.volumePath
                                  : o == Output::Map3D ? p.outputs.map3DPath
                                                       : p.outputs.byteMapPath;
        // Exactly the bad output must be missing. For a path below a plain file, fs::exists
        // returns false rather than throwing.
        EXPECT_EQ(fs::exists(out), o != c.bad) << out;
    }
}

const UncreatableOutput kUncreatable[] = {
    {"SliceStack", Output::Series},
    {"WholeVolume", Output::Volume},
    {"Map3D", Output::Map3D},
    {"ByteMap", Output::ByteMap},
};
INSTANTIATE_TEST_SUITE_P(Outputs, ResliceUncreatableOutput, ::testing::ValuesIn(kUncreatable),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- DICOM series ---------------------------------------------------------------------------

std::string MakeTemplate(const dcmtest::TempDir& dir, std::string& error)
{
    const dcmtest::DumpFixture f{"template", "+te", true, 16, 256, 256, "OW"};
    dcmtest::FixtureGeometry g;
    g.position = "-120.5\\-98.25\\-45.1250";
    return dcmtest::MakeDumpFixture(dir, f, dcmtest::FixturePixels(256, 256, 12, 5), g, error,
                                    {"(0028,1050) DS [40]", "(0028,1051) DS [400]", "(0020,0013) IS [7]"});
}

// The pass asked for a DICOM series "out/Slice-<n>.dcm" from the template.
void AskForDicomSeries(const dcmtest::TempDir& dir, Pass& p)
{
    std::string error;
    const std::string templatePath = MakeTemplate(dir, error);
    // A fatal check in a helper leaves only the helper. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or they would run the pass without a template.
    ASSERT_FALSE(templatePath.empty()) << error;
    fs::create_directory(dir / "out");
    p.requests.seriesExport = p.requests.dicomExport = true;
    p.outputs.dicomTemplate = templatePath;
    // File names are joined as folder, prefix, number from 1, dot and extension. The folder
    // therefore needs its closing slash, the extension goes without a dot, and the folder is
    // created beforehand.
    p.outputs.dicomDirectory = dir / "out/";
    p.outputs.dicomPrefix = "Slice-";
    p.outputs.dicomExtension = "dcm";
}

TEST(ResliceExports, DicomSeriesIsReadByDcmdumpWithoutErrors)
{
    DCMTK_REQUIRE("dump2dcm", "dcmdump", "dcm2pnm");
    dcmtest::TempDir dir;
    Pass p;
    ASSERT_NO_FATAL_FAILURE(AskForDicomSeries(dir, p));
    p.Run();
    EXPECT_TRUE(p.result.messages.empty()) << p.result.messages.front().text;
    EXPECT_TRUE(p.RequestsCleared());
    EXPECT_EQ(p.result.filesWritten, 3);
    // The prefix is the template's position up to and including the second backslash: x and y
    // without the third coordinate, -45.1250.
    EXPECT_EQ(p.dicom.m_strDicomPosPrefix, "-120.5\\-98.25\\");

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::string file = dir / ("out/Slice-" + std::to_string(k + 1) + ".dcm");
        dcmtest::ToolResult run;
        const auto values = dcmtest::DcmdumpValues(dcmtest::FindTool("dcmdump"), file, &run);
        ASSERT_TRUE(run.Clean()) << run.err;
        // DCMTK starts its warnings with "W: ", so a file that can be read but draws a warning
        // fails as well.
        EXPECT_EQ(run.err.find("W: "), std::string::npos) << run.err;
        // Instance numbers count from 1 and are padded with blanks to four characters, so slice
        // index 0 gives three blanks and a 1.
        EXPECT_EQ(values.at("(0020,0013)"), "   " + std::to_string(k + 1));
        EXPECT_EQ(values.at("(0028,0010)"), "256");
        int width = 0, height = 0;
        const auto pixels = dcmtest::Dcm2pnmPixels(dcmtest::FindTool("dcm2pnm"), file, 12, width, height);
        ASSERT_TRUE(pixels.has_value());
        const std::vector<std::uint8_t> slice = SliceOf(p.volume, p.settings, k);
        int wrong = 0;
        // The stored value is eight times the grey value: 20 becomes 160, and the brightest voxel,
        // 219, becomes 1752, which still fits into 12 bits. Counting the mismatches gives one
        // failure per slice instead of one per pixel.
        for (std::size_t i = 0; i < slice.size(); ++i)
            wrong += (*pixels)[i] != 8 * slice[i];
        EXPECT_EQ(wrong, 0);
    }
}

// Reads each exported file with pydicom and puts pixels where its Image
// Position, Image Orientation and Pixel Spacing say; puts the voxels those
// pixels sampled where the slice positions of the volume say (the slab's
// centre, row and column directions, fields of view, slices along the
// normal). Prints the largest distance between the two, in mm.
const char* const kPlaceSlicesPy = R"PY(
import sys
import numpy as np
import pydicom
files, points, out = sys.argv[1].split(','), sys.argv[2], sys.argv[3]
t, rd, cd = (np.array([float(v) for v in sys.argv[k].split(',')]) for k in (4, 5, 6))
fov_rows, fov_cols, step = float(sys.argv[7]), float(sys.argv[8]), float(sys.argv[9])
nx, ny, nz = (int(v) for v in sys.argv[10].split(','))
n = np.cross(rd, cd)
n = n / np.linalg.norm(n)
if n[np.argmax(np.abs(n))] < 0:
    n = -n
worst = 0.0
rows = np.loadtxt(points, ndmin=2)
for f, (k, r, c, x, y, z) in ((files[int(p[0])], p) for p in rows):
    d = pydicom.dcmread(f)
    ipp = np.array([float(v) for v in d.ImagePositionPatient])
    iop = np.array([float(v) for v in d.ImageOrientationPatient])
    sp = [float(v) for v in d.PixelSpacing]
    dicom = ipp + c * sp[1] * iop[:3] + r * sp[0] * iop[3:]
    place = (t + (x - (nx - 1) / 2) * fov_cols / nx * rd + (y - (ny - 1) / 2) * fov_rows / ny * cd
             + (z - (nz - 1) / 2) * step * n)
    worst = max(worst, float(np.linalg.norm(dicom - place)))
open(out, 'w').write('%.6f\n' % worst)
)PY";

TEST(ResliceExports, DicomSlicesArePlacedWhereTheirPixelsLie)
{
    // Why: the slices once kept the template's orientation and position (a
    // sagittal template for transversal pixels), so other viewers put them
    // elsewhere. Rows: the volume made from sagittal, transversal and
    // oblique slices.
    DCMTK_REQUIRE("dump2dcm", "dcmdump", "dcm2pnm");
    // Row and column directions are unit vectors at right angles. Their cross product points to -x
    // for the sagittal row and to +z for the transversal one; the script turns a normal whose
    // largest component is negative, so the sagittal slices are taken to advance towards +x.
    const struct {
        const char* name;
        double rowDir[3], colDir[3];
    } rows[] = {
        {"sagittal", {0, 1, 0}, {0, 0, -1}},
        {"transversal", {1, 0, 0}, {0, 1, 0}},
        {"oblique", {0.8660254, 0.5, 0}, {0, 0, -1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dcmtest::TempDir dir;
        Pass p;
        ASSERT_NO_FATAL_FAILURE(AskForDicomSeries(dir, p));
        const double centre[3] = {10.0, -20.0, 30.0};
        // Chosen so that the voxel differs along each axis: 36.0 / 40 = 0.9 mm along the rows,
        // 25.6 / 32 = 0.8 mm along the columns and 1.1 + 0.1 = 1.2 mm between slices. With equal
        // sizes, swapped fields of view or a forgotten gap would go unnoticed.
        const double fovRows = 25.6, fovColumns = 36.0, thickness = 1.1, gap = 0.1;
        p.outputs.dicomPlacement = VolumePatientPlacement::FromSlices(
            centre, row.rowDir, row.colDir, fovRows, fovColumns, thickness, gap, p.volume.nx, p.volume.ny, p.volume.nz);
        p.Run();
        ASSERT_TRUE(p.result.messages.empty()) << p.result.messages.front().text;
        ASSERT_EQ(p.result.filesWritten, 3);

        // Corner, middle and far pixels of each slice with the voxel each samples.
        std::string files, points;
        const ResliceFrame frame = MakeResliceFrame(p.settings, p.volume.nx);
        for (int k = 0; k < 3; ++k) {
            files += (k ? "," : "") + (dir / ("out/Slice-" + std::to_string(k + 1) + ".dcm"));
            // Besides the corner and the centre there are two lopsided pixels, (255, 3) and (7,
            // 250), which expose an exchange of rows and columns. The centre pixel 128 becomes
            // offset 0 in the call below.
            for (const auto& [r, c] : {std::pair{0, 0}, std::pair{128, 128}, std::pair{255, 3}, std::pair{7, 250}}) {
                float x, y, z;
                ReslicePoint(p.settings, frame, ResliceSliceOffset(k, 3, p.settings.thickness, p.settings.gap), false,
                             r - 128, c - 128, x, y, z);
                // One line per pixel in the order slice, row, column, x, y, z, which the script
                // unpacks by position. The slice index also picks the file from the
                // comma-separated list, so the files have to be listed in slice order.
                points += std::to_string(k) + " " + std::to_string(r) + " " + std::to_string(c) + " " +
                          std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
            }
        }
        dcmtest::WriteFile(dir / "points.txt", points);
        const auto triple = [](const double v[3]) {
            return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
        };
        // The script reads its arguments by position: files, points, output, centre, row
        // direction, column direction, the two fields of view, slice step and dimensions. A change
        // of order here needs the same change in the script.
        ASSERT_TRUE(gytest::RunPython(
            kPlaceSlicesPy,
            {files, dir / "points.txt", dir / "worst.txt", triple(centre), triple(row.rowDir), triple(row.colDir),
             std::to_string(fovRows), std::to_string(fovColumns), std::to_string(thickness + gap),
             std::to_string(p.volume.nx) + "," + std::to_string(p.volume.ny) + "," + std::to_string(p.volume.nz)}))
            << "python3-pydicom places the slices (scripts/install-deps.sh installs it)";
        // Starts at -1 so that a missing result file, which leaves the variable untouched, fails
        // the first check. The limit of 0.01 mm leaves room for rounded decimals but is far below
        // the smallest voxel edge of 0.8 mm.
        double worst = -1.0;
        std::ifstream(dir / "worst.txt") >> worst;
        EXPECT_GE(worst, 0.0);
        EXPECT_LT(worst, 0.01);
        // The files still read cleanly.
        dcmtest::ToolResult run;
        dcmtest::DcmdumpValues(dcmtest::FindTool("dcmdump"), dir / "out/Slice-2.dcm", &run);
        EXPECT_TRUE(run.Clean()) << run.err;
    }
}

TEST(ResliceExports, DicomSeriesThatCannotBeWrittenEndsAtTheFirstFileWithOneMessage)
{
    dcmtest::TempDir dir;
    dcmtest::WriteFile(dir / "blocker", "x");
    struct Case {
        const char* name;
        std::string templatePath, directory, message;
    };
    std::string error;
    std::string templatePath;
    // Only the second case needs a real template. Without dump2dcm the path stays empty and that
    // case is passed over, while the case of the missing template still runs.
    if (!dcmtest::FindTool("dump2dcm").empty())
        templatePath = MakeTemplate(dir, error);
    const Case cases[] = {
        {"MissingTemplate", dir / "none.dcm", dir.Path() + "/", "ERROR: File >  " + dir / "none.dcm" + "  < not found !"},
        {"FolderThatIsAFile", templatePath, dir / "blocker/", "ERROR: Could not open file >  " + dir / "blocker/D1.dcm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.templatePath.empty())
            continue;  // DCMTK is not installed
        Pass p;
        p.requests.seriesExport = p.requests.dicomExport = true;
        p.outputs.dicomTemplate = c.templatePath;
        p.outputs.dicomDirectory = c.directory;
        p.outputs.dicomPrefix = "D";
        p.outputs.dicomExtension = "dcm";
        p.Run();
        // Three slices were requested and each would fail the same way; a single message shows
        // that the series stops at its first file.
        ASSERT_EQ(p.result.messages.size(), 1u);
        EXPECT_EQ(p.result.messages[0].text.rfind(c.message, 0), 0u) << p.result.messages[0].text;
        EXPECT_TRUE(p.RequestsCleared());
        EXPECT_EQ(p.result.filesWritten, 0);
        // In the first case this is where slice 1 would have gone, so a missing template must not
        // leave a file behind.
        EXPECT_FALSE(fs::exists(dir / "D1.dcm"));
    }
}

}  // namespace
