#include "app/WorkerThread.h"

#include "app/core/ComputingStatus.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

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

// Runs one job kind over [first, end) as two halves on two threads;
// setup(job, from, to) fills a job for its half. Returns both jobs, ended.
template <class Job, class Setup>
std::pair<std::unique_ptr<Job>, std::unique_ptr<Job>> RunInTwoHalves(int first, int end, Setup setup)
{
    const auto [r1, r2] = SplitJobRange(first, end);
    auto job1 = std::make_unique<Job>();
    auto job2 = std::make_unique<Job>();
    setup(*job1, r1.first, r1.end);
    setup(*job2, r2.first, r2.end);
    StartAndWait(*job1, *job2);
    return {std::move(job1), std::move(job2)};
}

} // namespace

void RunSigmaFilter(int nWorkerThreads, const SigmaFilterInput& input, int z0, int z1)
{
    if (nWorkerThreads < 2) {
        SigmaFilterSlices(input, z0, z1);
        return;
    }
    SetComputingStatusText(Format("Starting multi-threaded sigma filtering (%i worker threads)", nWorkerThreads));
    RunInTwoHalves<CSigmaFilterThread>(z0, z1, [&](CSigmaFilterThread& job, int from, int to) {
        job.m_nZ0 = from;
        job.m_nZ1 = to;
        job.m_Input = input;
        job.SetKernel(input.kernel);
    });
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
    const auto jobs = RunInTwoHalves<CFMRVMRAlignmentThread>(z0, z1, [&](CFMRVMRAlignmentThread& job, int from, int to) {
        job.m_nZ0 = from;
        job.m_nZ1 = to;
        job.m_Input = input;
    });
    box = jobs.first->m_Box;
    box.Merge(jobs.second->m_Box);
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
    RunInTwoHalves<CTalairachVTCThread>(i0, i1, [&](CTalairachVTCThread& job, int from, int to) {
        job.m_nI0 = from;
        job.m_nI1 = to;
        job.m_Input = input;
    });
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
    const auto jobs = RunInTwoHalves<CMeshMorphThread>(0, mesh.nVertices, [&](CMeshMorphThread& job, int from, int to) {
        job.m_nFirst = from;
        job.m_nEnd = to;
        job.m_pSettings = &settings;
        job.m_pMesh = &mesh;
        job.m_Old = old;
        job.m_Volume = volume;
        job.m_Box = box;
        job.m_nIteration = iteration;
    });
    sums = jobs.first->m_Sums;
    sums.Add(jobs.second->m_Sums);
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
    RunInTwoHalves<CVertexNormalThread>(0, mesh.nVertices, [&](CVertexNormalThread& job, int from, int to) {
        job.m_nFirst = from;
        job.m_nEnd = to;
        job.m_pMesh = &mesh;
        job.m_pCodesBefore = codesBefore.data();
    });
}
