#pragma once
// Mesh morphing on the surface window's model: the iteration loop around one
// morphing step of the mesh jobs (surface/meshes/MeshJobs.h) with the mean
// edge length, the stop criteria, the dynamic refinement, the normals, the
// measures and the repaints with their status texts. Qt-free; the window
// gives the volume, the box, the Escape test and the repaint
// (COpenGLView::MorphMesh), scripts set the model up with the two set-ups.
//
// A step moves the vertices in index order and each vertex sees the moves made
// before it in its job (RunMeshMorphStepOnPool): one job over all vertices
// (fewer than two worker threads) and two jobs over the halves (two or more)
// give different meshes, two and four worker threads the same, bit for bit.
// A smoothing or inflation step takes back the moves that would collapse or
// turn over a triangle (TriangleGuard).

#include "platform/Hook.h"
#include "surface/meshes/MeshBuilders.h"

#include <functional>
#include <string>
#include <vector>

// ---- hooks that later surface features fill ------------------------------------

// Recolours the mesh by curvature (the repaint with CurvatureColoring on).
extern GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookColorMeshByCurvature;
// Recolours the mesh from its surface maps (the repaint with Align on).
extern GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookUpdateMeshColorsFromMaps;
// Scales the mesh to the surface area of the linked reference mesh.
extern GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookAdjustSurfaceArea;
// The window's first sphere map (180 x 360 floats), or null when it has none.
extern GyHook<const float*(SurfaceModel& model)> g_hookFirstSphereMap;
// The values of the mesh's first surface map when it holds exactly nVertices
// values, or null.
extern GyHook<const float*(SurfaceMesh& mesh, int nVertices)> g_hookFirstSurfaceMap;

// ---- one run ----------------------------------------------------------------------

// What the window gives a run.
struct MeshMorphRunContext {
    int nWorkerThreads = 1;
    MorphVolumeView volume;   // the anatomical volume (surface finding)
    MorphBox box;             // MorphRunBox
    // Polled once per iteration before it starts; true ends the run.
    std::function<bool()> escapePressed;
    // After the status text of a repaint: show the mesh now.
    std::function<void()> repaint;
    DisplayListDeleter deleteList;
};

// Why a run ended.
enum class MeshMorphStop { NotRun, Completed, Escape, StepSize, DistortionTarget };

struct MeshMorphRunResult {
    MeshMorphStop stop = MeshMorphStop::NotRun;
    int iterationsDone = 0;         // as the last status text gives them
    std::vector<int> repaintsAfter; // the completed iterations of each repaint
    std::string refinementMessage;  // a refinement that stopped, with its message
    double refinementSeconds = 0.0; // the time the refinement took
};

// The box of a run: all of space, or with restrict the volume tools' box
// (start: each nonzero start, negatives as 0; end: each end other than 256,
// at most the axis size - 1).
MorphBox MorphRunBox(bool restrict, const int start[3], const int end[3], const int dims[3]);

// The mean edge length of the visible vertices' edges (each edge twice); also
// records the longest and shortest eligible edge in `extremes`. 0 for a grid
// mesh and when no edge qualifies.
// The vertices are taken in blocks on g_nWorkerThreads threads of the
// program's worker pool (ForMeshBlocks) and the blocks' sums added in block
// order: the same result on any number of threads.
float ComputeMeanEdgeLength(const MorphMeshView& mesh, const MorphBox& box, MeshEdgeExtremes& extremes);

// What one block of vertices adds to the mean edge length.
struct MeshEdgeLengthPart {
    double sum = 0.0;
    long long count = 0;
    MeshEdgeExtremes extremes;
};

// The same with the blocks' list kept by the caller (a run, between its
// iterations).
// packed: the mesh's vertices packed as they stand, or null.
float ComputeMeanEdgeLength(const MorphMeshView& mesh, const MorphBox& box, MeshEdgeExtremes& extremes,
                            std::vector<MeshEdgeLengthPart>& parts, const MeshPackedVertex* packed,
                            int nWorkerThreads);

// The step's settings from the model; a run adds the first sphere map
// (sphereMap) while Align is on.
MeshMorphSettings MorphSettingsFromModel(const SurfaceModel& model);

// The status text of a run: "Iteration: %i / %i    %s    %s", with two or
// more worker threads "Iteration: %i / %i  (%i worker threads)   %s    %s".
std::string MorphStatusText(int iteration, int nrOfIterations, int nWorkerThreads, const std::string& first,
                            const std::string& second);

// The smallest area a guarded step leaves a triangle, as a fraction of the
// mean area of the triangle and its edge neighbours before the step; a
// triangle already smaller may not shrink further.
inline constexpr double kGuardAreaFloor = 0.005;
// That floor is never above kGuardAreaFloor of the mean area of the whole
// mesh, and never below this fraction of it. A triangle in a region the
// inflation compresses (the floor of a one-voxel pit, a sulcal fundus) is
// small only because all its neighbours are; a floor of the whole mesh would
// hold its corners step after step.
inline constexpr double kGuardLocalFloorMin = 0.02;
// The cosine of 89 degrees: a triangle whose normal lies farther than this
// from those of two of its three edge neighbours stands against them.
inline constexpr float kGuardUprightCosine = 0.0174524f;
// The area adjustment between steps rescales the mesh in float: every
// coordinate is rounded by about its last bit, which turns a triangle of
// height h by about that over h. A thin triangle held just at the bound of
// the upright rule would drift across it rescale after rescale. For a
// triangle that turns away from its neighbours the bound is raised by
// kGuardRoundingMargin * FLT_EPSILON * (the largest coordinate) / h (at most
// by 0.5), h the smallest height (twice the area over the longest side) of
// the triangle and its edge neighbours.
inline constexpr double kGuardRoundingMargin = 30.0;
// A vertex taken back in this many steps in a row is repaired (below).
inline constexpr int kGuardRepairAfter = 3;
// The repair of a vertex by the harmonic solve over the corners of its
// triangles (below) acts once this many repairs of it in a row did not stand.
inline constexpr int kGuardCornerRepairAfter = 5;
// The Gauss-Seidel sweeps of a repair's harmonic solve.
inline constexpr int kGuardRepairSweeps = 10;
// A vertex farther than this from the mean of its neighbours, in edges of an
// equilateral triangle of the mean area, is repaired too (below).
inline constexpr double kGuardStandOut = 0.7;
// ... and stands out this many times as far as its neighbours do on average.
inline constexpr double kGuardSpikeRatio = 2.0;
// In an inflation a vertex taken back goes out along its normal by this
// many edges of an equilateral triangle of the mean area (below). The
// smoothing pulls the sides of a thin strand onto each other (white matter
// cut by the box of a segmentation, a blob on a neck of one voxel); held back
// step after step, the strand kept its shape while the surface around it
// moved on, and the area adjustment drew it out into a tail. Pushed out a
// little in every step that holds it, it widens, and the smoothing draws it
// into the balloon.
inline constexpr double kGuardPush = 0.0075;

// Takes back the moves of a smoothing or inflation step that would collapse
// a triangle of an ordinary mesh or turn it over. Smoothing alone pulls the
// two sides of a thin fold onto each other and corner vertices through their
// neighbours: edges fall to zero length and triangles lose their area or
// flip, and the mesh can no longer be mapped to a sphere or flattened. After
// the step a triangle is wrong when
//  - its area falls below kGuardAreaFloor of the mean area of itself and
//    its edge neighbours before the step (kGuardLocalFloorMin), and below
//    its own area before,
//  - its normal has turned by 90 degrees or more within the step (it passed
//    through zero area), unless that undid a fold: before the step it faced
//    against one of its edge neighbours (their normals more than 90 degrees
//    apart) and after it faces none of them (kGuardUprightCosine), or
//  - it stands against two or all three of its edge neighbours (their
//    normals more than 89 degrees from its own) and more so than before
//    the step: the middle of the three cosines between its normal and
//    theirs falls below kGuardUprightCosine and below where it stood. A
//    triangle that turns a little in every step, or whose neighbours turn
//    away from it, would otherwise end turned over in the mesh after a few
//    steps, though no single step turned it by much. The degree to spare,
//    more for thin triangles (kGuardRoundingMargin), keeps the rounding of a
//    rescaled mesh (a repaint's area adjustment) from turning over a
//    triangle the steps left standing.
// The moved corners of a wrong triangle go back to where they were; when none
// of its corners moved (its neighbours turned), the moved corners of the
// neighbours it faces against go back. Round after round, until no triangle
// is wrong: a mesh whose moves are all taken back is the mesh before the
// step, where no triangle is wrong, so the rounds end.
// A vertex taken back in kGuardRepairAfter steps in a row would stay where it
// is while its neighbours move on, and the area adjustment of an inflation
// would draw it out into a spike. After the rounds such a vertex and those of
// its first ring that the step moves or took back are placed by a harmonic
// solve with its second ring held (kGuardRepairSweeps Gauss-Seidel sweeps of
// each vertex to the mean of its neighbours), or a half or a quarter of the
// way there: the first of these that leaves no triangle wrong stands, else
// the vertex alone goes to the mean of its neighbours, or a half or a quarter
// of the way, if that leaves none of its triangles and their neighbours
// wrong. On a closed mesh with the Euler characteristic of a sphere (a
// balloon's sheet) it then goes the same way to the mean of the other corners
// of its triangles, and once kGuardCornerRepairAfter repairs of it in a row
// did not stand, it is also placed by the harmonic solve over the corners of
// its triangles and of theirs in place of the first and second ring: the ring
// of a reconstructed mesh holds the voxel edges only, not the corners across
// the squares' diagonals, which could keep a triangle turned over or hold a
// pleat in place. (On meshes with handles, or with edges of one or of more
// than two triangles, these repairs made inflated surfaces less smooth.)
// No repair stands that leaves a triangle wrong: none turns a triangle over.
// In an inflation (Inflating) spikes are repaired the same way: vertices that
// stand out of their ring by more than kGuardStandOut edges and
// kGuardSpikeRatio times as far as their neighbours stand out of theirs (what
// the steps and the area adjustment leave, mostly at vertices of three or
// four neighbours), looked for in the first step and every kGuardRepairAfter
// steps after it. The repairs go in index order, on any number of threads the
// same; a held vertex not repaired is tried again after
// another kGuardRepairAfter steps held back. Last, in an inflation of a
// closed mesh, each vertex taken back in the step goes out along its normal
// (outwards: the side the mesh's signed volume gives) by kGuardPush edges,
// unless that leaves a triangle of it or an edge neighbour of one wrong; the
// vertices go in the order they were taken back. The guard keeps the triangles of
// each vertex and the edge neighbours of each triangle between steps, and the
// triangles' normals and areas the last step left, which are those before
// the next one; Invalidate after the triangles changed
// (refinement), PositionsChanged after anything but the steps moved the
// vertices (a repaint's area adjustment).
class TriangleGuard {
public:
    void Invalidate()
    {
        m_trianglesKnown = -1;
        m_afterKnown = false;
        m_heldSteps.clear();
        m_failedRepairs.clear();
    }
    void PositionsChanged() { m_afterKnown = false; }
    // Whether the steps inflate the mesh: then vertices that stand out of
    // their ring are repaired too, and vertices taken back are pushed out (a
    // smoothing run smooths only as far as its steps do).
    void Inflating(bool on) { m_inflating = on; }
    // old: the positions before the step; packed: the mesh's packed copy to
    // keep in step, or null; nWorkerThreads: threads for the first round.
    // Returns the vertices taken back; a mesh without triangles (a grid) is
    // left as it is.
    int Apply(SurfaceMesh& mesh, const float* oldX, const float* oldY, const float* oldZ, MeshPackedVertex* packed,
              int nWorkerThreads = 1);

private:
    void Build(const SurfaceMesh& mesh);
    // After the rounds: the repair of the vertices held back step after step.
    // measure(t) updates triangle t's normal and area after a move, wrong(t)
    // tells a wrong triangle, moved(v) a vertex the step moved; standOut:
    // the distance from its ring beyond which a vertex may be a spike (0: no
    // spikes repaired); nWorkerThreads: threads for finding them.
    template <class Measure, class Wrong, class Moved>
    void RepairHeldVertices(SurfaceMesh& mesh, MeshPackedVertex* packed, const Measure& measure, const Wrong& wrong,
                            const Moved& moved, float standOut, int nWorkerThreads);

    int m_trianglesKnown = -1;
    bool m_inflating = false;
    bool m_readable = false;         // every corner of the triangles known is a vertex
    bool m_closed = false;           // every triangle has a neighbour across each of its edges
    bool m_sphere = false;           // ... and the mesh has the Euler characteristic of a sphere
    std::vector<int> m_firstOf;      // per vertex: where its triangles start in m_trianglesOf
    std::vector<int> m_trianglesOf;  // the triangles of each vertex
    std::vector<int> m_across;       // per triangle: the neighbours across its three edges (-1: none)
    std::vector<float> m_before;     // per triangle: unit normal and twice the area before the step
    std::vector<float> m_after;      // the same after it
    bool m_afterKnown = false;       // m_after holds the mesh as the last Apply left it
    std::vector<char> m_back;        // per vertex: taken back
    std::vector<int> m_takenBack;    // the vertices taken back, round after round
    std::vector<char> m_queued;      // per triangle: in the next round's list
    std::vector<int> m_check;        // the triangles a round reads
    std::vector<int> m_next;         // those of the next round
    std::vector<double> m_blockSums;            // per block of triangles: the sums of their areas and volumes
    std::vector<std::vector<int>> m_blockWrong; // per block of triangles: the wrong ones
    std::vector<int> m_heldSteps;    // per vertex: the steps in a row that took it back
    std::vector<int> m_failedRepairs;  // per vertex: its repairs in a row that did not stand
    std::vector<int> m_distance;     // per vertex: rings from the vertex repaired (-1: not in its patch)
    std::vector<int> m_patch, m_inner, m_patchTriangles;
    std::vector<char> m_triangleMark;  // per triangle: in m_patchTriangles
    std::vector<float> m_offsets;            // per vertex: the distance from its ring's mean
    long long m_spikeSteps = 0;              // the steps that could look for spikes so far
    std::vector<float> m_saved, m_harmonic;  // the positions of the inner vertices before and after the solve
};

// Whether a run's steps go through the TriangleGuard: those of an ordinary
// mesh that only smooth it (no surface finding, distortion, sphere or
// alignment term acts) or inflate it. Unfolding flattens a patch by its own
// force and keeps its steps as they are.
bool MorphStepsGuarded(const SurfaceModel& model, const SurfaceMesh& mesh);

// Runs a whole morphing job on the current mesh with the model's settings.
// Without a current mesh or vertices, or with arrays that do not match the
// counts, nothing happens (stop NotRun).
MeshMorphRunResult MorphMeshInModel(SurfaceModel& model, const MeshMorphRunContext& context);

// ---- set-ups of the script methods ----------------------------------------------------

// MorphMesh: stores the six values (the intensity as a float).
void SetUpMorphMesh(SurfaceModel& model, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                    float findSurfTau, int findSurfValue, int smoothingMode);

// InflateMesh: stores the first three values and the inflation mode; when the
// reference file exists, loads it as reference mesh (its result becomes
// m_strLinkedMeshFile), switches the link and the area adjustment on, and
// when the linked mesh loads too, uses the reference lengths. True when the
// run should follow (the linked mesh loaded).
bool SetUpInflateMesh(SurfaceModel& model, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                      const std::string& refMesh);
