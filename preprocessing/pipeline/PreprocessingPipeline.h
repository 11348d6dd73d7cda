#pragma once
// The FMR and VTC preprocessing commands' chains of background tasks.
//
// One runner posts a task through the "Computing..." dialog, waits for it and
// reads how it ended (the status the preprocessing tasks leave, or the
// document's state for the tasks that leave none); the FMR and VTC routines
// take the dialogs' value records, so tests and scripts run them without a
// window.

#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/pipeline/PreprocessingChoices.h"

#include "platform/FileChangeJournal.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class CGyroluxDoc;

// Posts the task `task` on the document with the caption of its "Computing..."
// dialog and g_ComputingTaskArg = arg, and returns how it ended. `succeeded`
// tells for a task that leaves no status of its own whether it did its work
// (without one such a task counts as done); a task that leaves a status is
// judged by it (a refusal also by g_bPreprocessingAbort).
gy::StepStatus RunPipelineTask(CGyroluxDoc& doc, const QString& task, const QString& caption,
                               const QString& arg = {}, const std::function<bool()>& succeeded = {});

// The identities of the slice set `prefix` + n + ".stc" (n = 1 .. the run's
// slices) of the document's run where the steps write it (in the project
// folder, or beside the prefix itself when it is an absolute path), taken
// right after a step wrote it.
std::vector<FileStamp> SliceSetStamps(const CGyroluxDoc& doc, const std::string& prefix);

// Removes the slice set that a step of this run wrote, given the identities
// SliceSetStamps took then: a slice file goes only while it is the file the
// step wrote; one changed or put in its place since (another program, another
// instance running the same step) stays. Returns the paths of those kept.
std::vector<std::string> RemoveSliceSet(const CGyroluxDoc& doc, const std::string& prefix,
                                        const std::vector<FileStamp>& written);

// "> first < and n other(s)" of the paths RemoveSliceSet kept ("" for none).
std::string KeptSliceFilesText(const std::vector<std::string>& kept);

// Whether a step may write a new project: its header (headerPath, "" for
// none) and its slice set newPrefix + n + ".stc" (where RemoveSliceSet finds
// it) are none of the files the document reads (its header, its slice files,
// the linked protocol and slice stack). False after a message naming the
// file, before anything was written. A step that rewrites the run's own
// slice files in place does not ask.
bool NewRunKeepsInputs(const CGyroluxDoc& doc, const std::string& headerPath, const std::string& newPrefix);

// How the FMR chain ended.
struct FMRPipelineResult {
    bool stoppedEarly = false;           // a step failed or was refused
    std::vector<std::string> stepsRun;   // task names of the steps that did their work
    std::string lastPrefix;              // the prefix of the last complete slice set written
    std::string headerPath;              // the FMR header written ("" none)
};

// Copies the values into the document, then runs the chosen steps in their
// order. Each step writes the slice set named by the steps done so far; the
// sets between the first and the last that this run made are removed once
// the next step has succeeded. At a normal end the new FMR header is in the
// project folder (put in place with the last step's slice files as one
// change) and added to the recent files; the document keeps
// showing the data it showed before. A step that fails ends the chain with a
// message naming the slice set already written, and no header is written.
FMRPipelineResult RunFMRPreprocessing(CGyroluxDoc& doc, const gy::FMRPreprocessingValues& values);

// The dialog's starting values from the document.
gy::FMRPreprocessingValues FMRPreprocessingValuesOf(const CGyroluxDoc& doc);

// How the VTC chain ended.
struct VTCPipelineResult {
    bool stoppedEarly = false;
    std::vector<std::string> stepsRun;
    std::string savedPath;  // the VTC written ("" none)
    std::vector<std::string> movies;
};

// Runs the chosen VTC steps in their order on the document's VTC (loaded
// first when only linked) and saves the result once, under the base name with
// the suffixes of the steps that did their work. Nothing runs without one of
// the three main steps chosen. A step that fails ends the chain; the steps
// done before it are saved under their own name and the message says so.
VTCPipelineResult RunVTCPreprocessing(CGyroluxDoc& doc, const gy::VTCPreprocessingValues& values);

// The task "CreateVTCMovie": the VTC movie of the document to the path.
bool CreateVTCMovie(CGyroluxDoc& doc, const std::string& path);

// The commands "FMR data preprocessing..." and "VTC d&ata preprocessing...",
// their menu entries and the task "CreateVTCMovie".
void RegisterPreprocessingPipeline();
