#pragma once
// CFileDialogEx: the file dialog behind every file prompt of the program.
//
// Takes the arguments of the framework's file dialog, including its filter
// strings ("desc|pattern|desc|pattern||"), and runs a QFileDialog. DoModal
// returns IDOK (1) when the user chose a file and IDCANCEL (2) otherwise.

#include "platform/MessageBox.h"  // IDOK, IDCANCEL

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

class QWidget;
class QFileDialog;

// Flags of a file prompt (the values of the framework's dialog description).
enum : unsigned {
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_NOCHANGEDIR = 0x00000008,
    OFN_ALLOWMULTISELECT = 0x00000200,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_CREATEPROMPT = 0x00002000,
    OFN_EXPLORER = 0x00080000,
};

class CFileDialogEx {
public:
    CFileDialogEx(bool bOpenFileDialog, const std::string& defExt = std::string(),
                  const std::string& fileName = std::string(),
                  unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  const std::string& filter = std::string(), QWidget* pParent = nullptr);
    virtual ~CFileDialogEx();
    CFileDialogEx(const CFileDialogEx&) = delete;
    CFileDialogEx& operator=(const CFileDialogEx&) = delete;

    // Runs the dialog; IDOK or IDCANCEL. Without a GUI application: IDCANCEL.
    virtual int DoModal();

    // Results (after IDOK).
    std::string GetPathName() const;   // the first chosen file, full path
    std::string GetFileName() const;   // its name with extension
    std::string GetFileExt() const;    // its extension without the dot
    std::string GetFileTitle() const;  // its name without extension
    std::string GetFolderPath() const;
    // All chosen files (multi-selection with OFN_ALLOWMULTISELECT).
    const std::vector<std::string>& GetPathNames() const { return m_aResults; }

    // Description of the prompt; may be changed before DoModal.
    bool m_bOpenFileDialog;
    std::string m_strDefExt;       // without the dot; empty: none
    std::string m_strFileName;     // proposed name (may include a folder)
    unsigned m_nFlags;
    std::string m_strFilter;       // "desc|pattern|...||"
    std::string m_strTitle;        // empty: the dialog's own title
    std::string m_strInitialDir;   // empty: the current directory
    int m_nFilterIndex = 1;        // 1-based selected filter, in and out
    QWidget* m_pParentWnd;

    // The name a prompt gives for a chosen path: a path that exists (a file
    // without extension, a folder) is taken as it is; the default extension
    // (with or without its dot) is added only to a name that does not exist
    // and has no extension of its own (a new file to save, or a typed name
    // whose file carries the extension).
    static std::string ApplyDefaultExtension(const std::string& path, const std::string& defExt);

    // The given path, or (when it is empty) the file chosen in an open
    // prompt (the file must exist) or a save prompt (asking before
    // overwriting); "" after Cancel.
    static std::string PathOrPrompt(const std::string& given, bool open, const std::string& defExt,
                                    const std::string& filter, QWidget* pParent);

    // Converts "desc|pat1;pat2|desc|pat||" to Qt's name filters, one per pair:
    // "desc (pat1 pat2)"; "*.*" becomes "*" (every file).
    static QStringList ConvertFilter(const std::string& filter);

    // Called with the dialog just before it runs (tests drive it from here).
    using ShowHook = void (*)(QFileDialog* dialog);
    static ShowHook SetShowHook(ShowHook hook);

private:
    class PromptDialog;
    std::vector<std::string> m_aResults;
};
