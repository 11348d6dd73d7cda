/*
 * Puts the fibre and position-of-interest commands of the surface window into the menu and carries
 * them out. A menu handler asks for a path and passes it to a function that takes the path
 * directly, so the same work can be done without a file prompt. The path functions show a
 * failure's message themselves and return false, which is why the handlers ignore the result.
 * Registration wraps each handler so that it receives the surface view found from the document.
 */
#include "surface/objects/ObjectCommands.h"

#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceHooks.h"
#include "surface/objects/FiberFiles.h"
#include "surface/objects/FibersTableDlg.h"
#include "surface/objects/PositionsOfInterest.h"
#include "surface/window/OpenGLView.h"

#include <filesystem>

namespace {

// A file prompt of these commands; empty after Cancel.
std::string ObcPrompt(COpenGLView& view, const char* ext, const char* filter)
{
    CFileDialogEx dlg(true, ext, "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, &view);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

// Tests when the command runs, because the load commands are registered with needsMesh false and
// stay enabled without a mesh.
bool ObcNeedsMesh(COpenGLView& view)
{
    if (view.m_nMeshes > 0)
        return true;
    GyMessageBox("You must have loaded at least one mesh !");
    return false;
}

// Null for a document that is not a CGyroluxDoc, so callers must test the result before using it.
COpenGLView* ObcViewOf(CDocument& d)
{
    CGyroluxDoc* doc = AsGyroluxDoc(&d);
    return doc ? SurfaceViewOf(*doc) : nullptr;
}

// A fibre file read or written under the wait cursor; a refusal is shown
// and the window repainted.
template <class Step>
bool ObcFiberFileStep(COpenGLView& view, Step step)
{
    // The step fills in the message, which is read only when the step returns false.
    std::string message;
    GyWaitCursor wait;
    if (!step(message)) {
        GyMessageBox(message);
        view.Redraw();
        return false;
    }
    return true;
}

}  // namespace

bool LoadPositionsOfInterestFile(COpenGLView& view, const std::string& path)
{
    std::string message;
    if (!gy::LoadPositionsOfInterest(view, path, message)) {
        GyMessageBox(message);
        view.Redraw();
        return false;
    }
    return true;
}

void OnLoadPositionsOfInterest(COpenGLView& view)
{
    if (!ObcNeedsMesh(view))
        return;
    const std::string path = ObcPrompt(view, "poi", "Position-of-interest files (*.poi)|*.poi||");
    if (path.empty()) {
        view.Redraw();
        return;
    }
    // A failed load has already shown its message here; the redraw below follows in both cases.
    LoadPositionsOfInterestFile(view, path);
    view.Redraw();
}

bool LoadFibersFile(COpenGLView& view, const std::string& path)
{
    return ObcFiberFileStep(view, [&](std::string& message) { return gy::LoadFibers(view, path, message); });
}

void OnLoadFibers(COpenGLView& view)
{
    if (!ObcNeedsMesh(view))
        return;
    const std::string path = ObcPrompt(view, "fbr", "Fiber files (*.fbr)|*.fbr||");
    if (path.empty()) {
        view.Redraw();
        return;
    }
    LoadFibersFile(view, path);
    view.Redraw();
}

bool SaveFibersFile(COpenGLView& view, const std::string& path)
{
    return ObcFiberFileStep(view, [&](std::string& message) { return gy::SaveFibers(view, path, message); });
}

void OnSaveFibers(COpenGLView& view)
{
    CFileDialogEx dlg(false, "fbr", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Fiber files (*.fbr)|*.fbr||", &view);
    if (dlg.DoModal() != IDOK) {
        view.Redraw();
        return;
    }
    SaveFibersFile(view, dlg.GetPathName());
}

bool ConvertFiberFormat(COpenGLView& view, const std::string& inputPath)
{
    const std::string outputPath = gy::ConvertedFiberPath(inputPath);
    // An empty output path means that no name could be derived from the input, so nothing is
    // converted.
    if (outputPath.empty()) {
        GyMessageBox("Can not open file !");
        view.Redraw();
        return false;
    }
    // With the error code, exists does not throw; a failed check counts as "not there", and the
    // conversion goes ahead without the question.
    std::error_code ec;
    if (std::filesystem::exists(outputPath, ec) &&
        GyMessageBox(outputPath + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    std::string message;
    // Set only after the replace question, so the wait cursor does not cover the time the user
    // takes to answer.
    GyWaitCursor wait;
    if (!gy::ConvertFiberPointList(view, inputPath, outputPath, message)) {
        GyMessageBox(message);
        view.Redraw();
        return false;
    }
    return true;
}

void OnConvertFiberFormat(COpenGLView& view)
{
    const std::string path = ObcPrompt(view, "txt", "Ovra's format (*.txt)|*.txt||");
    if (path.empty()) {
        view.Redraw();
        return;
    }
    ConvertFiberFormat(view, path);
}

// The handler and needsMesh are captured by value, so the registered commands don't depend on the
// span after this call. An item is enabled when the document has a surface view and, with
// needsMesh, a current mesh as well.
void RegisterSurfaceWindowCommands(std::span<const SurfaceWindowCommand> commands, bool needsMesh,
                                   const char* submenu)
{
    CRegistry& r = GyRegistry();
    for (const SurfaceWindowCommand& c : commands) {
        r.AddDocumentCommand(
            c.id,
            [h = c.handler](CDocument& d) {
                // The view is looked up on each call, and without one the command does nothing.
                if (COpenGLView* v = ObcViewOf(d))
                    h(*v);
            },
            [needsMesh](CDocument& d, CCmdUI& ui) {
                const COpenGLView* v = ObcViewOf(d);
                ui.Enable(v && (!needsMesh || v->CurrentMesh()));
            });
        r.AddMenuEntry({"&Meshes", c.id, c.text, "", kMenuVMR, c.order, submenu});
    }
}

void RegisterSurfaceObjects()
{
    static const SurfaceWindowCommand commands[] = {
        {ID_MESHES_LOAD_POSITIONS_OF_INTEREST, &OnLoadPositionsOfInterest, "Load positions of interest...", 60},
        {ID_MESHES_LOAD_FIBERS, &OnLoadFibers, "Load fibers...", 61},
        {ID_MESHES_CONVERT_FIBER_FORMAT, &OnConvertFiberFormat, "Convert format...", 62},
        {ID_MESHES_FIBERS_TABLE, &OnFibersTable, "Fibers table...", 63},
    };
    // With false, a surface view is enough to enable these items; for example, "Load fibers..."
    // without a mesh can be chosen and then shows the message of ObcNeedsMesh.
    RegisterSurfaceWindowCommands(commands, false, "");
}
