#include "app/DocManagerEx.h"

#include "app/core/ReferencedFile.h"
#include "app/DocTemplate.h"
#include "app/FileDialogEx.h"
#include "app/Document.h"
#include "platform/ByteReader.h"
#include "platform/FileIdentity.h"
#include "platform/MessageBox.h"
#include "platform/StoredNames.h"

#include <algorithm>
#include <memory>

namespace {
CDocManagerEx* s_pInstance = nullptr;
}  // namespace

std::string LoadFrameworkString(unsigned nID)
{
    switch (nID) {
    case AFX_IDS_OPENFILE:
        return "Open";
    case AFX_IDS_SAVEFILE:
        return "Save As";
    case AFX_IDS_ALLFILTER:
        return "All Files (*.*)";
    default:
        return std::string();
    }
}

CDocManagerEx::CDocManagerEx()
{
    s_pInstance = this;
}

CDocManagerEx::~CDocManagerEx()
{
    for (CMultiDocTemplate* t : m_templateList)
        delete t;
    m_templateList.clear();
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

CDocManagerEx* CDocManagerEx::Instance()
{
    return s_pInstance;
}

void CDocManagerEx::AddDocTemplate(CMultiDocTemplate* pTemplate)
{
    if (pTemplate && std::find(m_templateList.begin(), m_templateList.end(), pTemplate) == m_templateList.end())
        m_templateList.push_back(pTemplate);
}

CMultiDocTemplate* CDocManagerEx::GetFirstTemplate() const
{
    return m_templateList.empty() ? nullptr : m_templateList.front();
}

CFileDialogEx* CDocManagerEx::CreateFileDialog(bool bOpenFileDialog)
{
    return new CFileDialogEx(bOpenFileDialog, std::string(), std::string(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                             std::string(), nullptr);
}

bool CDocManagerEx::DoPromptFileName(std::string& fileName, unsigned nIDSTitle, unsigned lFlags,
                                     bool bOpenFileDialog, CMultiDocTemplate* /*pTemplate*/)
{
    std::unique_ptr<CFileDialogEx> dlg(CreateFileDialog(bOpenFileDialog));
    dlg->m_strTitle = LoadFrameworkString(nIDSTitle);
    dlg->m_nFlags |= lFlags;
    dlg->m_strFilter = LoadFrameworkString(AFX_IDS_ALLFILTER) + "|*.*||";
    dlg->m_strFileName = fileName;
    const int rc = dlg->DoModal();
    if (rc != IDOK)
        return false;
    fileName = dlg->GetPathName();
    return true;
}

CDocument* CDocManagerEx::OpenDocumentFile(const std::string& given)
{
    if (given.empty())
        return nullptr;
    // A name that the file prompt or the command line read as text from bytes
    // that were not UTF-8 names another file than the one chosen.
    if (gy::HoldsReplacementMark(given)) {
        GyErrorBox("ERROR: The file name > " + given +
                   " < is not the name the file has: its folder or file name is not UTF-8 text (U+FFFD stands "
                   "where its bytes were). The file was not opened; rename it to UTF-8 (for example with convmv).");
        return nullptr;
    }
    // A relative name means the current folder now, before anything changes it.
    const std::string path = gy::AbsolutePath(given);
    // A named pipe or a device is no document: refused without being opened
    // (an open for reading would wait for a writer).
    if (const ReadableFileState state = InspectReadableFile(path); state.kind == ReadableFileState::Refused) {
        GyErrorBox("ERROR: The file > " + path + " < " + state.reason + "; it was not opened.");
        return nullptr;
    }
    for (CDocument* pDoc : GetDocuments()) {
        if (!pDoc->GetPathName().empty() && SameFile(pDoc->GetPathName(), path)) {
            g_hookActivateDocument(pDoc);
            return pDoc;
        }
    }
    CMultiDocTemplate* pTemplate = GetFirstTemplate();
    if (pTemplate == nullptr)
        return nullptr;
    return pTemplate->OpenDocumentFile(path);
}

CDocument* CDocManagerEx::OnFileNew()
{
    CMultiDocTemplate* pTemplate = GetFirstTemplate();
    if (pTemplate == nullptr)
        return nullptr;
    return pTemplate->OpenDocumentFile(std::string());
}

bool CDocManagerEx::SaveAllModified()
{
    for (CMultiDocTemplate* t : m_templateList)
        if (!t->SaveAllModified())
            return false;
    return true;
}

void CDocManagerEx::CloseAllDocuments(bool bEndSession)
{
    for (CMultiDocTemplate* t : m_templateList)
        t->CloseAllDocuments(bEndSession);
}

int CDocManagerEx::GetOpenDocumentCount() const
{
    return static_cast<int>(GetDocuments().size());
}

std::vector<CDocument*> CDocManagerEx::GetDocuments() const
{
    std::vector<CDocument*> docs;
    for (CMultiDocTemplate* t : m_templateList)
        docs.insert(docs.end(), t->GetDocuments().begin(), t->GetDocuments().end());
    return docs;
}

GyHook<void(const std::string&)> g_hookAddToRecentFileList;
GyHook<void(const std::string&)> g_hookRemoveFromRecentFileList;
GyHook<void(CDocument*)> g_hookActivateDocument;

void CDocManagerEx::AddToRecentFileList(const std::string& path)
{
    g_hookAddToRecentFileList(path);
}

void CDocManagerEx::RemoveFromRecentFileList(const std::string& path)
{
    g_hookRemoveFromRecentFileList(path);
}

OpenPromptFilter GetOpenPromptFilter(const std::string& type)
{
    if (type == ".vmr" || type == ".VMR")
        return {"3D MRI volumes (*.vmr)|*.vmr|Functional MRI data sets (*.fmr)|*.fmr|Anatomical MRI volumes "
                "(*.amr)|*.amr|All files (*.*)|*.*||",
                "vmr"};
    if (type == ".fmr" || type == ".FMR")
        return {"Functional MRI data sets (*.fmr)|*.fmr|3D MRI volumes (*.vmr)|*.vmr|Anatomical MRI volumes "
                "(*.amr)|*.amr|All files (*.*)|*.*||",
                "fmr"};
    if (type == ".amr" || type == ".AMR")
        return {"Anatomical MRI volumes (*.amr)|*.amr|Functional MRI data sets (*.fmr)|*.fmr|3D MRI volumes "
                "(*.vmr)|*.vmr|All files (*.*)|*.*||",
                "amr"};
    return {"All files (*.*)|*.*|Functional MRI data sets (*.fmr)|*.fmr|3D MRI volumes (*.vmr)|*.vmr|Anatomical "
            "MRI volumes (*.amr)|*.amr||",
            ""};
}

bool DoOpenPrompt(const std::string& defaultOpenType, std::string& fileName, unsigned lFlags, bool bOpenFileDialog)
{
    const OpenPromptFilter f = GetOpenPromptFilter(defaultOpenType);
    CFileDialogEx dlg(bOpenFileDialog, f.strDefExt, std::string(), lFlags, f.strFilter, nullptr);
    if (dlg.DoModal() != IDOK)
        return false;
    fileName = dlg.GetPathName();
    return true;
}
