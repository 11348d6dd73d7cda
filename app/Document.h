#pragma once
// CDocument: the framework part of a document: its views, its title, its path
// name, its modified flag and its template, and the open, save and close
// protocol the document manager, the templates and the child frames drive. The
// program's one document class (CGyroluxDoc, document/GyroluxDoc.h) derives
// from it and gives the data; everything below the document in the order of
// libraries (templates, document manager, task runner) knows only this class.

#include "platform/CmdTarget.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class CMultiDocTemplate;

class CDocument : public QObject, public CCmdTarget {
    Q_OBJECT

public:
    CDocument();
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // ---- views ------------------------------------------------------------
    void AddView(QWidget* pView);
    void RemoveView(QWidget* pView);
    std::vector<QWidget*> GetViews() const;

    // ---- title, path, modified flag, template ---------------------------------
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path name (the one plain Save writes to); with bAddToMRU the
    // file goes into the recent-file list.
    virtual void SetPathName(const std::string& path, bool bAddToMRU = true);
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool bModified = true);

    CMultiDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    void SetDocTemplate(CMultiDocTemplate* pTemplate) { m_pDocTemplate = pTemplate; }

    // When the last view goes the document closes itself (default true).
    bool m_bAutoDelete = true;

    // ---- opening, saving, closing -------------------------------------------------
    // Loads the file; false (the document is then deleted) when it cannot be loaded.
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnNewDocument();
    // Save (path given) or Save As (empty path: prompts). False on cancel or
    // failure; a failed save leaves the document modified.
    virtual bool DoSave(const std::string& path, bool bReplace = true);
    // File > Save, File > Save As, File > Close.
    virtual bool OnFileSave();
    virtual bool OnFileSaveAs();
    void OnFileClose();
    // Asks "Save changes to ...?" when modified; false when the user cancels
    // or the save fails. With nobody to answer (UnansweredDialogs.h): No.
    virtual bool SaveModified();
    // Closes every frame of the document and deletes it.
    virtual void OnCloseDocument();
    // Whether the frame may close: asks to save when it is the last frame.
    bool CanCloseFrame(QWidget* pFrame);

    // Commands: the document's own handlers first, then the document commands
    // that subsystems added to the registry (app/Registry.h).
    bool ExecuteCommand(int id) override;
    bool UpdateCommand(CCmdUI& ui) override;
    bool HasCommandHandler(int id) const override;

signals:
    void TitleChanged(const QString& title);
    void ModifiedChanged(bool modified);

protected:
    bool IsClosing() const { return m_bClosing; }

private:
    std::vector<QPointer<QWidget>> m_viewList;
    std::string m_strTitle;
    std::string m_strPathName;
    bool m_bModified = false;
    bool m_bClosing = false;
    CMultiDocTemplate* m_pDocTemplate = nullptr;
};
