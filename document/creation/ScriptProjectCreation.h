#pragma once
// New documents for the project creation that scripts start: an empty
// document of the first template (the 2D view's) with its child frame, not
// yet shown, that the creation methods of CGyroluxDoc then fill. A creation
// that failed takes the document and its frame away again; one that succeeded
// shows the frame with the project's name as the title.

#include <string>

class CGyroluxDoc;
struct CreateProjectValues;
class CMultiDocTemplate;
class QWidget;

struct NewEmptyDocument {
    CGyroluxDoc* doc = nullptr;
    QWidget* frame = nullptr;  // null when the template makes no frames (headless)
    CMultiDocTemplate* docTemplate = nullptr;
};

// A new document with its frame (not shown, no initial update) and the
// template's default title; on failure "Failed to create empty document." and
// a record with no document (nothing is left behind).
NewEmptyDocument CreateNewEmptyDocument();

// A creation failed: the frame and the document go.
void DestroyNewEmptyDocument(const NewEmptyDocument& created);

// A creation succeeded: the title becomes the project's file name, the
// document is marked modified and its frame is shown and made active.
void ShowNewEmptyDocument(const NewEmptyDocument& created);

// The names a functional project made in targetFolder (ending with '/') would
// write that are there already: the header "untitled.fmr", the first slice
// file of stcPrefix and, with the pseudo anatomy, the first-volume project's
// files. Empty when the folder holds none of them.
std::string ExistingProjectFileIn(const std::string& targetFolder, const std::string& stcPrefix, bool pseudoAMR);
// The same for an anatomical project: a volume's "untitled.vmr" and
// "untitled_VMR.pos", a slice stack's "untitled.amr" (each saved under that
// name when the script saves the new document).
std::string ExistingAnatomicalProjectFileIn(const std::string& targetFolder, bool vmr);

// The file type a script names as the creation takes it: "DICOM", "ANALYZE",
// "SIEMENS" (also "IMA"), "GE_I", "GE_MR" and "BMP256", or the name of a user
// file format (a .uff description the program finds), each matched without
// regard to ASCII letter case and given back as the creation spells it. False
// for any other, with the refusal that names the type given and the types
// taken.
bool ScriptCreationFileType(const std::string& given, std::string& type, std::string& refusal);

// The Create Project values of a script's creation: the file type
// (ScriptCreationFileType: "IMA" becomes "SIEMENS"; a type it refuses is kept
// as given), the first file with its folder (a bare name lies in
// the current folder), the name prefix (the file name with '.' made '_'),
// alphanumeric sorting of the source folder, first file and volume 1 without
// padding, nothing deleted. An anatomical project's target is its source
// folder; a functional project's is targetFolder with a '/' at its end (the
// source folder when it is empty).
CreateProjectValues ScriptAnatomicalCreationValues(bool vmr, const std::string& fileType, const std::string& firstFile,
                                                   int slices, int swapBytes, int resX, int resY, int bytesPerPixel);
CreateProjectValues ScriptFunctionalCreationValues(const std::string& fileType, const std::string& firstFile,
                                                   int volumes, int skipVolumes, int createPseudoAMR, int slices,
                                                   const std::string& stcPrefix, int swapBytes, int resX, int resY,
                                                   int bytesPerPixel, const std::string& targetFolder, int mosaic,
                                                   int volumesInImage, int mosaicResX, int mosaicResY);

// The first source file of a script's creation looked at as the Create
// Project dialog looks at a chosen file (CreateProjectValues::
// ProbeFirstSourceFile), and what it tells taken into the values: what a
// header or a format description states wins over the script's numbers (the
// sizes, byte order and voxel type of an ANALYZE pair, its 4D or one-slice
// layout and voxel sizes; the sizes a DICOM, SLC or BSHORT header gives; the
// slice order of a user format); the sizes of other types (estimated from the
// file size, or a user format's description) fill the sizes the script left
// at 0. Everything
// else the script states stays: counts, prefix of the slice files, target,
// mosaic values and the alphanumeric file order. An ANALYZE image (.img) is
// looked at through its header beside it. A first file that does not exist is
// left to the creation, which reports it; false, after the probe's message,
// when the file exists but cannot be read as its type.
bool ProbeScriptFirstFile(CreateProjectValues& values);
