// Fibres and positions of interest drawn by the surface renderer into a
// framebuffer object and read back: a position of interest at (10, -5, 3)
// appears at the pixel numpy projects for (5, -3, -10), not at its file
// position, and a colour typed into the Fibers table dialog changes the
// colour of the drawn fibre.

#include "MeshTestData.h"
#include "SurfaceGLFixture.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "common/PythonScript.h"
#include "platform/MessageBox.h"
#include "surface/eeg/EegPoints.h"
#include "surface/objects/FibersTableDlg.h"
#include "surface/objects/PositionsOfInterest.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr int kOodW = 200;
constexpr int kOodH = 200;

struct OodPixel {
    int col = -1, row = -1;
};

// The pixels of the points under the test camera (perspective, field of view
// 30 degrees, near 1, far 1200) moved to `depth` in front of the eye.
std::vector<OodPixel> OodProjected(float depth, const std::vector<std::array<float, 3>>& points)
{
    std::vector<OodPixel> out;
    if (gytest::FindScientificPython().empty())
        return out;
    const auto path = gytest::TempPath("objects_pixels.txt");
    const char* script = R"PY(
import sys, numpy as np
W, H, depth = 200, 200, float(sys.argv[2])
f = 1 / np.tan(np.radians(30) / 2)
n, far = 1.0, 1200.0
P = np.array([[f,0,0,0],[0,f,0,0],[0,0,(far+n)/(n-far),2*far*n/(n-far)],[0,0,-1,0]])
M = np.eye(4); M[2,3] = -depth
vals = [float(v) for v in sys.argv[3:]]
with open(sys.argv[1], 'w') as fh:
    for i in range(0, len(vals), 3):
        c = P @ M @ np.array(vals[i:i+3] + [1.0])
        ndc = c[:3] / c[3]
        x = (ndc[0] + 1) / 2 * W; y = (ndc[1] + 1) / 2 * H
        fh.write('%d %d\n' % (int(np.floor(x)), H - 1 - int(np.floor(y))))
)PY";
    std::vector<std::string> args{path.string(), std::to_string(depth)};
    for (const auto& p : points)
        for (float v : p)
            args.push_back(std::to_string(v));
    if (!gytest::RunPython(script, args))
        return out;
    std::ifstream in(path);
    OodPixel p;
    while (in >> p.col >> p.row)
        out.push_back(p);
    std::filesystem::remove(path);
    return out;
}

// A mesh far outside the view, so that the window draws meshes and not the
// product name.
void OodAddHiddenMesh(SurfaceModel& model)
{
    model.AppendMesh();
    SurfaceMesh& m = model.m_pMeshes[static_cast<std::size_t>(model.m_nMeshes - 1)];
    m = gytest::MakeCube(1.0f, {0, 0, 0, 0, 0, 0});
    for (float& x : m.VertexX)
        x += 5000.0f;
}

bool OodIsBackground(QRgb p) { return (p & 0xFFFFFF) == 0; }

}  // namespace

TEST(PositionsOfInterestOnDisplay, DrawnAtMinusYMinusZMinusX)
{
    ResetSettingsToDefaults();
    g_nMeshMirrorPolicy = 0;
    gytest::SurfaceGL gl;
    ASSERT_TRUE(gl.Ok()) << "no OpenGL context on the display";
    SurfaceModel model;
    gytest::SetTestCamera(model);
    model.m_afTranslation[2] = -100.0f;
    OodAddHiddenMesh(model);
    ASSERT_TRUE(gy::BuildPointGlyph(model, 2));
    gytest::MeshTestFolder folder("poi-display");
    std::string message;
    ASSERT_TRUE(gy::LoadPositionsOfInterest(
        model, folder.Write("one.poi", "FileVersion: 1\nCoords: TAL\nNrOfPOIs: 1\nSite 10 -5 3 1.5 255 255 255\n"),
        message))
        << message;

    const std::vector<OodPixel> px = OodProjected(100.0f, {{5, -3, -10}, {10, -5, 3}, {0, 0, 0}});
    if (px.size() != 3)
        GTEST_SKIP() << "numpy is missing";
    const QImage image = gl.Render(model, kOodW, kOodH);
    const OodPixel at = px[0], file = px[1], centre = px[2];
    // The sphere covers its projected centre and leaves the file position and
    // the view's centre dark.
    EXPECT_FALSE(OodIsBackground(image.pixel(at.col, at.row))) << at.col << "," << at.row;
    EXPECT_TRUE(OodIsBackground(image.pixel(file.col, file.row))) << file.col << "," << file.row;
    EXPECT_TRUE(OodIsBackground(image.pixel(centre.col, centre.row)));
    // Its drawn pixels are centred on the projected position.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < kOodH; ++y)
        for (int x = 0; x < kOodW; ++x)
            if (!OodIsBackground(image.pixel(x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    ASSERT_GT(n, 20);
    EXPECT_NEAR(sx / n, at.col + 0.5, 1.5);
    EXPECT_NEAR(sy / n, at.row + 0.5, 1.5);
    ResetSettingsToDefaults();
}

namespace {

class FibersTableOnDisplay : public gytest::SurfaceWindowFixture {};

// The mean colour of the pixels of a fibre around the view's centre.
std::array<double, 3> OodFibreColour(const QImage& image)
{
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    for (int y = kOodH / 2 - 3; y <= kOodH / 2 + 3; ++y)
        for (int x = kOodW / 2 - 20; x <= kOodW / 2 + 20; ++x) {
            const QRgb p = image.pixel(x, y);
            if (OodIsBackground(p))
                continue;
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            ++n;
        }
    if (n > 0)
        for (double& s : sum)
            s /= n;
    return sum;
}

}  // namespace

TEST_F(FibersTableOnDisplay, AColourTypedInTheTableChangesTheDrawnFibre)
{
    gytest::SurfaceGL gl;
    ASSERT_TRUE(gl.Ok()) << "no OpenGL context on the display";
    m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 256;
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    gytest::SetTestCamera(*view);
    // Light 1 from the eye: the scene's axes take the direction (1, 0, 0) to +z.
    view->m_afLight1Direction[0] = 1.0f;
    view->m_afLight1Direction[1] = view->m_afLight1Direction[2] = 0.0f;
    OodAddHiddenMesh(*view);
    // A fibre drawn from (-40, 0, 0) to (40, 0, 0): stored points (x, y, z)
    // are drawn at (-y, -z, -x).
    FiberRecord f;
    f.visible = 1;
    f.animate = -1;
    f.nPoints = 2;
    f.X = {0, 0};
    f.Y = {40, -40};
    f.Z = {0, 0};
    f.thickness = 5.0f;
    f.red = 255;
    f.green = f.blue = 0;
    f.name = "Arcuate";
    view->m_pFibers = {f};
    view->m_nFibers = 1;
    view->m_bShowFibers = 1;

    const std::array<double, 3> red = OodFibreColour(gl.Render(*view, kOodW, kOodH));
    EXPECT_GT(red[0], 60.0);
    EXPECT_GT(red[0], 2.0 * red[2]);

    CFibersTableDlg dlg(*view);
    auto* list = gyui::FindControl<QListWidget>(&dlg, CFibersTableDlg::kFibers);
    list->setCurrentRow(0);
    for (const auto& [id, text] : {std::pair{CFibersTableDlg::kRed, "0"}, std::pair{CFibersTableDlg::kBlue, "255"}}) {
        QLineEdit* edit = gyui::FindControl<QLineEdit>(&dlg, id);
        edit->selectAll();
        edit->insert(QString::fromLatin1(text));
    }
    const std::array<double, 3> blue = OodFibreColour(gl.Render(*view, kOodW, kOodH));
    EXPECT_GT(blue[2], 60.0);
    EXPECT_GT(blue[2], 2.0 * blue[0]);

    // Hidden from the table: nothing drawn.
    gyui::FindControl<QCheckBox>(&dlg, CFibersTableDlg::kVisible)->click();
    const QImage hidden = gl.Render(*view, kOodW, kOodH);
    EXPECT_TRUE(OodIsBackground(hidden.pixel(kOodW / 2, kOodH / 2)));
}
