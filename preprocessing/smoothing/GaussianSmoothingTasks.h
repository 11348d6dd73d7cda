#pragma once
// The tasks "GaussianSmoothing" (a functional project) and
// "3DGaussianSmoothing" (the document's VTC). They read the parameter
// members the posting command wrote (m_nGaussianMode, m_b3DSmoothing,
// m_fSpatialGaussFWHM, m_fSpatialFWHM, m_fTemporalGaussFWHM, m_strNewPrefix)
// and return whether they succeeded (after a message when not). A kernel
// longer than 101 taps or an FWHM of 0 or below in the kernel a form uses is
// refused before anything is read or written.

class CGyroluxDoc;

// Mode 1 within each image (or, with m_b3DSmoothing, GaussianSmoothingFMR3D),
// mode 2 along each pixel's time course; the new set under m_strNewPrefix.
bool GaussianSmoothing(CGyroluxDoc& doc);
// Mode 1 in 3D across the slices (gy::SmoothFmrRun3D): each slice file read
// once, only the slices the slice kernel reaches held in memory (no whole-run
// buffer; m_ppFMRVolumes stays as it is), the new set under m_strNewPrefix.
bool GaussianSmoothingFMR3D(CGyroluxDoc& doc);
// The VTC in memory: mode 1 in 3D, mode 2 along each voxel's time course.
bool GaussianSmoothing3D(CGyroluxDoc& doc);

// Fills the two rows of the task table.
void RegisterGaussianSmoothingTasks();
