#include "app/DocTemplate.h"

#include "app/Document.h"
#include "app/core/ReferencedFile.h"
#include "platform/MessageBox.h"
#include "platform/StepLimits.h"

#include <QPointer>

#include <QCloseEvent>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <new>

namespace {
// Watches a child frame: its caption follows the document's title, and closing
// the document's last frame asks to save a modified document first.
class FrameWatcher : public QObject {
public:
    FrameWatcher(CDocument* pDoc, QWidget* pFrame) : QObject(pFrame), m_pDoc(pDoc), m_pFrame(pFrame)
    {
        pFrame->installEventFilter(this);
        QObject::connect(pDoc, &CDocument::TitleChanged, pFrame,
                         [pFrame](const QString& title) { pFrame->setWindowTitle(title); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_pFrame && event->type() == QEvent::Close && m_pDoc && !m_pDoc->CanCloseFrame(m_pFrame)) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QPointer<CDocument> m_pDoc;
    QWidget* m_pFrame;
};
}  // namespace

CMultiDocTemplate::CMultiDocTemplate(unsigned nIDResource, const std::string& docString, ViewFactory viewFactory,
                                     FrameFactory frameFactory)
    : m_nIDResource(nIDResource),
      m_strDocStrings(docString),
      m_viewFactory(std::move(viewFactory)),
      m_frameFactory(std::move(frameFactory))
{
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // Documents still open at the end go with their template, windows first.
    std::vector<CDocument*> docs = m_docList;
    for (CDocument* pDoc : docs)
        pDoc->OnCloseDocument();
    m_docList.clear();
}

bool CMultiDocTemplate::GetDocString(std::string& out, DocStringIndex index) const
{
    out.clear();
    std::size_t start = 0;
    for (int i = 0; i < static_cast<int>(index); ++i) {
        start = m_strDocStrings.find('\n', start);
        if (start == std::string::npos)
            return false;
        ++start;
    }
    const std::size_t end = m_strDocStrings.find('\n', start);
    out = m_strDocStrings.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !out.empty();
}

namespace {
CMultiDocTemplate::DocumentFactory& DefaultDocumentFactory()
{
    static CMultiDocTemplate::DocumentFactory factory;
    return factory;
}
}  // namespace

void CMultiDocTemplate::SetDefaultDocumentFactory(DocumentFactory f)
{
    DefaultDocumentFactory() = std::move(f);
}

CDocument* CMultiDocTemplate::CreateNewDocument()
{
    if (m_documentFactory)
        return m_documentFactory();
    if (DefaultDocumentFactory())
        return DefaultDocumentFactory()();
    return nullptr;
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc)
{
    if (pDoc && std::find(m_docList.begin(), m_docList.end(), pDoc) == m_docList.end()) {
        m_docList.push_back(pDoc);
        pDoc->SetDocTemplate(this);
    }
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    auto it = std::find(m_docList.begin(), m_docList.end(), pDoc);
    if (it != m_docList.end()) {
        m_docList.erase(it);
        pDoc->SetDocTemplate(nullptr);
    }
}

std::string CMultiDocTemplate::NextUntitledTitle()
{
    const std::string title = "untitled" + (m_nUntitledCount ? std::to_string(m_nUntitledCount + 1) : std::string());
    ++m_nUntitledCount;
    return title;
}

QWidget* CMultiDocTemplate::CreateNewFrame(CDocument* pDoc)
{
    if (!m_frameFactory)
        return nullptr;
    QWidget* pView = m_viewFactory ? m_viewFactory(pDoc) : nullptr;
    if (pView)
        pDoc->AddView(pView);
    QWidget* pFrame = m_frameFactory(pDoc, pView, this);
    if (pFrame == nullptr && pView) {
        pDoc->RemoveView(pView);
        delete pView;
    }
    if (pFrame)
        new FrameWatcher(pDoc, pFrame);
    return pFrame;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const std::string& given, bool bMakeVisible)
{
    // The document's path is absolute: a relative name means the current
    // folder now, before opening changes it.
    const std::string path = gy::AbsolutePath(given);
    CDocument* pDoc = CreateNewDocument();
    if (pDoc == nullptr)
        return nullptr;
    // The document stays alive while its views come and go during loading.
    pDoc->m_bAutoDelete = false;
    AddDocument(pDoc);

    QWidget* pFrame = CreateNewFrame(pDoc);
    if (m_frameFactory && pFrame == nullptr) {
        RemoveDocument(pDoc);
        delete pDoc;
        return nullptr;
    }

    bool ok;
    if (path.empty()) {
        // A new document's window appears once the document is made, not
        // empty behind the wizard that makes it.
        if (pFrame)
            pFrame->hide();
        pDoc->SetTitle("untitled" + (m_nUntitledCount ? std::to_string(m_nUntitledCount + 1) : std::string()));
        ok = pDoc->OnNewDocument();
        if (ok)
            ++m_nUntitledCount;
    } else {
        // A file larger than the memory left fails its open with a message;
        // the program and its other documents go on.
        try {
            ok = pDoc->OnOpenDocument(path);
        } catch (const std::bad_alloc&) {
            ok = false;
            GyMessageBox(StepEndedMessage("the opening of > " + path + " <", std::current_exception()),
                         MB_OK | MB_ICONERROR);
        }
        if (ok)
            pDoc->SetPathName(path, true);
    }

    if (!ok) {
        // Nothing half-loaded stays open: the window goes with the document.
        RemoveDocument(pDoc);
        delete pFrame;  // deletes the view, which leaves the document
        delete pDoc;
        return nullptr;
    }
    pDoc->m_bAutoDelete = true;
    if (pFrame && bMakeVisible)
        pFrame->show();
    return pDoc;
}

bool CMultiDocTemplate::SaveAllModified()
{
    std::vector<CDocument*> docs = m_docList;
    for (CDocument* pDoc : docs)
        if (!pDoc->SaveModified())
            return false;
    return true;
}

void CMultiDocTemplate::CloseAllDocuments(bool /*bEndSession*/)
{
    std::vector<CDocument*> docs = m_docList;
    for (CDocument* pDoc : docs)
        pDoc->OnCloseDocument();
}
