// The fibre and position-of-interest commands of the surface window without
// a window system: the mesh they need, the prompts, the refusals reported in
// a message box with the tables kept, and the converted .fbr that asks before
// it replaces a file; the mesh exports with their file names and the VRML
// dialog.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "common/FileBytes.h"
#include "common/QtWait.h"
#include "platform/MessageBox.h"
#include "surface/objects/MeshExportCommands.h"
#include "surface/objects/ObjectCommands.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Runs surface commands by id through the registry, with the file prompt answered by a show hook.
// A test puts a path in s_objChosenFile and calls Run; the hook selects that path and accepts, and
// the test then looks at the view's tables, the recorded messages or the file written. The path is
// shared by the tests and not reset, so each sets it before its first command that prompts. Some
// failure cases call the loading, converting or exporting function directly with a path, which
// needs no prompt.
std::string s_objChosenFile;

void ObctChooseFile(QFileDialog* dialog)
{
    // The zero timer puts the selection off until the event loop runs, when the dialog is up;
    // accepting inside the hook would come too early. With dialog as context object, the call is
    // dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(QString::fromStdString(s_objChosenFile));
        // QFileDialog::accept is protected, while QDialog's is public; the call is virtual and
        // still reaches the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

class ObjectCommands : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 256;
        m_previousPrompt = CFileDialogEx::SetShowHook(&ObctChooseFile);
        m_view = SwitchToSurfaceModule(*m_doc);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // m_view without checking it.
        ASSERT_NE(m_view, nullptr);
    }
    void TearDown() override
    {
        CFileDialogEx::SetShowHook(m_previousPrompt);
        SurfaceWindowFixture::TearDown();
    }
    // True means that the id was handled, not that the command succeeded: loading positions
    // without a mesh passes here too and shows its refusal in a message box.
    void Run(int id) { EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, id)) << id; }
    void AddMesh()
    {
        MessageRecorder quiet;
        // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on.
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 60.0f, 0));
    }

    COpenGLView* m_view = nullptr;
    gytest::MeshTestFolder m_folder{"object-commands"};
    CFileDialogEx::ShowHook m_previousPrompt = nullptr;
};

const char* const kObctFibres = "FileVersion: 1\nCoordsType:  TAL\nNrofFibers:  1\n\nName: Only\nThickness: 1\n"
                                "Color: 1 2 3\nNrOfPoints: 2\n1 2 3\n4 5 6\n";

}  // namespace

TEST_F(ObjectCommands, PositionsOfInterestNeedAMeshAndFillTheTable)
{
    // This same file loads once a mesh exists, so the first refusal is due to the missing mesh and
    // not to the contents.
    s_objChosenFile = m_folder.Write("sites.poi", "V: 1\nC: TAL\nN: 1\nM1 10 -5 3 4 255 0 0\n");
    {
        MessageRecorder messages;
        Run(ID_MESHES_LOAD_POSITIONS_OF_INTEREST);
        EXPECT_EQ(messages.LastText(), "You must have loaded at least one mesh !");
        EXPECT_EQ(m_view->m_bPointsArePOIs, 0);
    }
    AddMesh();
    Run(ID_MESHES_LOAD_POSITIONS_OF_INTEREST);
    EXPECT_EQ(m_view->m_nDipoles, 1);
    EXPECT_EQ(m_view->m_bPointsArePOIs, 1);
    EXPECT_FLOAT_EQ(m_view->m_Dipoles[0].y, -5.0f);

    MessageRecorder messages;
    // The header announces 3001 sites, one over the limit, and the table must keep the single site
    // loaded before.
    s_objChosenFile = m_folder.Write("big.poi", "V: 1\nC: TAL\nN: 3001\n");
    Run(ID_MESHES_LOAD_POSITIONS_OF_INTEREST);
    EXPECT_NE(messages.LastText().find("at most 3000"), std::string::npos) << messages.LastText();
    EXPECT_EQ(m_view->m_nDipoles, 1);
}

TEST_F(ObjectCommands, FibresLoadIntoTheStore)
{
    AddMesh();
    s_objChosenFile = m_folder.Write("tracks.fbr", kObctFibres);
    Run(ID_MESHES_LOAD_FIBERS);
    ASSERT_EQ(m_view->m_nFibers, 1);
    EXPECT_EQ(m_view->m_bShowFibers, 1);
    EXPECT_EQ(m_view->m_bFiberCoordsSYS, 0);
    EXPECT_EQ(m_view->m_pFibers[0].visible, 1);

    MessageRecorder messages;
    EXPECT_FALSE(LoadFibersFile(*m_view, m_folder.File("absent.fbr")));
    EXPECT_EQ(messages.LastText(), "Can not open file !");
    EXPECT_EQ(m_view->m_nFibers, 1);
}

TEST_F(ObjectCommands, ConversionAsksBeforeReplacingAnExistingFile)
{
    // The two rows ending in 1 1 and the one ending in 2 2 give the two fibres expected below. The
    // output takes the input's name with .fbr in place of .txt.
    s_objChosenFile = m_folder.Write("list.txt", "10 20 30 1 1\n1 2 3 1 1\n4 5 6 2 2\n");
    const std::string out = m_folder.File("list.fbr");
    Run(ID_MESHES_CONVERT_FIBER_FORMAT);
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(m_view->m_nFibers, 2);

    // Four bytes of marker text: a size of 4 afterwards means that the file was left alone, a
    // larger one that it was replaced.
    m_folder.Write("list.fbr", "kept");
    {
        MessageRecorder messages;
        messages.Answer(IDNO);
        EXPECT_FALSE(ConvertFiberFormat(*m_view, s_objChosenFile));
        EXPECT_TRUE(messages.Has(out + " already exists."));
        EXPECT_EQ(std::filesystem::file_size(out), 4u);
    }
    {
        MessageRecorder messages;
        messages.Answer(IDYES);
        EXPECT_TRUE(ConvertFiberFormat(*m_view, s_objChosenFile));
        EXPECT_GT(std::filesystem::file_size(out), 4u);
    }
    MessageRecorder messages;
    // The row has five columns as in list.txt, but the name has no extension, and the conversion
    // must be refused.
    EXPECT_FALSE(ConvertFiberFormat(*m_view, m_folder.Write("noext", "1 2 3 4 5\n")));
    EXPECT_EQ(messages.LastText(), "Can not open file !");
}

namespace {

std::string ObctRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

}  // namespace

TEST_F(ObjectCommands, MeshExportsWriteTheCurrentMesh)
{
    CCmdUI none(ID_MESHES_EXPORT_STL);
    GyRegistry().UpdateDocumentCommand(*m_doc, none);
    EXPECT_FALSE(none.m_bEnabled);
    AddMesh();
    CCmdUI ui(ID_MESHES_EXPORT_STL);
    GyRegistry().UpdateDocumentCommand(*m_doc, ui);
    EXPECT_TRUE(ui.m_bEnabled);

    s_objChosenFile = m_folder.File("sphere.stl");
    // Set before the export to check that the animation flag is still on afterwards.
    m_view->m_bAnimate = 1;
    Run(ID_MESHES_EXPORT_STL);
    EXPECT_EQ(m_view->m_bAnimate, 1);
    const std::string stl = ObctRead(s_objChosenFile);
    ASSERT_EQ(stl.rfind("solid GYMESH\n", 0), 0u);
    int facets = 0;
    for (std::size_t p = stl.find("endfacet"); p != std::string::npos; p = stl.find("endfacet", p + 1))
        ++facets;
    EXPECT_EQ(facets, m_view->CurrentMesh()->NrOfTriangles);

    // An extension in mixed case is taken as it stands.
    s_objChosenFile = m_folder.File("Brain.Dxf");
    Run(ID_MESHES_EXPORT_DXF);
    // rfind with position 0 matches only at the start of the text. Reading back under the chosen
    // name also shows that no second extension was added.
    EXPECT_EQ(ObctRead(s_objChosenFile).rfind("0\nSECTION\n", 0), 0u);

    // The VRML dialog chooses the colouring; Cancel there writes nothing.
    s_objChosenFile = m_folder.File("scene.wrl");
    // Armed before Run, which returns only after the dialog has closed.
    gytest::OnModal("359", [](QWidget* dlg) {
        EXPECT_TRUE(gyui::FindControl<QCheckBox>(dlg, CExportVRMLDlg::kVersion1)->isChecked());
        EXPECT_FALSE(gyui::FindControl<QCheckBox>(dlg, CExportVRMLDlg::kVersion2)->isEnabled());
        EXPECT_TRUE(gyui::FindControl<QRadioButton>(dlg, CExportVRMLDlg::kPerVertex)->isChecked());
        gyui::FindControl<QRadioButton>(dlg, CExportVRMLDlg::kPerFace)->click();
        static_cast<QDialog*>(dlg)->accept();
    });
    Run(ID_MESHES_EXPORT_VRML);
    EXPECT_NE(ObctRead(s_objChosenFile).find("value PER_FACE_INDEXED"), std::string::npos);
    // Removes the file of the accepted run; otherwise the check after Cancel would find it.
    std::filesystem::remove(s_objChosenFile);
    gytest::OnModal("359", [](QWidget* dlg) { static_cast<QDialog*>(dlg)->reject(); });
    Run(ID_MESHES_EXPORT_VRML);
    EXPECT_FALSE(std::filesystem::exists(s_objChosenFile));

    MessageRecorder messages;
    gy::MeshExportRequest request;
    // The folder "none" was not created, so the file cannot be opened. The request keeps its
    // default kind, hence the .stl wording of the message.
    EXPECT_FALSE(ExportCurrentMesh(*m_view, request, m_folder.File("none/x.stl")));
    EXPECT_EQ(messages.LastText(), "Can not open .stl file !");
}
