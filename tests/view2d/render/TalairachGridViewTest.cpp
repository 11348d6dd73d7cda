// The Talairach grid and the patch outlines in the rendered buffer of a
// volume, the coordinate readout with its file prompts, and the dipole
// command of the source analysis program.
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "ViewToolsFixture.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "resources/CommandIds.h"
#include "view2d/CoordinateReadoutHooks.h"
#include "view2d/input/GyroluxViewReadout.h"
#include "view2d/SurfaceLinkHooks.h"
#include "view2d/render/ViewDrawing.h"
#include "view2d/View2DRegistration.h"
#include "view2d/ViewToolHooks.h"

namespace {

using viewtools::HookScope;
using viewtools::ShownVolume;

// Landmarks inside the 40 x 30 x 20 volume: AC (20, 15, 10), PC first 26, AP
// 4, PP 36, SP second 3, IP 27, LP third 18, RP 2.
void SetLandmarks(CGyroluxDoc& doc)
{
    const int l[8][3] = {{20, 15, 10}, {26, 15, 10}, {4, 15, 10}, {36, 15, 10},
                         {20, 3, 10},  {20, 27, 10}, {20, 15, 18}, {20, 15, 2}};
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a)
            doc.m_aLandmarks[i][a] = l[i][a];
}

RGBQuad ColorAt(CGyroluxView& view, int x, int y)
{
    const CDIB* b = view.GetBuffer();
    return b->GetBitmapInfo()->bmiColors[*b->GetPixelAddress(x, y)];
}

bool IsWhite(const RGBQuad& c) { return c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255; }

int CountIndex(CGyroluxView& view, int index)
{
    const CDIB* b = view.GetBuffer();
    int n = 0;
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x)
            n += *b->GetPixelAddress(x, y) == index ? 1 : 0;
    return n;
}

TEST(TalairachGridView, GridLinesFallOnTheLandmarks)
{
    // Why: the grid is drawn into the buffer over the planes; its lines must
    // lie on the landmarks' pixels in every plane and at every zoom.
    ShownVolume v;
    SetLandmarks(*v.doc);
    const int anatomyOnACLine = v.BufferAt(10, 15);
    EXPECT_FALSE(IsWhite(ColorAt(v.view, 10, 15)));
    v.doc->m_bShowPartialTalGrid = 1;
    v.view.RenderAndDraw();
    // Sagittal: the AC line (2 pixels) from AP to PP, the verticals through AC and PC.
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 10, 15)));
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 10, 16)));
    EXPECT_FALSE(IsWhite(ColorAt(v.view, 10, 14)));
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 26, 10)));
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 4, 20)));
    // Coronal (offset 40, third index after the margin of 10): LP at 68, RP at 52, SP line at y 3.
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 68, 10)));
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 52, 10)));
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 60, 3)));
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 60, 10)));  // the AC vertical at 40 + 10 + 10
    EXPECT_FALSE(IsWhite(ColorAt(v.view, 56, 10)));
    // No labels with the partial grid; the full grid adds yellow labels.
    const int yellow = gy::NearestColorIndex(*v.view.GetBuffer(), 255, 255, 0);
    EXPECT_EQ(CountIndex(v.view, yellow), 0);
    v.doc->m_bShowFullTalGrid = 1;
    v.view.RenderAndDraw();
    EXPECT_GT(CountIndex(v.view, yellow), 0);
    // Sagittal row line 1: SP + (AC - SP) / 8 = 4.5 -> 4.
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 10, 4)));

    // Off again: the anatomy is back.
    v.doc->m_bShowFullTalGrid = v.doc->m_bShowPartialTalGrid = 0;
    v.view.RenderAndDraw();
    EXPECT_EQ(v.BufferAt(10, 15), anatomyOnACLine);
}

TEST(TalairachGridView, ZoomAndEnlargedQuadrantScaleTheGrid)
{
    // Why: the grid works in buffer pixels: at zoom 2 the AC line lies at
    // y = 30; with the sagittal quadrant enlarged at zoom 2 it lies at 60.
    ShownVolume v(2);
    SetLandmarks(*v.doc);
    v.doc->m_bShowPartialTalGrid = 1;
    v.view.RenderAndDraw();
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 20, 30)));
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 80 + 2 * 28, 20)));  // coronal LP
    v.view.m_bEnlargeSagittal = 1;
    v.view.RenderAndDraw();
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 40, 60)));
    EXPECT_TRUE(IsWhite(ColorAt(v.view, 80, 100)));  // the AC vertical at 4 x 20
    EXPECT_FALSE(IsWhite(ColorAt(v.view, 40, 30)));
    v.view.m_bEnlargeSagittal = 0;
}

TEST(TalairachGridView, PatchOutlinesOfTheLinkedSurface)
{
    // Why: the patches of the linked surface window are drawn as their borders
    // in the planes that cut them, in the patch's map colour.
    ShownVolume v;
    std::vector<std::uint32_t> square;
    for (std::uint32_t y = 8; y <= 12; ++y)
        for (std::uint32_t x = 8; x <= 12; ++x)
            square.insert(square.end(), {x, y, 10u});
    HookScope<gy::SurfacePatchSet(const CGyroluxDoc&)> patches(g_hookSurfacePatches, [&](const CGyroluxDoc&) {
        gy::SurfacePatchSet s;
        s.patches = {{}, square};
        return s;
    });
    v.view.RenderAndDraw();
    EXPECT_EQ(v.BufferAt(8, 8), 237);
    EXPECT_EQ(v.BufferAt(12, 10), 237);
    EXPECT_EQ(v.BufferAt(10, 10), v.Voxel(10, 10, 10));  // interior: anatomy
}

TEST(TalairachGridView, DipoleBallsOfTheLinkedSurface)
{
    // Why: while the surface window shows its dipoles in the volume, each
    // ball is drawn into the planes through the cursor in the dipole's
    // negative map colour, whose palette entry carries the lent colour;
    // outlines leave the anatomy inside.
    ShownVolume v;
    std::vector<std::int32_t> ball;
    for (int dz = -2; dz <= 2; ++dz)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx * dx + dy * dy + dz * dz < 9)
                    ball.insert(ball.end(), {dx, dy, dz});
    bool filled = true;
    HookScope<gy::DipoleBallSet(const CGyroluxDoc&)> balls(g_hookSurfaceDipoleBalls, [&](const CGyroluxDoc&) {
        gy::DipoleBallSet s;
        s.balls = {ball};
        s.offset[0] = 10.0f;  // centred on the cursor's sagittal plane z = 10 at (10, 12)
        s.offset[1] = 12.0f;
        s.offset[2] = 10.0f;
        s.filled = filled;
        return s;
    });
    v.doc->m_OverlayLUT[10] = 0;
    v.doc->m_OverlayLUT[30] = 255;
    v.doc->m_OverlayLUT[50] = 0;
    v.view.RebuildDisplayBuffer();
    v.view.RenderAndDraw();
    EXPECT_EQ(v.BufferAt(10, 12), 236);
    EXPECT_EQ(v.BufferAt(8, 10), 236);
    EXPECT_EQ(v.BufferAt(7, 12), v.Voxel(7, 12, 10));
    const RGBQuad green = ColorAt(v.view, 10, 12);
    EXPECT_EQ(green.rgbGreen, 255);
    EXPECT_EQ(green.rgbRed, 0);
    EXPECT_EQ(CountIndex(v.view, 236), 25);  // only the sagittal plane passes through the ball

    filled = false;
    v.view.RenderAndDraw();
    EXPECT_EQ(v.BufferAt(10, 12), v.Voxel(10, 12, 10));
    EXPECT_EQ(v.BufferAt(8, 10), 236);
    EXPECT_EQ(CountIndex(v.view, 236), 16);
}

// File prompts answered from a queue of paths (an empty path cancels).
std::deque<QString> s_answers;
int s_prompts = 0;
void Answer(QFileDialog* dialog)
{
    ++s_prompts;
    const QString path = s_answers.empty() ? QString() : s_answers.front();
    if (!s_answers.empty())
        s_answers.pop_front();
    QTimer::singleShot(0, dialog, [dialog, path] {
        if (path.isEmpty()) {
            static_cast<QDialog*>(dialog)->reject();
        } else {
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
}

TEST(CoordinateReadoutView, AsksForTheFilesOnceAndReadsThemEachTime)
{
    // Why: the .trf and .tal are asked on the first readout only, read again
    // at every readout, and the message gives the coordinates from them.
    ShownVolume v;
    RegisterView2D();
    const std::string trf = v.dir.filePath("acpc.trf").toStdString();
    const std::string tal = v.dir.filePath("brain.tal").toStdString();
    std::ofstream(trf) << "x";
    std::ofstream(tal) << "x";
    int trfReads = 0, talReads = 0;
    HookScope<bool(const std::string&, gy::ReadoutTransform&, std::string&)> readTrf(
        g_hookReadReadoutTrf, [&](const std::string& path, gy::ReadoutTransform& t, std::string&) {
            EXPECT_EQ(path, trf);
            ++trfReads;
            t = gy::ReadoutTransform{};
            t.fovX = t.fovY = t.fovZ = 40.0f;
            t.position[0] = 20.0f + static_cast<float>(trfReads);  // the file changes between readouts
            t.position[1] = 15.0f;
            t.position[2] = 10.0f;
            return true;
        });
    HookScope<bool(const std::string&, gy::ReadoutLandmarks&, std::string&)> readTal(
        g_hookReadReadoutTal, [&](const std::string&, gy::ReadoutLandmarks& l, std::string&) {
            ++talReads;
            l = gy::ReadoutLandmarks{};
            return true;
        });
    std::vector<ReadoutRequest> requests;
    HookScope<bool(const ReadoutRequest&, gy::ReadoutCoordinates&)> coordinates(
        g_hookReadoutCoordinates, [&](const ReadoutRequest& r, gy::ReadoutCoordinates& c) {
            requests.push_back(r);
            c.acpc[0] = r.files.transform.position[0];
            c.talairach[1] = -23.0f;
            c.talairachValid = true;
            return true;
        });
    s_answers = {QString::fromStdString(trf), QString::fromStdString(tal)};
    s_prompts = 0;
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&Answer);
    MessageRecorder messages;
    v.doc->m_aLandmarks[0][0] = 100;  // the document's AC
    g_hookCoordinateReadout(*v.doc, 20, 15, 10, &v.view);
    g_hookCoordinateReadout(*v.doc, 21, 16, 11, &v.view);
    CFileDialogEx::SetShowHook(previous);

    EXPECT_EQ(s_prompts, 2);
    EXPECT_EQ(v.view.m_strReadoutTrfPath, trf);
    EXPECT_EQ(v.view.m_strReadoutTalPath, tal);
    EXPECT_EQ(trfReads, 2);
    EXPECT_EQ(talReads, 2);
    ASSERT_EQ(requests.size(), 2u);
    // The second readout takes the file as read again, the document's sizes and AC.
    const ReadoutRequest& r = requests[1];
    EXPECT_FLOAT_EQ(r.files.transform.position[0], 22.0f);
    EXPECT_FLOAT_EQ(r.files.transform.fovX, 40.0f);
    EXPECT_EQ(r.dims[0], 40);
    EXPECT_EQ(r.dims[1], 30);
    EXPECT_EQ(r.dims[2], 20);
    EXPECT_EQ(r.documentAC[0], 100);
    EXPECT_FLOAT_EQ(r.x, 21.0f);
    EXPECT_FLOAT_EQ(r.z, 11.0f);
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.LastText(),
              "2D -> 3D:  x = 21, y = 16, z = 11\n3D -> 3D:  x = 22, y = 0, z = 0\nTAL:   x = 0, y = -23, z = 0");
}

TEST(CoordinateReadoutView, CancelEndsSilentlyAndBadFilesKeepTheLastValues)
{
    // Why: cancelling a prompt shows nothing and asks again next time; a file
    // that cannot be read shows its message and the readout goes on with the
    // values read before.
    ShownVolume v;
    const std::string trf = v.dir.filePath("acpc.trf").toStdString();
    std::ofstream(trf) << "x";
    s_answers = {QString()};
    s_prompts = 0;
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&Answer);
    MessageRecorder messages;
    ShowCoordinateReadout(v.view, 20, 15, 10);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_TRUE(v.view.m_strReadoutTrfPath.empty());

    HookScope<bool(const std::string&, gy::ReadoutTransform&, std::string&)> readTrf(
        g_hookReadReadoutTrf, [&](const std::string&, gy::ReadoutTransform& t, std::string& message) {
            t.fovX = 1.0f;  // a failing reader must not leave half-read values behind
            message = "ERROR: The .trf file is malformed.";
            return false;
        });
    std::vector<ReadoutRequest> requests;
    HookScope<bool(const ReadoutRequest&, gy::ReadoutCoordinates&)> coordinates(
        g_hookReadoutCoordinates, [&](const ReadoutRequest& r, gy::ReadoutCoordinates&) {
            requests.push_back(r);
            return true;
        });
    v.view.m_strReadoutTrfPath = trf;
    v.view.m_strReadoutTalPath = trf;  // no .tal reader: its message, default landmarks kept
    ShowCoordinateReadout(v.view, 20, 15, 10);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].files.landmarks.point[7][2], 196);
    CFileDialogEx::SetShowHook(previous);
    ASSERT_EQ(messages.Count(), 3u);
    EXPECT_EQ(messages.Entries()[0].text, "ERROR: The .trf file is malformed.");
    EXPECT_EQ(messages.Entries()[1].text, "Can not open .tal file !");
    EXPECT_FLOAT_EQ(v.view.m_readoutFiles.transform.fovX, 256.0f);
    EXPECT_NE(messages.LastText().find("2D -> 3D:  x = 20, y = 15, z = 10"), std::string::npos);
}

TEST(DipoleCommand, NeedsASurfaceWindowWithOneFittedMesh)
{
    // Why: command 3000 reads the dipole models only into a surface window
    // holding exactly one mesh with fitted surface points; otherwise it says
    // what to prepare and reads nothing.
    ShownVolume v;
    RegisterView2D();
    SurfaceDipoleState state;
    std::vector<std::string> loads;
    HookScope<SurfaceDipoleState(CGyroluxDoc&)> s(g_hookSurfaceDipoleState, [&](CGyroluxDoc&) { return state; });
    HookScope<void(CGyroluxDoc&, const std::string&)> l(g_hookLoadDipoles,
                                                         [&](CGyroluxDoc&, const std::string& p) { loads.push_back(p); });
    struct Case {
        SurfaceDipoleState state;
        const char* message;  // null: the models are read
    };
    const Case cases[] = {
        {{false, 0, false},
         "Gyrolux was called from BESA!\n\nPlease start the surface module before sending\n multiple dipole models "
         "from BESA."},
        {{true, 2, true},
         "Gyrolux was called from BESA!\n\nPlease load exactly one surface mesh prior to sending multiple dipole "
         "models from BESA."},
        {{true, 1, false},
         "Gyrolux was called from BESA!\n\nPlease load .sfh file with fitted surface points prior to sending "
         "multiple dipole models from BESA."},
        {{true, 1, true}, nullptr},
    };
    for (const Case& c : cases) {
        state = c.state;
        loads.clear();
        MessageRecorder messages;
        ASSERT_TRUE(GyRegistry().ExecuteDocumentCommand(*v.doc, ID_BESA_CALLED));
        if (c.message) {
            EXPECT_EQ(messages.LastText(), c.message);
            EXPECT_TRUE(loads.empty());
        } else {
            EXPECT_EQ(messages.Count(), 0u);
            ASSERT_EQ(loads.size(), 1u);
            EXPECT_EQ(loads[0], DipoleModelsPath());
            EXPECT_NE(loads[0].find("CURR_SA.FSA"), std::string::npos);
        }
    }
}

}  // namespace
