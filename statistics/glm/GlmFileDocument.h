#pragma once
// The document's GLM to and from .glm files, and its component stack to .ica
// files: building the file content from the document and taking a file's
// content over. Routines that tests and scripts call with no window; each
// shows its own messages.

#include "statistics/glm/GlmFile.h"

#include <string>

class CGyroluxDoc;

namespace gy {

// The file content of the document's GLM state in the given version, with
// the project's dimensions or the VTC box. False after a message when the
// document holds no GLM of its own size.
bool GlmFileContentOfDocument(const CGyroluxDoc& doc, int version, GlmFileContent& content);

// Writes the document's GLM state as a file of the given version (2: .glm,
// 1: .ica; an empty path asks for one with that kind's filter) and makes it
// the document's GLM file; `written` is the path. False after a message or
// when the prompt was cancelled.
bool WriteDocumentGlmFile(CGyroluxDoc& doc, const std::string& path, int version, std::string& written);

// Writes the GLM as a version-2 file (an empty path asks for one) and makes
// it the document's GLM file. A component stack is refused with a message.
bool SaveGLMFile(CGyroluxDoc& doc, const std::string& path);

// Replaces the document's GLM by the file's when the whole file was read
// (a refused file leaves the previous GLM); the contrast table is emptied and
// two-set coding switched off; in a volume the first study's VTC is loaded
// (studyVTCLinked, when given, says false when it could not be, after the
// loader's message).
bool ReadGLMFile(CGyroluxDoc& doc, const std::string& path, bool* studyVTCLinked = nullptr);

// "File > Load GLM...": the prompt, then ReadGLMFile; a GLM read clears the
// ICA-loaded flag.
void OnLoadGLM(CGyroluxDoc& doc);

// The file name part of the document's GLM file ("" when there is none).
std::string GLMFileTitle(const CGyroluxDoc& doc);

}  // namespace gy
