#pragma once
// The commands of the runs of one session: "Intra-session alignment..."
// (32971) with its tasks "InterFMRAlignment" and "InterVTCAlignment", and the
// averaging of the runs listed in the project's "avg_fmrs.txt" (Shift+A in
// the 2D view).

#include "preprocessing/alignment/IntraSessionAlignment.h"

class CGyroluxDoc;

// The task bodies: the target m_strAlignTarget, the sources
// m_astrAlignSources. They leave the alignment options in the document
// (trilinear, the verbose log, FMR: 100 iterations and the fit steps, VTC:
// every second voxel). A refusal or a failed fit shows its message.
void InterFMRAlignment(CGyroluxDoc& doc);
void InterVTCAlignment(CGyroluxDoc& doc);
// The result of the last alignment task.
gy::IntraSessionResult LastIntraSessionResult();

// The command's routine: the choice into the document, the task behind the
// "Computing..." dialog; after a VTC alignment the document links the last
// aligned VTC. False when nothing was aligned completely.
bool RunIntraSessionAlignment(CGyroluxDoc& doc, const gy::IntraSessionAlignmentValues& values);
// The command: the dialog, then RunIntraSessionAlignment on "GO".
void OnIntraSessionAlignment(CGyroluxDoc& doc);

// The runs of "avg_fmrs.txt" in the project folder averaged slice by slice
// (every run must have the document's sizes and volumes) into a new slice set;
// the document then refers to the averaged run through its new header. False
// after a message; a refused list or run changes no file.
bool AverageFMRs(CGyroluxDoc& doc);

// The command, the two task rows and the 2D view's Shift+A.
void RegisterAlignmentCommands();
