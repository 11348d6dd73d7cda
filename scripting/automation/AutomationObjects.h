#pragma once
// The three automation objects behind IApplication, ICollection and IDocument,
// and how a document's object is found or made.
//
// CApplicationAutomation holds no state: every activation (a script's
// ActiveXObject or CreateObject, a bus call) makes a new one and all act on the
// same program. CDocumentsCollection is made anew by every read of Documents.
// A document has at most one CDocumentAutomation at a time: the document's
// m_pAutomation points to it without holding it, every request while it lives
// gets the same object, and once the document is closed the object is detached
// and every member answers E_UNEXPECTED.
//
// The bodies of the IDocument rows, and of the application's project creation
// members, are bound by the subsystems that own them; a row without a body
// fails with E_NOTIMPL ("not available"). A document member called on a kind
// of document that its row does not take (AutomationMember::documentKinds)
// fails with E_FAIL and that reason before its body runs.

#include "platform/Hook.h"
#include "scripting/automation/AutomationDispatch.h"

#include <QPointer>

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocument;
class CGyroluxDoc;
class QMainWindow;

// The program's main window (filled by the shell): ActiveDocument, Exit and the
// window placement members act on it.
extern GyHook<QMainWindow*()> g_hookAutomationMainWindow;

using ApplicationMemberBody =
    std::function<HRESULT(const std::vector<AutomationValue>& args, AutomationValue& result, std::string& message)>;
using DocumentMemberBody = std::function<HRESULT(CGyroluxDoc& doc, const std::vector<AutomationValue>& args,
                                                 AutomationValue& result, std::string& message)>;

// Binds the body of an IApplication method row (the project creation members).
// False for a dispatch identifier the table does not have.
bool BindApplicationMember(int dispid, ApplicationMemberBody body);
// Binds the body of an IDocument row. False for a row the table does not have.
bool BindDocumentMember(int dispid, MemberKind kind, DocumentMemberBody body);
// The same for the row of that name and kind (a method unless told).
bool BindDocumentMember(const char* name, DocumentMemberBody body, MemberKind kind = MemberKind::Method);

// Binds the get and put of the property of that name to plain functions of
// the document.
void BindDocumentProperty(const char* name, std::function<AutomationValue(CGyroluxDoc&)> get,
                          std::function<void(CGyroluxDoc&, const AutomationValue&)> put);

// After a script method that did its work: the main window invalidated with
// its background and repainted at once (nothing without a main window).
void RepaintAutomationMainWindow();

class CApplicationAutomation : public CAutomationObject {
public:
    AutomationInterface Interface() const override { return AutomationInterface::Application; }
    HRESULT Invoke(const AutomationMember& member, const std::vector<AutomationValue>& args, AutomationValue& result,
                   std::string& message) override;
};

class CDocumentsCollection : public CAutomationObject {
public:
    AutomationInterface Interface() const override { return AutomationInterface::Collection; }
    HRESULT Invoke(const AutomationMember& member, const std::vector<AutomationValue>& args, AutomationValue& result,
                   std::string& message) override;
};

class CDocumentAutomation : public CAutomationObject {
public:
    explicit CDocumentAutomation(CGyroluxDoc& doc);
    AutomationInterface Interface() const override { return AutomationInterface::Document; }
    HRESULT Invoke(const AutomationMember& member, const std::vector<AutomationValue>& args, AutomationValue& result,
                   std::string& message) override;

    // The document; nullptr once it is closed (the object is detached).
    CGyroluxDoc* GetDocument() const;

private:
    QPointer<CGyroluxDoc> m_pDoc;
};

// The document's object: the existing one, or a new one that the document
// then points to.
std::shared_ptr<CDocumentAutomation> GetDocumentAutomation(CGyroluxDoc& doc);

// The open documents in the collection's order: template by template in the
// order the templates were registered, within one in the order of opening.
std::vector<CGyroluxDoc*> AutomationDocuments();

// The document of the main window's current child frame; nullptr when there is
// no child frame or it shows no document.
CGyroluxDoc* AutomationActiveDocument();

// The program's end at an Exit that a client from outside (the session bus)
// asked for while nobody can answer the questions of the close (filled by the
// shell): the unsaved work is kept in copies as at a termination signal, named
// on standard error and at the next start, and the program ends. The text
// says why the program ended.
extern GyHook<void(const std::string& why)> g_hookEndKeepingUnsavedWork;

// IApplication::Exit: asks the main window to close as soon as no task, script
// or other automation call runs. The program ends only when the close
// succeeds (a cancelled save prompt keeps it running). While the close asks
// its questions, it counts as a call in progress (CAutomationCallScope): an
// Exit asked meanwhile is merged into it. fromOutside: a bus client asked; with
// nobody to answer, the unsaved work is then kept (g_hookEndKeepingUnsavedWork)
// instead of closing with the questions' default answers.
void RequestAutomationExit(bool fromOutside = false);
// Whether a requested exit has not yet ended its attempt to close the main
// window (its questions included).
bool IsAutomationExitPending();
// A requested exit tries to close the main window on the next turn of the
// event loop instead of after the usual pause (a start-up script has ended
// and no client waits for the reply of its call).
void ExpediteAutomationExit();

// Milliseconds since the system started (the boot clock), wrapping as a
// 32-bit count does.
std::int32_t AutomationTickCount();
