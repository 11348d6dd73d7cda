#include "scripting/ScriptingRegistration.h"

#include "app/Document.h"
#include "app/Registry.h"
#include "platform/ReplacingFile.h"
#include "scripting/automation/DocumentMembers.h"
#include "scripting/editor/ScriptEditText.h"
#include "scripting/editor/ScriptEditorDlg.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "scripting/host/JScriptEngine.h"
#include "scripting/languages/VBScriptEngine.h"

namespace {

// The script editor's text that was changed and not saved: the program's
// unsaved work beside the documents (asked about at Exit, kept at an end
// without questions).
void AddScriptEditorWork(std::vector<UnsavedWork>& work)
{
    CScriptEditorDlg* editor = CScriptEditorDlg::OpenEditor();
    if (!editor || !editor->IsTextModified())
        return;
    UnsavedWork w;
    w.kind = kUnsavedScript;
    w.name = editor->FileName();
    w.file = editor->FileName();
    const auto dot = w.file.find_last_of('.');
    w.extension = dot == std::string::npos ? std::string(".js") : w.file.substr(dot);
    w.holder = editor;
    QPointer<CScriptEditorDlg> e(editor);
    w.save = [e] { return e && e->Save(); };
    w.keep = [e](const std::string& path) {
        if (!e)
            return false;
        ScriptTextEncoding encoding = ScriptTextEncoding::Utf8;
        std::string error;
        return WriteFileReplacing(path, ScriptBytesFromText(e->CurrentText().toStdU16String(), encoding, true),
                                  error);
    };
    work.push_back(std::move(w));
}

}  // namespace

void RegisterScripting()
{
    GyRegistry().AddProgramUnsavedWorkSource("script editor", AddScriptEditorWork);
    RegisterScriptEngine("JScript", [] { return std::unique_ptr<CScriptEngine>(new CJScriptEngine()); });
    RegisterScriptEngine("VBScript", [] { return std::unique_ptr<CScriptEngine>(new CVBScriptEngine()); });
    RegisterDocumentMembers();
}
