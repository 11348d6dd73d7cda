#pragma once
// The multi-study GLM definition as scripts assemble it in the document
// (m_MultiStudyDef with the joined predictor names of each study's design
// matrix), its .mdm file, and its fit on the calling thread. A failure shows
// its message and returns false with it in `message`.

#include <string>

class CGyroluxDoc;

namespace gy {

// No study; z-transformation 1, no predictor separation (FMR and VMR
// documents only).
void ClearMultiStudyGLMDefinition(CGyroluxDoc& doc);

// Appends a study and its design matrix (a name without a folder is taken in
// the current directory). A file that does not exist drops the whole
// definition and is refused.
bool AddStudyAndDesignMatrix(CGyroluxDoc& doc, const std::string& study, const std::string& designMatrix,
                             std::string& message);

bool SaveMultiStudyGLMDefinitionFile(CGyroluxDoc& doc, const std::string& path, std::string& message);
// Replaces the definition by the file's once every study and design matrix
// it names was found; the predictor names of each design matrix are read.
bool LoadMultiStudyGLMDefinitionFile(CGyroluxDoc& doc, const std::string& path, std::string& message);

// Fits the definition on the calling thread into the .glm file named (FMR
// and VMR documents only), then shows the maps of the new GLM.
bool ComputeMultiStudyGLM(CGyroluxDoc& doc, const std::string& glmFile, std::string& message);

}  // namespace gy
