// CGyroluxDoc: project creation started by scripts. Each method turns its
// arguments into the values of the Create Project dialog, looks at the first
// source file as the dialog does when a file is chosen, and runs the one
// creation path, CreateProjectFromValues (the task "CreateProject", the
// first-volume pseudo anatomy, the header, and nothing left behind on
// failure). The new, empty documents these methods run on come from
// CreateNewEmptyDocument.
#include "document/GyroluxDoc.h"
#include "platform/AsciiCase.h"

#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "app/core/ReferencedFile.h"
#include "app/core/Settings.h"
#include "document/creation/CreateProjectValues.h"
#include "document/creation/ScriptProjectCreation.h"
#include "document/scanner/UserFileFormat.h"
#include "platform/MessageBox.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// A script's first file and target folder: the source folder is the first
// file's folder (the current folder for a bare name), the target folder ends
// with '/', and an empty target means the source folder.
struct ScriptCreationPaths {
    std::string firstFile;     // full path
    std::string sourceFolder;  // with its '/'
    std::string fileName;      // without the folder
};

ScriptCreationPaths SpcSplitFirstFile(const std::string& firstFile)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path(firstFile);
    if (!path.has_parent_path() || path.is_relative()) {
        const fs::path absolute = fs::absolute(path, ec);
        if (!ec)
            path = absolute;
    }
    ScriptCreationPaths p;
    p.firstFile = path.string();
    p.fileName = path.filename().string();
    p.sourceFolder = path.parent_path().string();
    if (p.sourceFolder.empty() || p.sourceFolder.back() != '/')
        p.sourceFolder += '/';
    return p;
}

// A relative target is taken in the current folder (a script's own folder)
// once, here: the creation works on the absolute name.
std::string SpcTargetFolder(const std::string& target, const std::string& sourceFolder)
{
    if (target.empty())
        return sourceFolder;
    const std::string folder = gy::AbsolutePath(target);
    return folder.back() == '/' ? folder : folder + '/';
}

// The volumes-in-image choice of the dialog for a count per image side.
std::string SpcVolsInImageText(int n)
{
    if (n >= 2 && n <= 4)
        return std::to_string(n) + " x " + std::to_string(n);
    return n == 1 ? "1" : std::to_string(n);
}

// The values shared by every script creation: the file type ("IMA" is
// Siemens images), the first file and its folder, the prefix made
// from the file name, the alphanumeric sorting of the source folder, one
// first file and volume number without padding, nothing deleted.
CreateProjectValues SpcCommonValues(const std::string& fileType, const ScriptCreationPaths& paths, int slices,
                                    int swapBytes, int resX, int resY, int bytesPerPixel)
{
    CreateProjectValues v;
    std::string refused;
    if (!ScriptCreationFileType(fileType, v.m_strFileType, refused))
        v.m_strFileType = fileType;
    v.m_strFirstSourceFile = paths.firstFile;
    v.m_strSourceFolder = paths.sourceFolder;
    v.m_strPrefix = paths.fileName;
    std::replace(v.m_strPrefix.begin(), v.m_strPrefix.end(), '.', '_');
    const auto dot = paths.fileName.find_last_of('.');
    v.m_strExtension = dot == std::string::npos ? std::string() : paths.fileName.substr(dot + 1);
    v.m_strDelimiter = "-";
    v.m_bSchemaVolImgMN = v.m_bSchemaVolImgN = v.m_bSchemaFixVolImgMN = 0;
    v.m_bAlphanumSorting = 1;
    v.m_nFirstFile = 1;
    v.m_nFirstVol = 1;
    v.m_nFileNumberDigits = 0;
    v.m_nVolumeNumberDigits = 0;
    v.m_nSlices = static_cast<unsigned>(std::max(0, slices));
    v.m_bByteSwapping = swapBytes;
    v.m_nResX = resX;
    v.m_nResY = resY;
    v.m_nBytesPerPixel = bytesPerPixel;
    v.m_bDeleteAfterReading = 0;
    v.m_bContinuousMode = 0;
    v.m_bAdjustAxes = g_bAdjustAnalyzeAxesFromSPM;
    return v;
}

// The dialog's choices remembered as the next defaults stay as they were: a
// script changes only the naming scheme (to alphanumeric sorting).
class SpcKeepCreationDefaults {
public:
    SpcKeepCreationDefaults()
        : m_type(g_strDefaultCreateType), m_delimiter(g_strDefaultCreateDelimiter), m_swap(g_bDefaultByteSwapping),
          m_skip(g_nCreateProjectSkipNVolumes), m_adjust(g_bAdjustAnalyzeAxesFromSPM)
    {
    }
    ~SpcKeepCreationDefaults()
    {
        g_strDefaultCreateType = m_type;
        g_strDefaultCreateDelimiter = m_delimiter;
        g_bDefaultByteSwapping = m_swap;
        g_nCreateProjectSkipNVolumes = m_skip;
        g_bAdjustAnalyzeAxesFromSPM = m_adjust;
        g_nDefaultCreateNamingScheme = 4;
    }
    SpcKeepCreationDefaults(const SpcKeepCreationDefaults&) = delete;
    SpcKeepCreationDefaults& operator=(const SpcKeepCreationDefaults&) = delete;

private:
    std::string m_type;
    std::string m_delimiter;
    int m_swap;
    int m_skip;
    int m_adjust;
};

// A file type the creation does not know is refused with the types it takes,
// before anything is looked at or written.
bool SpcFileTypeKnown(const std::string& fileType)
{
    std::string type, refused;
    if (ScriptCreationFileType(fileType, type, refused))
        return true;
    GyMessageBox(refused, MB_OK | MB_ICONERROR);
    return false;
}

int SpcRun(CGyroluxDoc& doc, const CreateProjectValues& v)
{
    const SpcKeepCreationDefaults keep;
    doc.m_nCreateFailed = 0;
    doc.m_strCreateCaption = " SCRIPT: Creating Project..";
    if (!doc.CreateProjectFromValues(v))
        return 0;
    doc.RefreshView();
    return 1;
}

// A new project writes fixed names into its target folder (and is saved
// under them): refuse rather than replace an earlier project there.
bool SpcTargetIsFree(const CreateProjectValues& v)
{
    const std::string existing =
        v.m_bFMR ? ExistingProjectFileIn(v.m_strTargetDirectory, v.m_strSTCPrefix, v.m_bCreatePseudoAMR)
                 : ExistingAnatomicalProjectFileIn(v.m_strTargetDirectory, v.m_bVMR != 0);
    if (existing.empty())
        return true;
    GyMessageBox("ERROR: The target folder > " + v.m_strTargetDirectory + " < already holds the project file > " +
                     existing +
                     " <.\nA new project would replace it: choose another target folder or move the earlier "
                     "project away.",
                 MB_OK | MB_ICONERROR);
    return false;
}

} // namespace

bool ScriptCreationFileType(const std::string& given, std::string& type, std::string& refusal)
{
    std::vector<std::string> taken = CreateProjectValues::FixedFileTypes();
    taken.push_back("IMA");
    const std::vector<std::string> user = ListUserFileFormats();
    taken.insert(taken.end(), user.begin(), user.end());
    for (const std::string& t : taken)
        if (gy::AsciiEqualsNoCase(given, t)) {
            type = t == "IMA" ? std::string("SIEMENS") : t;
            return true;
        }
    std::string users;
    for (const std::string& u : user)
        users += (users.empty() ? "" : ", ") + u;
    refusal = "ERROR: The FileType \"" + given +
              "\" is no file type of the project creation: it takes DICOM, ANALYZE, SIEMENS (also IMA), GE_I, GE_MR "
              "and BMP256, or the name of a user file format (" +
              (users.empty() ? std::string("none is defined") : "defined: " + users) + "), in any letter case.";
    return false;
}

CreateProjectValues ScriptAnatomicalCreationValues(bool vmr, const std::string& fileType, const std::string& firstFile,
                                                   int slices, int swapBytes, int resX, int resY, int bytesPerPixel)
{
    const ScriptCreationPaths paths = SpcSplitFirstFile(firstFile);
    CreateProjectValues v = SpcCommonValues(fileType, paths, slices, swapBytes, resX, resY, bytesPerPixel);
    v.SetProjectKind(vmr ? CreateProjectKind::VMR : CreateProjectKind::AMR);
    v.m_nVolumes = 1;
    v.m_nSkipVolumes = 0;
    v.m_bCreatePseudoAMR = 0;
    v.m_bMosaic = 0;
    v.m_strTargetDirectory = paths.sourceFolder;
    return v;
}

CreateProjectValues ScriptFunctionalCreationValues(const std::string& fileType, const std::string& firstFile,
                                                   int volumes, int skipVolumes, int createPseudoAMR, int slices,
                                                   const std::string& stcPrefix, int swapBytes, int resX, int resY,
                                                   int bytesPerPixel, const std::string& targetFolder, int mosaic,
                                                   int volumesInImage, int mosaicResX, int mosaicResY)
{
    const ScriptCreationPaths paths = SpcSplitFirstFile(firstFile);
    CreateProjectValues v = SpcCommonValues(fileType, paths, slices, swapBytes, resX, resY, bytesPerPixel);
    v.SetProjectKind(CreateProjectKind::FMR);
    // Counts below zero are no counts.
    v.m_nSkipVolumes = static_cast<unsigned>(std::max(0, skipVolumes));
    v.m_nVolumes = static_cast<unsigned>(std::max(0, volumes));
    v.m_bCreatePseudoAMR = createPseudoAMR != 0;
    v.m_strSTCPrefix = stcPrefix;
    v.m_bMosaic = mosaic != 0;
    v.m_nSliceResX = mosaicResX;
    v.m_nSliceResY = mosaicResY;
    v.m_strVolsInIma = SpcVolsInImageText(volumesInImage);
    v.m_strTargetDirectory = SpcTargetFolder(targetFolder, paths.sourceFolder);
    return v;
}

bool ProbeScriptFirstFile(CreateProjectValues& v)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(v.m_strFirstSourceFile, ec))
        return true;
    CreateProjectValues probe = v;
    probe.m_astrUserFormats = ListUserFileFormats();
    probe.m_bUserFormat = std::find(probe.m_astrUserFormats.begin(), probe.m_astrUserFormats.end(),
                                    probe.m_strFileType) != probe.m_astrUserFormats.end();
    const std::string& type = probe.m_strFileType;
    const bool analyze = type == "ANALYZE";
    std::string path = v.m_strFirstSourceFile;
    // The dialog reads the header of a pair when its .hdr is chosen.
    if (analyze && path.size() > 4) {
        if (gy::AsciiEndsWithNoCase(path, ".img")) {
            const bool upper = path.compare(path.size() - 3, 3, "IMG") == 0;
            const std::string header = path.substr(0, path.size() - 3) + (upper ? "HDR" : "hdr");
            if (fs::is_regular_file(header, ec))
                path = header;
        }
    }
    if (!probe.ProbeFirstSourceFile(path, false))
        return false;

    const bool headerSizes = analyze || type == "DICOM" || type == "SLC" || type == "BSHORT";
    if (headerSizes || v.m_nResX <= 0 || v.m_nResY <= 0) {
        v.m_nResX = probe.m_nResX;
        v.m_nResY = probe.m_nResY;
    }
    if (analyze) {
        v.m_bByteSwapping = probe.m_bByteSwapping;
        v.m_nBytesPerPixel = probe.m_nBytesPerPixel;
        v.m_bAnalyzeSliceFiles = probe.m_bAnalyzeSliceFiles;
        v.m_bAnalyze4D = probe.m_bAnalyze4D;
        v.m_fProbeVoxelSizeX = probe.m_fProbeVoxelSizeX;
        v.m_fProbeVoxelSizeY = probe.m_fProbeVoxelSizeY;
        v.m_fProbeVoxelSizeZ = probe.m_fProbeVoxelSizeZ;
        v.m_strExtension = probe.m_strExtension;
        if (v.m_nSlices < 1)
            v.m_nSlices = probe.m_nSlices;
    }
    if (probe.m_bUserFormat)
        v.m_bSlicesXTime = probe.m_bSlicesXTime;
    return true;
}

namespace {

// The first of the names that is there in the folder, else "".
std::string FirstExistingIn(const std::string& targetFolder, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        std::error_code ec;
        if (std::filesystem::exists(targetFolder + name, ec))
            return name;
    }
    return {};
}

}  // namespace

std::string ExistingProjectFileIn(const std::string& targetFolder, const std::string& stcPrefix, bool pseudoAMR)
{
    std::vector<std::string> names = {"untitled.fmr", stcPrefix + "1.stc"};
    if (pseudoAMR)
        for (const char* name : {"untitled_firstvol.fmr", "untitled_firstvol_as_anat.amr", "untitled_firstvol-1.stc"})
            names.emplace_back(name);
    return FirstExistingIn(targetFolder, names);
}

std::string ExistingAnatomicalProjectFileIn(const std::string& targetFolder, bool vmr)
{
    return vmr ? FirstExistingIn(targetFolder, {"untitled.vmr", "untitled_VMR.pos"})
               : FirstExistingIn(targetFolder, {"untitled.amr"});
}

NewEmptyDocument CreateNewEmptyDocument()
{
    static const char* const kFailed = "Failed to create empty document.";
    CDocManagerEx* manager = CDocManagerEx::Instance();
    CMultiDocTemplate* docTemplate = manager ? manager->GetFirstTemplate() : nullptr;
    CDocument* made = docTemplate ? docTemplate->CreateNewDocument() : nullptr;
    CGyroluxDoc* doc = AsGyroluxDoc(made);
    if (!doc) {
        delete made;
        GyMessageBox(kFailed, MB_OK | MB_ICONERROR);
        return {};
    }
    // The document stays while its frame is made; ShowNewEmptyDocument hands
    // it to its frames.
    doc->m_bAutoDelete = false;
    docTemplate->AddDocument(doc);
    QWidget* frame = docTemplate->CreateNewFrame(doc);
    if (!frame && docTemplate->HasFrameFactory()) {
        docTemplate->RemoveDocument(doc);
        delete doc;
        GyMessageBox(kFailed, MB_OK | MB_ICONERROR);
        return {};
    }
    if (frame)
        frame->hide();
    doc->SetTitle(docTemplate->NextUntitledTitle());
    return {doc, frame, docTemplate};
}

void DestroyNewEmptyDocument(const NewEmptyDocument& created)
{
    if (!created.doc)
        return;
    if (created.docTemplate)
        created.docTemplate->RemoveDocument(created.doc);
    delete created.frame;  // deletes the view, which leaves the document
    delete created.doc;
}

void ShowNewEmptyDocument(const NewEmptyDocument& created)
{
    if (!created.doc)
        return;
    created.doc->SetTitle(created.doc->m_strFileName);
    created.doc->SetModifiedFlag(true);
    created.doc->m_bAutoDelete = true;
    if (!created.frame)
        return;
    created.frame->show();
    if (auto* child = qobject_cast<QMdiSubWindow*>(created.frame))
        if (QMdiArea* area = child->mdiArea())
            area->setActiveSubWindow(child);
}

int CGyroluxDoc::CreateProjectVMR(const std::string& fileType, const std::string& firstFile, int slices,
                                  int swapBytes, int resX, int resY, int bytesPerPixel)
{
    if (!SpcFileTypeKnown(fileType))
        return 0;
    CreateProjectValues v =
        ScriptAnatomicalCreationValues(true, fileType, firstFile, slices, swapBytes, resX, resY, bytesPerPixel);
    if (!SpcTargetIsFree(v) || !ProbeScriptFirstFile(v))
        return 0;
    return SpcRun(*this, v);
}

int CGyroluxDoc::CreateProjectAMR(const std::string& fileType, const std::string& firstFile, int slices,
                                  int swapBytes, int resX, int resY, int bytesPerPixel)
{
    if (!SpcFileTypeKnown(fileType))
        return 0;
    CreateProjectValues v =
        ScriptAnatomicalCreationValues(false, fileType, firstFile, slices, swapBytes, resX, resY, bytesPerPixel);
    if (!SpcTargetIsFree(v) || !ProbeScriptFirstFile(v))
        return 0;
    return SpcRun(*this, v);
}

int CGyroluxDoc::CreateProjectFMR(const std::string& fileType, const std::string& firstFile, int volumes,
                                  int slices, const std::string& stcPrefix, int swapBytes, int resX, int resY,
                                  int bytesPerPixel, const std::string& targetFolder, int mosaic, int mosaicResX,
                                  int mosaicResY)
{
    return CreateProjectFMR2(fileType, firstFile, volumes, 0, 0, slices, stcPrefix, swapBytes, resX, resY,
                             bytesPerPixel, targetFolder, mosaic, 1, mosaicResX, mosaicResY);
}

int CGyroluxDoc::CreateProjectFMR2(const std::string& fileType, const std::string& firstFile, int volumes,
                                   int skipVolumes, int createPseudoAMR, int slices, const std::string& stcPrefix,
                                   int swapBytes, int resX, int resY, int bytesPerPixel,
                                   const std::string& targetFolder, int mosaic, int volumesInImage, int mosaicResX,
                                   int mosaicResY)
{
    if (static_cast<long long>(volumes) - skipVolumes < 1) {
        GyMessageBox("ERROR: No volumes to process specified!", MB_OK | MB_ICONERROR);
        return 0;
    }
    if (!SpcFileTypeKnown(fileType))
        return 0;
    CreateProjectValues v =
        ScriptFunctionalCreationValues(fileType, firstFile, volumes, skipVolumes, createPseudoAMR, slices, stcPrefix,
                                       swapBytes, resX, resY, bytesPerPixel, targetFolder, mosaic, volumesInImage,
                                       mosaicResX, mosaicResY);
    if (!SpcTargetIsFree(v) || !ProbeScriptFirstFile(v))
        return 0;
    return SpcRun(*this, v);
}
