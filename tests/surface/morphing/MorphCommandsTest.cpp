// The surface window's morphing: the Morph button runs the whole job (its
// Shift form the morphing dialog's hook), a posted Escape ends the run after
// the iteration under way, the UI thread's priority stays, the script
// methods' set-ups, the reference mesh commands and the "Dynamic Mesh" dialog.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "app/core/Settings.h"
#include "common/QtWait.h"
#include "document/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/morphing/DynamicMeshDlg.h"
#include "surface/morphing/ReferenceMesh.h"
#include "surface/window/MeshboxCommands.h"
#include "surface/window/OpenGLView.h"
#include "volume/vtc/IdlePriority.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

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
