/*
 * Builds, saves, loads and fits the multi-study GLM definition that the document holds in
 * m_MultiStudyDef. Studies are added one at a time or read together from a .mdm file, and the fit
 * gets a copy of the result. m_astrMDMPredictorNames runs parallel to the study list, so code that
 * changes one has to change the other. MssRefuse shows a refusal and hands its text back to the
 * caller.
 */
#include "statistics/glm/MultiStudyScriptMethods.h"

#include "app/core/ReferencedFile.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "statistics/glm/GlmScriptMethods.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/glm/MultiStudyGlm.h"
#include "view2d/timecourses/RtcFile.h"

#include <filesystem>
#include <system_error>

namespace gy {

namespace {

bool MssRefuse(const std::string& text, std::string& message)
{
    message = text;
    GyErrorBox(text);
    return false;
}

bool MssFileExists(const std::string& path)
{
    // With the error_code overload a path that can not be examined counts as not found instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The joined predictor names of a design matrix (" " when they can not be read).
std::string MssPredictorNames(const std::string& designMatrix)
{
    std::string ignored;
    return ReadRTCPredictorNames(designMatrix, ignored);
}

}  // namespace

void ClearMultiStudyGLMDefinition(CGyroluxDoc& doc)
{
    if (!doc.IsVMR() && !doc.IsFMR())
        return;
    ClearMultiStudyDefinition(doc.m_MultiStudyDef);
    doc.m_MultiStudyDef.zTransformation = 1;
    doc.m_MultiStudyDef.separation = 0;
    doc.m_astrMDMPredictorNames.clear();
}

bool AddStudyAndDesignMatrix(CGyroluxDoc& doc, const std::string& study, const std::string& designMatrix,
                             std::string& message)
{
    // Names the script gives, fixed now (absolute) so that no later change
    // of the current folder makes them name other files.
    const std::string studyPath = AbsolutePath(study);
    const std::string designPath = AbsolutePath(designMatrix);
    std::string refusal;
    if (!MssFileExists(studyPath))
        refusal = "ERROR in \"AddStudyAndDesignMatrix\": Study file name  \"" + studyPath + "\" not found! ";
    else if (!MssFileExists(designPath))
        refusal = "ERROR in \"AddStudyAndDesignMatrix\": Design matrix file name  \"" + designPath + "\" not found! ";
    // One missing file also discards the studies added before it, so a script can not go on to fit
    // a partial list.
    if (!refusal.empty()) {
        ClearMultiStudyDefinition(doc.m_MultiStudyDef);
        doc.m_astrMDMPredictorNames.clear();
        return MssRefuse(refusal, message);
    }
    MultiStudyDefinition& def = doc.m_MultiStudyDef;
    def.studyFiles.push_back(studyPath);
    def.designFiles.push_back(designPath);
    // Pads or trims the names to the studies before this one, so that the new entry gets its
    // study's index: for a third study with no names yet, the resize makes two blank entries and
    // the push fills index 2.
    doc.m_astrMDMPredictorNames.resize(def.studyFiles.size() - 1);
    doc.m_astrMDMPredictorNames.push_back(MssPredictorNames(designPath));
    return true;
}

bool SaveMultiStudyGLMDefinitionFile(CGyroluxDoc& doc, const std::string& path, std::string& message)
{
    // Checked before the write, so that a refusal leaves the files on disk as they were.
    const std::string refused =
        MultiStudyOutputOverInput(doc, doc.m_MultiStudyDef, path, "the save of the multi-study definition");
    if (!refused.empty())
        return MssRefuse(refused, message);
    std::string error;
    if (!WriteMdmFile(path, doc.m_MultiStudyDef, error))
        return MssRefuse(error, message);
    // The definition is now that file's: a fit must not write over it.
    doc.m_MultiStudyDef.definitionFile = HeldFilePath(path);
    return true;
}

bool LoadMultiStudyGLMDefinitionFile(CGyroluxDoc& doc, const std::string& path, std::string& message)
{
    // Read and resolved in a local first, so that a failure of either step leaves the document's
    // definition and names unchanged.
    MultiStudyDefinition def;
    std::string error;
    if (!ReadMdmFile(path, def, error))
        return MssRefuse(error, message);
    if (!ResolveMDMReferencedFiles(def, AbsolutePath(path), error))
        return MssRefuse(error, message);
    def.definitionFile = HeldFilePath(path);
    doc.m_MultiStudyDef = def;
    doc.m_astrMDMPredictorNames.clear();
    for (const std::string& design : def.designFiles)
        doc.m_astrMDMPredictorNames.push_back(MssPredictorNames(design));
    return true;
}

bool ComputeMultiStudyGLM(CGyroluxDoc& doc, const std::string& glmFile, std::string& message)
{
    // Other kinds of document return true without a fit and without a message.
    if (!doc.IsVMR() && !doc.IsFMR())
        return true;
    if (doc.m_MultiStudyDef.Studies() == 0)
        return MssRefuse("ERROR: The multi-study GLM definition holds no study.", message);
    if (glmFile.empty())
        return MssRefuse("ERROR: No GLM file name given.", message);
    doc.m_strMultiStudyGLMFile = glmFile;
    MultiStudyGlmRequest request;
    request.def = doc.m_MultiStudyDef;
    request.glmFile = glmFile;
    bool finished = false;
    // The task shows its own messages, so the general text is only returned here; MssRefuse would
    // open a second box.
    if (!gy::RunMultiStudyGLMTask(doc, request, finished)) {
        message = "The multi-study GLM could not be computed.";
        return false;
    }
    return ShowGLM(doc, message);
}

}  // namespace gy
