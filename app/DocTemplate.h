#pragma once
// CMultiDocTemplate: a multiple-document template. It makes documents of the one
// document class, a view for each (through its view factory) and the child
// frame that holds the view (through its frame factory), and keeps the list of
// its open documents. Template 127 pairs the document with the 2D view,
// template 130 with the 3D surface window.
//
// Without factories (tests, scripts, headless runs) a template makes documents
// with no window.

#include <functional>
#include <string>
#include <vector>

class CDocument;
class QWidget;

class CMultiDocTemplate {
public:
    // Makes a new, empty document of the program's document class.
    using DocumentFactory = std::function<CDocument*()>;
    // Makes the view of a document (parentless); null: no view.
    using ViewFactory = std::function<QWidget*(CDocument* pDoc)>;
    // Wraps the view in a child frame, shows it in the main window and returns
    // the frame; null: failure.
    using FrameFactory = std::function<QWidget*(CDocument* pDoc, QWidget* pView, CMultiDocTemplate* pTemplate)>;

    // nIDResource: 127 or 130; docString: the template's string
    // ("Gyrolux\nGyrolux\nGyrolux\nGyrolux Files (*.bmp)\n.bmp\nGyrolux.Document\nGyrolux Document").
    CMultiDocTemplate(unsigned nIDResource, const std::string& docString, ViewFactory viewFactory = {},
                      FrameFactory frameFactory = {});
    virtual ~CMultiDocTemplate();
    CMultiDocTemplate(const CMultiDocTemplate&) = delete;
    CMultiDocTemplate& operator=(const CMultiDocTemplate&) = delete;

    unsigned GetResourceID() const { return m_nIDResource; }

    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    // A field of the template's string; false when it is empty or missing.
    bool GetDocString(std::string& out, DocStringIndex index) const;

    // The document class of every template (set by the document library's
    // registration); a template may have its own.
    static void SetDefaultDocumentFactory(DocumentFactory f);
    void SetDocumentFactory(DocumentFactory f) { m_documentFactory = std::move(f); }
    void SetViewFactory(ViewFactory f) { m_viewFactory = std::move(f); }
    void SetFrameFactory(FrameFactory f) { m_frameFactory = std::move(f); }

    // Opens the file in a new document with a window (empty path: a new
    // document through OnNewDocument). Null when loading failed; nothing is
    // left open then.
    virtual CDocument* OpenDocumentFile(const std::string& path, bool bMakeVisible = true);

    // A document with no window and no file (the caller may delete it, or add
    // it to the template to have it listed); null when no document class was
    // registered.
    CDocument* CreateNewDocument();
    // Makes the view and child frame of a document; null frame when there is
    // no frame factory or it failed (the view, if any, is then deleted).
    QWidget* CreateNewFrame(CDocument* pDoc);
    // Whether documents of this template get child frames (false headless).
    bool HasFrameFactory() const { return static_cast<bool>(m_frameFactory); }
    // The title of the next untitled document ("untitled", "untitled2", ...).
    std::string NextUntitledTitle();

    void AddDocument(CDocument* pDoc);
    void RemoveDocument(CDocument* pDoc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docList; }

    // Asks every modified document to save; false when one was cancelled.
    bool SaveAllModified();
    // Closes every document (no save prompts).
    void CloseAllDocuments(bool bEndSession);

private:
    unsigned m_nIDResource;
    std::string m_strDocStrings;
    DocumentFactory m_documentFactory;
    ViewFactory m_viewFactory;
    FrameFactory m_frameFactory;
    std::vector<CDocument*> m_docList;
    int m_nUntitledCount = 0;
};
