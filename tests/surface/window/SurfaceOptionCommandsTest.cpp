// The option commands of the surface window through their dialogs: Render
// Quality, Projection, Lighting, Material (with the colour chooser answered
// by its hook), the axes and the Talairach grid, the Viewpoint Settings
// dialog; the values they refuse leave the window as it was.

#include "SurfaceGLFixture.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "common/QtWait.h"
#include "platform/MessageBox.h"
#include "surface/window/AxesOptionsDlg.h"
#include "surface/window/LightingMaterialDlgs.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/RenderOptionDlgs.h"
#include "surface/window/ViewpointSettingsDlg.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs the option commands of a surface window through their real dialogs and checks what reaches
// the view and its mesh. A test first registers a handler with OnModal under the dialog's number,
// then runs the command; the handler fills in widgets found by id and presses a button, and the
// stored values are compared once the command has returned. When OK is refused the dialog stays
// open, so the handler must press Cancel itself or the command would not come back. The last two
// tests build their dialogs directly, with counting callbacks in place of a window.
template <class T>
T* SocChild(QWidget* parent, int id)
{
    T* w = parent->findChild<T*>(gyui::IdName(id));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. The id in the message tells which widget was not found.
    EXPECT_NE(w, nullptr) << id;
    return w;
}

void SocClick(QWidget* d, int id)
{
    // click() acts like the user's click: a disabled button ignores it, and the connected slots
    // have run by the time it returns.
    SocChild<QPushButton>(d, id)->click();
}

void SocType(QWidget* d, int id, const char* text)
{
    // setText emits textChanged but not textEdited. A dialog that listens for typing needs
    // textEdited emitted by hand, as the viewpoint tests do.
    SocChild<QLineEdit>(d, id)->setText(QString::fromLatin1(text));
}

class SurfaceOptionCommands : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        // The base SetUp has to come first, since the switch to the surface module works on its
        // m_doc.
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
    }
    void TearDown() override
    {
        // The hook is global and a test may have set a lambda that refers to its own local
        // variables, so it must not stay set after the test.
        g_hookChooseMeshColor.Reset();
        SurfaceWindowFixture::TearDown();
    }
    // True means that the command was found and executed, not that a dialog opened: the material
    // command without a mesh passes here as well.
    void Run(int id) { EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, id)) << id; }
    // Appends a mesh and replaces its content with a small sphere. The reference points at the
    // view's own mesh, so tests see through it what a command stored.
    SurfaceMesh& GiveMesh()
    {
        m_view->AppendMesh();
        *m_view->CurrentMesh() = gytest::MakeIcosphere(1, 40.0f);
        return *m_view->CurrentMesh();
    }

    COpenGLView* m_view = nullptr;
};

TEST_F(SurfaceOptionCommands, RenderQualityRoundTripAndChoices)
{
    // Without a mesh: nothing shows, the animation stays off.
    m_view->m_bAnimate = 1;
    // No handler is registered for this run, so a dialog would find nobody to close it.
    Run(ID_SURFACE_RENDER_QUALITY);
    EXPECT_EQ(m_view->m_bAnimate, 0);

    SurfaceMesh& mesh = GiveMesh();
    mesh.RenderMode = 103;
    m_view->m_nBlendDestination = kGlOne;
    m_view->m_bAnimate = 1;
    bool flat = false, transparency = false, destOne = false;
    // The boxes are read inside the handler, while the dialog exists, and copied to locals for the
    // checks after Run.
    gytest::OnModal("177", [&](QWidget* d) {
        flat = SocChild<QCheckBox>(d, CRenderQualityDlg::kFlat)->isChecked();
        transparency = SocChild<QCheckBox>(d, CRenderQualityDlg::kTransparency)->isChecked();
        destOne = SocChild<QCheckBox>(d, CRenderQualityDlg::kDestOne)->isChecked();
        SocClick(d, IDOK);
    });
    Run(ID_SURFACE_RENDER_QUALITY);
    EXPECT_TRUE(flat);
    EXPECT_TRUE(transparency);
    EXPECT_TRUE(destOne);
    EXPECT_EQ(mesh.RenderMode, 103);
    EXPECT_EQ(m_view->m_nPolygonMode, kGlFill);
    EXPECT_EQ(m_view->m_nShadeModel, kGlFlat);
    // With a mesh the animation that was running before the dialog runs again afterwards, unlike
    // in the first run above.
    EXPECT_EQ(m_view->m_bAnimate, 1);
    m_view->m_bAnimate = 0;

    // The quality boxes are one choice; Dest boxes exclude each other.
    gytest::OnModal("177", [&](QWidget* d) {
        SocChild<QCheckBox>(d, CRenderQualityDlg::kWireframe)->click();
        EXPECT_FALSE(SocChild<QCheckBox>(d, CRenderQualityDlg::kFlat)->isChecked());
        // The box was ticked because the mode was 103, so this click switches transparency off.
        // Together with wireframe the stored mode becomes 2 and not 102.
        SocChild<QCheckBox>(d, CRenderQualityDlg::kTransparency)->click();
        SocChild<QCheckBox>(d, CRenderQualityDlg::kDestOneMinusSrcAlpha)->click();
        EXPECT_FALSE(SocChild<QCheckBox>(d, CRenderQualityDlg::kDestOne)->isChecked());
        SocClick(d, IDOK);
    });
    Run(ID_SURFACE_RENDER_QUALITY);
    EXPECT_EQ(mesh.RenderMode, 2);
    EXPECT_EQ(m_view->m_nPolygonMode, kGlLine);
    EXPECT_EQ(m_view->m_nBlendDestination, kGlOneMinusSrcAlpha);

    // Fog ending before it starts: refused, the dialog stays, nothing stored.
    MessageRecorder messages;
    gytest::OnModal("177", [&](QWidget* d) {
        SocChild<QCheckBox>(d, CRenderQualityDlg::kFog)->click();
        SocType(d, CRenderQualityDlg::kFogStart, "700");
        SocType(d, CRenderQualityDlg::kFogEnd, "300");
        // Points would give mode 4. The mode still being 2 afterwards shows that a refused OK
        // stores nothing at all, not just no fog.
        SocChild<QCheckBox>(d, CRenderQualityDlg::kPoints)->click();
        SocClick(d, IDOK);
        EXPECT_TRUE(d->isVisible());
        SocClick(d, IDCANCEL);
    });
    Run(ID_SURFACE_RENDER_QUALITY);
    EXPECT_TRUE(messages.Has("The fog must start before it ends"));
    EXPECT_EQ(m_view->m_bFog, 0);
    EXPECT_EQ(mesh.RenderMode, 2);
    // The Shift form of the Meshbox's render buttons opens the same dialog.
    bool opened = false;
    gytest::OnModal("177", [&](QWidget* d) {
        opened = true;
        SocClick(d, IDCANCEL);
    });
    // Calls the hook directly with the view; it has to lead to the same dialog number as the menu
    // command.
    g_hookRunRenderQualityDialog(*m_view);
    EXPECT_TRUE(opened);
}

TEST_F(SurfaceOptionCommands, ProjectionSwitchesAtOnceAndRefusesBrokenVolumes)
{
    // Starts from an orthographic matrix, whose entry 11 is 0, so the -1 found there later proves
    // that the switch has reloaded the projection.
    m_view->m_bPerspective = 0;
    m_view->resize(400, 300);
    m_view->UpdateProjection();
    gytest::OnModal("194", [&](QWidget* d) {
        EXPECT_TRUE(SocChild<QRadioButton>(d, CProjectionTypeDlg::kOrthographic)->isChecked());
        SocChild<QRadioButton>(d, CProjectionTypeDlg::kPerspective)->click();
        // Accepted, but raised to the smallest near plane of 1 when it is stored; the far plane of
        // 1500 is kept as typed.
        SocType(d, CProjectionTypeDlg::kNear, "0.5");
        SocType(d, CProjectionTypeDlg::kFar, "1500");
        SocClick(d, IDOK);
    });
    Run(ID_SURFACE_PROJECTION);
    EXPECT_EQ(m_view->m_bPerspective, 1);
    EXPECT_FLOAT_EQ(m_view->m_fNearPlane, 1.0f);
    EXPECT_FLOAT_EQ(m_view->m_fFarPlane, 1500.0f);
    // The loaded projection is the perspective one already (-1 in row 3, column 2).
    EXPECT_DOUBLE_EQ(m_view->Projection()[11], -1.0);

    MessageRecorder messages;
    // Each pass spoils one field of settings that are otherwise valid: a field of view of 0, a
    // near plane behind the far plane of 1500, and a text that is no number.
    for (const auto& [field, value] : {std::pair{CProjectionTypeDlg::kFieldOfView, "0"},
                                       std::pair{CProjectionTypeDlg::kNear, "1600"},
                                       std::pair{CProjectionTypeDlg::kFar, "abc"}}) {
        // field and value are structured bindings, which a C++17 lambda cannot capture by name;
        // the initialisers copy them into captures of their own.
        gytest::OnModal("194", [&, field = field, value = value](QWidget* d) {
            SocType(d, field, value);
            SocClick(d, IDOK);
            EXPECT_TRUE(d->isVisible());
            SocClick(d, IDCANCEL);
        });
        Run(ID_SURFACE_PROJECTION);
    }
    // One message for each refused OK, and the values stored by the first dialog are still in
    // place.
    EXPECT_EQ(messages.Count(), 3u);
    EXPECT_FLOAT_EQ(m_view->m_fFieldOfView, 30.0f);
    EXPECT_FLOAT_EQ(m_view->m_fNearPlane, 1.0f);
    EXPECT_FLOAT_EQ(m_view->m_fFarPlane, 1500.0f);
}

TEST_F(SurfaceOptionCommands, LightingShowsPositionsAndStoresDirections)
{
    QString shown[3];
    gytest::OnModal("192", [&](QWidget* d) {
        // Read before anything is typed, so these are the default position of light 1, converted
        // back from its stored direction.
        for (int i = 0; i < 3; ++i)
            shown[i] = SocChild<QLineEdit>(d, CLightingOptionsDlg::kPositionIds[0][i])->text();
        // Light 2 is on by default, so one click switches it off.
        SocChild<QCheckBox>(d, CLightingOptionsDlg::kLight2On)->click();
        // The position (1, 0, 0) has to be stored as the direction (-1, 0, 0). In the id tables
        // the first index is the light and the second the component, so [1][1] below is the green
        // of light 2.
        SocType(d, CLightingOptionsDlg::kPositionIds[0][0], "1");
        SocType(d, CLightingOptionsDlg::kPositionIds[0][1], "0");
        SocType(d, CLightingOptionsDlg::kPositionIds[0][2], "0");
        SocType(d, CLightingOptionsDlg::kDiffuseIds[1][1], "0.25");
        SocClick(d, IDOK);
    });
    Run(ID_SURFACE_LIGHTING);
    EXPECT_EQ(shown[0], QStringLiteral("0.5"));
    EXPECT_EQ(shown[1], QStringLiteral("1"));
    EXPECT_EQ(shown[2], QStringLiteral("0.8"));
    EXPECT_EQ(m_view->m_bLight2On, 0);
    EXPECT_FLOAT_EQ(m_view->m_afLight1Direction[0], -1.0f);
    EXPECT_FLOAT_EQ(m_view->m_afLight1Direction[1], 0.0f);
    EXPECT_FLOAT_EQ(m_view->m_afLight1Direction[2], 0.0f);
    EXPECT_FLOAT_EQ(m_view->m_afLight2Diffuse[1], 0.25f);
}

TEST_F(SurfaceOptionCommands, MaterialThroughTheColourChooser)
{
    // Without a mesh nothing opens (a dialog that did would be closed and noted).
    bool opened = false;
    // A modal dialog would keep Run from returning. The timer still fires inside the dialog's
    // event loop and closes it, so an unexpected dialog makes the test fail instead of hang.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    watch.start();
    Run(ID_MESHES_MATERIAL);
    // Stopped before the next commands, whose dialogs are meant to open and would be closed by the
    // timer.
    watch.stop();
    EXPECT_FALSE(opened);

    SurfaceMesh& mesh = GiveMesh();
    int offered = -1;
    // The chooser works in bytes, so 1.7 is offered as 255. After a cancel the field must keep its
    // text: writing the byte back would turn 1.7 into 1.
    g_hookChooseMeshColor.Set([&](QColor& c) {
        offered = c.red();
        return false;  // cancelled
    });
    gytest::OnModal("203", [&](QWidget* d) {
        SocType(d, CMeshMaterialDlg::kColorIds[0][0], "1.7");
        SocClick(d, CMeshMaterialDlg::kSetColor1);
        EXPECT_EQ(SocChild<QLineEdit>(d, CMeshMaterialDlg::kColorIds[0][0])->text(), QStringLiteral("1.7"));
        SocClick(d, IDOK);
    });
    Run(ID_MESHES_MATERIAL);
    EXPECT_EQ(offered, 255);
    EXPECT_FLOAT_EQ(mesh.Color1[0], 1.7f);

    // The bytes 255, 128 and 0 come back as 1, 128 / 255 = 0.502 and 0, first in the fields and
    // after OK in the mesh.
    g_hookChooseMeshColor.Set([](QColor& c) {
        c = QColor(255, 128, 0);
        return true;
    });
    QString shown[3];
    gytest::OnModal("203", [&](QWidget* d) {
        SocClick(d, CMeshMaterialDlg::kSetColor2);
        for (int i = 0; i < 3; ++i)
            shown[i] = SocChild<QLineEdit>(d, CMeshMaterialDlg::kColorIds[1][i])->text();
        SocClick(d, IDOK);
    });
    Run(ID_MESHES_MATERIAL);
    EXPECT_EQ(shown[0], QStringLiteral("1"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("0.50")));
    EXPECT_EQ(shown[2], QStringLiteral("0"));
    EXPECT_NEAR(mesh.Color2[1], 0.502f, 0.001f);
    // The chooser's colour covers three components; the mesh's alpha stays at 1.
    EXPECT_FLOAT_EQ(mesh.Color2[3], 1.0f);
}

TEST_F(SurfaceOptionCommands, AxesOptionsAndTheGrid)
{
    // Only "Show OpenGL axes": mode 3, also the default of the next window.
    gytest::OnModal("242", [&](QWidget* d) {
        // setChecked gives the wanted state whatever the box showed before, where a click would
        // only invert it.
        SocChild<QCheckBox>(d, CAxesOptionsDlg::kShowTalAxes)->setChecked(false);
        SocChild<QCheckBox>(d, CAxesOptionsDlg::kShowOpenGLAxes)->setChecked(true);
        EXPECT_FALSE(SocChild<QCheckBox>(d, CAxesOptionsDlg::kUseDisplayLists)->isVisible());
        SocType(d, CAxesOptionsDlg::kLength, "200");
        SocClick(d, IDOK);
    });
    Run(ID_SURFACE_AXES_OPTIONS);
    EXPECT_EQ(m_view->m_nAxesMode, 3);
    // The choice is stored twice: in this view and in the global setting.
    EXPECT_EQ(g_nShowAxesAsDefault, 3);
    EXPECT_FLOAT_EQ(m_view->m_fAxesLength, 200.0f);

    // A length beyond 1000 and a grid without landmarks: refused, nothing changed.
    MessageRecorder messages;
    // Both passes ask for the grid without landmarks. 5000 is refused for its length first; 120 is
    // a valid length and so gets as far as the landmark check. Each OK reports one reason, hence
    // two messages in all.
    for (const char* length : {"5000", "120"}) {
        gytest::OnModal("242", [&](QWidget* d) {
            SocChild<QCheckBox>(d, CAxesOptionsDlg::kShowTalAxes)->setChecked(true);
            SocChild<QCheckBox>(d, CAxesOptionsDlg::kShowTalGrid)->setChecked(true);
            SocType(d, CAxesOptionsDlg::kLength, length);
            SocClick(d, IDOK);
            EXPECT_TRUE(d->isVisible());
            SocClick(d, IDCANCEL);
        });
        Run(ID_SURFACE_AXES_OPTIONS);
    }
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_TRUE(messages.Has("Please enter an axes length from 1 to 1000."));
    EXPECT_TRUE(messages.Has("The Talairach landmarks are not set"));
    EXPECT_EQ(m_view->m_nAxesMode, 3);
    EXPECT_EQ(m_view->m_bShowTalairachGrid, 0);
    EXPECT_TRUE(m_view->m_pGridLines.empty());

    // With landmarks the grid is built; switched off it is freed.
    const int landmarks[8][3] = {{118, 110, 128}, {143, 112, 128}, {52, 110, 129}, {220, 112, 127},
                                 {128, 40, 128},  {128, 175, 128}, {128, 120, 196}, {128, 120, 60}};
    // Copies all eight points of three coordinates in one block, which needs the document's table
    // to have the same layout. The flag below marks them as set.
    std::memcpy(m_doc->m_aLandmarks, landmarks, sizeof landmarks);
    m_doc->m_bTalLandmarksSet = 1;
    AxesOptionsValues v = AxesOptionsValues::From(*m_view);
    v.showTalGrid = true;
    // Applied to the view directly, without the dialog; true means that the options were accepted.
    EXPECT_TRUE(m_view->ApplyAxesOptions(v));
    EXPECT_EQ(m_view->m_bShowTalairachGrid, 1);
    ASSERT_EQ(m_view->m_pGridLines.size(), 33u);
    EXPECT_FLOAT_EQ(m_view->m_pGridLines[1].X[0], -68.0f);
    v.showTalGrid = false;
    EXPECT_TRUE(m_view->ApplyAxesOptions(v));
    EXPECT_TRUE(m_view->m_pGridLines.empty());
}

TEST_F(SurfaceOptionCommands, ViewpointSettingsApplyLive)
{
    // The trackball is on before the dialog opens, off while it is open and on again afterwards.
    // The three checks need it to be on at the start.
    m_view->m_bTrackball = 1;
    g_bVirtualTrackBallNavigation = 1;
    int trackballWhileOpen = -1;
    QString xText, yAxisText;
    gytest::OnModal("334", [&](QWidget* d) {
        trackballWhileOpen = m_view->m_bTrackball;
        SocClick(d, 2328);  // "Front"
        // The preset has already filled the fields when click() returns. This one shows 500 while
        // the stored translation is -500, so the sign is turned between the field and the model;
        // the text is padded to six characters.
        xText = SocChild<QLineEdit>(d, 2332)->text();
        auto* edit = SocChild<QLineEdit>(d, 2337);
        const float before = m_view->m_afRotation[0];
        // A lone minus is the start of a number still being typed. It must leave the rotation
        // alone instead of setting it to 0.
        edit->setText(QStringLiteral("-"));
        emit edit->textEdited(edit->text());
        EXPECT_FLOAT_EQ(m_view->m_afRotation[0], before);
        // Moving the slider updates both its text field and the view's rotation, before OK is
        // pressed.
        SocChild<QSlider>(d, 2334)->setValue(45);
        yAxisText = SocChild<QLineEdit>(d, 2337)->text();
        SocClick(d, IDOK);
    });
    m_view->OnViewpointSettings();
    EXPECT_EQ(trackballWhileOpen, 0);
    EXPECT_EQ(m_view->m_bTrackball, 1);
    EXPECT_EQ(xText, QStringLiteral("   500"));
    EXPECT_EQ(yAxisText, QStringLiteral("    45"));
    EXPECT_FLOAT_EQ(m_view->m_afRotation[0], 45.0f);
    EXPECT_FLOAT_EQ(m_view->m_afRotation[1], -90.0f);
    EXPECT_FLOAT_EQ(m_view->m_afTranslation[2], -500.0f);
}

TEST(TriangleStripDlgTest, CreateAndDeleteRunAtOnce)
{
    int built = 0, deleted = 0;
    // The two callbacks stand in for building and deleting strips; counting them shows that each
    // button acts on its click, with no OK involved.
    CTriangleStripDlg dlg(TriangleStripValues{}, [&built] { ++built; }, [&deleted] { ++deleted; });
    auto* use = dlg.findChild<QCheckBox*>(QStringLiteral("1104"));
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->isEnabled());  // no strips yet
    dlg.findChild<QPushButton*>(QStringLiteral("2163"))->click();
    EXPECT_EQ(built, 1);
    // Creating strips unlocks the box and ticks it in the same step; deleting them below clears
    // both the box and the stored value.
    EXPECT_TRUE(use->isEnabled());
    EXPECT_TRUE(use->isChecked());
    dlg.findChild<QPushButton*>(QStringLiteral("2164"))->click();
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(use->isChecked());
    EXPECT_FALSE(dlg.m_values.useStrips);
}

TEST(ViewpointSettingsDlgTest, EditsSlidersAndPerspective)
{
    SurfaceModel model;
    int applied = 0;
    // The dialog works on the model it is given, so edits appear there without OK, and the
    // callback counts how often a change was passed on.
    CViewpointSettingsDlg dlg(model, [&applied] { ++applied; });
    auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("2336"));
    ASSERT_NE(edit, nullptr);
    model.m_afRotation[2] = 12.0f;
    // Brings the controls up to date with the 12 set directly in the model, so that typing 12 next
    // is no change.
    dlg.UpdateControls(true);
    // The value the window already holds: no apply.
    edit->setText(QStringLiteral("12"));
    emit edit->textEdited(edit->text());
    EXPECT_EQ(applied, 0);
    // A new value: stored, applied, the text being typed untouched.
    edit->setText(QStringLiteral("-44.7"));
    emit edit->textEdited(edit->text());
    EXPECT_EQ(applied, 1);
    EXPECT_FLOAT_EQ(model.m_afRotation[2], -44.7f);
    EXPECT_EQ(edit->text(), QStringLiteral("-44.7"));
    // The slider holds whole degrees and cuts the fraction off: -44.7 gives -44, where rounding
    // would give -45. The model keeps the exact value.
    EXPECT_EQ(dlg.findChild<QSlider*>(QStringLiteral("2333"))->value(), -44);
    // Beyond the slider's range: stored, the slider at its end.
    edit->setText(QStringLiteral("500"));
    emit edit->textEdited(edit->text());
    EXPECT_FLOAT_EQ(model.m_afRotation[2], 500.0f);
    // The slider stops at its maximum of 360, and that must not flow back: the model still holds
    // 500.
    EXPECT_EQ(dlg.findChild<QSlider*>(QStringLiteral("2333"))->value(), 360);
    // The perspective box inverts the projection.
    const int perspective = model.m_bPerspective;
    dlg.findChild<QCheckBox*>(QStringLiteral("PerspectiveProjection"))->click();
    EXPECT_EQ(model.m_bPerspective, perspective ? 0 : 1);
    // The edits to -44.7 and 500 and the click on the box make three. The sliders that moved along
    // with the edits caused no further apply.
    EXPECT_EQ(applied, 3);
    // Six preset buttons with their own pictures.
    for (int id : {2322, 2323, 2324, 2327, 2328, 2329}) {
        auto* b = dlg.findChild<QPushButton*>(gyui::IdName(id));
        ASSERT_NE(b, nullptr);
        // A null icon would mean that the button's picture could not be loaded.
        EXPECT_FALSE(b->icon().isNull());
    }
}

}  // namespace

