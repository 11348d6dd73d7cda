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

#include <functional>
#include <string>
#include <vector>

class CMultiDocTemplate;

// Something the user changed that a save can keep and a close would lose: the
// document's own data, a secondary volume, a mesh of the surface window, an
// edited protocol, a computed GLM, the script editor's text. Every question
// before it is dropped ("Save changes to ...?") names it, Yes runs save, and
// where nobody can be asked (the end of a session, a termination signal) keep
// writes a copy of it under a name that says so.
struct UnsavedWork {
    std::string kind;       // what it is to the program (kUnsaved... below)
    std::string name;       // as the question names it: "/d/seg.vmr", "the secondary volume /d/p.vmr"
    std::string file;       // the file a save writes ("" when a save asks for a name)
    std::string extension;  // of a kept copy (".vmr", ".srf")
    // The window that holds it (closing that window loses it); null: the document.
    QPointer<QWidget> holder;
    // Saves it where the user would (a prompt where it has no file yet);
    // false on Cancel or failure, after a message.
    std::function<bool()> save;
    // Writes a copy to the path and changes nothing else (its name and changed
    // state stay); false on failure.
    std::function<bool(const std::string& path)> keep;
};

// The kinds of unsaved work.
inline constexpr const char* kUnsavedData = "data";
inline constexpr const char* kUnsavedSecondaryVolume = "secondary volume";
inline constexpr const char* kUnsavedMesh = "mesh";
inline constexpr const char* kUnsavedProtocol = "protocol";
inline constexpr const char* kUnsavedGLM = "GLM";
inline constexpr const char* kUnsavedMaps = "maps";
inline constexpr const char* kUnsavedScript = "script";

// Asks "Save changes to <name>?" about each piece of work in turn: Yes saves
// it (a save that fails or is cancelled stops the questions: false), No drops
// it, Cancel answers false. With nobody to answer (a box that reaches nobody,
// a dialog that is refused: UnansweredDialogs.h) the answer is No.
bool AskToSaveUnsavedWork(const std::vector<UnsavedWork>& work);

// The name of something of the file at `path` as the program shows it (a
// question, the record of a kept copy, the Window menu): where one of
// `otherPaths` has the same file name in another folder, the file's name in
// `name` is given its folder ("the GLM fitted to r2.fmr" -> "the GLM fitted
// to /d/a/r2.fmr", "r2.fmr:2" -> "/d/a/r2.fmr:2"); else `name` as it is.
std::string NameWithFolderWhereShared(const std::string& name, const std::string& path,
                                      const std::vector<std::string>& otherPaths);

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

    // ---- unsaved work ---------------------------------------------------------------
    // Everything of the document that a close would lose: its own data while it
    // is modified, then what the subsystems hold for it (the registry's
    // unsaved-work sources, app/Registry.h).
    std::vector<UnsavedWork> GetUnsavedWork();
    // The work of one kind (kUnsaved...).
    std::vector<UnsavedWork> GetUnsavedWork(const std::string& kind);
    bool HasUnsavedWork() { return !GetUnsavedWork().empty(); }
    // `name` (a piece of its work, a window's title) with the document's folder
    // where another open document has a file of the same name
    // (NameWithFolderWhereShared).
    std::string NameAmongOpenDocuments(const std::string& name) const;
    // Before a step replaces or drops the work of one kind (loading a mesh over
    // the meshes, a secondary volume over the secondary volume): asks to save
    // it; false when the user cancels (the step then does nothing).
    bool SaveModifiedWork(const std::string& kind);
    // Tells the windows that the document's unsaved work changed (their titles
    // show it with "*"); the subsystems call it when their work changes.
    void NotifyUnsavedWorkChanged() { emit UnsavedWorkChanged(); }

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
    // Asks "Save changes to ...?" about every piece of unsaved work; false when
    // the user cancels or a save fails. With nobody to answer
    // (UnansweredDialogs.h): No.
    virtual bool SaveModified();
    // Writes a copy of the document's own data to path (no name, no changed
    // state changes); the kept copy of an end without questions. protocolCopy:
    // the kept copy of the document's unsaved protocol, which the copy names
    // in place of the protocol's file ("" none kept).
    virtual bool SaveCopyTo(const std::string& path, const std::string& protocolCopy = std::string());
    // Closes every frame of the document and deletes it.
    virtual void OnCloseDocument();
    // Whether the frame may close: asks to save everything when it is the last
    // frame, else what only that frame holds (the meshes of a surface window).
    bool CanCloseFrame(QWidget* pFrame);

    // Commands: the document's own handlers first, then the document commands
    // that subsystems added to the registry (app/Registry.h).
    bool ExecuteCommand(int id) override;
    bool UpdateCommand(CCmdUI& ui) override;
    bool HasCommandHandler(int id) const override;

signals:
    void TitleChanged(const QString& title);
    void ModifiedChanged(bool modified);
    void UnsavedWorkChanged();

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
