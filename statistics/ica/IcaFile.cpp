/*
 * Saves and loads the document's components through the GLM file routines, setting m_bICALoaded
 * after those report success, so a failed call leaves the flag as this code found it.
 */
#include "statistics/ica/IcaFile.h"

#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "statistics/glm/GlmFileDocument.h"

namespace gy {

bool SaveICAFile(CGyroluxDoc& doc, const std::string& path)
{
    if (doc.IsFMR())
        return false;
    std::string written;
    if (!WriteDocumentGlmFile(doc, path, 1, written))
        return false;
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
    // Cancelling the prompt reads nothing; the outcome of the read is not passed on.
    if (prompt.DoModal() == IDOK)
        ReadICAFile(doc, prompt.GetPathName());
}

}  // namespace gy
