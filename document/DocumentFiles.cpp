#include "document/DocumentFiles.h"

#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "platform/MessageBox.h"

namespace {

// A name the document keeps, as a path: a name without a folder lies in the
// project folder; "<none>" and "" name nothing.
std::string DfPath(const CGyroluxDoc& doc, const std::string& name)
{
    if (name.empty() || name == "<none>" || name == "<untitled>")
        return std::string();
    if (name.front() == '/' || doc.m_strProjectFolder.empty())
        return name;
    return doc.m_strProjectFolder + name;
}

const char* DfOwnFileWhat(const CGyroluxDoc& doc)
{
    if (doc.IsFMR())
        return "functional project";
    if (doc.IsVMR())
        return "anatomical volume";
    if (doc.IsAMR())
        return "slice stack";
    return "document file";
}

}  // namespace

std::vector<InputFile> RunSliceFiles(const std::string& folder, const std::string& prefix, int slices)
{
    std::vector<InputFile> files;
    for (int z = 1; z <= slices; ++z)
        files.push_back({"slice file", STCSliceFileName(folder, prefix, z)});
    return files;
}

std::vector<InputFile> DocumentInputFiles(const CGyroluxDoc& doc, unsigned leaveOut)
{
    std::vector<InputFile> files;
    auto add = [&](unsigned kind, const char* what, const std::string& path) {
        if (!(leaveOut & kind) && !path.empty())
            files.push_back({what, path});
    };
    add(kDocOwnFile, DfOwnFileWhat(doc), doc.m_strFMRPath);
    if (doc.IsFMR() && !(leaveOut & kDocSliceFiles) && !doc.m_strPrefix.empty()) {
        const std::vector<InputFile> slices = RunSliceFiles(doc.m_strProjectFolder, doc.m_strPrefix, doc.m_nSlices);
        files.insert(files.end(), slices.begin(), slices.end());
    }
    if (doc.IsFMR())
        add(kDocLinkedStack, "linked slice stack", DfPath(doc, doc.m_strLoadAMRFile));
    if (doc.m_bVTCLinked || doc.m_pVTCData)
        add(kDocVtc, "VTC file", doc.m_strVTCFile);
    if (doc.m_pAvgVTCFile)
        add(kDocVtc, "averaging VTC file", doc.m_pAvgVTCFile->Path());
    add(kDocProtocol, "stimulation protocol", DfPath(doc, doc.m_strProtocolFile));
    add(kDocReferenceVolume, "reference volume", doc.m_strSecondaryVMRPath);
    return files;
}

std::string DocumentOutputOverInput(const CGyroluxDoc& doc, const std::string& output, const std::string& operation,
                                    const std::vector<InputFile>& more, unsigned leaveOut)
{
    // The writer's own file may also be one of the others (a volume aligned
    // to itself): writing it is what the writer is for.
    constexpr unsigned kAll = kDocOwnFile | kDocSliceFiles | kDocLinkedStack | kDocVtc | kDocProtocol |
                              kDocReferenceVolume;
    if (leaveOut != 0 && InputNamedByOutput(output, DocumentInputFiles(doc, kAll & ~leaveOut)))
        return std::string();
    std::vector<InputFile> inputs = DocumentInputFiles(doc, leaveOut);
    inputs.insert(inputs.end(), more.begin(), more.end());
    return OutputOverInputMessage(output, inputs, operation);
}

bool OutputKeepsInputs(const CGyroluxDoc& doc, const std::string& output, const std::string& operation,
                       const std::vector<InputFile>& more, unsigned leaveOut)
{
    const std::string refused = DocumentOutputOverInput(doc, output, operation, more, leaveOut);
    if (refused.empty())
        return true;
    GyErrorBox(refused);
    return false;
}
