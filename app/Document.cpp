// CDocument: views, title, path, modified flag and the close protocol.
#include "app/Document.h"

#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "app/Registry.h"
#include "platform/MessageBox.h"
#include "platform/UnansweredDialogs.h"
#include "resources/CommandIds.h"

#include <QMdiSubWindow>
#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <memory>

CDocument::CDocument()
{
    OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    OnCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

CDocument::~CDocument()
{
    for (const QPointer<QWidget>& v : m_viewList)
        if (v)
            disconnect(v, nullptr, this, nullptr);
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

// ---- title, path, modified flag ---------------------------------------------------

void CDocument::SetTitle(const std::string& title)
{
    m_strTitle = title;
    emit TitleChanged(QString::fromStdString(title));
}

void CDocument::SetPathName(const std::string& path, bool bAddToMRU)
{
    m_strPathName = path;
    SetTitle(path);
    if (bAddToMRU)
        CDocManagerEx::AddToRecentFileList(path);
}

void CDocument::SetModifiedFlag(bool bModified)
{
    if (m_bModified == bModified)
        return;
    m_bModified = bModified;
    emit ModifiedChanged(bModified);
    emit UnsavedWorkChanged();
}

// ---- views ------------------------------------------------------------------------

void CDocument::AddView(QWidget* pView)
{
    if (pView == nullptr)
        return;
    for (const QPointer<QWidget>& v : m_viewList)
        if (v == pView)
            return;
    m_viewList.emplace_back(pView);
    connect(pView, &QObject::destroyed, this, [this, pView] { RemoveView(pView); });
}

void CDocument::RemoveView(QWidget* pView)
{
    const std::size_t before = m_viewList.size();
    m_viewList.erase(std::remove_if(m_viewList.begin(), m_viewList.end(),
                                    [pView](const QPointer<QWidget>& v) { return v.isNull() || v == pView; }),
                     m_viewList.end());
    if (before != m_viewList.size() && m_viewList.empty() && m_bAutoDelete && !m_bClosing) {
        // The last view went: the document closes once the current event is done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_viewList.empty() && !m_bClosing) {
                    m_bClosing = true;
                    if (m_pDocTemplate)
                        m_pDocTemplate->RemoveDocument(this);
                    deleteLater();
                }
            },
            Qt::QueuedConnection);
    }
}

std::vector<QWidget*> CDocument::GetViews() const
{
    std::vector<QWidget*> views;
    for (const QPointer<QWidget>& v : m_viewList)
        if (v)
            views.push_back(v.data());
    return views;
}

// ---- opening and saving: the document class gives the data --------------------------

bool CDocument::OnOpenDocument(const std::string& /*path*/)
{
    return false;
}

bool CDocument::OnNewDocument()
{
    return true;
}

bool CDocument::DoSave(const std::string& /*path*/, bool /*bReplace*/)
{
    return false;
}

bool CDocument::OnFileSave()
{
    if (m_strPathName.empty())
        return DoSave(std::string(), true);
    return DoSave(m_strPathName, true);
}

bool CDocument::OnFileSaveAs()
{
    return DoSave(std::string(), true);
}

// ---- closing ------------------------------------------------------------------------

namespace {
// The child frame that holds a view: the nearest MDI sub-window above it, else
// its top-level window.
QWidget* FrameOf(QWidget* view)
{
    for (QWidget* w = view; w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w))
            return w;
    return view->window();
}
}  // namespace

namespace {
// Whether the widget lies inside the frame.
bool Inside(const QWidget* widget, const QWidget* frame)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == frame)
            return true;
    return false;
}
}  // namespace

bool AskToSaveUnsavedWork(const std::vector<UnsavedWork>& work)
{
    // With nobody to answer (a program without a display, as at the end of an
    // unattended run) the answer is No: nothing is written over a file that
    // the script did not save itself, and the program can end.
    const unsigned answerWhenUnattended =
        DialogsAreRefused() || !MessageBoxesReachSomeone() ? MB_DEFBUTTON2 : MB_DEFBUTTON1;
    for (const UnsavedWork& w : work) {
        const int answer = GyMessageBox("Save changes to " + w.name + "?",
                                        MB_YESNOCANCEL | MB_ICONEXCLAMATION | answerWhenUnattended);
        if (answer == IDCANCEL)
            return false;
        if (answer == IDNO)
            continue;
        if (!w.save || !w.save())
            return false;
    }
    return true;
}

std::string NameWithFolderWhereShared(const std::string& name, const std::string& path,
                                      const std::vector<std::string>& otherPaths)
{
    const auto slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos || name.find(path) != std::string::npos)
        return name;
    const std::string fileName = path.substr(slash + 1);
    const std::string folder = path.substr(0, slash + 1);
    const bool shared = std::any_of(otherPaths.begin(), otherPaths.end(), [&](const std::string& other) {
        const auto s = other.find_last_of('/');
        return s != std::string::npos && other.substr(s + 1) == fileName && other.substr(0, s + 1) != folder;
    });
    if (!shared || fileName.empty())
        return name;
    // The file's name as a word of its own (not the end of another name).
    const auto partOfName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/';
    };
    for (std::size_t at = name.find(fileName); at != std::string::npos; at = name.find(fileName, at + 1)) {
        const std::size_t end = at + fileName.size();
        if ((at == 0 || !partOfName(name[at - 1])) && (end == name.size() || !partOfName(name[end])))
            return name.substr(0, at) + path + name.substr(end);
    }
    return name;
}

std::string CDocument::NameAmongOpenDocuments(const std::string& name) const
{
    std::vector<std::string> others;
    if (const CDocManagerEx* manager = CDocManagerEx::Instance())
        for (const CDocument* doc : manager->GetDocuments())
            if (doc != this)
                others.push_back(doc->GetPathName());
    return NameWithFolderWhereShared(name, m_strPathName, others);
}

std::vector<UnsavedWork> CDocument::GetUnsavedWork()
{
    std::vector<UnsavedWork> work;
    const bool dataChanged = IsModified();
    if (dataChanged) {
        std::string name = m_strPathName.empty() ? m_strTitle : m_strPathName;
        const auto b = name.find_first_not_of(' ');
        name = b == std::string::npos ? std::string("untitled") : name.substr(b);
        UnsavedWork w;
        w.kind = kUnsavedData;
        w.name = name;
        w.file = m_strPathName;
        const auto dot = name.find_last_of('.');
        const auto slash = name.find_last_of('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            w.extension = name.substr(dot);
        work.push_back(std::move(w));
    }
    GyRegistry().CollectUnsavedWork(*this, work);
    // The copy of the data names the copy of the protocol where that is kept
    // too (at one end the data is kept after the other pieces).
    auto protocolCopy = std::make_shared<std::string>();
    for (UnsavedWork& w : work)
        if (w.kind == kUnsavedProtocol && w.keep)
            w.keep = [keep = w.keep, protocolCopy](const std::string& path) {
                const bool kept = keep(path);
                *protocolCopy = kept ? path : std::string();
                return kept;
            };
    if (dataChanged) {
        QPointer<CDocument> self(this);
        work.front().save = [self] { return self && self->OnFileSave(); };
        work.front().keep = [self, protocolCopy](const std::string& path) {
            return self && self->SaveCopyTo(path, *protocolCopy);
        };
    }
    // Two pieces of work of two files of one name are told apart by folder.
    for (UnsavedWork& w : work)
        w.name = NameAmongOpenDocuments(w.name);
    return work;
}

std::vector<UnsavedWork> CDocument::GetUnsavedWork(const std::string& kind)
{
    std::vector<UnsavedWork> work = GetUnsavedWork();
    work.erase(std::remove_if(work.begin(), work.end(), [&](const UnsavedWork& w) { return w.kind != kind; }),
               work.end());
    return work;
}

bool CDocument::SaveModifiedWork(const std::string& kind)
{
    return AskToSaveUnsavedWork(GetUnsavedWork(kind));
}

bool CDocument::SaveCopyTo(const std::string& /*path*/, const std::string& /*protocolCopy*/)
{
    return false;
}

bool CDocument::CanCloseFrame(QWidget* pFrame)
{
    // Another frame still shows the document: this one may go once what only
    // it holds (the meshes of a surface window) is saved or dropped.
    for (QWidget* v : GetViews())
        if (FrameOf(v) != pFrame) {
            std::vector<UnsavedWork> held = GetUnsavedWork();
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [&](const UnsavedWork& w) { return !w.holder || !Inside(w.holder, pFrame); }),
                       held.end());
            return AskToSaveUnsavedWork(held);
        }
    return SaveModified();
}

bool CDocument::SaveModified()
{
    return AskToSaveUnsavedWork(GetUnsavedWork());
}

void CDocument::OnCloseDocument()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    std::vector<QWidget*> frames;
    for (QWidget* v : GetViews()) {
        QWidget* f = FrameOf(v);
        if (std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    }
    for (QWidget* f : frames)
        delete f;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
    delete this;
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

// ---- commands -------------------------------------------------------------------------

bool CDocument::ExecuteCommand(int id)
{
    if (CCmdTarget::ExecuteCommand(id))
        return true;
    return GyRegistry().ExecuteDocumentCommand(*this, id);
}

bool CDocument::UpdateCommand(CCmdUI& ui)
{
    if (CCmdTarget::UpdateCommand(ui))
        return true;
    return GyRegistry().UpdateDocumentCommand(*this, ui);
}

bool CDocument::HasCommandHandler(int id) const
{
    return CCmdTarget::HasCommandHandler(id) || GyRegistry().HasDocumentCommand(id);
}

#include "moc_Document.cpp"
