#pragma once
// The document's multi-study GLM: the background task "ComputeGLMMultiStudy"
// that builds the design of all studies, fits every voxel and hands the new
// GLM to the document, and the routine that runs it behind the computing
// dialog. Routines that tests and scripts call with no window; each shows its
// own messages.

#include "statistics/glm/MultiStudy.h"

class CGyroluxDoc;

namespace gy {

// "" when the definition may be saved at `output` (a .mdm): it is none of the
// document's files (the definition file the document loaded aside), the
// studies, their design files and the cortex mask (maskFile, "" none); else
// the refusal.
std::string MultiStudyOutputOverInput(const CGyroluxDoc& doc, const MultiStudyDefinition& def,
                                      const std::string& output, const std::string& operation,
                                      const std::string& maskFile = std::string());

// Checks the studies and builds their design (FMR studies for a functional
// project, VTC studies for a volume document); the opened study files are
// closed again. False after a message.
bool BuildDocumentMultiStudyDesign(CGyroluxDoc& doc, const MultiStudyDefinition& def, int separation,
                                   MultiStudyDesign& design);

// Fits the request and replaces the document's GLM: the .glm file written,
// the AR(1) maps beside it, the display defaults set. Without a computing
// dialog the fit runs on the calling thread (its workers at a lowered
// priority). False after a message, the previous GLM kept.
bool ComputeGLMMultiStudy(CGyroluxDoc& doc, const MultiStudyGlmRequest& request);

// The task behind the computing dialog, whose window keeps serving the
// messages the fit shows from the task thread, and the new GLM handed to the
// document as ComputeGLMMultiStudy does; no map is made. Scripts run the fit
// this way. finished tells whether the fit ended with a GLM to hand over.
bool RunMultiStudyGLMTask(CGyroluxDoc& doc, const MultiStudyGlmRequest& request, bool& finished);

// The command's run: the task behind the computing dialog (status text
// " Computing Multi-Study GLM.."), then the map of the new GLM.
bool RunMultiStudyGLM(CGyroluxDoc& doc, const MultiStudyGlmRequest& request);

// Puts the task routine into its row of the task table.
void RegisterMultiStudyGLMTask();

}  // namespace gy
