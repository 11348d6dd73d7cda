#include "document/DocumentFiles.h"

#include "app/DocManagerEx.h"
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

// Whether a name the document keeps of a file it holds names a file: "",
// "<none>", "<untitled>" and "Interactive" (a design made in the program) do
// not. These names are kept absolute or as they were read.
bool DfNamesAFile(const std::string& name)
{
    return !name.empty() && name != "<none>" && name != "<untitled>" && name != "Interactive";
}

}  // namespace

GyHook<void(const CGyroluxDoc&, std::vector<HeldInputFile>&)> g_hookWindowInputFiles;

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

    // The files the document holds in memory or read for the result it holds.
    auto held = [&](unsigned kind, const char* what, const std::string& path) {
        if (DfNamesAFile(path))
            add(kind, what, path);
    };
    held(kDocDesignMatrix, "design matrix file", doc.m_GLMDesign.designFile);
    if (doc.m_pGLMMaps) {
        held(kDocGLM, doc.m_GLM.fileVersion == 1 ? "ICA file" : "GLM file", doc.m_strGLMFile);
        for (const std::string& study : doc.m_GLM.studyFiles)
            held(kDocGLMSources, "study file", study);
        for (const std::string& design : doc.m_GLM.studyDesignFiles)
            held(kDocGLMSources, "design matrix file", design);
    }
    held(kDocMultiStudyFile, "multi-study definition file", doc.m_MultiStudyDef.definitionFile);
    for (const std::string& study : doc.m_MultiStudyDef.studyFiles)
        held(kDocMultiStudies, "study file", study);
    for (const std::string& design : doc.m_MultiStudyDef.designFiles)
        held(kDocMultiStudies, "design matrix file", design);
    if (doc.m_bUseCortexMask)
        held(kDocCortexMask, "cortex mask", doc.m_strCortexMaskFile);
    if (doc.m_pMap3D)
        held(kDoc3DMaps, "3D map file", doc.m_strMap3DFile);
    if (doc.m_pByteMap)
        held(kDoc3DMaps, "3D map file", doc.m_strByteMapFile);
    float* const* const maps2D[4] = {doc.m_apMap2D1, doc.m_apMap2D2, doc.m_apMap2D3, doc.m_apMap2D4};
    for (int k = 0; k < 4; ++k)
        if (maps2D[k][0])
            held(kDoc2DMaps, "2D map file", doc.m_astrMap2DRead[k]);
    // The VOI file is named as its writers name it (from the current folder).
    if (!doc.m_astrVOINames.empty() || !doc.m_aVOIVoxels.empty())
        held(kDocVOIFile, "VOI file", doc.m_strVOIFile);
    held(kDocTrfFile, "transformation file", doc.m_strTrfFileRead);
    held(kDocTalFile, "Talairach landmark file", doc.m_strTalFileRead);
    if (doc.m_pV16Data)
        held(kDocV16File, "16-bit volume", doc.m_strV16File);

    std::vector<HeldInputFile> windows;
    g_hookWindowInputFiles(doc, windows);
    for (const HeldInputFile& w : windows)
        held(w.kind, w.file.what.c_str(), w.file.path);
    return files;
}

std::vector<InputFile> OpenDocumentsInputFiles()
{
    std::vector<InputFile> files;
    if (const CDocManagerEx* manager = CDocManagerEx::Instance())
        for (CDocument* d : manager->GetDocuments())
            if (const CGyroluxDoc* doc = AsGyroluxDoc(d)) {
                const std::vector<InputFile> held = DocumentInputFiles(*doc);
                files.insert(files.end(), held.begin(), held.end());
            }
    return files;
}

std::string DocumentOutputOverInput(const CGyroluxDoc& doc, const std::string& output, const std::string& operation,
                                    const std::vector<InputFile>& more, unsigned leaveOut)
{
    // The writer's own file may also be one of the others (a volume aligned
    // to itself): writing it is what the writer is for.
    if (leaveOut != 0 && InputNamedByOutput(output, DocumentInputFiles(doc, kDocAllFiles & ~leaveOut)))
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
