#include "statistics/ica/IcaFile.h"

#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "statistics/glm/GlmFileDocument.h"

namespace gy {

namespace {

const char* const kIcaFileFilter = "Cortex-based ICA file (*.ica)|*.ica||";

}  // namespace

bool SaveICAFile(CGyroluxDoc& doc, const std::string& path)
{
    if (doc.IsFMR())
        return false;
    std::string target = path;
    if (target.empty()) {
        CFileDialogEx prompt(false, "ica", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kIcaFileFilter,
                             doc.GetViewWidget());
        if (prompt.DoModal() != IDOK)
            return false;
        target = prompt.GetPathName();
    }
    GlmFileContent content;
    if (!GlmFileContentOfDocument(doc, 1, content))
        return false;
    std::string message;
    {
        GyWaitCursor wait;
        if (!WriteGlmFile(target, content, doc.m_pGLMMaps, message)) {
            GyErrorBox(message);
            return false;
        }
    }
    doc.m_GLM.fileVersion = 1;
    doc.m_strGLMFile = target;
    doc.m_bICALoaded = 1;
    return true;
}

bool ReadICAFile(CGyroluxDoc& doc, const std::string& path)
{
    if (!ReadGLMFile(doc, path))
        return false;
    doc.m_bICALoaded = 1;
    return true;
}

void OnLoadICA(CGyroluxDoc& doc)
{
    CFileDialogEx prompt(true, "ica", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kIcaFileFilter, doc.GetViewWidget());
    if (prompt.DoModal() == IDOK)
        ReadICAFile(doc, prompt.GetPathName());
}

}  // namespace gy
