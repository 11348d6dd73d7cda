#pragma once
// COpenGLView: the surface window, the second view of a document. A thin
// QOpenGLWidget (compatibility profile) over the surface model: it owns the
// GL context, draws the model's frame, takes the keys and handles the
// window's own commands. Every other surface feature works on the model
// (SurfaceModel) and calls Redraw or RefreshMesh to show its change.

#include "platform/CmdTarget.h"
#include "surface/meshes/CreateMeshValues.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/window/AxesOptionValues.h"
#include "surface/window/MouseSteering.h"
#include "surface/window/RenderOptionValues.h"
#include "surface/morphing/MeshMorphing.h"
#include "surface/window/SurfaceFrame.h"
#include "surface/window/SurfaceModel.h"
#include "surface/window/SurfaceViewRules.h"

#include <QOpenGLWidget>
#include <QPointer>

#include <memory>
#include <string>

class CAviWriter;
class CGyroluxDoc;
class QLabel;
namespace gy {
struct PlotSnapshot;
}
class QMenu;

class COpenGLView : public QOpenGLWidget, public CCmdTarget, public SurfaceModel {
    Q_OBJECT

public:
    explicit COpenGLView(CGyroluxDoc* pDoc, QWidget* parent = nullptr);
    ~COpenGLView() override;

    CGyroluxDoc* GetDocument() const;
    CCmdTarget* GetDocumentTarget() const override;

    // Repaints at once and takes the keyboard focus.
    void Redraw();
    // Deletes the current mesh's display list, then Redraw.
    void RefreshMesh();
    // Frees every mesh (and its display list).
    void FreeAllMeshes();
    // Before a step replaces every mesh (a mesh file loaded, a boundary
    // reconstructed, a sphere made): asks to save the meshes' unsaved
    // changes; false on Cancel.
    bool MayReplaceMeshes();
    // Tells the document that the meshes' unsaved changes may have changed
    // (the frames' titles show them).
    void MeshesChanged();
    // Saves mesh `index` where the user would: over the file it was read
    // from, else under a name the user chooses; false on Cancel or failure.
    bool SaveMeshAt(int index);
    // Reloads the projection from the projection options.
    void UpdateProjection();
    // UpdateProjection, then with the trackball the orientation from the angles.
    void ApplyViewpoint();

    // Commands 32835, 32969 and 32970.
    void OnAnimate();
    void OnTrackballNavigation();
    void OnViewpointSettings();

    // ---- meshes from files and volumes (surface/meshes/MeshCommands.cpp) ----
    // Every mesh replaced by the .srf file (with its viewing parameters), or
    // the file added as the current mesh; false when nothing changed.
    bool LoadMesh(const std::string& path);
    bool AddMesh(const std::string& path);
    // The reader behind both; the animation flag becomes animateAfter.
    bool ReadSrfFile(const std::string& path, bool adding, int animateAfter);
    // The current mesh (and the viewing parameters beside it); false after a message.
    bool SaveMesh(const std::string& path);
    bool LoadViewingSettings(const std::string& path);
    bool SaveViewingSettings(const std::string& path);
    // The normals of the current mesh (rings or grid).
    void ComputeVertexNormals();
    // The boundary of the document's segmented volume as the only mesh; false
    // after a message, the meshes kept. The animation flag becomes animateAfter.
    bool ReconstructBoundary(int animateAfter);
    // A sphere (meshType 0) or the grid as the only mesh; false after a message.
    bool CreateSphereMesh(int meshType, const std::string& nrOfTriangles, float radius, int animateAfter);
    // The choice of the Create Mesh dialog: its settings stored, then the
    // reconstruction or the starting mesh.
    bool CreateMesh(const CreateMeshDialogValues& values, int animateAfter);
    // Commands 32877 (forwarded by the document), 32836, 32847, 32865, 32864,
    // 32846 and the Meshbox sphere 32883.
    void OnMeshesLoadMesh();
    void OnMeshesAddMesh();
    void OnMeshesSaveMesh();
    void OnLoadViewingParameters();
    void OnSaveViewingParameters();
    void OnCreateMesh();
    void OnMeshboxSphere();

    // ---- steering, rendering options, axes and grid (OpenGLViewSteering.cpp,
    // OpenGLViewOptions.cpp) ----
    // The mouse handlers: client points, the keys and buttons held.
    void OnLButtonDown(const SurfaceMouseEvent& e);
    void OnRButtonDown(const SurfaceMouseEvent& e);
    void OnButtonUp(const SurfaceMouseEvent& e);
    void OnMouseMove(const SurfaceMouseEvent& e);
    // The context menu "Surf module options" (menu 287) with its items'
    // states; the right click pops it up at the point.
    QMenu* CreateContextMenu();
    // Commands 32834, 32850, 32851, 32863 and 32922: each runs its dialog and
    // stores its record on OK.
    void OnRenderQuality();
    void OnLighting();
    void OnProjection();
    void OnMeshMaterial();
    void OnAxesOptions();
    // The lights of the context menu: commands 32943 and 32944 (the light
    // shines from the last right click), 32947 and 32946 (on or off).
    void OnSetLight1();
    void OnSetLight2();
    void OnLight1();
    void OnLight2();
    // The records' routines (tests and scripts call them with no dialog);
    // false after a message, nothing changed.
    bool ApplyRenderQuality(const RenderQualityValues& values);
    bool ApplyProjection(const ProjectionTypeValues& values);
    void ApplyLighting(const LightingValues& values);
    bool ApplyMeshMaterial(const MeshMaterialValues& values);
    bool ApplyAxesOptions(const AxesOptionsValues& values);
    // The Talairach grid (m_pGridLines) from the document's landmarks; false
    // after a message when they are not set or two of them coincide.
    bool BuildTalairachGrid();
    // "" when the grid can be built, else the reason.
    std::string TalairachGridRefusal() const;
    // ---- mesh morphing (surface/morphing/MorphCommands.cpp) ----
    // A whole morphing run on the current mesh with the settings as they
    // stand; Escape ends it after the iteration under way.
    void MorphMesh();
    // The reference mesh: the path when it was taken, "" after a message.
    std::string LoadReferenceMesh(const std::string& path);
    // Asks for a reference mesh file and loads it; "" after Cancel.
    std::string BrowseReferenceMesh();
    // The reference edge lengths of the linked mesh file; false after a message.
    bool LoadLinkedMesh(const std::string& path);
    // The script methods MorphMesh and InflateMesh.
    void ScriptMorphMesh(int nrOfIterations, int screenUpdateIterations, float smoothTau, float findSurfTau,
                         int findSurfValue, int smoothingMode);
    // InflateMesh morphs only when the reference mesh loads: false (the mesh
    // unchanged) when it does not.
    bool ScriptInflateMesh(int nrOfIterations, int screenUpdateIterations, float smoothTau, const std::string& refMesh);
    // Command 32882 (Shift: the morphing dialog) and 32952 "Mesh growth / shrinkage...".
    void OnMeshboxMorph();
    void OnMeshGrowthShrinkage();
    // Command 32848: the "Mesh Morphing and Coloring" dialog.
    void OnMeshMorphingAndColoring();
    // How the last run ended.
    MeshMorphRunResult m_LastMorphRun;
    // ---- mesh colouring (surface/morphing/MeshColoringCommands.cpp) ----
    // Curvature classes of the current mesh (Shift held: a curvature map).
    void ColorByCurvature();
    // Adds the slot of a curvature map; false without a current mesh or after
    // the message of maps of another type.
    bool PrepareCurvatureMap();
    // "Read func": the document's 3D map onto the current mesh's codes.
    void ProjectVolumeMapToMesh();
    // "Reset colors" and "Reset colors2" (Shift held: every code 0); both repaint.
    void ResetMeshColors();
    void ResetCurvatureColors();
    // The colour measures and filters of the current mesh.
    void ColorByLengthDistortion();
    void CopyColorsFromReference();
    void RemoveConcave();
    void RemoveConvex();
    void SmoothCurvatureClasses();
    void SmoothFunctionClasses();  // Shift held: SmoothFieldSignLabels
    void SmoothFieldSignLabels();
    void SmoothDirectColors();
    void ComputeFieldSignMap();    // Shift held: ComputeGradientDirectionMap
    void ComputeGradientDirectionMap();
    // The colour undo of the current mesh: its codes copied into ColorUndo,
    // and back (with `redraw` under the wait cursor and repainted).
    void SaveMeshColorsForUndo();
    void RestoreMeshColors(bool redraw);

    // ---- frames and movies (surface/movies/) ----
    // The window's current picture as a 24-bit bitmap (rows bottom-up, blue,
    // green, red); false without a usable context.
    bool ReadFrameBufferToDIB(gy::PlotSnapshot& frame);
    // Opens the movie file and its stream from the current frame; false
    // after a message (recording stays off, no file is left).
    bool BeginRecordingMovie(const std::string& path);
    // Finishes the movie file and switches recording off; false after a message.
    bool EndRecordingMovie();
    // Commands 32924 "Render AVI movie..." and 32939 "Activation movie...".
    void OnMeshesRenderAVIMovie();
    void OnMeshesActivationMovie();
    // The open movie of the recording (null when none).
    std::unique_ptr<CAviWriter> m_pAviFile;
    // The activation movie's file, delay and saliency, kept between runs.
    std::string m_strActivationMovieFile;
    int m_nActivationMovieDelay = 0;
    int m_bActivationMovieSaliency = 0;

    // The key of a key press as the window's key table knows it.
    static SurfaceKey KeyOf(int qtKey, bool keypad);

    // The projection loaded at every frame (from the last resize or
    // UpdateProjection).
    const GlMatrix& Projection() const { return m_projection; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The document's labels of slice value 2 and its overlay colours.
    void CopyFromDocument();
    // Deletes a mesh's display list in the window's context.
    DisplayListDeleter ListDeleter();
    // The frame's title: the mesh file's name.
    void ShowMeshFileTitle();
    void ShowContextError();
    // Frees what the current context holds (the font lists, the meshes'
    // display lists, the accumulation buffers), with it made current: when
    // the widget is about to destroy it, and with the window.
    void ReleaseContextResources();
    // The commands of the steering and option dialogs on the window.
    void RegisterSteeringCommands();
    // Carries out what a mouse handler answered.
    void CarryOutMouseResult(const SurfaceMouseResult& r, const SurfaceMouseEvent& e);
    // Ends a drag whose release never came (focus or window lost).
    void EndLostDrag();
    // Appends the frame just drawn to the recording.
    void RecordMovieFrame();

    QPointer<CGyroluxDoc> m_pDoc;
    GlMatrix m_projection = IdentityGlMatrix();
    CSurfaceAccumulator m_accumulator;
    QLabel* m_pErrorLabel = nullptr;
    QMetaObject::Connection m_contextGone;  // the context's aboutToBeDestroyed
    bool m_bGLReady = false;
    bool m_bCreated = false;
    bool m_bPainting = false;
    // The window title shows the frame rate of an animation.
    bool m_bFrameRateInTitle = false;
    // Redraw drew and recorded the picture itself (the window held its paint
    // back): the held-back paint that follows draws the same picture and
    // records neither a movie frame nor a viewpoint again.
    bool m_bFrameRecordedAhead = false;
};

// The document's open surface window, or null.
COpenGLView* SurfaceViewOf(CGyroluxDoc& doc);

// Gives the heap memory that closed surface windows freed back to the system
// once the process has grown by more than a few MB since the memory last went
// back (looked at when a window has closed since the last call). Each
// window's contexts and framebuffers are large blocks that the allocator
// would otherwise keep and pile up, window after window. Runs on the next
// turn of the event loop after a window closes, and before a new window opens
// (a script that opens and closes windows runs without the event loop).
void ReturnMemoryOfClosedSurfaceWindows();
