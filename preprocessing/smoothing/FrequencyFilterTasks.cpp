#include "preprocessing/smoothing/FrequencyFilterTasks.h"

#include "document/GyroluxDoc.h"
#include "preprocessing/slicetime/PreprocessingStep.h"
#include "preprocessing/smoothing/SpatialFrequencyFilters.h"
#include "preprocessing/smoothing/TemporalFilters.h"
#include "preprocessing/smoothing/VtcDocumentAccess.h"

#include <string>

namespace {

// The shortest VTC the temporal filter works on.
constexpr int kTemporalVtcMinVolumes = 11;

gy::StepStatus FrequencyStepOf(const gy::PreprocessingStatus& status)
{
    return status.ok ? gy::StepStatus::Ran() : RefuseStep(status);
}

gy::TemporalFilterSettings DocumentTemporalSettings(const CGyroluxDoc& doc, bool highPass)
{
    gy::TemporalFilterSettings s;
    s.highPass = highPass;
    s.highPassCycles = doc.m_fHighPassCycles;
    s.lowPassCycles = doc.m_fLowPassCycles;
    return s;
}

// A step on the courses of a functional run: its parameters, then the slice pass.
gy::StepStatus RunCoursesStep(CGyroluxDoc& doc, bool highPass)
{
    const gy::TemporalFilterSettings settings = DocumentTemporalSettings(doc, highPass);
    if (doc.IsFMR())
        if (const gy::PreprocessingStatus s = gy::CheckTemporalFilter(doc.m_nVolumes, settings); !s.ok)
            return RefuseStep(s);
    const int threads = PreprocessingThreads();
    return StepStatusOf(RunFmrStep(
        doc, [&](const gy::STCRunFiles& run) { return gy::FilterRunCourses(run, settings, threads); }));
}

// The VTC grid of a VTC step, or why the step does not run (no VTC, no
// volumes, no voxels).
bool VtcStepGrid(const CGyroluxDoc& doc, gy::VtcGrid& grid, gy::StepStatus& status)
{
    if (!VtcDocumentGrid(doc, grid)) {
        status = StepStatusOf(false);
        return false;
    }
    if (grid.volumes == 0 || grid.Voxels() == 0) {
        status = gy::StepStatus::NotRun("INFO: The VTC has no volumes or no voxels; nothing was changed.");
        return false;
    }
    return true;
}

// A step on the courses of the document's VTC.
gy::StepStatus VtcCoursesStep(CGyroluxDoc& doc, bool highPass)
{
    gy::VtcGrid grid;
    gy::StepStatus status;
    if (!VtcStepGrid(doc, grid, status))
        return status;
    if (highPass && grid.volumes < kTemporalVtcMinVolumes)
        return gy::StepStatus::NotRun("INFO: The VTC has " + std::to_string(grid.volumes) +
                                      " volumes; the temporal filter works on VTCs of at least " +
                                      std::to_string(kTemporalVtcMinVolumes) + " volumes, so it did not run.");
    const gy::TemporalFilterSettings settings = DocumentTemporalSettings(doc, highPass);
    if (const gy::PreprocessingStatus s = gy::CheckTemporalFilter(grid.volumes, settings); !s.ok)
        return RefuseStep(s);
    if (!VtcDataInMemory(doc, grid))
        return StepStatusOf(false);
    return FrequencyStepOf(gy::FilterVtcCourses(grid, settings, PreprocessingThreads()));
}

}  // namespace

gy::StepStatus TemporalFFTSmoothing(CGyroluxDoc& doc)
{
    return RunCoursesStep(doc, true);
}

gy::StepStatus RemoveTrends(CGyroluxDoc& doc)
{
    return RunCoursesStep(doc, false);
}

gy::StepStatus Temporal3DFFTSmoothing(CGyroluxDoc& doc)
{
    return VtcCoursesStep(doc, true);
}

gy::StepStatus RemoveTrendsVTC(CGyroluxDoc& doc)
{
    return VtcCoursesStep(doc, false);
}

gy::StepStatus SpatialFFTSmoothing(CGyroluxDoc& doc)
{
    gy::ImageFFTSettings settings;
    settings.scale = doc.m_fSpatialFFTScale;
    settings.limit = doc.m_fSpatialFFTLimit;
    settings.fwhmX = doc.m_fSpatialFFTGaussFWHM[0];
    settings.fwhmY = doc.m_fSpatialFFTGaussFWHM[1];
    // The Gaussian of widths in 3D also across the slices.
    const bool across = settings.Gaussian() && doc.m_b3DSmoothing != 0;
    const float fwhmZ = doc.m_fSpatialFFTGaussFWHM[2];
    if (doc.IsFMR()) {
        if (const gy::PreprocessingStatus s = gy::CheckImageFFTSmoothing(doc.m_nDimY, doc.m_nDimX, settings); !s.ok)
            return RefuseStep(s);
        if (across)
            if (const gy::PreprocessingStatus s = gy::CheckGaussianKernel(fwhmZ, true); !s.ok)
                return RefuseStep(s);
    }
    const int threads = PreprocessingThreads();
    return StepStatusOf(RunFmrStep(doc, [&](const gy::STCRunFiles& run) {
        return across ? gy::SmoothRunVolumesFFT(run, settings, fwhmZ, threads)
                      : gy::SmoothRunImagesFFT(run, settings, threads);
    }));
}

gy::StepStatus Spatial3DFFTSmoothing(CGyroluxDoc& doc)
{
    gy::VtcGrid grid;
    gy::StepStatus status;
    if (!VtcStepGrid(doc, grid, status))
        return status;
    gy::VolumeFFTSettings settings;
    settings.scale = doc.m_fSpatialFFTScale;
    settings.limit = doc.m_fSpatialFFTLimit;
    settings.fwhm = doc.m_fSpatialFFTGaussFWHM[0];
    // Refused before the data of a linked VTC are loaded.
    if (const gy::PreprocessingStatus s = gy::CheckVtcFFTSmoothing(grid, doc.m_nVTCResolution, settings); !s.ok)
        return RefuseStep(s);
    if (!VtcDataInMemory(doc, grid))
        return StepStatusOf(false);
    return FrequencyStepOf(gy::SmoothVtcFFT(grid, doc.m_nVTCResolution, settings, PreprocessingThreads()));
}

void RegisterFrequencyFilterTasks()
{
    AddPreprocessingTask(QStringLiteral("TemporalFFTSmoothing"), &TemporalFFTSmoothing);
    AddPreprocessingTask(QStringLiteral("Temporal3DFFTSmoothing"), &Temporal3DFFTSmoothing);
    AddPreprocessingTask(QStringLiteral("SpatialFFTSmoothing"), &SpatialFFTSmoothing);
    AddPreprocessingTask(QStringLiteral("Spatial3DFFTSmoothing"), &Spatial3DFFTSmoothing);
    AddPreprocessingTask(QStringLiteral("RemoveTrends"), &RemoveTrends);
    AddPreprocessingTask(QStringLiteral("RemoveTrendsVTC"), &RemoveTrendsVTC);
}
