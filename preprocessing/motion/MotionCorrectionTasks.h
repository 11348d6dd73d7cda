#pragma once
// The tasks "MotionCorrection" (the functional run of an FMR document) and
// "MotionCorrectionVTC" (the document's VTC), their parameter plot, the check
// movies and the whole-run access of the secondary run.
//
// The tasks read the option members the posting command wrote
// (m_nReferenceVolume, m_nMaxLevMarqIterations, m_nMotionIntensityThreshold,
// m_anSamplingStep or m_nVTCSamplingStep, m_bStartWithLastParams,
// m_bSincInterpolation, m_bTrilinearInterpolation, m_bExtendedLog,
// m_bMotionMovies, m_strNewPrefix). Everything is checked and both logs are
// opened before any data are read; a refusal or a failed fit writes no
// corrected data, parameter file or movie and stops the preprocessing chain.
// The logs are kept also after a failed fit.

#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/motion/MotionMovie.h"

#include <memory>
#include <string>
#include <vector>

class CGyroluxDoc;
class QWidget;

// The run: every volume but m_nReferenceVolume fitted and resampled; the new
// slice set under m_strNewPrefix, the parameter file "_3DMC.rtc", the logs and
// (with m_bMotionMovies) the movies "_Pre3DMC.avi" and "_Post3DMC.avi" beside
// the .fmr. The parameters stay in m_apMotionParameters.
gy::StepStatus MotionCorrection(CGyroluxDoc& doc);
// The project a script saves the corrected run as, while its correction runs
// ("" otherwise): the parameter file, the logs and the movies are named by it
// (gy::FmrMotionFileNames).
extern std::string g_strMotionOutputFMR;
// The VTC in memory (a linked VTC is loaded first): time points 1 .. N - 1
// fitted to time point 0 and resampled; the logs beside the VTC.
gy::StepStatus MotionCorrectionVTC(CGyroluxDoc& doc);

// Opens a new "3D Motion Correction Parameters" window for the document's
// run (six curves of m_nVolumes zeros) as m_pMotionPlot; each volume the task
// fits goes into its curves at once, and the window is repainted at most every
// 50 ms (the last volume too), never while nothing can see it. Call on the
// user-interface thread before posting the task. owner: the main window (null: the view's window, else the
// active window).
void ShowMotionCorrectionPlot(CGyroluxDoc& doc, QWidget* owner = nullptr);

// The frames of a check movie from m_ppFMRVolumes; kept: the last frame of
// the "before" movie for the difference frame of the "after" movie.
std::vector<gy::VtcMovieFrame> BuildMotionCorrectionMovie(const CGyroluxDoc& doc, bool before,
                                                          const gy::VtcMovieFrame* kept);
// Builds and writes one movie; with before set, kept receives its last frame.
// False after a message.
bool CreateMotionCorrectionMovie(CGyroluxDoc& doc, const std::string& fileName, bool before, gy::VtcMovieFrame* kept);

// The parameters in m_apMotionParameters as the design matrix "_3DMC.rtc";
// false after the message "Can not open .rtc file for saving motion
// correction parameters !".
bool WriteMotionParametersRTC(CGyroluxDoc& doc);
// The same file written and flushed under its temporary name, not yet in
// place (the correction publishes it with the corrected run); nullptr after
// the message.
std::unique_ptr<ReplacingFileWriter> PrepareMotionParametersRTC(CGyroluxDoc& doc);

// The secondary run into m_ppSecondaryFMRVolumes (allocated by the caller
// with AllocateSecondaryFMRVolumes) from the folder of its .fmr and its
// Prefix, and written back as a complete new set under its (new) Prefix
// there. False after a message naming the file.
bool LoadAllSecondarySTCSlices(CGyroluxDoc& doc);
bool SaveAllSecondarySTCSlices(CGyroluxDoc& doc);

// Fills the two rows of the task table and the movie's file prompt.
void RegisterMotionCorrectionTasks();
