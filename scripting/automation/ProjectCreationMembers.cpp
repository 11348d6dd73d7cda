#include "scripting/automation/ProjectCreationMembers.h"

#include "document/GyroluxDoc.h"
#include "document/creation/ScriptProjectCreation.h"
#include "platform/StoredNames.h"
#include "scripting/automation/AutomationObjects.h"

#include <filesystem>


#include <functional>
#include <string>
#include <vector>

namespace {

using PcmArgs = std::vector<AutomationValue>;

// The creation sequence shared by the six members. A creation that is
// refused hands out no object (S_FALSE, with the reason its message gave).
HRESULT PcmCreate(AutomationValue& result, std::string& message, const std::function<int(CGyroluxDoc&)>& create)
{
    const NewEmptyDocument created = CreateNewEmptyDocument();
    if (!created.doc) {
        message = "no document could be made for the project.";
        return S_FALSE;
    }
    if (!create(*created.doc)) {
        DestroyNewEmptyDocument(created);
        message = "no project was created.";
        return S_FALSE;
    }
    ShowNewEmptyDocument(created);
    result = AutomationValue::Object(GetDocumentAutomation(*created.doc));
    return S_OK;
}

void PcmBind(const char* name, std::function<int(CGyroluxDoc&, const PcmArgs&)> create)
{
    const AutomationMember* member = FindAutomationMember(AutomationInterface::Application, name, MemberKind::Method);
    if (!member)
        return;
    BindApplicationMember(member->dispid,
                          [create](const PcmArgs& args, AutomationValue& result, std::string& message) {
                              return PcmCreate(result, message, [&](CGyroluxDoc& doc) { return create(doc, args); });
                          });
}

int PcmInt(const PcmArgs& args, std::size_t i)
{
    return args.at(i).int32;
}

const std::string& PcmText(const PcmArgs& args, std::size_t i)
{
    return args.at(i).text;
}

// The arguments of CreateProjectFMR2 and CreateProjectMosaicFMR2 up to the
// target folder, then the mosaic values. The script's pseudo-anatomy choice
// is passed on as given.
int PcmCreateFMR2(CGyroluxDoc& doc, const PcmArgs& a, int mosaic, int volumesInImage, int resX, int resY)
{
    return doc.CreateProjectFMR2(PcmText(a, 0), PcmText(a, 1), PcmInt(a, 2), PcmInt(a, 3), PcmInt(a, 4), PcmInt(a, 5),
                                 PcmText(a, 6), PcmInt(a, 7), PcmInt(a, 8), PcmInt(a, 9), PcmInt(a, 10),
                                 PcmText(a, 11), mosaic, volumesInImage, resX, resY);
}

int PcmCreateFMR(CGyroluxDoc& doc, const PcmArgs& a, int mosaic, int resX, int resY)
{
    return doc.CreateProjectFMR(PcmText(a, 0), PcmText(a, 1), PcmInt(a, 2), PcmInt(a, 3), PcmText(a, 4), PcmInt(a, 5),
                                PcmInt(a, 6), PcmInt(a, 7), PcmInt(a, 8), PcmText(a, 9), mosaic, resX, resY);
}

void PcmBindApplicationMembers()
{
    PcmBind("CreateProjectVMR", [](CGyroluxDoc& doc, const PcmArgs& a) {
        return doc.CreateProjectVMR(PcmText(a, 0), PcmText(a, 1), PcmInt(a, 2), PcmInt(a, 3), PcmInt(a, 4),
                                    PcmInt(a, 5), PcmInt(a, 6));
    });
    PcmBind("CreateProjectAMR", [](CGyroluxDoc& doc, const PcmArgs& a) {
        return doc.CreateProjectAMR(PcmText(a, 0), PcmText(a, 1), PcmInt(a, 2), PcmInt(a, 3), PcmInt(a, 4),
                                    PcmInt(a, 5), PcmInt(a, 6));
    });
    PcmBind("CreateProjectFMR", [](CGyroluxDoc& doc, const PcmArgs& a) { return PcmCreateFMR(doc, a, 0, 0, 0); });
    PcmBind("CreateProjectMosaicFMR", [](CGyroluxDoc& doc, const PcmArgs& a) {
        return PcmCreateFMR(doc, a, 1, PcmInt(a, 10), PcmInt(a, 11));
    });
    PcmBind("CreateProjectFMR2", [](CGyroluxDoc& doc, const PcmArgs& a) { return PcmCreateFMR2(doc, a, 0, 0, 0, 0); });
    PcmBind("CreateProjectMosaicFMR2", [](CGyroluxDoc& doc, const PcmArgs& a) {
        return PcmCreateFMR2(doc, a, 1, PcmInt(a, 12), PcmInt(a, 13), PcmInt(a, 14));
    });
}

// Why Remove does not run on the document: its name was changed (PathName)
// since it was read or last saved. Its files are still those it was read
// from, which the name no longer says, and the name may be another file
// altogether: which of the two the caller means to delete can not be told.
// "" when the name is the document's file.
std::string PcmRenamedSinceRead(const CGyroluxDoc& doc)
{
    namespace fs = std::filesystem;
    const std::string& name = doc.GetPathName();
    if (doc.m_strFMRPath.empty() || name.empty())
        return {};
    fs::path file(doc.m_strFMRPath);
    if (file.is_relative() && !doc.m_strProjectFolder.empty())
        file = fs::path(doc.m_strProjectFolder) / file;
    if (file.lexically_normal() == fs::path(name).lexically_normal())
        return {};
    return "the document's name was changed to \"" + gy::ShortNameForMessage(name) +
           "\" since it was read from or saved as \"" + gy::ShortNameForMessage(doc.m_strFMRPath) +
           "\"; Remove deletes the document's files and can not tell which of the two is meant. Nothing was closed "
           "or deleted: save the document under its new name (SaveAs) first, or set PathName back.";
}

void PcmBindRemove()
{
    const AutomationMember* member = FindAutomationMember(AutomationInterface::Document, "Remove", MemberKind::Method);
    if (!member)
        return;
    BindDocumentMember(member->dispid, MemberKind::Method,
                       [](CGyroluxDoc& doc, const PcmArgs&, AutomationValue&, std::string& message) {
                           message = PcmRenamedSinceRead(doc);
                           if (!message.empty())
                               return E_FAIL;
                           doc.RememberFilesForRemoval();
                           // Without asking to save; the document's object is detached with it.
                           doc.OnCloseDocument();
                           RepaintAutomationMainWindow();
                           CGyroluxDoc::DeleteRemovedDocumentFiles();
                           return S_OK;
                       });
}

} // namespace

void RegisterProjectCreationMembers()
{
    PcmBindApplicationMembers();
    PcmBindRemove();
}
