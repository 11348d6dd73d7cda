#pragma once
// CWorkerThread: the base of the worker-thread jobs over slice or vertex
// ranges, and the five jobs. A creator constructs two jobs, gives the first
// the range s .. s + (e - s) / 2 and the second the rest, fills their inputs,
// starts both (CreateThread), waits for the first and then the second
// (WaitForEnd), reads their results and deletes them. The Run... helpers below
// do exactly that when g_nWorkerThreads is 2 or more, and otherwise run the
// same body on the calling thread; both ways give the same result.
//
// The bodies themselves are Qt-free: app/core/WorkerJobs.h and
// app/core/WorkerJobsMesh.h.

#include "app/core/WorkerJobs.h"
#include "app/core/WorkerJobsMesh.h"

#include <thread>
#include <vector>

class CWorkerThread {
public:
    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread (RunWorkerThread with this job); false when it could
    // not be started.
    bool CreateThread();
    // Waits without time-out until the thread has ended.
    void WaitForEnd();

    // The job's work, on its own thread.
    virtual void Execute() {}

    // Jobs never delete themselves: the creator does.
    bool m_bAutoDelete = false;

private:
    std::thread m_thread;
};

// The thread procedure of every job: runs its Execute() and returns 0.
unsigned RunWorkerThread(void* pParam);

// Sigma filter over slices [m_nZ0, m_nZ1) of the filter box.
class CSigmaFilterThread : public CWorkerThread {
public:
    void Execute() override;
    // Copies the 51 x 51 x 51 kernel into the job.
    void SetKernel(const float* kernel);

    int m_nZ0 = 0, m_nZ1 = 0;
    SigmaFilterInput m_Input; // its kernel pointer is set to the job's copy
    std::vector<float> m_Kernel;
};

// Alignment of a functional volume with the anatomy over target slices
// [m_nZ0, m_nZ1); its bounding box starts with minima 4096 and maxima 0.
class CFMRVMRAlignmentThread : public CWorkerThread {
public:
    void Execute() override;

    int m_nZ0 = 0, m_nZ1 = 0;
    AlignmentInput m_Input; // holds its own copy of the matrix
    AlignmentBox m_Box;
};

// Talairach transformation of a functional volume over Talairach slices
// [m_nI0, m_nI1).
class CTalairachVTCThread : public CWorkerThread {
public:
    void Execute() override;

    int m_nI0 = 0, m_nI1 = 0;
    TalairachInput m_Input; // holds its own copy of the matrix
};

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
};

// Vertex normals of vertices [m_nFirst, m_nEnd).
class CVertexNormalThread : public CWorkerThread {
public:
    void Execute() override;

    int m_nFirst = 0, m_nEnd = 0;
    MorphMeshView* m_pMesh = nullptr;
    const int* m_pCodesBefore = nullptr; // the colour codes before the pass
};

// ---- The creators' pattern ---------------------------------------------------

// Sigma-filters slices [z0, z1) of the box; with nWorkerThreads of 2 or more
// by two CSigmaFilterThread jobs, reporting "Starting multi-threaded sigma
// filtering (%i worker threads)" and "%i worker threads finished". The caller
// copies the output box back into the volume.
void RunSigmaFilter(int nWorkerThreads, const SigmaFilterInput& input, int z0, int z1);

// Aligns target slices [z0, z1) (volume: the 1-based number shown); with two
// or more worker threads by two CFMRVMRAlignmentThread jobs, reporting
// " Multi-threaded 2D-3D alignment, volume: %i   (%i worker threads)". Returns
// the merged bounding box (minima 4096 and maxima 0 when nothing was tracked).
AlignmentBox RunFMRVMRAlignment(int nWorkerThreads, const AlignmentInput& input, int z0, int z1, int volume);

// Transforms Talairach slices [i0, i1); with two or more worker threads by two
// CTalairachVTCThread jobs, reporting " Multi-threaded VTC Talairach
// transformation, volume: %i  (%i worker threads)".
void RunTalairachVTC(int nWorkerThreads, const TalairachInput& input, int i0, int i1, int volume);

// One morphing step of the whole mesh (old: positions before the step); with
// two or more worker threads by two CMeshMorphThread jobs over [0, n/2) and
// [n/2, n). Returns the measures of the step.
MeshMorphSums RunMeshMorphStep(int nWorkerThreads, const MeshMorphSettings& settings, MorphMeshView& mesh,
                               const MorphOldPositions& old, const MorphVolumeView& volume, const MorphBox& box,
                               int iteration);

// The vertex normals of the whole mesh; with two or more worker threads by two
// CVertexNormalThread jobs.
void RunVertexNormals(int nWorkerThreads, MorphMeshView& mesh);
