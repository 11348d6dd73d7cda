#pragma once
// The tasks "InterSliceScanTimeCorrection" and "MeanIntensityAdjustment" on a
// functional project: each reads the slice files under the project's Prefix
// and writes a complete new set under m_strNewPrefix in the project folder.
// Each returns whether it succeeded (after a message when not).

#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/slicetime/SliceTiming.h"

#include <string>

class CGyroluxDoc;

// The document's acquisition order (m_bScanAscending, m_bScanDescending,
// m_bScanInterleaved, m_bScanInterleaved2).
gy::SliceScanOrder DocumentSliceScanOrder(const CGyroluxDoc& doc);
// The refusal of that order where it contradicts the one the run records
// (gy::SliceScanOrderRefusal), "" otherwise.
std::string DocumentSliceScanOrderRefusal(const CGyroluxDoc& doc);

// Slice scan time correction with the document's acquisition order, TR,
// InterSliceTime and m_bSincSliceTiming; refused (nothing touched) when the
// order contradicts the one the run records.
gy::StepStatus InterSliceScanTimeCorrection(CGyroluxDoc& doc);
// Mean intensity adjustment of every image to the slice's first image.
bool MeanIntensityAdjustment(CGyroluxDoc& doc);

// Fills the two rows of the task table.
void RegisterSliceTimingTasks();
