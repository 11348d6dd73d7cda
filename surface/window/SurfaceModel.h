#pragma once
// SurfaceModel: everything the surface window holds apart from its GL context
// and its widget: the mesh list, the camera, the rendering options, the lights,
// the mouse-tool flags, the point table, grid lines and fibres, under the
// window's member names. COpenGLView derives from it; algorithms, files,
// scripts and tests use it without a window. Qt-free.

#include "surface/maps/SurfaceMapColoring.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/morphing/MorphState.h"
#include "surface/picking/SurfacePatches.h"
#include "surface/window/Arcball.h"
#include "surface/window/FiberAxis.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HeldInputFile;

// The OpenGL enum values the window keeps in its members (the same numbers as
// the GL headers, which this Qt- and GL-free library does not include).
inline constexpr int kGlPoint = 0x1B00;
inline constexpr int kGlLine = 0x1B01;
inline constexpr int kGlFill = 0x1B02;
inline constexpr int kGlFlat = 0x1D00;
inline constexpr int kGlSmooth = 0x1D01;
inline constexpr int kGlLess = 0x0201;
inline constexpr int kGlOne = 1;
inline constexpr int kGlOneMinusSrcAlpha = 0x0303;

// One point of the point table: a surface point, a dipole or a position of
// interest (mesh coordinates relative to the current mesh's centre).
struct DipoleRecord {
    float x = 0, y = 0, z = 0;
    float ox = 0, oy = 0, oz = 0;  // orientation; all 0: none
    float size = 0;
    std::int32_t flags = 0;  // 2: the marked dipole
    std::int32_t red = 0, green = 0, blue = 0;
    std::string name;
};
inline constexpr int kMaxDipoles = 3000;
inline constexpr int kMarkedDipoleFlag = 2;

// The small sphere that every point of the table is drawn with.
struct PointGlyph {
    std::int32_t nVertices = 0;
    std::int32_t nTriangles = 0;
    std::vector<float> X, Y, Z, NX, NY, NZ;
    std::vector<std::int32_t> Triangles;
};

// A polyline drawn as tubes: a fibre, or one line of the Talairach grid.
struct FiberRecord {
    std::int32_t visible = 0;  // the "used" flag of a grid line
    std::int32_t animate = -1; // -1 drawn whole; 0 or more: points drawn so far
    std::int32_t nPoints = 0;
    FiberAxis X, Y, Z;  // the fibres read from one file share a few blocks of values
    float thickness = 0.5f;  // the radius of a grid line
    std::int32_t red = 255, green = 255, blue = 0;
    std::string name;
};
using GridLineRecord = FiberRecord;
inline constexpr int kGridLines = 33;

// An RGB picture shown behind the slicing planes (rows bottom up, 3 bytes a pixel).
struct SurfacePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    int mode = 0x2100;  // the texture environment: GL_MODULATE or GL_DECAL (0x2101)
};

// A text label of the document shown in 3D (slice value 2): its text point
// and its seed point in volume coordinates.
struct Surface3DLabel {
    float xpos = 0, ypos = 0, zpos = 0;
    float seedX = 0, seedY = 0, seedZ = 0;
    std::string text;
};

using SurfaceClock = std::chrono::steady_clock;
// Milliseconds of the program's clock (in place of the multimedia timer).
std::int64_t SurfaceTimeMs();

class SurfaceModel : public SurfaceMeshList, public SurfaceColorTables, public SurfaceMorphState {
public:
    // Defaults from the settings ShowAxesAsDefault, PerspectiveViewingAsDefault
    // and VirtualTrackBallNavigation.
    SurfaceModel();
    virtual ~SurfaceModel() = default;

    // Frees all meshes as the mesh list does, after removing the vertex
    // patches (their saved codes belong to the meshes that go).
    void FreeAllMeshes(const std::function<void(std::uint32_t list)>& deleteList = {});

    // ---- viewpoint path and movie -------------------------------------------
    std::int32_t m_nPathFrames = 0;
    std::int32_t m_nFrameIndex = 0;
    std::int32_t m_nPathCapacity = 1000;
    std::vector<float> m_pPath;  // 6 floats per frame: translation x, y, z, rotation x, y, z
    std::int32_t m_bRecordPath = 0;
    std::int32_t m_bPlayPath = 0;
    std::int32_t m_bRecordMovie = 0;
    std::int32_t m_bUseDisplayLists = 0;

    // ---- camera defaults and options --------------------------------------------
    float m_fDefaultDepth = -500.0f;
    std::int32_t m_nViewWidth = 0;
    std::int32_t m_nViewHeight = 0;
    std::int32_t m_nPolygonMode = kGlFill;
    std::int32_t m_nShadeModel = kGlSmooth;
    std::int32_t m_bAntialias = 0;
    std::int32_t m_bCullBackFaces = 1;
    std::int32_t m_nDepthFunc = kGlLess;
    std::int32_t ScreenUpdateIterations = 10;
    std::int32_t DynamicMeshUpdate = 2;
    double m_dAspect = 1.0;
    std::int32_t m_nAxesMode = 1;  // 0 none, 1 axes and gizmo, 2 axes, 3 gizmo

    // ---- mesh building and morphing parameters ----------------------------------
    // The grid of the Create Mesh dialog: vertices per row and rows (copied
    // into every mesh the window builds as its GridWidth and GridHeight), the
    // distance of neighbouring vertices (also the spacing of a grid mesh read
    // from a file) and the offsets of the first vertex from the volume centre.
    std::int32_t XDim = 100;
    std::int32_t YDim = 100;
    float StepSize = 1.5f;
    float XStart = 30.0f;
    float YStart = 60.0f;
    // The morphing settings that the mesh builders set (mesh morphing reads them).
    std::int32_t NrOfIterations = 500;
    float SmoothTau = 0.05f;
    float VMRFindSurfTau = 0.3f;
    float VMRFindSurfValue = 50.0f;
    float LengthTau = 0.0f;
    float StepSizeStop = 0.1f;
    std::int32_t StepSizeStopEnabled = 0;
    std::int32_t SmoothingMode = 0;
    std::int32_t MorphTowardsSphere = 0;
    float ToSphereForce = 0.0f;
    std::int32_t KeepVerticesOnSphere = 0;
    std::int32_t Align = 0;
    std::int32_t CurvatureColoring = 0;

    // ---- slicing and lights --------------------------------------------------------
    std::int32_t m_nSlicingTechnique = 1;  // 0 clip planes, 1 draw partial mesh
    std::int32_t m_bLight1On = 1;
    std::int32_t m_bLight2On = 1;
    float m_afLight1Direction[3] = {-0.5f, -0.8f, 1.0f};
    float m_afLight2Direction[3] = {-0.5f, -0.8f, -1.0f};
    float m_afLight1Diffuse[3] = {0.7f, 0.7f, 0.7f};
    float m_afLight2Diffuse[3] = {0.7f, 0.7f, 0.7f};
    std::int32_t m_bLightsFollowCamera = 1;

    // ---- mouse tools -------------------------------------------------------------------
    std::int32_t m_bToolPickVertex = 0;
    std::int32_t m_bToolSelectMesh = 0;
    std::int32_t m_bToolMoveMesh = 0;
    std::int32_t m_bToolDrawPath = 0;
    std::int32_t m_bToolFillRegion = 0;
    // A button press began a drag; the client points of the drag's previous
    // mouse event and of the last right click.
    std::int32_t m_bDragging = 0;
    std::int32_t m_ptLastMouse[2] = {0, 0};
    std::int32_t m_ptLastRightClick[2] = {0, 0};

    // ---- projection ---------------------------------------------------------------------
    std::int32_t m_bPerspective = 1;
    float m_fFieldOfView = 30.0f;
    float m_fNearPlane = 1.0f;
    float m_fFarPlane = 1200.0f;
    float m_fOrthoHalfWidth = 400.0f;

    // ---- rendering options ------------------------------------------------------------
    std::int32_t m_bTransparent = 0;
    std::int32_t m_bFog = 0;
    std::int32_t m_bRedGreenStereo = 0;
    std::int32_t m_bStereoRedEye = 1;  // the pass being drawn is the red eye's
    float m_fFogStart = 400.0f;
    float m_fFogEnd = 600.0f;
    std::int32_t m_nBlendDestination = kGlOneMinusSrcAlpha;
    float m_fTransparencyAlpha = 0.4f;

    // ---- points, dipoles, glyph ----------------------------------------------------------
    std::vector<DipoleRecord> m_Dipoles;  // kMaxDipoles records
    std::int32_t m_nDipoles = 0;
    std::int32_t m_bDrawPoints = 1;
    std::int32_t m_bPointsArePOIs = 0;
    PointGlyph m_PointGlyph;
    std::int32_t m_nWaveformPoints = 0;
    std::int32_t m_nWaveformSample = 0;
    std::vector<std::vector<float>> m_afDipoleWaveforms;  // a row of samples per record
    // EEG/MEG: the files last loaded, the glyph's subdivision level, the
    // dipoles drawn into the 2D view's slices (a ball of voxels per dipole).
    std::string m_strSurfacePointsFile;
    std::string m_strDipoleFile;
    // The file the point table was read from (surface points, dipoles or
    // positions of interest; "" none).
    std::string m_strPointTableFile;
    std::int32_t m_nGlyphResolution = 2;
    std::int32_t m_bDipolesInVMR = 0;
    std::int32_t m_bDipolesInVMRFilled = 1;
    std::int32_t m_bShowChannelLabels = 0;
    std::int32_t m_bShowBoards = 1;
    std::int32_t m_bShowElectrodeWaveforms = 1;
    float m_fBoardSize = 20.0f;
    // The waveforms of the sensor array drawn on boards at the sensors: state
    // 0 none, 1 a data set with sensor positions, 2 an added second set;
    // channel rows of m_nEEGPoints samples, 9 numbers per sensor row.
    std::int32_t m_nEEGState = 0;
    std::int32_t m_nEEGChannels = 0;
    std::int32_t m_nEEGPoints = 0;
    std::int32_t m_nEEGPrestimulusPoints = 0;
    float m_fEEGScale = 50.0f;
    std::vector<std::vector<float>> m_afEEGData;
    std::vector<std::vector<float>> m_afEEGData2;
    std::vector<std::array<float, 9>> m_afSensorPositions;
    std::vector<std::int32_t> m_anDipoleVoxelCount;          // per dipole
    std::vector<std::vector<std::int32_t>> m_aDipoleVoxels;  // (x, y, z) triples per dipole
    // The fitted head frame of the EEG/MEG data, and the fiducials marked on
    // the mesh (left preauricular, right preauricular, nasion).
    std::int32_t m_bMEGFrameValid = 0;
    float m_afMEGTranslation[3] = {0.0f, 0.0f, 0.0f};
    float m_afMEGRotation[3] = {0.0f, 0.0f, 0.0f};
    float m_afMEGScale[3] = {1.0f, 1.0f, 1.0f};
    float m_afFiducials[9] = {};
    std::int32_t m_bFiducialSet[3] = {0, 0, 0};

    // ---- names, painting, deleted regions ----------------------------------------------
    std::int32_t m_nPathVertex = -1;
    std::int32_t m_bDeletionMode = 1;
    std::int32_t m_nFillColorIndex = 0;
    std::uint8_t m_bShowDeletedInDeletionMode = 1;
    std::uint8_t m_bShowDeletedInColoringMode = 0;
    std::uint8_t m_bShowDeletedInStandardMode = 0;
    // 1: a fill stays within the start vertex's colour pair; 2: it fills
    // through every colour except the region filling colours.
    std::int32_t m_nFillRule = 2;
    // The last five picked vertices, oldest first (-1: none yet).
    std::int32_t m_anRecentVertices[5] = {-1, -1, -1, -1, -1};
    // The vertex patches that region time courses grew on the current mesh,
    // and the patch the last pick filled (-1 none).
    SurfacePatchList m_Patches;
    std::int32_t m_nCurrentPatch = -1;
    // How a picked vertex reaches the voxels of its time course: through its
    // colour patch (grown up to m_fMaxSelectionArea mm² when restricted).
    std::int32_t m_bFiducialPickMode = 0;  // a plain pick opens the fiducials dialog
    std::int32_t m_bPatchToVoxels = 1;
    std::int32_t m_bVertexToCluster = 0;
    std::int32_t m_bRestrictSelectionArea = 1;
    float m_fMaxSelectionArea = 150.0f;

    // ---- axes, grid, fibres ---------------------------------------------------------------
    float m_fAxesLength = 120.0f;
    std::int32_t m_bShowTalairachGrid = 0;
    std::vector<GridLineRecord> m_pGridLines;  // empty, or kGridLines records
    std::vector<FiberRecord> m_pFibers;
    std::int32_t m_nFibers = 0;
    std::string m_strFiberFile;  // the fibre file they were read from ("" none)
    std::int32_t m_bShowFibers = 0;
    std::int32_t m_nFiberFileVersion = 2;
    std::int32_t m_bFiberCoordsSYS = 1;  // 1: volume coordinates ("SYS"), 0: Talairach

    // ---- pictures and labels -----------------------------------------------------------------
    std::shared_ptr<SurfacePicture> m_pStimulusTexture;
    // The activation movie's picture of the transversal slicing plane (256 x
    // 256 RGBA), shown in place of the plane's own while m_bSliceMovie is set.
    std::int32_t m_bSliceMovie = 0;
    std::vector<std::uint8_t> m_SliceMovieTexture;
    std::int32_t m_bMirrored = 0;
    // The window shows a document; its 3D text labels (slice value 2), as the
    // window copies them from the document before each frame.
    std::int32_t m_bHasDocument = 0;
    std::vector<Surface3DLabel> m_a3DLabels;
    // The textured slicing planes of a sliced mesh (drawn by texture slicing;
    // empty: none).
    std::function<void(SurfaceModel& model, SurfaceMesh& mesh)> m_drawSlicingPlanes;

    // ---- surface maps ----------------------------------------------------------------
    // The depths (voxels against the normal) at which the functional data
    // are read for a vertex, and the painting options of the shown maps.
    float m_fFuncAccessDepthFrom = 0.0f;
    float m_fFuncAccessDepthTo = 2.0f;
    std::int32_t m_bShowNegativeSMPValues = 1;
    std::int32_t m_bOverdrawSMPMode = 0;
    std::int32_t m_bUseSphereMapsForSMPs = 0;
    std::int32_t m_bBlendSphereMapsWithSMPs = 0;
    std::int32_t m_bBilinearSphereMaps = 1;
    // The sphere maps (m_nSphereMaps grids of 180 x 360 values), read about
    // SphereCenter with SphereMapRadius.
    SurfaceSphereMaps m_SphereMaps;
    std::int32_t m_nSphereMaps = 0;
    // The files the sphere maps and the sphere mapping (SphereMapping) were
    // read from ("" none, or computed in the window).
    std::string m_strSphereMapsFile;
    std::string m_strSphereMappingFile;
    VertexTriangleTable m_VertexTriangles;  // rebuilt for each cluster pass

    // ---- trackball -----------------------------------------------------------------------
    std::int32_t m_bTrackball = 0;
    CArcball m_Trackball;

    // ---- fonts, errors, camera, animation -----------------------------------------------------
    std::uint32_t m_nOutlineFontBase = 0;
    std::uint32_t m_nBitmapFontBase = 0;
    std::string m_pszLastError = "No Error";
    float m_afTranslation[3] = {40.0f, 0.05f, -500.0f};
    float m_afHomeTranslation[3] = {40.0f, 0.05f, -500.0f};
    float m_afVelocity[12] = {};
    float m_afRotation[3] = {187.0f, -55.0f, 0.0f};
    float m_afHomeRotation[3] = {187.0f, -55.0f, 0.0f};
    float m_fMaxTranslationSpeed = 10.0f;
    float m_fMaxRotationSpeed = 90.0f;
    std::string m_strTitle;
    std::int64_t m_dwCreateTime = 0;
    std::int64_t m_dwFrameTime = -1;
    std::int64_t m_dwLastFrameTime = 0;
    std::int32_t m_bAnimate = 0;
    std::int32_t m_nFrameCounter = 15;  // counts animated frames for the frame-rate text

    // Records an OpenGL set-up failure (index 0 .. 7) when none is recorded yet.
    void SetError(int index);
};

// The files the window holds in memory, each with its kind of the document's
// list of inputs: the meshes' files and the linked mesh's, the surface maps'
// files, and the files of the point table and the fibres.
void SurfaceModelInputFiles(const SurfaceModel& model, std::vector<HeldInputFile>& files);

// The error texts of the OpenGL set-up, by index.
extern const char* const kSurfaceGLErrors[8];
