// The fourth quadrant of the 2D view in the oblique slicing modes, driven from
// the volume tools as the user drives them: the oblique plane follows the
// angles typed on the Reslicing page (checked against SciPy), the exports of
// the Spatial Transf page write files that reopen (slice stack, transformed
// volume) or that DCMTK reads (DICOM), "Replace .vmr" gives the document a
// 256 cube, and an output that cannot be created gives a message and clears
// the request.

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QDialog>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "VolumeToolsFixture.h"
#include "common/PythonScript.h"
#include "document/formats/AMRFile.h"
#include "document/dicom/DicomExport.h"
#include "document/DicomFixtures.h"
#include "document/maps/VmpFile.h"
#include "document/formats/VmrFile.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "view2d/ViewToolHooks.h"
#include "volume/tools/3DPropertyPage2.h"
#include "volume/tools/3DPropertyPage5.h"
#include "volume/resampling/ObliqueReslice.h"
#include "volume/resampling/ResliceExports.h"
#include "volume/resampling/VolumeReslicing.h"

namespace {

namespace fs = std::filesystem;
using namespace gy;
using toolstest::ToolsFixture;

unsigned char Smooth(int x, int y, int z)
{
    return static_cast<unsigned char>(110.0 + 60.0 * (std::sin(x / 7.0) * std::cos(y / 9.0) + 0.5 * std::sin(z / 5.0 + 0.3)));
}

class Reslicing : public ToolsFixture {
protected:
    void Open(int x, int y, int z)
    {
        MakeDocument(x, y, z, Smooth);
        OpenTools();
        ASSERT_TRUE(WaitUntilApplying());
        // The quadrant as the renderer leaves it, before the view draws over it.
        view->onRender = [this](CGyroluxDoc& d) {
            const CDIB* buffer = view->GetBuffer();
            const int W = std::max(d.m_nDimX, d.m_nDimY);
            quadrant.assign(static_cast<std::size_t>(W) * W, 0);
            for (int r = 0; r < W; ++r)
                if (const std::uint8_t* row = buffer->GetPixelAddress(W, W + r))
                    std::copy(row, row + W, quadrant.begin() + static_cast<std::ptrdiff_t>(r) * W);
            ++renders;
        };
    }

    void ChooseMode(int id)
    {
        auto* radio = Control<QRadioButton>(id);
        ASSERT_NE(radio, nullptr);
        radio->click();
    }

    std::vector<std::uint8_t> Volume() const
    {
        return {doc->m_pVMRData,
                doc->m_pVMRData + static_cast<std::size_t>(doc->m_nDimX) * doc->m_nDimY * doc->m_nDimZ};
    }

    std::vector<std::uint8_t> quadrant;
    int renders = 0;
};

// The trilinear plane of the oblique view, from the geometry alone: position
// p = R(-TraSag, SagCor, TraCor) · S(fovY/a, fovZ/a, fovX/a) · (q - centre) + cursor
// with the rotation of the program's matrices; NaN where a position lies
// within 0.01 of a cell border (float rounding may put it on either side).
const char* const kScipyPlane = R"(
import sys, math, numpy as np, scipy.ndimage as ndi
vol, out, plane = sys.argv[1], sys.argv[2], sys.argv[3]
a, b, c = (int(v) for v in sys.argv[4:7])
cx, cy, cz, tc, ts, sc, fx, fy, fz = (float(v) for v in sys.argv[7:16])
v = np.fromfile(vol, dtype=np.uint8).reshape(c, b, a).astype(np.float64)
def rot(ax, ay, az):
    A, B, C = (math.radians(t) for t in (ax, ay, az))
    rx = np.array([[1, 0, 0], [0, math.cos(A), math.sin(A)], [0, -math.sin(A), math.cos(A)]])
    ry = np.array([[math.cos(B), 0, -math.sin(B)], [0, 1, 0], [math.sin(B), 0, math.cos(B)]])
    rz = np.array([[math.cos(C), math.sin(C), 0], [-math.sin(C), math.cos(C), 0], [0, 0, 1]])
    return rx @ ry @ rz
M = rot(-ts, sc, tc) @ np.diag([fy / a, fz / a, fx / a])
m = max(a, b)
zoff = (m - c) // 2 if c < m else 0
r, k = np.meshgrid(np.arange(m), np.arange(m), indexing='ij')
if plane == 'SAG':
    x, y, z = k, r, np.full_like(k, c // 2)
elif plane == 'TRA':
    x, y, z = r, np.full_like(k, b // 2), k - zoff
else:
    x, y, z = np.full_like(k, a // 2), r, k - zoff
q = np.stack([x - a / 2, y - b / 2, z - c / 2]).reshape(3, -1).astype(np.float64)
p = M @ q + np.array([[cx], [cy], [cz]])
vals = ndi.map_coordinates(v, [p[2], p[1], p[0]], order=1, mode='constant', cval=0.0)
def inner(t, n): return (t > 0.01) & (t < n - 1.01)
def outer(t, n): return (t < -0.01) | (t > n - 0.99)
ok = inner(p[0], a) & inner(p[1], b) & inner(p[2], c)
out_ = outer(p[0], a) | outer(p[1], b) | outer(p[2], c)
vals[~ok] = np.nan
vals[out_] = -1.0
vals.tofile(out)
)";

// Compares the quadrant with SciPy: inside, the truncated value within 1 of
// SciPy's; outside (-1), black.
void ExpectPlaneLikeScipy(const std::vector<std::uint8_t>& volume, const CGyroluxDoc& d, const char* plane,
                          const std::vector<std::uint8_t>& quadrant, bool partlyOutside = true)
{
    const auto fv = gytest::TempPath("gy_plane_vol"), fo = gytest::TempPath("gy_plane_out");
    gytest::WriteRaw(fv, volume);
    auto f = [](float v) { return std::to_string(v); };
    ASSERT_TRUE(gytest::RunPython(kScipyPlane, {fv.string(), fo.string(), plane, std::to_string(d.m_nDimX),
                                                std::to_string(d.m_nDimY), std::to_string(d.m_nDimZ),
                                                f(d.m_fCursorX), f(d.m_fCursorY), f(d.m_fCursorZ),
                                                f(d.m_fAngleTraCor), f(d.m_fAngleTraSag), f(d.m_fAngleSagCor),
                                                f(d.m_fFOVX), f(d.m_fFOVY), f(d.m_fFOVZ)}));
    const auto ref = gytest::ReadRaw<double>(fo);
    fs::remove(fv);
    fs::remove(fo);
    ASSERT_EQ(ref.size(), quadrant.size());
    int inside = 0, outside = 0, wrong = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        if (std::isnan(ref[i]))
            continue;
        if (ref[i] < 0.0) {
            ++outside;
            wrong += quadrant[i] != 0;
        } else {
            ++inside;
            wrong += std::fabs(quadrant[i] - ref[i]) >= 1.0 + 1e-6;
        }
    }
    EXPECT_EQ(wrong, 0) << plane;
    EXPECT_GT(inside, static_cast<int>(ref.size() / 3)) << plane;
    if (partlyOutside) {
        EXPECT_GT(outside, 0) << plane;
    }
}

TEST_F(Reslicing, ObliquePlaneFollowsTheAnglesTypedOnTheReslicingPage)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with scipy not available";
    Open(64, 64, 48);
    ChooseMode(ReslicingPageId::kOblique3D);
    ASSERT_EQ(doc->m_nSlicingMode, 2);
    ASSERT_EQ(doc->m_bTrilinearInterpolation, 1);
    const std::vector<std::uint8_t> volume = Volume();

    // No angles, fields of view equal to the width: the middle slice.
    Type(ReslicingPageId::kFOVX, "64");
    Type(ReslicingPageId::kFOVY, "64");
    Type(ReslicingPageId::kFOVZ, "64");
    const std::vector<std::uint8_t> unturned = quadrant;
    EXPECT_EQ(unturned[10 * 64 + 20], volume[(static_cast<std::size_t>(24) * 64 + 10) * 64 + 20]);
    ExpectPlaneLikeScipy(volume, *doc, "SAG", quadrant, false);

    // Each angle typed turns the plane at once.
    const int before = renders;
    Type(ReslicingPageId::kAngleTraCor, "30");
    Type(ReslicingPageId::kAngleTraSag, "-20");
    Type(ReslicingPageId::kAngleSagCor, "15");
    EXPECT_EQ(renders, before + 3);
    EXPECT_EQ(doc->m_fAngleTraSag, -20.0f);
    EXPECT_NE(quadrant, unturned);
    ExpectPlaneLikeScipy(volume, *doc, "SAG", quadrant);

    // The other planes of the Spatial Transf page, and a wider field of view.
    Control<QCheckBox>(SpatialTransfPageId::kCor)->click();
    sheet->ApplyToDocument(true);
    ExpectPlaneLikeScipy(volume, *doc, "COR", quadrant);
    Type(ReslicingPageId::kFOVY, "96");
    Control<QCheckBox>(SpatialTransfPageId::kTra)->click();
    sheet->ApplyToDocument(true);
    ExpectPlaneLikeScipy(volume, *doc, "TRA", quadrant);

    // Back to orthogonal: the quadrant is no longer the plane's.
    std::vector<std::uint8_t> oblique = quadrant;
    ChooseMode(ReslicingPageId::kOrthogonal);
    EXPECT_EQ(doc->m_nSlicingMode, 0);
    EXPECT_NE(quadrant, oblique);
}

TEST_F(Reslicing, NearestSamplingShowsTheVoxelsThemselves)
{
    Open(48, 48, 40);
    Control<QCheckBox>(ReslicingPageId::kTrilinear)->click();
    ChooseMode(ReslicingPageId::kOblique3D);
    ASSERT_EQ(doc->m_bTrilinearInterpolation, 0);
    Type(ReslicingPageId::kFOVX, "48");
    Type(ReslicingPageId::kFOVY, "48");
    Type(ReslicingPageId::kFOVZ, "48");
    const std::vector<std::uint8_t> volume = Volume();
    int wrong = 0;
    for (int r = 0; r < 48; ++r)
        for (int k = 0; k < 48; ++k)
            wrong += quadrant[static_cast<std::size_t>(r) * 48 + k] != volume[(20u * 48 + r) * 48 + k];
    EXPECT_EQ(wrong, 0) << "slice c/2 pixel for pixel";
}

void ClickInView(CGyroluxView& view, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* target = view.viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(p), QPointF(target->mapToGlobal(p)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, m);
        QApplication::sendEvent(target, &e);
    }
}

TEST_F(Reslicing, FourthQuadrantPicksTheVoxelsOfTheObliqueSlice)
{
    // Why: in "Oblique 2D" a click in the fourth quadrant moves the cursor to
    // the voxel shown under it, Ctrl+click reads that voxel out, and the brush
    // paints the voxels under it; the volume tools fill the view's hook at
    // their registration (a click did nothing in the program).
    Open(40, 32, 24);
    doc->m_bShowBorder = 0;
    doc->m_bShowCross = 0;
    view->resize(240, 240);
    view->show();
    ASSERT_TRUE(gytest::WaitForExposed(view));
    for (int id : {ReslicingPageId::kFOVX, ReslicingPageId::kFOVY, ReslicingPageId::kFOVZ})
        Type(id, "40");
    ChooseMode(ReslicingPageId::kOblique2D);
    ASSERT_EQ(doc->m_nSlicingMode, 1);
    ASSERT_EQ(doc->m_aResliceTableX.size(), 256u * 256u);
    const int cx = static_cast<int>(doc->m_fCursorX), cy = static_cast<int>(doc->m_fCursorY),
              cz = static_cast<int>(doc->m_fCursorZ);

    // The quadrant (40 pixels from (40, 40)) shows the middle of the 256 x 256
    // slice: pixel (column 15, row 25) is grid pixel (123, 133), the point
    // cursor + (133 - 128, 0, 123 - 128) of the unturned slice at the
    // volume's scale.
    ClickInView(*view, QPoint(40 + 15, 40 + 25));
    EXPECT_EQ(doc->m_fCursorX, static_cast<float>(cx + 5));
    EXPECT_EQ(doc->m_fCursorY, static_cast<float>(cy));
    EXPECT_EQ(doc->m_fCursorZ, static_cast<float>(cz - 5));

    // The slice follows the cursor; with Ctrl the cursor stays and the voxel
    // of pixel (20, 10), grid pixel (128, 118), is read out.
    const int nx = static_cast<int>(doc->m_fCursorX), ny = static_cast<int>(doc->m_fCursorY),
              nz = static_cast<int>(doc->m_fCursorZ);
    std::vector<int> readout;
    const auto oldReadout = g_hookCoordinateReadout.Set(
        [&](CGyroluxDoc&, int x, int y, int z, QWidget*) { readout = {x, y, z}; });
    ClickInView(*view, QPoint(40 + 20, 40 + 10), Qt::ControlModifier);
    g_hookCoordinateReadout.Set(oldReadout);
    EXPECT_EQ(readout, (std::vector<int>{nx - 10, ny, nz}));
    EXPECT_EQ(doc->m_fCursorX, static_cast<float>(nx));

    // The brush (one voxel) paints the voxel of the pixel clicked.
    doc->m_bPaintMode = 1;
    doc->m_nBrushSize = 1;
    doc->m_nPaintValue = 240;
    int x = 0, y = 0, z = 0;
    ASSERT_TRUE(FourthQuadrantVoxel(*doc, 12, 30, x, y, z));
    ClickInView(*view, QPoint(40 + 12, 40 + 30));
    EXPECT_EQ(doc->m_pVMRData[(static_cast<std::size_t>(z) * 32 + y) * 40 + x], 240);
    doc->m_bPaintMode = 0;

    // Other modes show other pictures there: no pick.
    ChooseMode(ReslicingPageId::kOrthogonal);
    EXPECT_FALSE(FourthQuadrantVoxel(*doc, 15, 25, x, y, z));
}

TEST_F(Reslicing, ReferenceSlicesShowTheMapsAroundTheIndexWhereClustersAreLargeEnough)
{
    // Why: the reference slice display paints the maps of the slices index - 1
    // to index + 1 over the shown slice, each pixel only where its cluster
    // reaches the minimum cluster size (only the shown slice's map was
    // painted, without the test).
    Open(40, 32, 24);
    ChooseMode(ReslicingPageId::kOblique2D);
    constexpr int kFunctional = 64;  // magnified 4 times onto the 256 grid
    const int slices = 4;
    for (int k = 0; k < slices; ++k) {
        auto* dib = new CDIB;
        ASSERT_TRUE(dib->CreateImage(256, 256));
        for (int y = 0; y < 256; ++y)
            std::fill_n(dib->GetPixelAddress(0, y), 256, std::uint8_t(50));
        doc->SetAMRSlice(k, dib);
        doc->m_apMap2D1[k] = GyAlloc<float>(kFunctional * kFunctional);
        doc->m_apClusterSizes[k] = GyAlloc<std::int32_t>(kFunctional * kFunctional);
        std::fill_n(doc->m_apMap2D1[k], kFunctional * kFunctional, 0.0f);
        std::fill_n(doc->m_apClusterSizes[k], kFunctional * kFunctional, 0);
    }
    // Functional pixel (column, row 30) of slice k, with its cluster size.
    const auto put = [&](int k, int column, int cluster) {
        doc->m_apMap2D1[k][30 * kFunctional + column] = 0.9f;
        doc->m_apClusterSizes[k][30 * kFunctional + column] = cluster;
    };
    put(0, 30, 10);  // index - 1
    put(1, 31, 10);  // the shown slice
    put(1, 32, 2);   // a cluster below the minimum
    put(2, 33, 10);  // index + 1
    put(3, 34, 10);  // beyond index + 1
    doc->m_nReferenceAMRSlices = slices;
    doc->m_nMapSliceDimX = doc->m_nMapSliceDimY = kFunctional;
    doc->m_nMapType = MapTypeT;
    doc->m_fMapThresholdMin = 0.4f;
    doc->m_fMapThresholdMax = 0.8f;
    doc->m_nClusterSize = 6;
    doc->m_bShowFMRSlice = 1;
    doc->m_nSlabShownSlice = 2;  // index 1
    view->RenderAndDraw();

    // The 40-pixel quadrant shows grid columns and rows 108 to 147: functional
    // column c at quadrant columns 4c - 108 .. 4c - 105, row 30 at rows 12 .. 15.
    const auto shown = [&](int column) { return quadrant[static_cast<std::size_t>(13) * 40 + (4 * column - 107)]; };
    EXPECT_EQ(shown(30), 235) << "index - 1";
    EXPECT_EQ(shown(31), 235) << "the shown slice";
    EXPECT_EQ(shown(32), 50) << "too small a cluster";
    EXPECT_EQ(shown(33), 235) << "index + 1";
    EXPECT_EQ(shown(34), 50) << "beyond index + 1";
}

// ---- the exports of the Spatial Transf page ----------------------------------------------------

class SpatialExports : public Reslicing {
protected:
    void SetUp() override
    {
        Open(40, 32, 24);
        page = sheet->m_Page5;
        // A slab of three slices, 2 + 1 voxels apart, at the volume's scale.
        for (int id : {ReslicingPageId::kFOVX, ReslicingPageId::kFOVY, ReslicingPageId::kFOVZ})
            Type(id, "40");
        Type(ReslicingPageId::kSlabSlices, "3");
        Type(ReslicingPageId::kSlabThickness, "2");
        Type(ReslicingPageId::kSlabGap, "1");
        sheet->m_Page2->UpdateData(true);
        sheet->ApplyToDocument(false);
    }

    C3DPropertyPage5* page = nullptr;
    dcmtest::TempDir dir;
};

TEST_F(SpatialExports, SliceStackExportReopensWithTheSlabsSlices)
{
    MessageRecorder messages;
    const std::string path = dir / "slab.amr";
    ASSERT_TRUE(page->ExportAMRTo(path));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(doc->m_bExportAMRRequest, 0);
    EXPECT_EQ(doc->m_nSlicingMode, 1) << "the export leaves the Oblique 2D mode";

    std::vector<AMRSlice> slices;
    ASSERT_EQ(ReadAMRFile(path, slices), AMRError::None);
    ASSERT_EQ(slices.size(), 3u);
    const ResliceSettings s = ResliceSettingsOfDocument(*doc);
    const ResliceFrame frame = MakeResliceFrame(s, doc->m_nDimX);
    for (int k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> expected(256 * 256);
        ComputeResliceSlice({doc->m_pVMRData, 40, 32, 24}, s, frame, ResliceSliceOffset(k, 3, 2.0f, 1.0f),
                            expected.data(), 256, nullptr, 1);
        EXPECT_EQ(slices[k].pixels, expected) << k;
    }
    // The fourth quadrant shows the middle of the current slice (the first):
    // the quadrant is 40 pixels wide, the slice 256.
    std::vector<std::uint8_t> current(256 * 256);
    ComputeCurrentResliceSlice({doc->m_pVMRData, 40, 32, 24}, s, current.data(), 256, nullptr, 1);
    int wrong = 0, grey = 0;
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            const std::uint8_t shown = quadrant[static_cast<std::size_t>(r) * 40 + c];
            wrong += shown != current[static_cast<std::size_t>(r + 108) * 256 + c + 108];
            grey += shown != 0;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(grey, 40 * 20);
    EXPECT_EQ(doc->m_aResliceTableX.size(), 256u * 256u) << "the coordinate tables are kept";
}

TEST_F(SpatialExports, DicomExportIsReadByDcmdumpWithoutErrors)
{
    DCMTK_REQUIRE("dump2dcm", "dcmdump");
    std::string error;
    dcmtest::FixtureGeometry g;
    const std::string templatePath =
        dcmtest::MakeDumpFixture(dir, {"template", "+te", true, 16, 256, 256, "OW"},
                                 dcmtest::FixturePixels(256, 256, 12, 9), g, error, {"(0028,1051) DS [400]"});
    ASSERT_FALSE(templatePath.empty()) << error;
    fs::create_directory(dir / "series");
    const QString folder = QDir::currentPath();
    ExportDicomValues values;
    values.m_strTemplateFile = templatePath;
    values.m_strFilePrefix = "Oblique-";
    values.m_strFileExtension = "dcm";
    values.SetExportDirectory(dir / "series");
    const int cross = doc->m_bShowCross;

    MessageRecorder messages;
    EXPECT_TRUE(page->ExportDICOMWith(values));
    QDir::setCurrent(folder);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(doc->m_bExportAMRRequest, 0);
    EXPECT_EQ(doc->m_bExportDICOMRequest, 0);
    EXPECT_EQ(doc->m_bShowCross, cross) << "the cross comes back";
    EXPECT_EQ(doc->m_strDicomPosPrefix, "-120.5\\-98.25\\");
    for (int k = 1; k <= 3; ++k) {
        const std::string file = dir / ("series/Oblique-" + std::to_string(k) + ".dcm");
        dcmtest::ToolResult run;
        const auto dumped = dcmtest::DcmdumpValues(dcmtest::FindTool("dcmdump"), file, &run);
        ASSERT_TRUE(run.Clean()) << file << ": " << run.err;
        EXPECT_EQ(run.err.find("W: "), std::string::npos) << run.err;
        EXPECT_EQ(dumped.at("(0020,0013)"), "   " + std::to_string(k));
        EXPECT_EQ(dumped.at("(0028,1051)"), "2048");
    }
    EXPECT_FALSE(fs::exists(dir / "series/Oblique-4.dcm"));
}

TEST_F(SpatialExports, DicomSlicesTakeTheirPlaceFromTheVolumesSlicePositions)
{
    // Why: the exported slices kept the template's orientation and position.
    // Rows: a volume made from transversal DICOM images (its header keeps the
    // slice positions), and one without positions (the standard sagittal
    // arrangement).
    DCMTK_REQUIRE("dump2dcm", "dcmdump");
    std::string error;
    const std::string templatePath =
        dcmtest::MakeDumpFixture(dir, {"template", "+te", true, 16, 256, 256, "OW"},
                                 dcmtest::FixturePixels(256, 256, 12, 9), dcmtest::FixtureGeometry{}, error);
    ASSERT_FALSE(templatePath.empty()) << error;
    const auto bits = [](float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    const double centre[3] = {4.5, -12.0, 20.25}, rowDir[3] = {1, 0, 0}, colDir[3] = {0, 1, 0};
    const VolumePatientPlacement fromSlices =
        VolumePatientPlacement::FromSlices(centre, rowDir, colDir, 32.0, 40.0, 1.0, 0.0, 40, 32, 24);
    const double middle[3] = {20, 16, 12};
    for (const bool positions : {true, false}) {
        SCOPED_TRACE(positions ? "slice positions" : "standard arrangement");
        doc->m_bVMRHeaderFromFile = positions ? 1 : 0;
        const std::uint32_t header[17] = {positions ? 1u : 0u, 1, bits(4.5f), bits(-12.0f), bits(20.25f),
                                          bits(1), bits(0), bits(0), bits(0), bits(1), bits(0), 32, 40,
                                          bits(32.0f), bits(40.0f), bits(1.0f), bits(0.0f)};
        std::copy(header, header + 17, doc->m_aVMRHeader);
        const std::string folder = dir / (positions ? "placed" : "standard");
        fs::create_directory(folder);
        const QString current = QDir::currentPath();
        ExportDicomValues values;
        values.m_strTemplateFile = templatePath;
        values.m_strFilePrefix = "S";
        values.m_strFileExtension = "dcm";
        values.SetExportDirectory(folder);
        MessageRecorder messages;
        EXPECT_TRUE(page->ExportDICOMWith(values));
        QDir::setCurrent(current);
        ASSERT_EQ(messages.Count(), 0u) << messages.LastText();

        const ResliceSettings s = ResliceSettingsOfDocument(*doc);
        const DicomSliceGeometry want =
            ResliceSliceGeometry(s, MakeResliceFrame(s, 40), ResliceSliceOffset(0, 3, s.thickness, s.gap),
                                 positions ? fromSlices : VolumePatientPlacement::Standard(middle));
        dcmtest::ToolResult run;
        const auto dumped = dcmtest::DcmdumpValues(dcmtest::FindTool("dcmdump"), folder + "/S1.dcm", &run);
        ASSERT_TRUE(run.Clean()) << run.err;
        const auto numbers = [](const std::string& text) {
            std::vector<double> v;
            std::stringstream in(text);
            for (std::string item; std::getline(in, item, '\\');)
                v.push_back(std::stod(item));
            return v;
        };
        const std::vector<double> position = numbers(dumped.at("(0020,0032)"));
        const std::vector<double> orientation = numbers(dumped.at("(0020,0037)"));
        const std::vector<double> spacing = numbers(dumped.at("(0028,0030)"));
        ASSERT_EQ(position.size(), 3u);
        ASSERT_EQ(orientation.size(), 6u);
        ASSERT_EQ(spacing.size(), 2u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(position[std::size_t(k)], want.position[k], 1e-3);
            EXPECT_NEAR(orientation[std::size_t(k)], want.rowDirection[k], 1e-6);
            EXPECT_NEAR(orientation[std::size_t(k) + 3], want.columnDirection[k], 1e-6);
        }
        EXPECT_NEAR(spacing[0], want.rowSpacing, 1e-5);
        EXPECT_NEAR(spacing[1], want.columnSpacing, 1e-5);
    }
}

TEST_F(SpatialExports, ExportDcmButtonOpensDialog233AndCancelChangesNothing)
{
    auto* button = sheet->findChild<QPushButton*>(QString::number(SpatialTransfPageId::kExportDCM));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QString shown;
    QTimer::singleShot(0, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = dialog->objectName();
            dialog->reject();
        }
    });
    button->click();
    EXPECT_EQ(shown, QStringLiteral("233"));
    EXPECT_EQ(doc->m_bExportAMRRequest, 0);
    EXPECT_EQ(doc->m_bExportDICOMRequest, 0);
    EXPECT_TRUE(doc->m_strDicomTemplate.empty());
}

TEST_F(SpatialExports, TransformedVolumeIsWrittenAsA256Cube)
{
    // Nearest sampling, cursor at the centre, no angles, fields of view 40:
    // the 24 slices land centred (zoff = 8) in the cube, unchanged.
    Control<QCheckBox>(ReslicingPageId::kTrilinear)->click();
    sheet->m_Page2->UpdateData(true);
    sheet->ApplyToDocument(false);
    const std::vector<std::uint8_t> volume = Volume();
    MessageRecorder messages;
    const std::string path = dir / "cube.vmr";
    EXPECT_TRUE(page->ExportVMRTo(path));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(doc->m_bTransformVMRRequest, 0);
    EXPECT_EQ(doc->m_nSlicingMode, 0);
    VmrVolume vmr;
    std::string message;
    ASSERT_TRUE(ReadVmrFile(path, vmr, message)) << message;
    ASSERT_EQ(vmr.nDimX, 256);
    ASSERT_EQ(vmr.nDimZ, 256);
    int wrong = 0;
    // The volume centre (20, 16, 12) lands at the cube's (20, 16, 12 + 8): the
    // first two axes are not centred, the third is.
    for (int z = 0; z < 24; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x)
                wrong += vmr.voxels[(static_cast<std::size_t>(z + 8) * 256 + y) * 256 + x] !=
                         volume[(static_cast<std::size_t>(z) * 32 + y) * 40 + x];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(doc->m_nDimX, 40) << "the document keeps its volume";
}

TEST_F(SpatialExports, ReplaceGivesTheDocumentA256CubeAndTheViewAFittingBuffer)
{
    // A second volume shown in the fourth quadrant ("Show 3D ref"): the
    // replaced volume has none, and the tools' box must follow, or the
    // tools' next apply would show one again.
    doc->m_pSecondaryVMR = GyAlloc<unsigned char>(std::size_t(doc->m_nDimX) * doc->m_nDimY * doc->m_nDimZ);
    doc->m_nSecondaryDimZ = doc->m_nDimZ;
    sheet->m_values.spatialTransf.bShow3DRef = 1;
    page->UpdateData(false);
    sheet->ApplyToDocument(true);
    ASSERT_EQ(doc->m_bShow3DRef, 1);
    MessageRecorder messages;
    page->OnReplaceVMR();
    EXPECT_EQ(doc->m_pSecondaryVMR, nullptr);
    EXPECT_EQ(doc->m_bShow3DRef, 0);
    EXPECT_EQ(sheet->m_values.spatialTransf.bShow3DRef, 0);
    sheet->ApplyToDocument(true);
    EXPECT_EQ(doc->m_bShow3DRef, 0);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(doc->m_nDimX, 256);
    EXPECT_EQ(doc->m_nDimY, 256);
    EXPECT_EQ(doc->m_nDimZ, 256);
    EXPECT_EQ(doc->m_fCursorX, 128.0f);
    EXPECT_EQ(doc->m_fCursorZ, 128.0f);
    EXPECT_EQ(sheet->m_values.coords.fCursor[0], 128.0f) << "the tools keep the new cursor";
    EXPECT_EQ(view->GetBuffer()->GetWidth(), 512);
    EXPECT_EQ(doc->m_bTransformVMRRequest, 0);
}

TEST_F(SpatialExports, ExportsToAFolderThatCannotTakeTheFileSayItAndClearTheRequest)
{
    dcmtest::WriteFile(dir / "blocker", "a file, not a folder");
    MessageRecorder messages;
    page->ExportAMRTo(dir / "blocker/slab.amr");
    EXPECT_EQ(doc->m_bExportAMRRequest, 0);
    EXPECT_TRUE(messages.Has("ERROR: Unable to create file " + dir / "blocker/slab.amr"));

    messages.Clear();
    page->ExportVMRTo(dir / "blocker/cube.vmr");
    EXPECT_EQ(doc->m_bTransformVMRRequest, 0);
    EXPECT_TRUE(messages.Has("ERROR: Unable to create file " + dir / "blocker/cube.vmr"));
    EXPECT_EQ(doc->m_nDimX, 40);
}

TEST_F(SpatialExports, OverlaidMapColoursTheObliqueSliceAtItsVoxels)
{
    // An 8-voxel cube of t = 3 (the top colour, 235) around the cursor.
    doc->m_pMap3D = GyAlloc<float>(512);
    std::fill(doc->m_pMap3D, doc->m_pMap3D + 512, 3.0f);
    doc->m_nMaps = 1;
    doc->m_nMapType = MapTypeT;
    doc->m_nMapXStart = 16;
    doc->m_nMapXEnd = 23;
    doc->m_nMapYStart = 12;
    doc->m_nMapYEnd = 19;
    doc->m_nMapZStart = 8;
    doc->m_nMapZEnd = 15;
    auto count = [this] { return std::count(quadrant.begin(), quadrant.end(), std::uint8_t(235)); };
    sheet->m_values.spatialTransf.bOverlay3DMap = 1;
    ChooseMode(ReslicingPageId::kOblique2D);
    ASSERT_EQ(doc->m_nSlicingMode, 1);
    const auto overlaid = count();
    EXPECT_GT(overlaid, 30);
    EXPECT_LE(overlaid, 8 * 8 * 2);
    sheet->m_values.spatialTransf.bOverlay3DMap = 0;
    sheet->ApplyToDocument(true);
    EXPECT_EQ(count(), 0);
}

TEST_F(SpatialExports, TransformedMapIsWrittenAsAVmp)
{
    // A 3 x 2 x 2 map in the middle of the volume; nearest sampling with no
    // angles and fields of view 40 moves it only along the third axis.
    Control<QCheckBox>(ReslicingPageId::kTrilinear)->click();
    sheet->m_Page2->UpdateData(true);
    sheet->ApplyToDocument(false);
    doc->m_pMap3D = GyAlloc<float>(12);
    for (int i = 0; i < 12; ++i)
        doc->m_pMap3D[i] = 2.0f + i;
    doc->m_nMaps = 1;
    doc->m_nMapXStart = 19;
    doc->m_nMapXEnd = 21;
    doc->m_nMapYStart = 15;
    doc->m_nMapYEnd = 16;
    doc->m_nMapZStart = 11;
    doc->m_nMapZEnd = 12;
    doc->m_astrMapNames = {"effect"};
    MessageRecorder messages;
    const std::string path = dir / "map.vmp";
    EXPECT_TRUE(page->ExportVMPTo(path));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    VmpFile vmp;
    std::string message;
    ASSERT_TRUE(ReadVmpFile(path, vmp, message)) << message;
    ASSERT_EQ(vmp.header.maps.size(), 1u);
    EXPECT_EQ(vmp.header.maps[0].name, "effect");
    EXPECT_EQ(vmp.header.box.xStart, 19);
    EXPECT_EQ(vmp.header.box.xEnd, 21);
    EXPECT_EQ(vmp.header.box.yStart, 15);
    EXPECT_EQ(vmp.header.box.zStart, 19);
    EXPECT_EQ(vmp.header.box.zEnd, 20);
    EXPECT_EQ(vmp.data, std::vector<float>(doc->m_pMap3D, doc->m_pMap3D + 12));
    EXPECT_EQ(doc->m_bTransformVMPRequest, 0);
}

}  // namespace
