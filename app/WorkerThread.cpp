#include "app/WorkerThread.h"

#include "app/core/ComputingStatus.h"

#include <cstdio>
#include <string>

CWorkerThread::~CWorkerThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CWorkerThread::CreateThread()
{
    if (m_thread.joinable())
        return false;
    try {
        m_thread = std::thread(RunWorkerThread, static_cast<void*>(this));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CWorkerThread::WaitForEnd()
{
    if (m_thread.joinable())
        m_thread.join();
}

unsigned RunWorkerThread(void* pParam)
{
    static_cast<CWorkerThread*>(pParam)->Execute();
    return 0;
}

void CSigmaFilterThread::SetKernel(const float* kernel)
{
    m_Kernel.assign(kernel, kernel + kSigmaKernelSize);
}

void CSigmaFilterThread::Execute()
{
    SigmaFilterInput input = m_Input;
    if (!m_Kernel.empty())
        input.kernel = m_Kernel.data();
    SigmaFilterSlices(input, m_nZ0, m_nZ1);
}

void CFMRVMRAlignmentThread::Execute()
{
    AlignFunctionalSlices(m_Input, m_nZ0, m_nZ1, m_Box);
}

void CTalairachVTCThread::Execute()
{
    TalairachSlices(m_Input, m_nI0, m_nI1);
}

void CMeshMorphThread::Execute()
{
    MeshMorphStep(*m_pSettings, *m_pMesh, m_Old, m_Volume, m_Box, m_nIteration, m_nFirst, m_nEnd, m_Sums);
}

void CVertexNormalThread::Execute()
{
    ComputeVertexNormalsRange(*m_pMesh, m_pCodesBefore, m_nFirst, m_nEnd);
}

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Starts both jobs, then waits for the first and then the second. A job whose
// thread cannot be started runs on the calling thread.
void StartAndWait(CWorkerThread& first, CWorkerThread& second)
{
    const bool firstStarted = first.CreateThread();
    const bool secondStarted = second.CreateThread();
    if (!firstStarted)
        first.Execute();
    if (!secondStarted)
        second.Execute();
    first.WaitForEnd();
    second.WaitForEnd();
}

} // namespace

void RunSigmaFilter(int nWorkerThreads, const SigmaFilterInput& input, int z0, int z1)
{
    if (nWorkerThreads < 2) {
        SigmaFilterSlices(input, z0, z1);
        return;
    }
    SetComputingStatusText(Format("Starting multi-threaded sigma filtering (%i worker threads)", nWorkerThreads));
    const auto [r1, r2] = SplitJobRange(z0, z1);
    auto* job1 = new CSigmaFilterThread;
    auto* job2 = new CSigmaFilterThread;
    job1->m_nZ0 = r1.first;
    job1->m_nZ1 = r1.end;
    job2->m_nZ0 = r2.first;
    job2->m_nZ1 = r2.end;
    for (CSigmaFilterThread* job : {job1, job2}) {
        job->m_Input = input;
        job->SetKernel(input.kernel);
    }
    StartAndWait(*job1, *job2);
    delete job1;
    delete job2;
    SetComputingStatusText(Format("%i worker threads finished", nWorkerThreads));
}

AlignmentBox RunFMRVMRAlignment(int nWorkerThreads, const AlignmentInput& input, int z0, int z1, int volume)
{
    AlignmentBox box;
    if (nWorkerThreads < 2) {
        AlignFunctionalSlices(input, z0, z1, box);
        return box;
    }
    SetComputingStatusText(
        Format(" Multi-threaded 2D-3D alignment, volume: %i   (%i worker threads)", volume, nWorkerThreads));
    const auto [r1, r2] = SplitJobRange(z0, z1);
    auto* job1 = new CFMRVMRAlignmentThread;
    auto* job2 = new CFMRVMRAlignmentThread;
    job1->m_nZ0 = r1.first;
    job1->m_nZ1 = r1.end;
    job2->m_nZ0 = r2.first;
    job2->m_nZ1 = r2.end;
    job1->m_Input = input;
    job2->m_Input = input;
    StartAndWait(*job1, *job2);
    box = job1->m_Box;
    box.Merge(job2->m_Box);
    delete job1;
    delete job2;
    return box;
}

void RunTalairachVTC(int nWorkerThreads, const TalairachInput& input, int i0, int i1, int volume)
{
    if (nWorkerThreads < 2) {
        TalairachSlices(input, i0, i1);
        return;
    }
    SetComputingStatusText(Format(" Multi-threaded VTC Talairach transformation, volume: %i  (%i worker threads)",
                                  volume, nWorkerThreads));
    const auto [r1, r2] = SplitJobRange(i0, i1);
    auto* job1 = new CTalairachVTCThread;
    auto* job2 = new CTalairachVTCThread;
    job1->m_nI0 = r1.first;
    job1->m_nI1 = r1.end;
    job2->m_nI0 = r2.first;
    job2->m_nI1 = r2.end;
    job1->m_Input = input;
    job2->m_Input = input;
    StartAndWait(*job1, *job2);
    delete job1;
    delete job2;
}

MeshMorphSums RunMeshMorphStep(int nWorkerThreads, const MeshMorphSettings& settings, MorphMeshView& mesh,
                               const MorphOldPositions& old, const MorphVolumeView& volume, const MorphBox& box,
                               int iteration)
{
    MeshMorphSums sums;
    if (nWorkerThreads < 2) {
        MeshMorphStep(settings, mesh, old, volume, box, iteration, 0, mesh.nVertices, sums);
        return sums;
    }
    const auto [r1, r2] = SplitJobRange(0, mesh.nVertices);
    auto* job1 = new CMeshMorphThread;
    auto* job2 = new CMeshMorphThread;
    job1->m_nFirst = r1.first;
    job1->m_nEnd = r1.end;
    job2->m_nFirst = r2.first;
    job2->m_nEnd = r2.end;
    for (CMeshMorphThread* job : {job1, job2}) {
        job->m_pSettings = &settings;
        job->m_pMesh = &mesh;
        job->m_Old = old;
        job->m_Volume = volume;
        job->m_Box = box;
        job->m_nIteration = iteration;
    }
    StartAndWait(*job1, *job2);
    sums = job1->m_Sums;
    sums.Add(job2->m_Sums);
    delete job1;
    delete job2;
    return sums;
}

void RunVertexNormals(int nWorkerThreads, MorphMeshView& mesh)
{
    if (mesh.indirectMesh != 0 || mesh.nVertices <= 0)
        return;
    // Every vertex decides by the codes as they were before the pass.
    const std::vector<int> codesBefore(mesh.codes, mesh.codes + mesh.nVertices);
    if (nWorkerThreads < 2) {
        ComputeVertexNormalsRange(mesh, codesBefore.data(), 0, mesh.nVertices);
        return;
    }
    const auto [r1, r2] = SplitJobRange(0, mesh.nVertices);
    auto* job1 = new CVertexNormalThread;
    auto* job2 = new CVertexNormalThread;
    job1->m_nFirst = r1.first;
    job1->m_nEnd = r1.end;
    job2->m_nFirst = r2.first;
    job2->m_nEnd = r2.end;
    for (CVertexNormalThread* job : {job1, job2}) {
        job->m_pMesh = &mesh;
        job->m_pCodesBefore = codesBefore.data();
    }
    StartAndWait(*job1, *job2);
    delete job1;
    delete job2;
}
