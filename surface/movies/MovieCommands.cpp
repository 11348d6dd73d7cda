/*
 * Reads the surface window's picture back from OpenGL and passes it to an AVI movie, a .bmp file
 * or the program-wide list of added frames, and plays activation movies on the current mesh. A
 * recording lives in two members of the view: BeginRecordingMovie sets m_pAviFile and then
 * m_bRecordMovie, RecordMovieFrame appends one picture per call, and both members are cleared when
 * the recording ends. An activation movie changes the mesh's vertex colours in place and puts the
 * base colours back afterwards. RegisterSurfaceMovies connects the routines to commands, menu
 * entries and hooks.
 */
#include "surface/movies/MovieCommands.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "app/RunInputBlocker.h"
#include "document/DocumentFiles.h"
#include "document/DocumentHooks.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/AsciiCase.h"
#include "platform/AviFile.h"
#include "platform/AviPlayer.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "surface/movies/FrameBitmap.h"
#include "surface/movies/GLTexture.h"
#include "surface/movies/SurfaceMovie.h"
#include "surface/window/OpenGLView.h"
#include "view2d/timecourses/ActivationMovieDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QOpenGLContext>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>

namespace {

const char* const kMcNoSurfaceWindow = "ERROR: Need surface module window to execute this method!";

// A save prompt of the movie and picture commands ("" after Cancel).
std::string McSavePrompt(const char* ext, const char* filter, QWidget* parent)
{
    CFileDialogEx dlg(false, ext, "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

// Null both for a document of another kind and for one without a surface window, so the command
// handlers need to test one pointer only.
COpenGLView* McView(CDocument& d)
{
    CGyroluxDoc* doc = AsGyroluxDoc(&d);
    return doc ? SurfaceViewOf(*doc) : nullptr;
}

}  // namespace

// ---- frame read-back -------------------------------------------------------------------

bool COpenGLView::ReadFrameBufferToDIB(gy::PlotSnapshot& frame)
{
    // GL calls need a valid context, so a view whose context is not ready fails here before the
    // first of them.
    if (!m_bGLReady || !context() || !context()->isValid()) {
        SetError(5);
        return false;
    }
    // With m_bPainting set the context is taken as current already. The matching test at the end
    // matters as much: doneCurrent there would take the context away from the drawing still in
    // progress.
    if (!m_bPainting)
        makeCurrent();
    // The size comes from the GL viewport, in framebuffer pixels, which on a scaled display can
    // differ from the widget's logical size.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    bool ok = width > 0 && height > 0;
    if (ok) {
        // One row takes FrameRowBytes: at a width of 101 that is 303 bytes rounded up to 304.
        std::vector<std::uint8_t> rows(FrameRowBytes(width) * static_cast<std::size_t>(height), 0);
        glFinish();
        // Only an error of the read itself counts (the scene may have left one behind).
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        // Pack settings belong to the context and may have been changed by other drawing code.
        // Alignment 4 has to agree with FrameRowBytes, and the row length and skips have to be 0,
        // or glReadPixels would place the rows elsewhere than the buffer expects.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        ok = glGetError() == GL_NO_ERROR;
        if (ok)
            frame = FrameBitmapFromGlRows(width, height, std::move(rows));
    }
    if (!m_bPainting)
        doneCurrent();
    return ok;
}

// ---- recording ------------------------------------------------------------------------------

bool COpenGLView::BeginRecordingMovie(const std::string& path)
{
    // Tested before the members are touched, so a refused path leaves the recording state as it
    // was.
    if (const CGyroluxDoc* doc = GetDocument(); doc && !OutputKeepsInputs(*doc, path, "the movie recording"))
        return false;
    m_bRecordMovie = 0;
    m_pAviFile.reset();
    // This frame only supplies the size for the stream format. It is not appended: the movie's
    // first frame comes from the next call of RecordMovieFrame.
    FrameBitmap first;
    if (!ReadFrameBufferToDIB(first)) {
        GyMessageBox(kReadBackFailedText, MB_OK | MB_ICONERROR);
        return false;
    }
    auto writer = std::make_unique<CAviWriter>();
    std::string message;
    if (!writer->Open(path, AviFormatOf(first, 25, 1), message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    // The movie counts its own frames: m_nFrameIndex stays the viewpoint path's.
    m_pAviFile = std::move(writer);
    // Set last, after Open has succeeded, so that the flag goes on only together with an opened
    // writer.
    m_bRecordMovie = 1;
    return true;
}

// Also succeeds when there is nothing to finish: without a writer, or with one that is no longer
// open, no Close is attempted and no message appears.
bool COpenGLView::EndRecordingMovie()
{
    // Cleared before the message box below can run its own event loop and repaint the window, so
    // that such a repaint finds the recording switched off.
    m_bRecordMovie = 0;
    if (!m_pAviFile)
        return true;
    std::string message;
    const bool ok = !m_pAviFile->IsOpen() || m_pAviFile->Close(message);
    m_pAviFile.reset();
    if (!ok)
        GyMessageBox(message, MB_OK | MB_ICONERROR);
    return ok;
}

// Appends the picture now in the framebuffer. When the recording cannot go on, it switches itself
// off here, so the caller has no result to look at.
void COpenGLView::RecordMovieFrame()
{
    if (!m_pAviFile || !m_pAviFile->IsOpen()) {
        m_bRecordMovie = 0;
        return;
    }
    FrameBitmap frame;
    std::string message;
    // A failed read-back is not handled here but handed on as a null frame, because
    // RecordSurfaceFrame decides how the movie is closed and which message is given.
    const bool readBack = ReadFrameBufferToDIB(frame);
    if (RecordSurfaceFrame(*m_pAviFile, readBack ? &frame : nullptr, message))
        return;
    m_bRecordMovie = 0;
    m_pAviFile.reset();
    // The message is queued and not shown at once, since a modal box opened in the middle of
    // drawing would run an event loop that can paint this view again. The text is captured by
    // value because message is gone by then, and with this as the context object Qt drops the call
    // if the view is destroyed first.
    const QString text = QString::fromStdString(message);
    QMetaObject::invokeMethod(
        this, [text] { GyMessageBox(text.toStdString(), MB_OK | MB_ICONERROR); }, Qt::QueuedConnection);
}

CRecordAVIMovieDlg::CRecordAVIMovieDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Record AVI movie"));
    auto* layout = new QVBoxLayout(this);
    m_pRecord = gyui::MakeCheck(this, 1096, QStringLiteral("Record .avi movie"));
    layout->addWidget(m_pRecord);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Copied on OK only, so after Cancel the member still holds what the caller put in.
        m_bRecordMovie = m_pRecord->isChecked() ? 1 : 0;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CRecordAVIMovieDlg::DoModal()
{
    m_pRecord->setChecked(m_bRecordMovie != 0);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool ApplyRecordAVIMovie(COpenGLView& view, bool record, const std::string& path)
{
    if (record) {
        if (view.m_bRecordMovie)
            return true;
        if (path.empty())
            return false;
        return view.BeginRecordingMovie(path);
    }
    if (view.m_bRecordMovie)
        view.EndRecordingMovie();
    return false;
}

void COpenGLView::OnMeshesRenderAVIMovie()
{
    CRecordAVIMovieDlg dlg(this);
    // The box opens showing the present state, so OK without a change neither starts nor ends a
    // recording.
    dlg.m_bRecordMovie = m_bRecordMovie;
    if (dlg.DoModal() != IDOK)
        return;
    // The prompt appears only when a new recording would start. In the other cases path stays
    // empty, which ApplyRecordAVIMovie reads only when it has to begin a movie.
    std::string path;
    if (dlg.m_bRecordMovie && !m_bRecordMovie)
        path = McSavePrompt("avi", "AVI Files (*.avi)|*.avi||", this);
    ApplyRecordAVIMovie(*this, dlg.m_bRecordMovie != 0, path);
}

bool BeginRecordingSurfaceWindowMovie(CGyroluxDoc& doc, const std::string& path)
{
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view) {
        GyMessageBox(kMcNoSurfaceWindow, MB_OK | MB_ICONERROR);
        return false;
    }
    if (view->m_bRecordMovie)
        return true;
    return view->BeginRecordingMovie(path);
}

bool EndRecordingSurfaceWindowMovie(CGyroluxDoc& doc)
{
    // Without a surface window there is no movie to end: nothing to say.
    COpenGLView* view = SurfaceViewOf(doc);
    if (!view)
        return true;
    return view->EndRecordingMovie();
}

// ---- pictures -------------------------------------------------------------------------------

bool ExportSurfaceWindowBitmap(COpenGLView& view, const std::string& path)
{
    if (const CGyroluxDoc* doc = view.GetDocument(); doc && !OutputKeepsInputs(*doc, path, "the bitmap export"))
        return false;
    FrameBitmap frame;
    if (!view.ReadFrameBufferToDIB(frame)) {
        GyMessageBox(kReadBackFailedText, MB_OK | MB_ICONERROR);
        return false;
    }
    if (WriteBitmapFile(path, frame) != 0) {
        GyMessageBox("Could not save OpenGL bitmap file", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool IsActiveSurfaceWindow(const COpenGLView& view)
{
    // currentSubWindow keeps naming the last active window while a menu or dialog has the focus,
    // where isActiveWindow would already say no. The latter serves only a view that stands outside
    // a frame area.
    auto* sub = qobject_cast<QMdiSubWindow*>(view.parentWidget());
    if (sub && sub->mdiArea())
        return sub->mdiArea()->currentSubWindow() == sub;
    return view.isActiveWindow();
}

bool WriteAMRMovie(CGyroluxDoc& doc, const std::string& path, bool showPlayer)
{
    std::vector<const CDIB*> slices;
    // m_nSlices counts when it is positive, else m_nImageCount, and the result is held within 0 to
    // 256: with 0 slices and 300 images the count is 256. The loop also stops at the first null
    // slot, so slices behind a gap are left out.
    const int count = std::clamp(doc.m_nSlices > 0 ? doc.m_nSlices : doc.m_nImageCount, 0, 256);
    for (int i = 0; i < count && doc.m_apAMRSlices[i]; ++i)
        slices.push_back(doc.m_apAMRSlices[i]);
    if (slices.empty()) {
        GyMessageBox("ERROR: No AMR images found!", MB_OK | MB_ICONERROR);
        return false;
    }
    if (!WriteFramesToAviFile(path, static_cast<int>(slices.size()), slices.data()))
        return false;
    if (showPlayer)
        if (CAviPlayerWindow* player = OpenAviPlayer(path))
            player->show();
    return true;
}

bool AddFrameOf(CGyroluxDoc& doc, bool surfaceWindowActive)
{
    if (surfaceWindowActive) {
        COpenGLView* view = SurfaceViewOf(doc);
        FrameBitmap frame;
        if (!view || !view->ReadFrameBufferToDIB(frame)) {
            GyMessageBox(kReadBackFailedText, MB_OK | MB_ICONERROR);
            return false;
        }
        if (!AddSurfaceFrame(std::move(frame))) {
            GyMessageBox("The list of surface frames is full (" + std::to_string(kMaxAddedSurfaceFrames) +
                             " frames); the frame was not added.",
                         MB_OK | MB_ICONWARNING);
            return false;
        }
        return true;
    }
    IDocumentView* view = doc.GetView();
    const CDIB* picture = view ? view->DisplayBuffer() : nullptr;
    if (!picture)
        return false;
    AddViewFrame(*picture);
    return true;
}

// ---- activation movie -----------------------------------------------------------------------

bool RunActivationMovie(COpenGLView& view, const ActivationMovieRun& run, int* stepsShown)
{
    // Zeroed first, so that each early return reports no steps drawn.
    if (stepsShown)
        *stepsShown = 0;
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh) {
        GyMessageBox("ERROR: Can not run activation movie - no mesh present!", MB_OK | MB_ICONERROR);
        return false;
    }
    SurfaceMovie movie;
    SliceMovie slice;
    bool sliceMovie = false;
    std::string message;
    // For "run.smv" the dot is at 3, so the extension starts at 4. Without a dot npos + 1 wraps
    // round to 0 and ext becomes the whole name; a file called just "smv" would then match, which
    // is why the next condition asks for the dot separately.
    const std::string ext = run.file.substr(std::min(run.file.size(), run.file.rfind('.') + 1));
    if (run.file.rfind('.') != std::string::npos && gy::AsciiEqualsNoCase(ext, "smv")) {
        // An .smv file already names mesh vertices, so nothing is projected and the options
        // createVertexMovie, surfaceMovie and sliceMovie have no effect in this branch.
        SmvMovie smv;
        if (!ReadSmvFile(run.file, smv, message) || !SurfaceMovieFromSmv(smv, *mesh, view, movie, message)) {
            GyMessageBox(message, MB_OK | MB_ICONERROR);
            return false;
        }
    } else {
        CGyroluxDoc* doc = view.GetDocument();
        if (!doc)
            return false;
        AmvMovie amv;
        if (!ReadAmvFile(run.file, amv, message)) {
            GyMessageBox(message, MB_OK | MB_ICONERROR);
            return false;
        }
        GyWaitCursor wait;
        GySetStatusText(" Preparing activation movie...");
        SurfaceMovieProjection p;
        p.dimX = doc->m_nDimX;
        p.dimY = doc->m_nDimY;
        p.dimZ = doc->m_nDimZ;
        p.depthFrom = view.m_fFuncAccessDepthFrom;
        p.depthTo = view.m_fFuncAccessDepthTo;
        p.threshMin = doc->m_fMapThresholdMin;
        p.threshMax = doc->m_fMapThresholdMax;
        SurfaceMovieProjection none = p;
        none.dimX = 0;  // no surface movie: the clusters and labels without entries
        // The movie is built even when no surface movie is wanted, because its value range goes
        // into BuildSliceMovie and its steps drive the playback of the slice.
        movie = BuildSurfaceMovieFromAmv(amv, *mesh, view, run.surfaceMovie ? p : none);
        if (run.createVertexMovie &&
            !WriteSmvFile(SmvNameForAmv(run.file), SmvOfSurfaceMovie(movie), message)) {
            GyMessageBox(message, MB_OK | MB_ICONERROR);
            return false;
        }
        // The slice movie needs the transversal plane switched on and a loaded volume. If either
        // is lacking it is left out without a message and the rest of the run goes on.
        if (run.sliceMovie && mesh->TransversalOn && doc->m_pVMRData) {
            slice = BuildSliceMovie(amv, doc->m_pVMRData, p.dimX, p.dimY, p.dimZ, mesh->TransversalPosition,
                                    movie.minValue, movie.maxValue, view);
            // The mesh takes over the position that BuildSliceMovie returns, so that the plane
            // lies where the slice's pictures were computed. The texture is then filled before the
            // flag that switches it on.
            mesh->TransversalPosition = slice.position;
            view.m_SliceMovieTexture = slice.base;
            view.m_bSliceMovie = 1;
            sliceMovie = true;
        }
    }

    GyWaitCursor wait;
    GySetStatusText(" Running activation movie...");
    // Shared with the input blocker, which holds a reference to it, and polled once per step; it
    // has to outlive the blocker's block.
    std::atomic<bool> escape{false};
    int shown = 0;
    {
        // Escape ends the movie; no other input reaches the windows meanwhile.
        CRunInputBlocker blocker(escape);
        // PlaySurfaceMovie works through two callbacks: the first applies and draws one step and
        // ends the movie by returning false, the second swaps the stimulus picture. The player is
        // given interpolation + 1, so a setting of 0 arrives as 1.
        const bool saliency = run.saliency;
        shown = PlaySurfaceMovie(
            movie, run.interpolation + 1,
            [&](int f, float t) {
                // This loop keeps the thread from its normal event loop, so pending events are
                // delivered here. Doing it before the test lets an Escape pressed during the last
                // step end the movie before the next one is applied.
                QCoreApplication::processEvents();
                if (escape.load())
                    return false;
                ApplyMovieStep(movie, f, t, saliency, mesh->VertexColors);
                if (sliceMovie)
                    ApplySliceMovieStep(slice, movie, f, t, saliency, view.m_SliceMovieTexture);
                view.RefreshMesh();
                if (run.delayMs > 0)
                    QThread::msleep(static_cast<unsigned long>(run.delayMs));
                return true;
            },
            [&view](const std::string& picture) {
                CGLTexture texture;
                // The result is not needed: after a failed load Image() is null, which takes the
                // former stimulus picture away. The shared pointer keeps a loaded picture alive
                // after this local texture is gone.
                texture.LoadBitmap(picture, kGlDecal);
                view.m_pStimulusTexture = texture.Image();
            });
    }
    // Reached after Escape as well as after the last step. The steps have overwritten the mesh's
    // own colours, so without this the mesh would keep those of the last step shown.
    RestoreMovieBaseColors(movie, mesh->VertexColors);
    if (sliceMovie) {
        view.m_bSliceMovie = 0;
        view.m_SliceMovieTexture.clear();
    }
    GySetStatusText(" Ready.");
    view.RefreshMesh();
    if (stepsShown)
        *stepsShown = shown;
    return true;
}

void COpenGLView::OnMeshesActivationMovie()
{
    CActivationMovieDlg dlg(this);
    dlg.m_pSurfaceView = this;
    dlg.m_pDocument = GetDocument();
    dlg.m_strMovieFile = m_strActivationMovieFile;
    dlg.m_nInterFrameDelay = m_nActivationMovieDelay;
    dlg.m_bIncreaseSaliency = m_bActivationMovieSaliency;
    if (dlg.DoModal() != IDOK) {
        // Leaving the dialog with Cancel also removes a stimulus picture that an earlier run left
        // in the window.
        m_pStimulusTexture.reset();
        Redraw();
        return;
    }
    // Stored before the run starts, so the dialog offers these settings again even when the movie
    // cannot be played.
    m_strActivationMovieFile = dlg.m_strMovieFile;
    m_nActivationMovieDelay = dlg.m_nInterFrameDelay;
    m_bActivationMovieSaliency = dlg.m_bIncreaseSaliency;
    ActivationMovieRun run;
    run.file = dlg.m_strMovieFile;
    run.createVertexMovie = dlg.m_bCreateVertexMovie != 0;
    run.surfaceMovie = dlg.m_bSurfaceMovie != 0;
    run.sliceMovie = dlg.m_bSliceMovie != 0;
    // Negative entries count as 0. An interpolation of -2 would otherwise reach the player as -1,
    // since RunActivationMovie adds 1.
    run.delayMs = std::max(0, dlg.m_nInterFrameDelay);
    run.interpolation = std::max(0, dlg.m_nInterFrameInterpolation);
    run.saliency = dlg.m_bIncreaseSaliency != 0;
    RunActivationMovie(*this, run);
}

// ---- registration ---------------------------------------------------------------------------

void RegisterSurfaceMovies()
{
    CRegistry& r = GyRegistry();
    // Both commands differ only in their id and member function. The lambdas copy the two with
    // init captures, because they run long after the loop variables are gone.
    for (auto [id, handler] : {std::pair{int(ID_MESHES_RENDER_AVI_MOVIE), &COpenGLView::OnMeshesRenderAVIMovie},
                               std::pair{int(ID_MESHES_ACTIVATION_MOVIE), &COpenGLView::OnMeshesActivationMovie}})
        r.AddDocumentCommand(
            id,
            [handler = handler](CDocument& d) {
                if (COpenGLView* v = McView(d))
                    (v->*handler)();
            },
            [id = id](CDocument& d, CCmdUI& ui) {
                COpenGLView* v = McView(d);
                ui.Enable(v != nullptr);
                if (v && id == ID_MESHES_RENDER_AVI_MOVIE)
                    ui.SetCheck(v->m_bRecordMovie ? 1 : 0);
            });
    r.AddMenuEntry({"&Meshes", ID_MESHES_RENDER_AVI_MOVIE, "Render AVI movie...", "", kMenuVMR, 50, ""});
    r.AddMenuEntry({"&Meshes", ID_MESHES_ACTIVATION_MOVIE, "Activation movie...", "", kMenuVMR, 51, ""});

    r.AddDocumentCommand(
        ID_OPTIONS_AMR_TO_AVI_MOVIE,
        [](CDocument& d) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            if (!doc)
                return;
            const std::string path = McSavePrompt("avi", "AVI Files (*.avi)|*.avi||", doc->GetViewWidget());
            if (!path.empty())
                WriteAMRMovie(*doc, path);
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && doc->IsAMR());
        });
    r.AddMenuEntry({"&Options", ID_OPTIONS_AMR_TO_AVI_MOVIE, "AMR to AVI movie...", "", kMenuAMR, 19, ""});
    r.AddDocumentCommand(
        ID_OPTIONS_ADD_FRAME,
        [](CDocument& d) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            if (!doc)
                return;
            COpenGLView* view = SurfaceViewOf(*doc);
            // Without a surface window, or with another window in front, the flag is false and the
            // 2D view's picture is added instead.
            AddFrameOf(*doc, view && IsActiveSurfaceWindow(*view));
        },
        [](CDocument& d, CCmdUI& ui) { ui.Enable(AsGyroluxDoc(&d) != nullptr); });
    r.AddMenuEntry({"&Options", ID_OPTIONS_ADD_FRAME, "Add frame", "", kMenuAnyDocument, 16, ""});

    // The return value says whether the surface window took the export on, not whether a file was
    // written: it is true after a cancelled prompt too.
    g_hookExportSurfaceWindowBitmap.Set([](CGyroluxDoc& doc) {
        COpenGLView* view = SurfaceViewOf(doc);
        if (!view || !IsActiveSurfaceWindow(*view))
            return false;
        const std::string path = McSavePrompt("bmp", "Bitmap Files (*.bmp)|*.bmp||", view);
        if (!path.empty())
            ExportSurfaceWindowBitmap(*view, path);
        return true;
    });
    // The document is ignored because the collected frames belong to the whole program and not to
    // one document.
    g_hookReleaseProgramWideFrames.Set([](CGyroluxDoc&) { ReleaseAddedFrames(); });
}
