/*
 * Joins the document to the Gaussian smoothing routines: each task copies its parameters out of
 * the document into an options struct, has the kernels checked, and only then starts the work. The
 * two run tasks pass a lambda to RunFmrStep, which supplies the run's files, while the VTC task
 * works on the grid in memory. A refused check ends a task with false before the run or the VTC
 * data are reached.
 */
#include "preprocessing/smoothing/GaussianSmoothingTasks.h"

#include "document/GyroluxDoc.h"
#include "preprocessing/slicetime/PreprocessingStep.h"
#include "preprocessing/smoothing/GaussianSmoothing.h"
#include "preprocessing/smoothing/VtcDocumentAccess.h"

#include <algorithm>

namespace {

gy::FmrGaussianOptions DocumentFmrGaussianOptions(const CGyroluxDoc& doc)
{
    gy::FmrGaussianOptions o;
    o.mode = doc.m_nGaussianMode;
    o.smooth3D = doc.m_b3DSmoothing != 0;
    std::copy(doc.m_fSpatialGaussFWHM, doc.m_fSpatialGaussFWHM + 3, o.spatialFWHM);
    o.temporalFWHM = doc.m_fTemporalGaussFWHM;
    return o;
}

}  // namespace

bool GaussianSmoothing(CGyroluxDoc& doc)
{
    const gy::FmrGaussianOptions options = DocumentFmrGaussianOptions(doc);
    // Mode 2 ignores the 3D flag: with smooth3D set it still takes the slice pass below.
    if (options.mode == 1 && options.smooth3D)
        return GaussianSmoothingFMR3D(doc);
    if (!ReportPreprocessingStatus(gy::CheckFmrGaussianOptions(options)))
        return false;
    const int threads = PreprocessingThreads();
    return RunFmrStep(doc,
                      [&](const gy::STCRunFiles& run) { return gy::SmoothFmrRunSlices(run, options, threads); });
}

bool GaussianSmoothingFMR3D(CGyroluxDoc& doc)
{
    // Mode and flag are forced because this function can also be called directly, with the
    // document set to another mode. The check then covers the three spatial kernels that
    // SmoothFmrRun3D uses.
    gy::FmrGaussianOptions options = DocumentFmrGaussianOptions(doc);
    options.mode = 1;
    options.smooth3D = true;
    if (!ReportPreprocessingStatus(gy::CheckFmrGaussianOptions(options)))
        return false;
    if (doc.m_nSlices == 0)
        return CheckFmrStep(doc);  // no slice, no file
    const int threads = PreprocessingThreads();
    return RunFmrStep(doc,
                      [&](const gy::STCRunFiles& run) { return gy::SmoothFmrRun3D(run, options.spatialFWHM, threads); });
}

bool GaussianSmoothing3D(CGyroluxDoc& doc)
{
    gy::VtcGaussianOptions options;
    options.mode = doc.m_nGaussianMode;
    options.spatialFWHM = doc.m_fSpatialFWHM;
    options.temporalFWHM = doc.m_fTemporalGaussFWHM;
    // The kernels are refused before the data of a linked VTC are loaded.
    if (!ReportPreprocessingStatus(gy::CheckVtcGaussianOptions(options)))
        return false;
    // The grid is filled only after the check; SmoothVtc then changes those values in place.
    gy::VtcGrid grid;
    if (!VtcDataInMemory(doc, grid))
        return false;
    return ReportPreprocessingStatus(gy::SmoothVtc(grid, options, PreprocessingThreads()));
}

void RegisterGaussianSmoothingTasks()
{
    AddPreprocessingTask(QStringLiteral("GaussianSmoothing"), &GaussianSmoothing);
    AddPreprocessingTask(QStringLiteral("3DGaussianSmoothing"), &GaussianSmoothing3D);
}
