#include "preprocessing/slicetime/SliceTimingTasks.h"

#include "document/GyroluxDoc.h"
#include "preprocessing/slicetime/MeanIntensity.h"
#include "preprocessing/slicetime/PreprocessingStep.h"
#include "preprocessing/slicetime/SliceTiming.h"

gy::SliceScanOrder DocumentSliceScanOrder(const CGyroluxDoc& doc)
{
    gy::SliceScanOrder order;
    order.descending = doc.m_bScanDescending != 0 && doc.m_bScanAscending == 0;
    order.interleaved = doc.m_bScanInterleaved != 0;
    order.interleaved2 = doc.m_bScanInterleaved2 != 0;
    return order;
}

std::string DocumentSliceScanOrderRefusal(const CGyroluxDoc& doc)
{
    return gy::SliceScanOrderRefusal(doc.m_strFMRPath, doc.m_nSlices, DocumentSliceScanOrder(doc));
}

gy::StepStatus InterSliceScanTimeCorrection(CGyroluxDoc& doc)
{
    // An order that contradicts the one the run records is refused before
    // any file is touched.
    if (const std::string refusal = DocumentSliceScanOrderRefusal(doc); !refusal.empty())
        return RefuseStep(gy::PreprocessingStatus::Failed(refusal));
    gy::SliceTimingOptions options;
    options.order = DocumentSliceScanOrder(doc);
    options.interSliceTime = doc.m_fInterSliceTime;
    options.tr = doc.m_fTR;
    options.sinc = doc.m_bSincSliceTiming != 0;
    const int threads = PreprocessingThreads();
    return StepStatusOf(RunFmrStep(
        doc, [&](const gy::STCRunFiles& run) { return gy::CorrectSliceScanTimes(run, options, threads); }));
}

bool MeanIntensityAdjustment(CGyroluxDoc& doc)
{
    const int threads = PreprocessingThreads();
    return RunFmrStep(doc, [&](const gy::STCRunFiles& run) { return gy::AdjustRunMeanIntensity(run, threads); });
}

void RegisterSliceTimingTasks()
{
    AddPreprocessingTask(QStringLiteral("InterSliceScanTimeCorrection"), &InterSliceScanTimeCorrection);
    AddPreprocessingTask(QStringLiteral("MeanIntensityAdjustment"), &MeanIntensityAdjustment);
}
