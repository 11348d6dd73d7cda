// The surface window's morphing: the Morph button runs the whole job (its
// Shift form the morphing dialog's hook), a posted Escape ends the run after
// the iteration under way, the UI thread's priority stays, the script
// methods' set-ups, the reference mesh commands, the "Dynamic Mesh" dialog,
// and the alignment of a centred sphere with its sphere map (the maps the
// registration hands the run, a hand computation of one step, the repaint's
// recolouring).

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "app/core/Settings.h"
#include "common/QtWait.h"
#include "document/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/morphing/DynamicMeshDlg.h"
#include "surface/morphing/LinkedMeshCommands.h"
#include "surface/morphing/SphereMaps.h"
#include "surface/morphing/ReferenceMesh.h"
#include "surface/window/MeshboxCommands.h"
#include "surface/window/OpenGLView.h"
#include "volume/vtc/IdlePriority.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

template <class T>
T* McmtChild(QWidget* parent, int id)
{
    T* w = parent->findChild<T*>(gyui::IdName(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

class MorphCommands : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 64;
        m_previousStatus = SetStatusTextHandler([this](const std::string& t) {
            m_status.push_back(t);
            if (m_onStatus)
                m_onStatus(t);
        });
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        MessageRecorder quiet;
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 20.0f, 0));
    }
    void TearDown() override
    {
        SetStatusTextHandler(m_previousStatus);
        ClearKeyStateOverride();
        g_hookRunMeshMorphingDialog.Reset();
        SurfaceWindowFixture::TearDown();
    }
    void Run(int id) { EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, id)) << id; }

    COpenGLView* m_view = nullptr;
    StatusTextHandler m_previousStatus;
    std::vector<std::string> m_status;
    std::function<void(const std::string&)> m_onStatus;
};

// ---- alignment with the sphere map ------------------------------------------------

constexpr double kMcmtPi = 3.14159265358979323846;
constexpr double kMcmtDeg = kMcmtPi / 180.0;

// A smooth field over the directions (degrees) about the sphere's centre:
// 20 sin(theta) cos(phi - turn), the x component of the direction turned by
// `turn` degrees about z.
double McmtField(double theta, double phi, double turn)
{
    return 20.0 * std::sin(theta * kMcmtDeg) * std::cos((phi - turn) * kMcmtDeg);
}

// The sphere map of the field, turned.
std::vector<float> McmtSphereGrid(double turn)
{
    std::vector<float> grid(static_cast<std::size_t>(kSphereMapValues));
    for (int t = 0; t < kSphereMapRows; ++t)
        for (int p = 0; p < kSphereMapColumns; ++p)
            grid[std::size_t(t * kSphereMapColumns + p)] = float(McmtField(t, p, turn));
    return grid;
}

// The grid read bilinearly, written out here: rows trunc(theta) and the next,
// columns trunc(phi) and the next, each wrapped into the grid.
double McmtGridAt(const std::vector<float>& grid, double theta, double phi)
{
    const int i = int(theta), j = int(phi);
    const double fi = theta - i, fj = phi - j;
    const auto at = [&grid](int r, int c) {
        r = ((r % kSphereMapRows) + kSphereMapRows) % kSphereMapRows;
        c = ((c % kSphereMapColumns) + kSphereMapColumns) % kSphereMapColumns;
        return double(grid[std::size_t(r * kSphereMapColumns + c)]);
    };
    const double upper = at(i, j) * (1 - fj) + at(i, j + 1) * fj;
    const double lower = at(i + 1, j) * (1 - fj) + at(i + 1, j + 1) * fj;
    return upper * (1 - fi) + lower * fi;
}

// The direction of a point about the centre, in degrees (phi in [0, 360)).
void McmtDirection(const float center[3], float radius, double x, double y, double z, double& theta, double& phi)
{
    const double d[3] = {x - center[0], y - center[1], z - center[2]};
    theta = std::acos(std::clamp(d[2] / radius, -1.0, 1.0)) / kMcmtDeg;
    phi = std::atan2(d[1], d[0]) / kMcmtDeg;
    if (phi < 0)
        phi += 360.0;
}

class MorphAlignment : public MorphCommands {
protected:
    void SetUp() override
    {
        MorphCommands::SetUp();
        ASSERT_TRUE(CenterMeshInView(*m_view));  // "Center mesh": centre 128, the sphere map radius
        m_view->NrOfIterations = 1;
        m_view->ScreenUpdateIterations = 1;
        m_view->SmoothTau = 0.0f;
        m_view->VMRFindSurfTau = 0.0f;
        m_view->LengthTau = 0.0f;
        m_view->SmoothingMode = 0;
        m_view->MorphTowardsSphere = 0;
        m_view->KeepVerticesOnSphere = 0;
        m_view->CurvatureColoring = 0;
        m_view->Align = 1;
        m_view->AlignForce = 1.0f;
        g_nWorkerThreads = 1;
    }
    SurfaceMesh& Mesh() { return *m_view->CurrentMesh(); }
    // The first surface map: the unturned field at each vertex's direction,
    // `count` values of it (0: no map), shown with the given thresholds.
    void SetSurfaceMap(int count)
    {
        SurfaceMesh& m = Mesh();
        m.Maps.Free();
        m.Maps.Maps.clear();
        m.Maps.NrOfShownMaps = 0;
        m.Maps.ShownMaps.clear();
        if (count <= 0)
            return;
        SurfaceMap map;
        map.UseCluster = 0;
        map.ThreshMin = 2.0f;
        map.ThreshMax = 15.0f;
        for (int v = 0; v < count; ++v) {
            double theta = 0, phi = 0;
            McmtDirection(m_view->SphereCenter, m_view->SphereMapRadius, m.VertexX[std::size_t(v)],
                          m.VertexY[std::size_t(v)], m.VertexZ[std::size_t(v)], theta, phi);
            map.MapValues.push_back(float(McmtField(theta, phi, 0.0)));
        }
        m.Maps.Maps.push_back(map);
        m.Maps.NrOfMaps = 1;
        m.Maps.NrOfMapVertices = count;
        m.Maps.NrOfShownMaps = 1;
        m.Maps.ShownMaps = {0};
    }
    std::vector<float> Positions()
    {
        SurfaceMesh& m = Mesh();
        std::vector<float> p = m.VertexX;
        p.insert(p.end(), m.VertexY.begin(), m.VertexY.end());
        p.insert(p.end(), m.VertexZ.begin(), m.VertexZ.end());
        return p;
    }
    // The alignment error of the status text after `iteration`, or -1.
    double StatusError(int iteration) const
    {
        const std::string head = "Iteration: " + std::to_string(iteration) + " /";
        const std::string key = "Alignment Error: ";
        for (const std::string& t : m_status)
            if (t.rfind(head, 0) == 0 && t.find(key) != std::string::npos)
                return std::stod(t.substr(t.find(key) + key.size()));
        return -1.0;
    }
};

TEST_F(MorphAlignment, SphereMapPullsTheMeshAndLowersTheError)
{
    const std::vector<float> grid = McmtSphereGrid(25.0);
    SetSphereMaps(*m_view, {grid});
    SetSurfaceMap(Mesh().NrOfVertices);
    m_view->m_bUseSphereMapsForSMPs = 1;  // the colours follow the vertices' directions
    const std::vector<std::int32_t> base = Mesh().VertexColors;
    const std::vector<float> start = Positions();

    // The error of the first iteration is that of the start positions.
    double expected = 0.0;
    const SurfaceMesh& m = Mesh();
    for (int v = 0; v < m.NrOfVertices; ++v) {
        double theta = 0, phi = 0;
        McmtDirection(m_view->SphereCenter, m_view->SphereMapRadius, m.VertexX[std::size_t(v)],
                      m.VertexY[std::size_t(v)], m.VertexZ[std::size_t(v)], theta, phi);
        expected += std::fabs(m.Maps.Maps[0].MapValues[std::size_t(v)] - McmtGridAt(grid, theta, phi));
    }
    expected /= m.NrOfVertices;
    m_view->MorphMesh();
    EXPECT_EQ(m_view->Align, 1);
    EXPECT_NEAR(m_view->m_fAlignmentError, expected, 1e-4 * expected);
    EXPECT_GT(expected, 2.0);
    EXPECT_NEAR(StatusError(1), expected, 1e-5 + 1e-4 * expected);

    m_status.clear();
    m_view->NrOfIterations = 60;
    m_view->ScreenUpdateIterations = 20;
    const SurfaceMesh before = Mesh();
    m_view->MorphMesh();
    EXPECT_EQ(m_view->m_LastMorphRun.repaintsAfter, (std::vector<int>{20, 40, 60}));
    const double e20 = StatusError(20), e40 = StatusError(40), e60 = StatusError(60);
    EXPECT_LT(e20, expected);
    EXPECT_LT(e40, e20);
    EXPECT_LT(e60, e40);
    EXPECT_LT(e60, 0.25 * expected);
    EXPECT_NEAR(e60, m_view->m_fAlignmentError, 1e-6) << "the status text shows the last measure";
    float moved = 0.0f;
    const std::vector<float> end = Positions();
    for (std::size_t k = 0; k < end.size(); ++k)
        moved = std::max(moved, std::fabs(end[k] - start[k]));
    EXPECT_GT(moved, 1.0f);

    // The repaint recoloured the mesh from its maps, as the Surface Maps code does.
    const std::vector<std::int32_t> recoloured = Mesh().VertexColors;
    EXPECT_NE(recoloured, base);
    UpdateMeshColorsFromMaps(*m_view);
    EXPECT_EQ(Mesh().VertexColors, recoloured);

    // The same run on three worker threads (two jobs over the halves) ends
    // with the same mesh: the alignment reads no neighbour. Its error is
    // added up by each job over its half and then the two sums are added, so
    // it may differ from the one job's sum in its last bits.
    const std::vector<float> oneThread = Positions();
    const float oneThreadError = m_view->m_fAlignmentError;
    m_view->m_pMeshes[m_view->m_nCurrentMesh] = before;
    g_nWorkerThreads = 3;
    m_view->MorphMesh();
    EXPECT_EQ(Positions(), oneThread);
    EXPECT_NEAR(m_view->m_fAlignmentError, oneThreadError, 1e-5 * oneThreadError);
    EXPECT_EQ(Mesh().VertexColors, recoloured);
}

TEST_F(MorphAlignment, WithoutBothMapsAlignSwitchesOffAndNothingMoves)
{
    struct Case {
        const char* name;
        bool sphereMap;
        int surfaceValues;  // -1: one per vertex
        int grids;          // the sphere maps' grid size
    };
    const Case cases[] = {
        {"no sphere map", false, -1, kSphereMapValues},
        {"no surface map", true, 0, kSphereMapValues},
        {"a surface map one value short", true, -2, kSphereMapValues},
        {"a sphere map of the wrong size", true, -1, kSphereMapValues - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeSphereMaps(*m_view);
        if (c.sphereMap) {
            std::vector<float> grid = McmtSphereGrid(25.0);
            grid.resize(std::size_t(c.grids));
            SetSphereMaps(*m_view, {grid});
        }
        const int n = Mesh().NrOfVertices;
        SetSurfaceMap(c.surfaceValues == -1 ? n : c.surfaceValues == -2 ? n - 1 : c.surfaceValues);
        const std::vector<float> start = Positions();
        m_view->Align = 1;
        m_view->NrOfIterations = 5;
        m_view->ScreenUpdateIterations = 5;
        m_status.clear();
        m_view->MorphMesh();
        EXPECT_EQ(m_view->m_LastMorphRun.iterationsDone, 5);
        EXPECT_EQ(m_view->Align, 0);
        EXPECT_EQ(Positions(), start);
        EXPECT_FLOAT_EQ(m_view->m_fAlignmentError, 0.0f);
        for (const std::string& t : m_status)
            EXPECT_EQ(t.find("Alignment Error"), std::string::npos) << t;
    }
}

TEST_F(MorphAlignment, OneStepOfATetrahedronMatchesTheHandComputation)
{
    m_view->FreeAllMeshes();
    m_view->m_pMeshes[0] = gytest::Tetrahedron();
    m_view->m_nMeshes = 1;
    m_view->m_nCurrentMesh = 0;
    const std::vector<float> grid = McmtSphereGrid(25.0);
    SetSphereMaps(*m_view, {grid});  // centres the mesh
    SurfaceMesh& m = Mesh();
    const float values[4] = {3.0f, -8.0f, 12.0f, 0.5f};
    SurfaceMap map;
    map.MapValues.assign(values, values + 4);
    m.Maps.Maps = {map};
    m.Maps.NrOfMaps = 1;
    m.Maps.NrOfMapVertices = 4;
    m_view->AlignForce = 0.2f;
    const float* c = m_view->SphereCenter;
    const double R = m_view->SphereMapRadius;
    ASSERT_GT(R, 5.0);

    // A = R (sin t' cos p', sin t' sin p', cos t') - d, Fa = tanh(e) AlignForce.
    double expected[4][3], errorSum = 0.0, longest = 0.0;
    int moving = 0;
    for (int v = 0; v < 4; ++v) {
        const double P[3] = {m.VertexX[std::size_t(v)], m.VertexY[std::size_t(v)], m.VertexZ[std::size_t(v)]};
        const double d[3] = {P[0] - c[0], P[1] - c[1], P[2] - c[2]};
        double theta = 0, phi = 0;
        McmtDirection(c, float(R), P[0], P[1], P[2], theta, phi);
        const double e = values[v] - McmtGridAt(grid, theta, phi);
        errorSum += std::fabs(e);
        const double theta2 = theta + (McmtGridAt(grid, theta + 1, phi) - McmtGridAt(grid, theta - 1, phi));
        const double s = std::sin(theta * kMcmtDeg);
        const double phi2 =
            std::fabs(s) > 0.0001 ? phi + (McmtGridAt(grid, theta, phi + 1) - McmtGridAt(grid, theta, phi - 1)) / s
                                  : 0.0;
        double step[3] = {0, 0, 0};
        if (theta2 >= 1.0 && theta2 <= 179.0) {
            const double t = theta2 * kMcmtDeg, p = phi2 * kMcmtDeg;
            const double A[3] = {R * std::sin(t) * std::cos(p) - d[0], R * std::sin(t) * std::sin(p) - d[1],
                                 R * std::cos(t) - d[2]};
            const double Fa = std::tanh(e) * 0.2;
            for (int a = 0; a < 3; ++a)
                step[a] = Fa * A[a];
            ++moving;
        }
        for (int a = 0; a < 3; ++a) {
            expected[v][a] = P[a] + step[a];
            longest = std::max(longest, std::fabs(step[a]));
        }
    }
    ASSERT_GE(moving, 3);
    ASSERT_GT(longest, 0.05);

    m_view->MorphMesh();
    EXPECT_EQ(m_view->Align, 1);
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(m.VertexX[std::size_t(v)], expected[v][0], 2e-4);
        EXPECT_NEAR(m.VertexY[std::size_t(v)], expected[v][1], 2e-4);
        EXPECT_NEAR(m.VertexZ[std::size_t(v)], expected[v][2], 2e-4);
    }
    EXPECT_NEAR(m_view->m_fAlignmentError, errorSum / 4.0, 1e-4);
    char text[64];
    std::snprintf(text, sizeof text, "Alignment Error: %8.6f", double(m_view->m_fAlignmentError));
    EXPECT_NE(m_status.back().find(text), std::string::npos) << m_status.back();
}

TEST_F(MorphCommands, MorphButtonRunsTheJobAndEscapeEndsIt)
{
    CCmdUI ui(ID_MESHBOX_MORPH);
    EXPECT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, ui));
    EXPECT_TRUE(ui.m_bEnabled);
    g_nWorkerThreads = 2;
    SetUpMorphMesh(*m_view, 100, 30, 0.1f, 0.0f, 100, 1);
    const int nice = gy::CurrentThreadNiceValue();
    const float x0 = m_view->CurrentMesh()->VertexX[0];
    Run(ID_MESHBOX_MORPH);
    EXPECT_EQ(m_view->m_LastMorphRun.stop, MeshMorphStop::Completed);
    EXPECT_EQ(m_view->m_LastMorphRun.repaintsAfter, (std::vector<int>{30, 60, 90, 100}));
    EXPECT_EQ(m_status.back(), "Iteration: 100 / 100  (2 worker threads)       ");
    EXPECT_EQ(gy::CurrentThreadNiceValue(), nice);  // only the workers were lowered
    EXPECT_NE(m_view->CurrentMesh()->VertexX[0], x0);

    // An Escape posted at the repaint after iteration 30 ends the run there.
    bool posted = false;
    m_onStatus = [this, &posted](const std::string& t) {
        if (!posted && t.rfind("Iteration: 30 /", 0) == 0) {
            posted = true;
            QCoreApplication::postEvent(m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
    };
    Run(ID_MESHBOX_MORPH);
    EXPECT_EQ(m_view->m_LastMorphRun.stop, MeshMorphStop::Escape);
    EXPECT_EQ(m_view->m_LastMorphRun.iterationsDone, 30);
    EXPECT_EQ(m_view->m_LastMorphRun.repaintsAfter, (std::vector<int>{30, 30}));
    m_onStatus = {};
    // Other input during a run is swallowed, Escape is not remembered past
    // its run: the next run completes (in one job).
    g_nWorkerThreads = 1;
    m_onStatus = [this](const std::string& t) {
        if (t.rfind("Iteration: 60 /", 0) == 0)
            QCoreApplication::postEvent(m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    };
    Run(ID_MESHBOX_MORPH);
    EXPECT_EQ(m_view->m_LastMorphRun.stop, MeshMorphStop::Completed);
    EXPECT_EQ(m_status.back(), "Iteration: 100 / 100        ");
}

TEST_F(MorphCommands, ShiftOpensTheMorphingDialogThroughItsHook)
{
    int opened = 0;
    g_hookRunMeshMorphingDialog.Set([&](COpenGLView& v) { opened += &v == m_view; });
    SetKeyStateOverride(true, false);
    const float x0 = m_view->CurrentMesh()->VertexX[0];
    Run(ID_MESHBOX_MORPH);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(m_view->CurrentMesh()->VertexX[0], x0);
}

TEST_F(MorphCommands, ScriptMethodsSetUpAndRun)
{
    m_view->ScriptMorphMesh(20, 10, 0.2f, 0.3f, 90, 1);
    EXPECT_EQ(m_view->NrOfIterations, 20);
    EXPECT_FLOAT_EQ(m_view->VMRFindSurfValue, 90.0f);
    EXPECT_EQ(m_view->m_LastMorphRun.iterationsDone, 20);

    // InflateMesh with the current mesh saved as its folded reference.
    gytest::MeshTestFolder folder("morph-commands");
    const std::string ref = folder.File("folded.srf");
    ASSERT_TRUE(m_view->SaveMesh(ref));
    m_view->m_LastMorphRun = MeshMorphRunResult();
    MessageRecorder messages;
    m_view->ScriptInflateMesh(10, 5, 0.5f, ref);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(m_view->m_LastMorphRun.iterationsDone, 10);
    EXPECT_EQ(m_view->UseReferencedMesh, 1);
    EXPECT_EQ(m_view->m_strLinkedMeshFile, ref);
    // A reference that is not there: no run.
    m_view->m_LastMorphRun = MeshMorphRunResult();
    m_view->ScriptInflateMesh(10, 5, 0.5f, folder.File("missing.srf"));
    EXPECT_EQ(m_view->m_LastMorphRun.stop, MeshMorphStop::NotRun);
}

TEST_F(MorphCommands, DynamicMeshDialogStoresOrLeavesTheSettings)
{
    CCmdUI ui(ID_MESHES_MESH_GROWTH);
    EXPECT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, ui));
    EXPECT_TRUE(ui.m_bEnabled);
    // Cancel leaves them.
    gytest::OnModal("294", [](QWidget* d) {
        McmtChild<QCheckBox>(d, CDynamicMeshDlg::kMeshGrowth)->setChecked(true);
        McmtChild<QPushButton>(d, IDCANCEL)->click();
    });
    Run(ID_MESHES_MESH_GROWTH);
    EXPECT_EQ(m_view->MeshGrowth, 0);
    // A threshold that is no number keeps the dialog open; OK stores all four.
    MessageRecorder messages;
    QString shownUpdate;
    gytest::OnModal("294", [&](QWidget* d) {
        shownUpdate = McmtChild<QLineEdit>(d, CDynamicMeshDlg::kUpdateEvery)->text();
        McmtChild<QCheckBox>(d, CDynamicMeshDlg::kMeshGrowth)->setChecked(true);
        McmtChild<QCheckBox>(d, CDynamicMeshDlg::kMeshDecimation)->setChecked(true);
        McmtChild<QLineEdit>(d, CDynamicMeshDlg::kGrowThresh)->setText(QStringLiteral("abc"));
        McmtChild<QPushButton>(d, IDOK)->click();
        EXPECT_TRUE(d->isVisible());
        McmtChild<QLineEdit>(d, CDynamicMeshDlg::kGrowThresh)->setText(QStringLiteral("1.5"));
        McmtChild<QLineEdit>(d, CDynamicMeshDlg::kUpdateEvery)->setText(QStringLiteral("0"));
        McmtChild<QPushButton>(d, IDOK)->click();
        EXPECT_TRUE(d->isVisible());
        McmtChild<QLineEdit>(d, CDynamicMeshDlg::kUpdateEvery)->setText(QStringLiteral("3"));
        McmtChild<QPushButton>(d, IDOK)->click();
    });
    Run(ID_MESHES_MESH_GROWTH);
    EXPECT_EQ(shownUpdate, QStringLiteral("2"));
    EXPECT_EQ(messages.Count(), 2u);
    EXPECT_EQ(m_view->MeshGrowth, 1);
    EXPECT_EQ(m_view->MeshDecimation, 1);
    EXPECT_FLOAT_EQ(m_view->GrowThresh, 1.5f);
    EXPECT_EQ(m_view->DynamicMeshUpdate, 3);
}

TEST_F(MorphCommands, ReferenceMeshOfAnotherSizeIsRefused)
{
    gytest::MeshTestFolder folder("morph-reference");
    const std::string other = folder.Write("tetra.srf", gytest::SrfBytes(gytest::Tetrahedron(), 3.0f));
    MessageRecorder messages;
    EXPECT_EQ(m_view->LoadReferenceMesh(other), "");
    EXPECT_EQ(messages.LastText(), kRefMeshVertexCountMessage);
    EXPECT_TRUE(m_view->m_afRefX.empty());
    EXPECT_FALSE(m_view->LoadLinkedMesh(other));
    EXPECT_EQ(messages.LastText(), kReferenceLostMessage);
}

}  // namespace
