#pragma once
// The routines behind the FMR file specifications dialog (155): each takes
// the document and the dialog's values, so tests and scripts run them with
// no window. The file repairs work on the project's files at once and are
// all-or-nothing: a failure is reported and leaves every file as it was.

#include "preprocessing/properties/PropertyDialogValues.h"
#include "preprocessing/properties/STCRenaming.h"

#include <string>

class CGyroluxDoc;
struct EditFMRDialogValues;

// The dialog's values from what the command passed and the segment globals.
gy::EditFMRValues MakeEditFMRValues(const EditFMRDialogValues& in);

// "&Save to file": the fields into the document (an empty AMR field builds
// the slice images from the first volumes) and the project saved. False,
// with a message, when a field is refused or saving failed.
bool ApplyEditFMRValues(CGyroluxDoc& doc, const gy::EditFMRValues& v);
// Apply, then the 2D view rendered and drawn again.
bool RefreshEditFMR(CGyroluxDoc& doc, const gy::EditFMRValues& v);

// The "Verified" boxes, ticked: the voxel size (the slice distance becomes
// thickness + gap) or the TR and inter-slice time into the document, the flag
// set and the header written at once. False (flag in v cleared) when a field
// is refused or the header could not be written.
bool VerifyFMRVoxelSize(CGyroluxDoc& doc, gy::EditFMRValues& v);
bool VerifyFMRTimeResolution(CGyroluxDoc& doc, gy::EditFMRValues& v);

// "Un-Interleave" and "Reverse order": the slice files renamed into the new
// order (and the slice images in memory with them), the AMR reference
// rewritten, and the project saved, all only after every rename succeeded.
bool UnInterleaveSTCFiles(CGyroluxDoc& doc, const gy::EditFMRValues& v);
bool ReverseSTCFiles(CGyroluxDoc& doc, const gy::EditFMRValues& v);
// The same with `rename` doing the forward renames (RenameSTCSlices).
bool UnInterleaveSTCFiles(CGyroluxDoc& doc, const gy::EditFMRValues& v, const gy::STCRenameFunction& rename);
bool ReverseSTCFiles(CGyroluxDoc& doc, const gy::EditFMRValues& v, const gy::STCRenameFunction& rename);
// "New STC Prefix": every slice file moves to the new prefix (nothing happens
// for the prefix in use), the project's prefix changes and it is saved.
bool ChangeSTCPrefix(CGyroluxDoc& doc, gy::EditFMRValues& v);

// "Rotate", "Flip vertically", "Flip horizontally": the slice files and the
// reference slice images edited, the reference rewritten, the view refreshed.
bool RotateFMRImages(CGyroluxDoc& doc, const gy::EditFMRValues& v);
bool FlipFMRImages(CGyroluxDoc& doc, const gy::EditFMRValues& v, bool bHorizontally);
// "Shift X" / "Shift Y" by NrOfPixels (cyclic with "Cyclic").
bool ShiftFMRImages(CGyroluxDoc& doc, const gy::EditFMRValues& v, bool bAlongX);

// The reference stack rewritten from the slice images in memory, all of
// them (when the AMR field names a file); false, with a message, when it
// could not be written (the old file is kept).
bool SaveEditFMRReference(CGyroluxDoc& doc, const gy::EditFMRValues& v);

// "&Browse...": the chosen .amr loaded as the reference, named by its bare
// name when it lies in the project's folder. A file that does not open gives
// "Error loading .AMR reference file" and keeps the previous reference.
bool LoadEditFMRReference(CGyroluxDoc& doc, gy::EditFMRValues& v, const std::string& path);

// "&Edit protocol..." (the protocol window when none is open) and
// "&Change layout..." (the layout dialog); each marks the document modified.
void EditFMRProtocol(CGyroluxDoc& doc);
void EditFMRLayout(CGyroluxDoc& doc);

// The full path of the reference named in the AMR field ("" for none).
std::string EditFMRReferencePath(const CGyroluxDoc& doc, const std::string& name);
