#pragma once
// The bodies of the worker-thread jobs over vertex ranges of a surface mesh:
// one step of mesh morphing and the vertex normals. Qt-free; the surface
// window's morphing fills the views below from its mesh and settings, and the
// jobs below (or its own single-threaded loop) call them.
//
// A morph step takes the vertices of its range in index order and writes each
// new position at once: a vertex reads a neighbour of its own range that came
// before it where that neighbour has just been moved to, and every other
// vertex (a later one, or one of the other job's half) where it stood before
// the step (the "old" arrays). So two jobs over the two halves never read what
// the other writes, and give the same mesh whichever runs first or faster;
// one job over all vertices gives another one, whose second half has seen the
// first half's moves. The normals read the colour codes as they were before
// the pass, and give the same normals on any split.

#include "app/core/WorkerThread.h"

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// The neighbours of one vertex in cyclic order (up to 12).
struct MeshVertexRing {
    std::int32_t count = 0;
    std::int32_t neighbour[12] = {};
};

// The arrays of the mesh a job works on (owned by the surface window's mesh).
struct MorphMeshView {
    int nVertices = 0;
    float* x = nullptr;
    float* y = nullptr;
    float* z = nullptr;
    float* nx = nullptr;
    float* ny = nullptr;
    float* nz = nullptr;
    int* codes = nullptr;                    // colour codes; negative: hidden
    const MeshVertexRing* rings = nullptr;   // neighbour records
    int indirectMesh = 0;                    // not 0: a grid mesh without neighbour records
    int gridXDim = 0;                        // grid meshes: vertices per row
    int gridWidth = 0;                       // grid meshes: distance of rows in the arrays
    const float* mapValues = nullptr;        // the first surface map, one value per vertex (alignment)
    const float* refEdgeLengths = nullptr;   // 12 reference lengths per vertex (distortion)
};

// The anatomical volume sampled by the surface-finding force.
struct MorphVolumeView {
    const std::uint8_t* data = nullptr; // x + y·dimX + z·dimX·dimY
    int dimX = 0, dimY = 0, dimZ = 0;
};

// Vertices move only when their truncated position lies in [start, end) on
// every axis.
struct MorphBox {
    int xStart = -2000, yStart = -2000, zStart = -2000;
    int xEnd = 2000, yEnd = 2000, zEnd = 2000;
};

// The morphing settings of the surface window that a step reads.
struct MeshMorphSettings {
    int nrOfIterations = 500;
    float smoothTau = 0.05f;
    float findSurfTau = 0.3f;
    float findSurfValue = 50.0f;
    float lengthTau = 0.0f;
    bool useAvgLength = true;
    bool trilinearInterpolation = true;
    bool safeLengthChange = false;
    float borderControl = 1.0f;
    bool smoothingMode = false;
    bool inflationMode = false;
    bool unfoldingMode = false;
    bool distortionCorrection = false;
    bool morphTowardsSphere = false;
    float toSphereForce = 0.0f;
    bool keepVerticesOnSphere = false;
    float sphereRadius = 75.0f;
    float sphereCenter[3] = {0.0f, 0.0f, 0.0f};
    float sphereMapRadius = 0.0f;
    bool align = false;
    float alignForce = 0.1f;
    const float* sphereMap = nullptr; // 180 rows (polar angle) x 360 columns (azimuth)
    bool excludeConvex = false;
    bool excludeConcave = false;
    float unfoldingSpeed = 0.3f;
    float unfoldingCenter[3] = {0.0f, 144.0f, 110.0f};
    bool leftHemisphere = true;
    bool colorIndexVectorsEnabled = false;
    float colorIndexVectors[10][3] = {{0.0f, 0.1f, 0.08f}, {0.0f, -0.02f, 0.1f}, {0.0f, -0.1f, 0.07f},
                                      {0.0f, -0.1f, -0.1f}, {0.0f, 0.05f, -0.1f}};
    float meanEdgeLength = 0.0f; // recomputed by the caller before each step
};

// The measures a job adds up over its range.
struct MeshMorphSums {
    float largestStep = 0.0f;   // largest |dx| + |dy| + |dz|
    double distortionSum = 0.0;
    int edgeCount = 0;
    float alignErrorSum = 0.0f;
    // Adds another job's measures (largest step: the larger one).
    void Add(const MeshMorphSums& other);
};

// The positions before the step, all vertices.
struct MorphOldPositions {
    const float* x = nullptr;
    const float* y = nullptr;
    const float* z = nullptr;
};

// Whether vertex n has been moved already when a step over a range that
// starts at `first` comes to vertex v: n belongs to the range and comes
// before v.
inline bool MorphMovedBefore(int n, int v, int first)
{
    return static_cast<unsigned>(n - first) < static_cast<unsigned>(v - first);
}

// The positions the vertices of a step read: `moved` where a vertex of the
// range has been moved to (read only for the vertices already moved), `start`
// where every vertex stood before the step.
struct MorphStepPositions {
    MorphOldPositions start;
    MorphOldPositions moved;
    int first = 0; // the range's first vertex

    // Vertex n as vertex v of the range sees it.
    void At(int n, int v, float& x, float& y, float& z) const
    {
        const MorphOldPositions& p = MorphMovedBefore(n, v, first) ? moved : start;
        x = p.x[n];
        y = p.y[n];
        z = p.z[n];
    }
};

// A vertex's position and state side by side (one cache line for a
// neighbour): state < 0 hidden, else 1 when the vertex has 10 or more
// neighbours, 0 otherwise.
struct MeshPackedVertex {
    float x, y, z;
    std::int32_t state;
};

// Whether a vertex at (X, Y, Z) lies in the box by its truncated coordinates.
bool VertexInMorphBox(const MorphBox& box, float X, float Y, float Z);

// Moves vertices [first, end) by one morphing step (iteration: 0-based), in
// index order, each new position written into the mesh at once and read there
// by the vertices of the range after it; all other positions are read from
// old (a copy of the mesh's positions before the step, which a vertex that
// does not move is given back). With keepVerticesOnSphere the
// vertices of the range are then put on the sphere.
void MeshMorphStep(const MeshMorphSettings& settings, MorphMeshView& mesh, const MorphOldPositions& old,
                   const MorphVolumeView& volume, const MorphBox& box, int iteration, int first, int end,
                   MeshMorphSums& sums);

// The smoothing vector of vertex v from its neighbours as it sees them; false
// when none can be formed.
bool ComputeSmoothingForce(const MeshMorphSettings& settings, const MorphMeshView& mesh,
                           const MorphStepPositions& positions, int v, float out[3]);

// The distortion vector of vertex v and its length measure; adds to the sums.
void ComputeDistortionForce(const MeshMorphSettings& settings, const MorphMeshView& mesh,
                            const MorphStepPositions& positions, int v, float& measure, float out[3],
                            MeshMorphSums& sums);

// Whether the trial step lengthTau·D keeps the mean neighbour distance below
// the measure.
bool CheckStepShrinksEdges(const MeshMorphSettings& settings, const MorphMeshView& mesh,
                           const MorphStepPositions& positions, int v, float measure, const float d[3]);

// The normalised cross product (P0 - P1) x (P1 - P2) of a triangle.
void ComputeTriangleNormal(const float p[9], float n[3]);

// Recomputes the normals of the visible vertices [first, end) of an ordinary
// mesh: the mean of the normals of the triangles the vertex forms with each
// pair of consecutive visible neighbours, normalised; a vertex without such a
// triangle gets the zero normal and code -10000. The neighbours' visibility is
// read from codesBefore, the codes as they were before the pass. A grid mesh
// is handed to ComputeGridNormalsRange (codesBefore is not read).
void ComputeVertexNormalsRange(MorphMeshView& mesh, const int* codesBefore, int first, int end);

// The normals of vertices [first, end) of a grid mesh (rows of gridWidth
// vertices, index row·gridWidth + column): the mean, not normalised again, of
// the normals of the triangles (up, g, right), (right, g, down), (down, g,
// left) and (left, g, up) whose corners exist; the zero normal when none does.
// Only vertices below nVertices are read, whatever size the grid claims.
// Colour codes are neither read nor changed.
void ComputeGridNormalsRange(MorphMeshView& mesh, int first, int end);

// Like MeshMorphStep, but the positions before the step are the mesh's own,
// which stay as they are: the new positions of every vertex of [first, end),
// moved or not, go to outX, outY, outZ at once, where the vertices of the range
// after it read them. The two halves may run at the same time. With packed
// and packedOut (the mesh's vertices packed before the step, and its second
// copy) the smoothing reads its neighbours there, and packedOut gets each new
// position with its state at once.
void MeshMorphStepInto(const MeshMorphSettings& settings, const MorphMeshView& mesh, const MorphVolumeView& volume,
                       const MorphBox& box, int iteration, int first, int end, float* outX, float* outY, float* outZ,
                       MeshMorphSums& sums, const MeshPackedVertex* packed = nullptr,
                       MeshPackedVertex* packedOut = nullptr);

// Whether no force but the smoothing moves the vertices: no surface finding,
// distortion, alignment or pull towards the sphere acts.
bool MorphStepSmoothingForceOnly(const MeshMorphSettings& settings);

// Whether the settings leave a step the smoothing force alone
// (MorphStepSmoothingForceOnly) with no unfolding, sphere projection or
// exclusion of convex or concave vertices either. Such a step of an
// ordinary mesh with its packed copy (MeshMorphStepInto) runs without the
// other forces' tests and loads and moves every vertex to the same bits.
bool MorphStepSmoothingOnly(const MeshMorphSettings& settings);

// Whether MeshMorphStepInto takes that step for smoothing-only settings (on;
// the tests switch it off to compare it with the general step).
extern bool g_bMeshMorphLeanStep;

// Like ComputeVertexNormalsRange with the mesh's codes as the codes before the
// pass, which it does not change: a vertex without a triangle is appended to
// hide instead of getting code -10000. Ranges may run at the same time.
// packed: the mesh's positions and visibility side by side (PackMeshVertices),
// or null.
void ComputeVertexNormalsRangeDeferred(MorphMeshView& mesh, int first, int end, std::vector<int>& hide,
                                       const MeshPackedVertex* packed = nullptr);

// Copies positions and states of vertices [first, end) side by side, so that
// a pass meets a neighbour in one cache line.
void PackMeshVertices(const MorphMeshView& mesh, int first, int end, MeshPackedVertex* packed);
// The same for the whole mesh on the pool (packed: resized to the mesh).
void PackMeshOnPool(int nWorkerThreads, const MorphMeshView& mesh, std::vector<MeshPackedVertex>& packed);

// Whether a job on a thread of its own lowers that thread to the background
// priority, kBackgroundNiceValue (on; the benchmarks switch it off to time
// the work itself on a machine that other programs keep busy).
extern bool g_bMeshJobsAtBackgroundPriority;

// ---- The jobs ----------------------------------------------------------------

// One morphing step of vertices [m_nFirst, m_nEnd).
class CMeshMorphThread : public CWorkerThread {
public:
    void Execute() override;

    int m_nFirst = 0, m_nEnd = 0;
    const MeshMorphSettings* m_pSettings = nullptr;
    MorphMeshView* m_pMesh = nullptr;
    MorphOldPositions m_Old;
    MorphVolumeView m_Volume;
    MorphBox m_Box;
    int m_nIteration = 0;
    MeshMorphSums m_Sums; // results, zero at creation
    std::thread::id m_creator; // a job on another thread lowers it to idle priority
};

// Vertex normals of vertices [m_nFirst, m_nEnd).
class CVertexNormalThread : public CWorkerThread {
public:
    void Execute() override;

    int m_nFirst = 0, m_nEnd = 0;
    MorphMeshView* m_pMesh = nullptr;
    const int* m_pCodesBefore = nullptr; // the colour codes before the pass
    std::thread::id m_creator;
};

// ---- The creators' pattern ---------------------------------------------------

// One morphing step of the whole mesh in place (old: positions before the
// step): one job over all vertices, or with two or more worker threads two
// CMeshMorphThread jobs over [0, n/2) and [n/2, n). Returns the measures of
// the step.
MeshMorphSums RunMeshMorphStep(int nWorkerThreads, const MeshMorphSettings& settings, MorphMeshView& mesh,
                               const MorphOldPositions& old, const MorphVolumeView& volume, const MorphBox& box,
                               int iteration);

// The vertex normals of the whole mesh (ring or grid), in blocks on
// nWorkerThreads threads of the program's worker pool
// (RunVertexNormalsOnPool): the same normals and codes for any number.
void RunVertexNormals(int nWorkerThreads, MorphMeshView& mesh);

// ---- Whole-mesh passes on the worker pool -------------------------------------
//
// A pass that reads positions nobody moves (the mean edge length, the
// normals, packing) splits the vertices into blocks of kMeshBlockVertices,
// which nWorkerThreads threads of the program's worker pool (the calling one
// among them; g_nWorkerThreads for the program's own runs) take in any order;
// what the blocks add up is added in block order. So such a pass gives the
// same result, bit for bit, on one thread and on many. The morph step, whose
// vertices read the moves made before them, runs as one job or two
// (RunMeshMorphStepOnPool).

inline constexpr int kMeshBlockVertices = 4096;

inline int MeshBlockCount(int nVertices)
{
    return nVertices > 0 ? (nVertices + kMeshBlockVertices - 1) / kMeshBlockVertices : 0;
}

// The most threads a pass runs on: the pool's, at most as many as the
// processors the program may use.
int MeshPassThreads();

// Runs body(block, first, end) for every block of [0, nVertices) on the pool
// and returns when all have run (one block runs on the calling thread).
void ForMeshBlocks(int nWorkerThreads, int nVertices, const std::function<void(int block, int first, int end)>& body);

// The lists of a normals pass, kept between passes.
struct MeshNormalsWork {
    std::vector<std::vector<int>> hide; // per block: vertices that get code -10000
    std::vector<MeshPackedVertex> packed;
};

// The vertex normals of the whole mesh; a vertex without a triangle gets code
// -10000 after the pass, every block having read the codes as they were.
// packed: the mesh packed as it stands, whose states the pass keeps up to
// date; without it the pass packs the mesh into work.packed. Returns the
// number of vertices the pass hid.
int RunVertexNormalsOnPool(int nWorkerThreads, MorphMeshView& mesh, MeshNormalsWork& work,
                           MeshPackedVertex* packed = nullptr);

// One morphing step of the whole mesh (MeshMorphStepInto): the mesh holds the
// positions before the step, every vertex's new position goes to outX, outY,
// outZ (nVertices each). With fewer than two worker threads one job takes all
// vertices in index order on the calling thread; otherwise two jobs take the
// halves [0, n/2) and [n/2, n) on two threads of the pool, each reading the
// other half where it stood before the step. Returns the measures of the step
// (the larger largest step, the sums added in the jobs' order).
MeshMorphSums RunMeshMorphStepOnPool(int nWorkerThreads, const MeshMorphSettings& settings, const MorphMeshView& mesh,
                                     const MorphVolumeView& volume, const MorphBox& box, int iteration, float* outX,
                                     float* outY, float* outZ, const MeshPackedVertex* packed = nullptr,
                                     MeshPackedVertex* packedOut = nullptr);
