#pragma once
// CDocManagerEx: the document manager. Owns the document templates, opens files
// through the first template, and makes the framework's own prompts use
// CFileDialogEx.

#include <functional>
#include <string>
#include <vector>

class CFileDialogEx;
class CGyroluxDoc;
class CMultiDocTemplate;

class CDocManagerEx {
public:
    CDocManagerEx();
    virtual ~CDocManagerEx();  // deletes the templates
    CDocManagerEx(const CDocManagerEx&) = delete;
    CDocManagerEx& operator=(const CDocManagerEx&) = delete;

    // The application's document manager (the last one constructed and alive).
    static CDocManagerEx* Instance();

    // Takes ownership. The first template added opens every file.
    void AddDocTemplate(CMultiDocTemplate* pTemplate);
    const std::vector<CMultiDocTemplate*>& GetTemplates() const { return m_templateList; }
    CMultiDocTemplate* GetFirstTemplate() const;

    // A new CFileDialogEx (open or save, no default extension, no file name,
    // flags hide-read-only and overwrite-prompt, no filter); the caller deletes it.
    virtual CFileDialogEx* CreateFileDialog(bool bOpenFileDialog);
    // The framework's prompt for its own commands: only "All Files (*.*)".
    virtual bool DoPromptFileName(std::string& fileName, unsigned nIDSTitle, unsigned lFlags,
                                  bool bOpenFileDialog, CMultiDocTemplate* pTemplate);

    // Opens a file: activates the document when it is already open, otherwise
    // opens it through the first template. Null on failure.
    virtual CGyroluxDoc* OpenDocumentFile(const std::string& path);
    // File > New through the first template.
    CGyroluxDoc* OnFileNew();

    bool SaveAllModified();
    void CloseAllDocuments(bool bEndSession);
    int GetOpenDocumentCount() const;
    std::vector<CGyroluxDoc*> GetDocuments() const;

    // The recent-file list of the application (set by the application); the
    // documents call it when their path name is set.
    static void SetAddToRecentFileList(std::function<void(const std::string&)> f);
    static void AddToRecentFileList(const std::string& path);
    // Activates a document's window (set by the application); the manager calls
    // it when a file that is already open is opened again.
    static void SetActivateDocument(std::function<void(CGyroluxDoc*)> f);

private:
    std::vector<CMultiDocTemplate*> m_templateList;
};

// The Open prompt's filter string and default extension for a DefaultOpenType
// value (exact comparison: only the all-lower and all-upper forms match).
struct OpenPromptFilter {
    std::string strFilter;
    std::string strDefExt;
};
OpenPromptFilter GetOpenPromptFilter(const std::string& defaultOpenType);

// The application's Open prompt: the filter ordered by DefaultOpenType, its
// default extension, the system's title. On OK sets fileName and returns true.
bool DoOpenPrompt(const std::string& defaultOpenType, std::string& fileName, unsigned lFlags,
                  bool bOpenFileDialog);

// Framework string ids used by the prompts.
enum : unsigned { AFX_IDS_OPENFILE = 0xF000, AFX_IDS_SAVEFILE = 0xF001, AFX_IDS_ALLFILTER = 0xF002 };
// The framework's texts of those ids ("Open", "Save As", "All Files (*.*)").
std::string LoadFrameworkString(unsigned nID);
