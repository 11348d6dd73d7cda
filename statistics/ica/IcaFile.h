#pragma once
// The ICA file (.ica): the document's GLM state as a version-1 file of the
// VTC kind (n + 2 maps, no inverse), and the reading of one through the GLM
// reader. Routines that tests and scripts call with no window.

#include <string>

class CGyroluxDoc;

namespace gy {

// Writes the component stack over the VTC box (an empty path asks for one);
// nothing for an FMR project. Marks the state as components and the document
// as holding ICA results. False after a message or when nothing was written.
bool SaveICAFile(CGyroluxDoc& doc, const std::string& path);

// Reads an .ica file through ReadGLMFile; the ICA-loaded flag is set only
// when the file was read.
bool ReadICAFile(CGyroluxDoc& doc, const std::string& path);

// "Load cbICA map...": the prompt, then ReadICAFile.
void OnLoadICA(CGyroluxDoc& doc);

}  // namespace gy
