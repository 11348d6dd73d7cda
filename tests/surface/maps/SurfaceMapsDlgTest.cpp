// The Surface Maps dialog on a surface window's sphere: the list and its
// check boxes, loading a row into the controls, applying while typing,
// Smooth, Create SMP, the file commands and the painting they lead to; the
// Texture Slicing dialog; the recolouring hook of the overlay look-up table.

#include "SurfaceGLFixture.h"
#include "SurfaceMapTestData.h"
#include "SurfaceWindowFixture.h"

#include "common/QtWait.h"
#include "document/DocumentHooks.h"
#include "platform/MessageBox.h"
#include "surface/maps/SmpFile.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/maps/SurfaceMapsDlg.h"
#include "surface/maps/TextureSlicingDlg.h"
#include "surface/meshes/VertexColors.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Gives each test a surface window whose only prepared mesh is a sphere of radius 50 around the
// origin. Tests add maps to that mesh, drive the dialog through its controls or its public
// handlers, and read the result back from the mesh, the list and the recorded messages.
class SurfaceMapsDialog : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        gytest::SurfaceWindowFixture::SetUp();
        m_view = SwitchToSurfaceModule(*m_doc);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a null view.
        ASSERT_NE(m_view, nullptr);
        m_view->AppendMesh();
        m_view->m_pMeshes[0] = gytest::MakeIcosphere(2, 50.0f);
        SurfaceMesh& mesh = Mesh();
        // Rings from the triangles (the mesh jobs need them for smoothing).
        for (int t = 0; t < mesh.NrOfTriangles; ++t)
            for (int k = 0; k < 3; ++k) {
                // The pair runs from a corner to the next one, and for k = 2 back to corner 0. On
                // a closed surface with consistent winding every edge is met once in each
                // direction, so both ends get their neighbour.
                const int a = mesh.Triangles[3 * t + k], b = mesh.Triangles[3 * t + (k + 1) % 3];
                MeshVertexRing& r = mesh.Neighbors[static_cast<std::size_t>(a)];
                // The search keeps a neighbour from being entered twice, and the limit stops a
                // ring at twelve entries. Neighbours stand in the order of the triangles, not in
                // order around the vertex.
                if (std::find(r.neighbour, r.neighbour + r.count, b) == r.neighbour + r.count && r.count < 12)
                    r.neighbour[r.count++] = b;
            }
        // With every base code 0, painted vertices can be told from unpainted ones by their code
        // alone.
        std::fill(mesh.VertexColors.begin(), mesh.VertexColors.end(), 0);
    }
    void TearDown() override
    {
        // The hook is global and outlives the test, so it is cleared before the window it serves
        // is torn down.
        g_hookUpdateSurfaceMeshColorsFromMaps.Reset();
        gytest::SurfaceWindowFixture::TearDown();
    }
    SurfaceMesh& Mesh() { return m_view->m_pMeshes[0]; }
    // n maps of type 1: map k is k + 1 on the vertices with x > 0, 0 elsewhere.
    void AddMaps(int n, int type = 1)
    {
        AllocateSurfaceMaps(Mesh(), n);
        SurfaceMapSet& s = Mesh().Maps;
        s.NrOfMaps = n;
        s.NrOfMapVertices = Mesh().NrOfVertices;
        s.MapType = type;
        // Five lags are numbered 0 to 4, so the lag range box is expected to show 4.
        s.NrOfLags = type == 3 ? 5 : 0;
        for (int k = 0; k < n; ++k) {
            SurfaceMap& m = s.Maps[static_cast<std::size_t>(k)];
            // Cluster removal is off, so the painted vertices depend on the thresholds alone. Map
            // 1 has the value 1 where x > 0, which reaches ThreshMax and takes the top colour; the
            // value 0 elsewhere stays below ThreshMin.
            m.UseCluster = 0;
            m.ThreshMin = 0.5f;
            m.ThreshMax = 1.0f;
            m.MapName = "map" + std::to_string(k + 1);
            for (int v = 0; v < Mesh().NrOfVertices; ++v)
                m.MapValues[static_cast<std::size_t>(v)] = Mesh().VertexX[static_cast<std::size_t>(v)] > 0 ? k + 1.0f : 0.0f;
        }
    }
    template <class T>
    static T* Child(QWidget& dlg, int id)
    {
        // Controls carry their numeric id as object name. A missing one is reported with its id,
        // and null is still returned to the caller.
        T* w = dlg.findChild<T*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static QTreeWidget* List(QWidget& dlg) { return Child<QTreeWidget>(dlg, CSurfaceMapsDlg::kList); }
    static void ClickRow(QWidget& dlg, int row, bool checkBox)
    {
        QTreeWidget* list = List(dlg);
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        // Positions are in viewport coordinates. The check box is hit at half the indicator's
        // width plus 4 pixels from the row's left edge; the other click lands 10 pixels into
        // column 1, clear of the box. The dialog has to be on screen for these positions to hold.
        const QPoint at = checkBox ? QPoint(r.left() + list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 4, r.center().y())
                                   : QPoint(list->columnViewportPosition(1) + 10, r.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    static bool Checked(QWidget& dlg, int row) { return List(dlg)->topLevelItem(row)->checkState(0) == Qt::Checked; }

    COpenGLView* m_view = nullptr;
    MessageRecorder m_messages;
};

TEST_F(SurfaceMapsDialog, OpensWithTheShownMapsTickedAndStoresTheUpdateBoxesOnOK)
{
    AddMaps(3);
    // Only the first NrOfShownMaps entries count, so the trailing zeros must not tick row 0. Map
    // index 2 has the default maximum colour (255, 0, 0), and its value 3 lies beyond ThreshMax 1,
    // which is why the painted vertices are expected in pure red.
    Mesh().Maps.ShownMaps = {2, 0, 0};
    Mesh().Maps.NrOfShownMaps = 1;
    // The state is a sum of two bits: 1 for "Update immediately" and 2 for "Update SRF
    // immediately". The test starts with 2, swaps both boxes and expects 1.
    g_nSMPUpdateState = 2;
    CSurfaceMapsDlg dlg(*m_view);
    QTreeWidget* list = List(dlg);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_FALSE(Checked(dlg, 0));
    EXPECT_TRUE(Checked(dlg, 2));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("map2"));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("0.50"));
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("SMP Nr.  "));
    EXPECT_FALSE(Child<QCheckBox>(dlg, CSurfaceMapsDlg::kUpdateImmediately)->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dlg, CSurfaceMapsDlg::kUpdateSRFImmediately)->isChecked());
    // Nothing selected: the map's controls are disabled.
    EXPECT_FALSE(Child<QLineEdit>(dlg, CSurfaceMapsDlg::kMinimum)->isEnabled());
    Child<QCheckBox>(dlg, CSurfaceMapsDlg::kUpdateImmediately)->setChecked(true);
    Child<QCheckBox>(dlg, CSurfaceMapsDlg::kUpdateSRFImmediately)->setChecked(false);
    dlg.OnOK();
    EXPECT_EQ(g_nSMPUpdateState, 1);
    // OK painted the shown map: positive vertices in the map's maximum colour.
    for (int v = 0; v < Mesh().NrOfVertices; ++v)
        EXPECT_EQ(Mesh().VertexColors[static_cast<std::size_t>(v)] == PackedRGBCode(255, 0, 0),
                  Mesh().VertexX[static_cast<std::size_t>(v)] > 0);
}

TEST_F(SurfaceMapsDialog, RowClicksLoadValuesAndCheckBoxClicksOnlyToggle)
{
    AddMaps(2);
    // Differs from the 0.5 of the other row, so the text of the minimum box tells which row was
    // loaded.
    Mesh().Maps.Maps[1].ThreshMin = 2.25f;
    g_nSMPUpdateState = 1;
    CSurfaceMapsDlg dlg(*m_view);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QLineEdit* min = Child<QLineEdit>(dlg, CSurfaceMapsDlg::kMinimum);
    ClickRow(dlg, 1, false);
    EXPECT_EQ(dlg.FocusedRow(), 1);
    EXPECT_EQ(min->text(), QStringLiteral("2.25"));
    // Column 7 marks the row whose values the controls hold.
    EXPECT_EQ(List(dlg)->topLevelItem(1)->text(7), QStringLiteral("<"));
    EXPECT_TRUE(min->isEnabled());
    // A type-1 map: the lag controls stay disabled.
    EXPECT_FALSE(Child<QCheckBox>(dlg, CSurfaceMapsDlg::kLags)->isEnabled());
    ClickRow(dlg, 0, true);
    EXPECT_TRUE(Checked(dlg, 0));
    // Ticking row 0 must not load it: the controls still belong to row 1, and later typing has to
    // change that map.
    EXPECT_EQ(min->text(), QStringLiteral("2.25"));
    EXPECT_EQ(dlg.FocusedRow(), 1);
    // "Update SRF immediately" is off: nothing shown until Update SRF.
    EXPECT_EQ(Mesh().Maps.NrOfShownMaps, 0);
    dlg.OnUpdateSRF();
    EXPECT_EQ(Mesh().Maps.NrOfShownMaps, 1);
    EXPECT_EQ(Mesh().Maps.ShownMaps[0], 0);

    // Typing applies each number; a text ending in "." changes nothing until
    // the next digit.
    min->selectAll();
    // The whole text is selected, so the typed digit replaces it.
    QTest::keyClicks(min, "0");
    EXPECT_EQ(Mesh().Maps.Maps[1].ThreshMin, 0.0f);
    // Changed behind the dialog's back as a marker: if "0." were applied, the 3 would turn into 0.
    Mesh().Maps.Maps[1].ThreshMin = 3.0f;
    QTest::keyClicks(min, ".");
    EXPECT_EQ(Mesh().Maps.Maps[1].ThreshMin, 3.0f);
    QTest::keyClicks(min, "7");
    EXPECT_FLOAT_EQ(Mesh().Maps.Maps[1].ThreshMin, 0.7f);
    EXPECT_EQ(List(dlg)->topLevelItem(1)->text(2), QStringLiteral("0.70"));
    QLineEdit* name = Child<QLineEdit>(dlg, CSurfaceMapsDlg::kMapName);
    name->selectAll();
    QTest::keyClicks(name, "V1");
    EXPECT_EQ(Mesh().Maps.Maps[1].MapName, "V1");
    // Half-typed numbers must not bring up a message box.
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_F(SurfaceMapsDialog, SmoothSetValuesAndTheLagBoxes)
{
    AddMaps(1, 3);
    // A lag-coded value is 1000 times the lag plus the correlation, so 2000.5 means lag 2 with
    // correlation 0.5.
    for (float& v : Mesh().Maps.Maps[0].MapValues)
        v = v > 0 ? 2000.5f : 0.0f;
    CSurfaceMapsDlg dlg(*m_view);
    // No row is selected yet, so Smooth and Set values each give one message and change nothing.
    dlg.OnSmoothSMP();
    EXPECT_TRUE(m_messages.Has("ERROR: No entry selected in SMP list."));
    dlg.OnSetValues();
    EXPECT_EQ(m_messages.Count(), 2u);
    m_messages.Clear();

    dlg.SelectRow(0);
    EXPECT_EQ(Child<QWidget>(dlg, CSurfaceMapsDlg::kRangeGroup)->property("title").toString(),
              QStringLiteral("MaxCrossCorr range"));
    EXPECT_EQ(Child<QLineEdit>(dlg, CSurfaceMapsDlg::kLagRangeMax)->text(), QStringLiteral("4"));
    QCheckBox* lags = Child<QCheckBox>(dlg, CSurfaceMapsDlg::kLags);
    QCheckBox* circular = Child<QCheckBox>(dlg, CSurfaceMapsDlg::kLagsCircular);
    ASSERT_TRUE(lags->isEnabled());
    ASSERT_TRUE(lags->isChecked());
    // The two lag boxes exclude each other: clicking one clears the other, checked here in both
    // directions.
    circular->click();
    EXPECT_TRUE(circular->isChecked());
    EXPECT_FALSE(lags->isChecked());
    lags->click();
    EXPECT_TRUE(lags->isChecked());
    EXPECT_FALSE(circular->isChecked());

    const std::vector<float> before = Mesh().Maps.Maps[0].MapValues;
    // Zero repeats is accepted without a message and leaves the values as they are.
    Child<QLineEdit>(dlg, CSurfaceMapsDlg::kRepeatValue)->setText(QStringLiteral("0"));
    dlg.OnSmoothSMP();
    EXPECT_EQ(Mesh().Maps.Maps[0].MapValues, before);
    EXPECT_EQ(m_messages.Count(), 0u);
    // Smoothing mixes each vertex with its ring, so values change at least along the border
    // between the two halves of the sphere.
    Child<QLineEdit>(dlg, CSurfaceMapsDlg::kRepeatValue)->setText(QStringLiteral("2"));
    dlg.OnSmoothSMP();
    EXPECT_NE(Mesh().Maps.Maps[0].MapValues, before);

    // Set values with "Update immediately" off takes the controls at once.
    Child<QCheckBox>(dlg, CSurfaceMapsDlg::kUpdateImmediately)->setChecked(false);
    Child<QLineEdit>(dlg, CSurfaceMapsDlg::kClusterThreshold)->setText(QStringLiteral("77"));
    // The first argument selects the maximum colour. With immediate updating off the colour waits
    // in the dialog, so the map keeps its default until Set values.
    dlg.TakeColor(true, QColor(10, 20, 30));
    EXPECT_EQ(Mesh().Maps.Maps[0].ColorMax, DefaultSurfaceMap(0, 0).ColorMax);
    dlg.OnSetValues();
    EXPECT_EQ(Mesh().Maps.Maps[0].ClusterSize, 77);
    EXPECT_EQ(Mesh().Maps.Maps[0].ColorMax, PackSmpColor(10, 20, 30));
    // Correlation values / lag values exclude each other.
    QCheckBox* corr = Child<QCheckBox>(dlg, CSurfaceMapsDlg::kCorrelationValues);
    corr->click();
    EXPECT_TRUE(corr->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dlg, CSurfaceMapsDlg::kLagValues)->isChecked());
    dlg.OnSetValues();
    EXPECT_EQ(Mesh().Maps.ShowCorrelationValues, 1);
}

TEST_F(SurfaceMapsDialog, CreateFromTheDocumentMapAndTheFileCommands)
{
    // A 3D map of 1.5 over the box around the sphere's +x half (the sphere is
    // centred at the origin; the box starts at x 1).
    m_doc->m_nMapXStart = 1;
    m_doc->m_nMapXEnd = 60;
    m_doc->m_nMapYStart = 0;
    m_doc->m_nMapYEnd = 60;
    m_doc->m_nMapZStart = 0;
    m_doc->m_nMapZEnd = 60;
    // The bounds are inclusive: x from 1 to 60 gives 60 samples, y and z from 0 to 60 give 61
    // each. The axis order doesn't matter as the box is filled with one value.
    m_doc->m_pMap3D = GyAlloc<float>(60 * 61 * 61);
    std::fill(m_doc->m_pMap3D, m_doc->m_pMap3D + 60 * 61 * 61, 1.5f);
    m_doc->m_nMapType = 1;
    // 1.5 lies between the thresholds 1 and 2, so vertices inside the box are painted.
    m_doc->m_fMapThresholdMin = 1.0f;
    m_doc->m_fMapThresholdMax = 2.0f;
    // Both update boxes are on, so the new map reaches the mesh without a separate Update SRF.
    g_nSMPUpdateState = 3;
    CSurfaceMapsDlg dlg(*m_view);
    dlg.OnCreateSMP();
    ASSERT_EQ(List(dlg)->topLevelItemCount(), 1);
    EXPECT_TRUE(Checked(dlg, 0));
    EXPECT_EQ(Mesh().Maps.NrOfShownMaps, 1);
    EXPECT_EQ(Mesh().Maps.MapSourceSRF, "<noname>");
    int painted = 0;
    // Codes from kPackedRGBBase upwards are direct colours, while the base code here is 0. The
    // count must be above zero and below the vertex count because the box covers only part of the
    // sphere.
    for (std::int32_t c : Mesh().VertexColors)
        painted += c >= kPackedRGBBase ? 1 : 0;
    EXPECT_GT(painted, 0);
    EXPECT_LT(painted, Mesh().NrOfVertices);

    // Save, then Load refills the list with nothing ticked; Add of another
    // type is refused with its message and keeps the maps.
    const auto dir = std::filesystem::temp_directory_path() / ("smpdlg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    dlg.SaveFile((dir / "maps.smp").string());
    ASSERT_TRUE(std::filesystem::exists(dir / "maps.smp"));
    // A second Create appends to the first map. The two rows then show that Load replaces the set
    // with the single saved map.
    dlg.OnCreateSMP();
    ASSERT_EQ(List(dlg)->topLevelItemCount(), 2);
    dlg.LoadFile((dir / "maps.smp").string());
    ASSERT_EQ(List(dlg)->topLevelItemCount(), 1);
    EXPECT_FALSE(Checked(dlg, 0));
    // The vertex count matches the mesh, so the type is what gets this file refused. It needs no
    // maps for that.
    std::ofstream((dir / "other.smp").string(), std::ios::binary)
        << gytest::SmpTestBytes(2, Mesh().NrOfVertices, 2, 0, "x", {});
    dlg.AddFile((dir / "other.smp").string());
    EXPECT_EQ(m_messages.LastText(), kSmpTypeMismatchMessage);
    EXPECT_EQ(List(dlg)->topLevelItemCount(), 1);
    dlg.AddFile((dir / "maps.smp").string());
    EXPECT_EQ(List(dlg)->topLevelItemCount(), 2);
    std::filesystem::remove_all(dir);

    dlg.OnDeleteAll();
    EXPECT_EQ(List(dlg)->topLevelItemCount(), 0);
    EXPECT_EQ(Mesh().Maps.NrOfMaps, 0);
    for (std::int32_t c : Mesh().VertexColors)
        EXPECT_EQ(c, 0);
}

TEST_F(SurfaceMapsDialog, OverlayTableChangeRecoloursTheLinkedWindow)
{
    AddMaps(1);
    // The colours have to come from the overlay table, otherwise a change of the table would not
    // show on the mesh.
    Mesh().Maps.Maps[0].UseSMPColors = 0;
    Mesh().Maps.ShownMaps[0] = 0;
    Mesh().Maps.NrOfShownMaps = 1;
    // No dialog is opened in this test: the hook must already be set once the surface window is in
    // use.
    ASSERT_TRUE(g_hookUpdateSurfaceMeshColorsFromMaps.IsSet());
    g_hookUpdateSurfaceMeshColorsFromMaps(*m_doc);
    const auto lut = DocumentOverlayColors(m_doc);
    // The value 1 equals ThreshMax, which selects entry 9, the last of the ten entries for
    // positive values.
    const std::int32_t top = PackedRGBCode(lut[9][0], lut[9][1], lut[9][2]);
    int painted = 0;
    for (std::int32_t c : Mesh().VertexColors)
        painted += c == top ? 1 : 0;
    EXPECT_GT(painted, 0);
}

TEST_F(SurfaceMapsDialog, TextureSlicingDialogStoresThePlanesOnOK)
{
    Mesh().SagittalPosition = 90;
    // Queued before the dialog opens, because the hook call below returns only after the dialog
    // has closed. The timer fires inside the dialog's own event loop and works the controls from
    // there.
    QTimer::singleShot(0, [] {
        QWidget* dialog = nullptr;
        gytest::WaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("204") && w->isVisible())
                    dialog = w;
            return dialog != nullptr;
        });
        // An assertion in this lambda leaves only the lambda, not the test around it.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("1614"))->text(), QStringLiteral("90"));
        EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("1609"))->isChecked());
        EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("1618"))->isVisible());
        dialog->findChild<QCheckBox*>(QStringLiteral("1112"))->setChecked(true);
        dialog->findChild<QLineEdit*>(QStringLiteral("1615"))->setText(QStringLiteral("140"));
        dialog->findChild<QRadioButton*>(QStringLiteral("1622"))->setChecked(true);
        // This click accepts the dialog and lets the hook call return, so the mesh is checked only
        // after that call.
        dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    ASSERT_TRUE(g_hookRunTextureSlicingDialog.IsSet());
    g_hookRunTextureSlicingDialog(*m_view);
    EXPECT_EQ(Mesh().SlicingOn, 1);
    EXPECT_EQ(Mesh().TransversalOn, 1);
    EXPECT_EQ(Mesh().TransversalPosition, 140);
    EXPECT_EQ(Mesh().TransversalSide, 0);
    EXPECT_EQ(m_view->m_nSlicingTechnique, 1);
}

}  // namespace
