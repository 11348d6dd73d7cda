#pragma once
// The document's side of the preprocessing steps: the run's slice files as the
// document names them, the whole run in the document's buffers, the message
// of a failed step, and the posting of a step's task.

#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/slicetime/STCRunAccess.h"

#include <QString>

#include <functional>

class CGyroluxDoc;

// The run of an FMR document: its project folder, Prefix, m_strNewPrefix and
// sizes, and the new project's header while one is announced for it (the new
// set then lies beside that header, NewSetPrefixBesideHeader).
gy::STCRunFiles DocumentRunFiles(const CGyroluxDoc& doc);

// Where a step writes the slice files of a new project whose header goes to
// headerPath: a project's slice files lie in its header's folder under the
// header's Prefix, so a header named in another folder than the run's takes
// its set there (headerPath's folder + prefix). The prefix as it stands where
// the header lies in the project folder, where it is absolute, or for no
// header.
std::string NewSetPrefixBesideHeader(const CGyroluxDoc& doc, const std::string& headerPath, const std::string& prefix);

// Announces the header of the new project that the next step on the
// document makes (a step with a new name): it is published with the step's
// new slice files as one change, so that no interruption leaves new slice
// files under an old header. "" ends the announcement. StepHeaderPublished
// tells whether the step's new set published it.
void AnnounceStepHeader(const CGyroluxDoc* doc, const std::string& path);
bool StepHeaderPublished();

// The threads a step uses: every core of the machine.
int PreprocessingThreads();

// Shows the message of a failed step; returns whether the step succeeded.
// The message is kept as the reason of the step's status (StepStatusOf).
bool ReportPreprocessingStatus(const gy::PreprocessingStatus& status);

// The status of a step routine that returned `ok`: done, or refused with the
// last message ReportPreprocessingStatus showed on this thread since the
// previous status was taken (a general reason when none was shown there).
gy::StepStatus StepStatusOf(bool ok);
// Shows the message of a refused step and returns the step's status.
gy::StepStatus RefuseStep(const gy::PreprocessingStatus& status);

// Before an FMR step reads anything: refuses a document that is no
// functional project, checks every slice file with the document's own check
// (its messages name the file) and checks that the project folder takes the
// new set (CheckSTCRunFiles). False after a message.
bool CheckFmrStep(CGyroluxDoc& doc);

// An FMR step on the document: CheckFmrStep, then the step on the run's files,
// reporting a failure. After a new set under the project's own prefix the slice held in
// memory is read again, so it shows the files as they are now. Returns
// whether the step succeeded.
bool RunFmrStep(CGyroluxDoc& doc, const std::function<gy::PreprocessingStatus(const gy::STCRunFiles&)>& step);

// The whole run into m_ppFMRVolumes, which the caller allocated with
// CGyroluxDoc::AllocateFMRVolumes, after the document's check of every slice
// file; false after a message naming the file.
bool LoadAllSTCSlices(CGyroluxDoc& doc);
// m_ppFMRVolumes as the new set of slice files under m_strNewPrefix in the
// project folder (all or none); false after a message naming the file.
// writtenFiles: files the step wrote beside the run, not yet in place, that
// go in place with the set as one change (gy::STCRunFiles::writtenFiles).
bool SaveAllSTCSlices(CGyroluxDoc& doc,
                      std::vector<std::pair<std::string, std::shared_ptr<ReplacingFileWriter>>> writtenFiles = {});

// Puts a step's document routine into its row of the task table. The task
// runs the routine on the computing document; a failure (or no functional
// document) sets g_bPreprocessingAbort, which ends the preprocessing chain.
void AddPreprocessingTask(const QString& name, bool (*routine)(CGyroluxDoc&));
// The same for a routine that tells how the step ended: its status becomes
// the last step's status (gy::LastStepStatus) under the task's name; a refused
// step sets g_bPreprocessingAbort, a step with nothing to do lets the chain go
// on. (The routines above leave Done or Refused.)
void AddPreprocessingTask(const QString& name, gy::StepStatus (*routine)(CGyroluxDoc&));
