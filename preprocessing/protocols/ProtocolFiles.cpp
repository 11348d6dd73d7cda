#include "preprocessing/protocols/ProtocolFiles.h"

#include "app/Registry.h"
#include "app/core/FileHelpers.h"
#include "app/core/ReferencedFile.h"
#include "document/DocumentFiles.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "preprocessing/protocols/ProtocolImports.h"
#include "preprocessing/protocols/PrtFile.h"
#include "preprocessing/protocols/ReferenceTimeCourseCommands.h"
#include "resources/CommandIds.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

void ProtocolError(const std::string& message)
{
    GyMessageBox(message, MB_OK | MB_ICONERROR);
}

// A refusal changes nothing: the name stays as the file that holds it has
// it, so that a save does not lose the link.
bool RefuseProtocolFile(const std::string& message)
{
    ProtocolError(message);
    return false;
}

// A protocol that would not read back is refused with its reason and the
// file named; any other failure is the file that does not open.
std::string PrtWriteMessage(const std::string& error, const std::string& path)
{
    if (error.rfind("ERROR:", 0) == 0)
        return error + "\n\n> " + path + " <";
    return std::string(gy::kPrtOpenError) + "\n\n" + path;
}

std::uint64_t ProtocolDigest(const GyStimulationProtocol& protocol)
{
    return std::hash<std::string>{}(gy::FormatPrtText(protocol));
}

}  // namespace

void ProtocolIsItsFile(CGyroluxDoc& doc, const std::string& file)
{
    doc.m_nProtocolSavedDigest = ProtocolDigest(doc.Protocol());
    doc.m_bProtocolDigestSet = 1;
    doc.m_protocolHeld.Hold(file);
    doc.NotifyUnsavedWorkChanged();
}

bool ProtocolHasUnsavedChanges(const CGyroluxDoc& doc)
{
    if (doc.m_bProtocolDigestSet)
        return ProtocolDigest(doc.Protocol()) != doc.m_nProtocolSavedDigest;
    return doc.m_nConditions > 0;
}

bool MayReplaceProtocol(CGyroluxDoc& doc)
{
    return !ProtocolHasUnsavedChanges(doc) || doc.SaveModifiedWork(kUnsavedProtocol);
}

namespace {

// The member that links a protocol, named where a file offered for a stored
// name is not taken.
const char* const kLinkProtocolCall = "LinkStimulationProtocol(bstrProtocolFileName), or Load protocol... in the protocol window";

// Reads the protocol file found into the document's protocol, which holds
// what that file holds from then on; a file that does not read leaves the
// protocol as it was. Intervals the run does not reach are named, not cut
// without a word.
bool ReadFoundProtocol(CGyroluxDoc& doc, const std::string& found)
{
    GyStimulationProtocol read = doc.Protocol();
    std::string message;
    if (!gy::ReadPrtFile(found, read, message))
        return RefuseProtocolFile(message == gy::kPrtOpenError ? message + "\n\n" + found : message);
    doc.Protocol() = std::move(read);
    ProtocolIsItsFile(doc, found);
    GySetStatusNote(doc.Protocol().IntervalsBeyondRunText(doc.IsFMR() ? doc.m_nVolumes : doc.m_nVTCVolumes, doc.m_fTR));
    return true;
}

}  // namespace

bool ReadProtocolFile(CGyroluxDoc& doc, const std::string& path)
{
    doc.m_strProtocolFile = path;
    // The name is relative to the file that holds it (the project, or the
    // linked VTC); the VTC's folder is the further place to look.
    const std::string referrer = doc.ProtocolReferrer();
    const std::string vtcFolder = ExtractFileDirectory(doc.m_strVTCFile);
    gy::ResolvedReference found = gy::ResolveReference(referrer, path, {vtcFolder}, {}, gy::PrtReferenceLimit());
    const bool taken = gy::ReferenceOffers(kLinkProtocolCall).Offer(found, referrer, path);
    if (!found.found)
        return RefuseProtocolFile((referrer.empty() && vtcFolder.empty()
                                       ? std::string(gy::kPrtOpenError)
                                       : "ERROR: Unable to open referenced protocol file > " + path +
                                             " < for reading!") +
                                  gy::ReferencePlacesText(referrer, path, found));
    // Found elsewhere, in the VTC's folder: the status line says so in its
    // usual words.
    const bool inVtcFolder = !taken && !vtcFolder.empty() && found.path != gy::ReferenceTarget(referrer, path) &&
                             std::filesystem::path(found.path).parent_path() ==
                                 std::filesystem::path(gy::AbsolutePath(vtcFolder)).parent_path();
    if (inVtcFolder) {
        std::string folder, name;
        SplitFilePath(gy::NormalizeStoredPath(path), folder, name);
        gy::ReportReferenceNote("Could not read protocol file > " + name +
                                " < from referenced location. Used instead directory from loaded VTC. (> " +
                                found.path + " <)");
    } else {
        gy::ReportReferenceNote(found.note);
    }
    if (!ReadFoundProtocol(doc, found.path))
        return false;
    // The link keeps the name it had, also when the file was found elsewhere;
    // a file taken on the user's answer is named as names are written now.
    doc.m_strProtocolFile = taken ? gy::StoredReference(referrer, found.path) : path;
    return true;
}

bool LinkGivenProtocolFile(CGyroluxDoc& doc, const std::string& given)
{
    const gy::ResolvedReference found = gy::ResolveGivenFile(given, gy::PrtReferenceLimit());
    if (!found.found)
        return RefuseProtocolFile(std::string(gy::kPrtOpenError) + "\n\n" +
                                  (found.refusal.empty() ? "> " + gy::AbsolutePath(given) + " < does not exist."
                                                         : found.refusal));
    // The protocol held is replaced: its unsaved changes are asked about first.
    if (!MayReplaceProtocol(doc) || !ReadFoundProtocol(doc, found.path))
        return false;
    doc.m_strProtocolFile = gy::StoredReference(doc.ProtocolReferrer(), found.path);
    return true;
}

bool WriteProtocolFile(CGyroluxDoc& doc)
{
    // "<none>" names no file.
    if (doc.m_strProtocolFile.empty() || doc.m_strProtocolFile == "<none>")
        return RefuseProtocolFile(gy::kPrtOpenError);
    return WriteProtocolFileTo(doc, gy::ReferenceTarget(doc.ProtocolReferrer(), doc.m_strProtocolFile));
}

bool WriteProtocolFileTo(CGyroluxDoc& doc, const std::string& target)
{
    // Not over the project, its slice files or its VTC (the name is already
    // the protocol's, so the protocol itself is no input here).
    const std::string refused =
        OutputOverInputMessage(target, DocumentInputFiles(doc, kDocProtocol), "the protocol save");
    if (!refused.empty())
        return RefuseProtocolFile(refused);
    // Over the file it was read from only while that is still the file read.
    if (!doc.m_protocolHeld.MayReplace(target, "the stimulation protocol " + target))
        return false;
    std::string error;
    if (!gy::WritePrtFile(target, doc.Protocol(), error))
        return RefuseProtocolFile(PrtWriteMessage(error, target));
    ProtocolIsItsFile(doc, target);
    return true;
}

bool ImportIFISProtocol(CGyroluxDoc& doc, const std::string& path)
{
    gy::IFISImport imported;
    std::string message;
    if (!gy::ReadIFISRunLog(path, doc.Protocol(), imported, message)) {
        ProtocolError(message);
        return false;
    }
    // The log was read: the protocol held is asked about before it goes.
    if (!MayReplaceProtocol(doc))
        return false;
    doc.Protocol() = std::move(imported.protocol);
    if (imported.hasTR)
        doc.m_fTR = static_cast<float>(imported.TR);
    return true;
}

bool ImportProtocolTable(CGyroluxDoc& doc, const std::string& path)
{
    std::vector<GyStimulationProtocol> runs;
    std::string message;
    if (!gy::ReadProtocolTable(path, doc.Protocol(), runs, message)) {
        ProtocolError(message);
        return false;
    }
    // The table was read: the protocol held is asked about before it goes.
    if (!MayReplaceProtocol(doc))
        return false;
    // The files go beside the table.
    const std::string folder = ExtractFileDirectory(path);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        GyStimulationProtocol& run = runs[i];
        run.m_strProtocolFile = gy::JoinFolderAndName(folder, gy::ProtocolTableRunFileName(static_cast<int>(i) + 1));
        std::string error;
        if (!gy::WritePrtFile(run.m_strProtocolFile, run, error)) {
            ProtocolError(PrtWriteMessage(error, run.m_strProtocolFile));
            return false;
        }
    }
    doc.Protocol() = std::move(runs.back());
    ProtocolIsItsFile(doc, doc.m_strProtocolFile);
    return true;
}

void RegisterProtocolFiles()
{
    g_hookReadProtocolFile.Set([](CGyroluxDoc& doc, const std::string& path) { return ReadProtocolFile(doc, path); });
    g_hookLinkGivenProtocolFile.Set(
        [](CGyroluxDoc& doc, const std::string& path) { return LinkGivenProtocolFile(doc, path); });
    CRegistry& r = GyRegistry();
    for (int id : {ID_FILE_LOAD_REFERENCE_TIME_COURSE, ID_FILE_LOAD_DESIGN_MATRIX})
        r.AddDocumentCommand(id, [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnLoadRTC(*doc);
        });
    for (int id : {ID_FILE_SAVE_REFERENCE_TIME_COURSE, ID_FILE_SAVE_DESIGN_MATRIX})
        r.AddDocumentCommand(id, [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnSaveRTC(*doc);
        });
}
