#include "scripting/automation/AutomationObjects.h"

#include "app/DocManagerEx.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "platform/ScreenPlacement.h"
#include "platform/UnansweredDialogs.h"
#include "scripting/automation/AutomationGuard.h"
#include "view2d/timecourses/DocumentTimeCourseMethods.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>

GyHook<QMainWindow*()> g_hookAutomationMainWindow;
GyHook<void(const std::string& why)> g_hookEndKeepingUnsavedWork;

namespace {

std::map<int, ApplicationMemberBody>& ApplicationBodies()
{
    static std::map<int, ApplicationMemberBody> bodies;
    return bodies;
}

std::map<std::pair<int, MemberKind>, DocumentMemberBody>& DocumentBodies()
{
    static std::map<std::pair<int, MemberKind>, DocumentMemberBody> bodies;
    return bodies;
}

bool g_bAutomationExitPending = false;
bool g_bAutomationExitFromOutside = false;

void AutomationExitAttempt()
{
    // An attempt made sooner has closed it already.
    if (!g_bAutomationExitPending)
        return;
    // Not while a task, a script or another call runs: the close would take
    // their documents from under them.
    if (IsAutomationBusy()) {
        QTimer::singleShot(200, &AutomationExitAttempt);
        return;
    }
    const bool fromOutside = g_bAutomationExitFromOutside;
    // Until the close has ended, its questions are the only ones: other calls
    // are refused as busy and a further Exit is merged into this one.
    CAutomationCallScope closing;
    if (fromOutside && (!MessageBoxesReachSomeone() || DialogsAreRefused()) && g_hookEndKeepingUnsavedWork.IsSet()) {
        // Nobody can answer "Save changes?": the default answer would drop
        // the work. It is kept as at a termination signal.
        g_hookEndKeepingUnsavedWork(
            "Exit() called by a client of the session bus, with nobody at the screen to answer");
    } else if (QMainWindow* window = g_hookAutomationMainWindow()) {
        window->close();
    }
    g_bAutomationExitPending = false;
    g_bAutomationExitFromOutside = false;
}

HRESULT ObjectsNotAvailable(const AutomationMember& member, std::string& message)
{
    message = std::string(InterfaceName(member.iface)) + "::" + member.name + " is not available in this version.";
    return E_NOTIMPL;
}

HRESULT ObjectsActiveDocument(AutomationValue& result, std::string& message)
{
    CGyroluxDoc* doc = AutomationActiveDocument();
    if (!doc) {
        message = "no document is active.";
        return E_UNEXPECTED;
    }
    result = AutomationValue::Object(GetDocumentAutomation(*doc));
    return S_OK;
}

HRESULT ObjectsCurrentFolder(AutomationValue& result)
{
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    if (ec) {
        GyMessageBox("ERROR: Unable to get current working directory.");
        folder.clear();
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    result = AutomationValue::String(folder);
    return S_OK;
}

// The kinds of the member table that a document is of (a volume with a
// linked VTC is both of its kinds).
unsigned ObjectsDocumentKinds(const CGyroluxDoc& doc)
{
    if (doc.IsFMR())
        return kFunctionalProject;
    if (doc.IsVMR())
        return kAnatomicalVolume | (DocHasVolumeTimeCourse(doc) ? kVolumeWithVtc : 0u);
    if (doc.IsAMR())
        return kSliceStack;
    return kSingleImage;
}

// Why a member that works on other kinds of document does not run on this
// one; "" when it takes the document's kind.
std::string ObjectsWrongKind(const AutomationMember& member, const CGyroluxDoc& doc)
{
    if (member.documentKinds & ObjectsDocumentKinds(doc))
        return {};
    std::string kind;
    if (doc.IsFMR())
        kind = "a functional project (.fmr)";
    else if (doc.IsVMR())
        kind = member.documentKinds & kVolumeWithVtc ? "an anatomical volume (.vmr) without a linked VTC"
                                                     : "an anatomical volume (.vmr)";
    else if (doc.IsAMR())
        kind = "an anatomical slice stack (.amr)";
    else
        kind = "a single image (" + doc.m_strDataType + ")";
    return "the document " + doc.m_strFileName + " is " + kind + "; this member works on " +
           DocumentKindsText(member.documentKinds) + " only. Nothing was done.";
}

void ObjectsSleep(std::int32_t msecs)
{
    // Waits without processing events until more than msecs milliseconds of
    // the tick count have passed, or a termination signal was taken.
    const std::int32_t start = AutomationTickCount();
    while (ProgramEndSignal() == 0 && static_cast<std::int32_t>(static_cast<std::uint32_t>(AutomationTickCount()) -
                                     static_cast<std::uint32_t>(start)) <= msecs)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

} // namespace

bool BindApplicationMember(int dispid, ApplicationMemberBody body)
{
    if (!FindAutomationMember(AutomationInterface::Application, dispid, MemberKind::Method))
        return false;
    ApplicationBodies()[dispid] = std::move(body);
    return true;
}

bool BindDocumentMember(int dispid, MemberKind kind, DocumentMemberBody body)
{
    if (!FindAutomationMember(AutomationInterface::Document, dispid, kind))
        return false;
    DocumentBodies()[{dispid, kind}] = std::move(body);
    return true;
}

bool BindDocumentMember(const char* name, DocumentMemberBody body, MemberKind kind)
{
    const AutomationMember* m = FindAutomationMember(AutomationInterface::Document, name, kind);
    return m && BindDocumentMember(m->dispid, kind, std::move(body));
}

void BindDocumentProperty(const char* name, std::function<AutomationValue(CGyroluxDoc&)> get,
                          std::function<void(CGyroluxDoc&, const AutomationValue&)> put)
{
    BindDocumentMember(
        name,
        [get = std::move(get)](CGyroluxDoc& doc, const std::vector<AutomationValue>&, AutomationValue& result,
                               std::string&) {
            result = get(doc);
            return S_OK;
        },
        MemberKind::PropertyGet);
    BindDocumentMember(
        name,
        [put = std::move(put)](CGyroluxDoc& doc, const std::vector<AutomationValue>& args, AutomationValue&,
                               std::string&) {
            put(doc, args.at(0));
            return S_OK;
        },
        MemberKind::PropertyPut);
}

void RepaintAutomationMainWindow()
{
    if (QMainWindow* window = g_hookAutomationMainWindow())
        window->repaint();
}

std::int32_t AutomationTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

std::vector<CGyroluxDoc*> AutomationDocuments()
{
    std::vector<CGyroluxDoc*> docs;
    if (CDocManagerEx* manager = CDocManagerEx::Instance())
        for (CDocument* d : manager->GetDocuments())
            if (CGyroluxDoc* doc = AsGyroluxDoc(d))
                docs.push_back(doc);
    return docs;
}

CGyroluxDoc* AutomationActiveDocument()
{
    QMainWindow* window = g_hookAutomationMainWindow();
    auto* area = window ? qobject_cast<QMdiArea*>(window->centralWidget()) : nullptr;
    // The current child frame: the active one while the program is the active
    // application, the one last active otherwise (calls from other programs).
    QMdiSubWindow* child = area ? area->currentSubWindow() : nullptr;
    QWidget* view = child ? child->widget() : nullptr;
    if (!view)
        return nullptr;
    for (CGyroluxDoc* doc : AutomationDocuments())
        for (QWidget* v : doc->GetViews())
            if (v == view)
                return doc;
    return nullptr;
}

void RequestAutomationExit(bool fromOutside)
{
    // A client's Exit merged into a script's pending one still keeps the work.
    g_bAutomationExitFromOutside = g_bAutomationExitFromOutside || fromOutside;
    if (g_bAutomationExitPending)
        return;
    g_bAutomationExitPending = true;
    QTimer::singleShot(200, &AutomationExitAttempt);
}

bool IsAutomationExitPending()
{
    return g_bAutomationExitPending;
}

void ExpediteAutomationExit()
{
    if (g_bAutomationExitPending)
        QTimer::singleShot(0, &AutomationExitAttempt);
}

std::shared_ptr<CDocumentAutomation> GetDocumentAutomation(CGyroluxDoc& doc)
{
    if (std::shared_ptr<void> existing = doc.m_pAutomation.lock())
        return std::static_pointer_cast<CDocumentAutomation>(existing);
    auto object = std::make_shared<CDocumentAutomation>(doc);
    doc.m_pAutomation = object;
    return object;
}

HRESULT CApplicationAutomation::Invoke(const AutomationMember& member, const std::vector<AutomationValue>& args,
                                       AutomationValue& result, std::string& message)
{
    switch (member.dispid) {
    case 1: // Documents
        result = AutomationValue::Object(std::make_shared<CDocumentsCollection>());
        return S_OK;
    case 2: // ActiveDocument
        return ObjectsActiveDocument(result, message);
    case 3: // NewDocument
        // A new project is made in the Create Project dialog, which nobody
        // answers in a program without a display.
        if (DialogsAreRefused()) {
            message = "a new project is made in the Create Project dialog, which nobody can answer here (the program "
                      "runs without a display); CreateProjectFMR, CreateProjectFMR2, CreateProjectMosaicFMR, "
                      "CreateProjectMosaicFMR2, CreateProjectVMR and CreateProjectAMR create projects without it.";
            return E_FAIL;
        }
        // A dialog that was cancelled, or made no project, hands out no
        // document: not the one that happens to be active.
        if (CDocManagerEx* manager = CDocManagerEx::Instance(); !manager || !manager->OnFileNew()) {
            message = "no project was created: the Create Project dialog was cancelled or made none.";
            return E_UNEXPECTED;
        }
        return ObjectsActiveDocument(result, message);
    case 4: { // OpenDocument
        CDocManagerEx* manager = CDocManagerEx::Instance();
        CGyroluxDoc* doc = manager ? AsGyroluxDoc(manager->OpenDocumentFile(args.at(0).text)) : nullptr;
        if (!doc) {
            message = "nothing was opened from \"" + args.at(0).text + "\".";
            return E_INVALIDARG;
        }
        result = AutomationValue::Object(GetDocumentAutomation(*doc));
        return S_OK;
    }
    case 11: // GetTime
        result = AutomationValue::Int(AutomationTickCount());
        return S_OK;
    case 12: // Exit
        RequestAutomationExit();
        return S_OK;
    case 13: // GetCurrentFolder
        return ObjectsCurrentFolder(result);
    case 14: // ScriptLaunchedByGY
        result = AutomationValue::Int(g_bScriptLaunchedByProgram);
        return S_OK;
    // The window keeps to the screens: at most their size (the main window
    // holds its background picture at its own size), its corner on them.
    case 15: // NewMainWindowPosition
        if (QMainWindow* window = g_hookAutomationMainWindow()) {
            if (window->isMinimized() || window->isMaximized())
                window->showNormal();
            window->move(PointOnScreen(QPoint(args.at(0).int32, args.at(1).int32)));
            window->repaint();
        }
        return S_OK;
    case 16: // NewMainWindowSize
        if (QMainWindow* window = g_hookAutomationMainWindow()) {
            window->showNormal();
            window->resize(SizeOnScreen(QSize(args.at(0).int32, args.at(1).int32)));
            window->repaint();
        }
        return S_OK;
    case 17: // Sleep
        ObjectsSleep(args.at(0).int32);
        return S_OK;
    case 18: // PrepareDemoGSGStep
        return S_OK;
    default:
        break;
    }
    const auto body = ApplicationBodies().find(member.dispid);
    if (body == ApplicationBodies().end() || !body->second)
        return ObjectsNotAvailable(member, message);
    return body->second(args, result, message);
}

HRESULT CDocumentsCollection::Invoke(const AutomationMember& member, const std::vector<AutomationValue>& args,
                                     AutomationValue& result, std::string& message)
{
    const std::vector<CGyroluxDoc*> docs = AutomationDocuments();
    switch (member.dispid) {
    case 1: // Count
        result = AutomationValue::Int(static_cast<std::int32_t>(docs.size()));
        return S_OK;
    case DISPID_VALUE: { // Item
        const std::int32_t index = args.at(0).int32;
        if (index < 1 || static_cast<std::size_t>(index) > docs.size()) {
            message = "index " + std::to_string(index) + " is not between 1 and " + std::to_string(docs.size()) + ".";
            return E_INVALIDARG;
        }
        result = AutomationValue::Object(GetDocumentAutomation(*docs[static_cast<std::size_t>(index) - 1]));
        return S_OK;
    }
    case DISPID_NEWENUM: { // _NewEnum: a snapshot
        std::vector<AutomationValue> items;
        items.reserve(docs.size());
        for (CGyroluxDoc* doc : docs)
            items.push_back(AutomationValue::Object(GetDocumentAutomation(*doc)));
        result = AutomationValue::Array(std::move(items));
        return S_OK;
    }
    default:
        break;
    }
    return ObjectsNotAvailable(member, message);
}

CDocumentAutomation::CDocumentAutomation(CGyroluxDoc& doc) : m_pDoc(&doc)
{
}

CGyroluxDoc* CDocumentAutomation::GetDocument() const
{
    return m_pDoc.data();
}

HRESULT CDocumentAutomation::Invoke(const AutomationMember& member, const std::vector<AutomationValue>& args,
                                    AutomationValue& result, std::string& message)
{
    CGyroluxDoc* doc = m_pDoc.data();
    if (!doc) {
        message = "the document is closed.";
        return E_UNEXPECTED;
    }
    const auto body = DocumentBodies().find({member.dispid, member.kind});
    if (body == DocumentBodies().end() || !body->second)
        return ObjectsNotAvailable(member, message);
    // One check for every member: the kinds of document it works on stand
    // in the member table.
    message = ObjectsWrongKind(member, *doc);
    if (!message.empty())
        return E_FAIL;
    return body->second(*doc, args, result, message);
}
