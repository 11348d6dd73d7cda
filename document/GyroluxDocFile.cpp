// CGyroluxDoc: opening, saving and new documents; the FMR header and the VMR
// volume of a document.
#include "document/GyroluxDoc.h"
#include "platform/AsciiCase.h"

#include "app/DocManagerEx.h"
#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/DocumentGlobals.h"
#include "document/formats/FmrHeader.h"
#include "app/core/ReferencedFile.h"
#include "app/core/Settings.h"
#include "document/DocumentHooks.h"
#include "document/DocumentView.h"
#include "document/edits/STCRunEdit.h"
#include "document/edits/STCRunLock.h"
#include "document/formats/STCFile.h"
#include "platform/ReplacingFile.h"
#include "platform/FileIdentity.h"
#include "platform/DisplayPalette.h"
#include "document/formats/SafeFile.h"
#include "document/formats/VmrFile.h"
#include "platform/FileChangeJournal.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The kind of a path: its last four characters, lower-cased.
std::string KindOf(const std::string& path)
{
    return gy::AsciiLower(path.size() >= 4 ? path.substr(path.size() - 4) : path);
}

// Folder (with its trailing '/', or empty) and file name of a path.
void Split(const std::string& path, std::string& folder, std::string& name)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

std::string StripExtension(const std::string& name)
{
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CurrentFolder()
{
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();
    if (cwd.empty() || cwd.back() != '/')
        cwd += '/';
    return cwd;
}

// The part of a name after its last '/' or '\' (names from other systems).
std::string BareName(const std::string& name)
{
    const auto sep = name.find_last_of("/\\");
    return sep == std::string::npos ? name : name.substr(sep + 1);
}

FmrHeader HeaderFromDocument(const CGyroluxDoc& d)
{
    FmrHeader h;
    h.nFileVersion = d.m_nFileVersion;
    h.nVolumes = d.m_nVolumes;
    h.nSlices = d.m_nSlices;
    h.nSkippedVolumes = d.m_nSkippedVolumes;
    h.nLegacyValue1 = d.m_nLegacyValue1;
    h.nLegacyValue2 = d.m_nLegacyValue2;
    h.strPrefix = d.m_strPrefix;
    h.fTR = d.m_fTR;
    h.fInterSliceTime = d.m_fInterSliceTime;
    h.bTimeResolutionVerified = d.m_bTimeResolutionVerified;
    h.nDimX = d.m_nDimX;
    h.nDimY = d.m_nDimY;
    h.strLoadAMRFile = d.m_strLoadAMRFile;
    h.bShowAMRFile = d.m_bShowAMRFile;
    h.nImageIndex = d.m_nImageIndex;
    h.nLayoutColumns = d.m_nLayoutColumns;
    h.nLayoutRows = d.m_nLayoutRows;
    h.nZoomLevel = d.m_nZoomLevel;
    h.nSegmentSize = g_nSegmentSize;
    h.nSegmentOffset = g_nSegmentOffset;
    h.nProtocolVersion = d.m_nProtocolVersion;
    h.strProtocolFile = d.m_strProtocolFile;
    h.fInplaneResolutionX = d.m_fInplaneResolutionX;
    h.fInplaneResolutionY = d.m_fInplaneResolutionY;
    h.fSliceThickness = d.m_fSliceThickness;
    h.fSliceGap = d.m_fSliceGap;
    h.bVoxelResolutionVerified = d.m_bVoxelResolutionVerified;
    return h;
}

bool WriteHeaderText(const std::string& path, const FmrHeader& header, int fileVersion)
{
    std::string text, error;
    if (!FormatFmrHeader(header, fileVersion, text, error)) {
        // A value the reader would refuse (a time that is no number, a layout
        // out of range) is never written: the old header stays.
        GyMessageBox(error + "\n\n" + path, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!WriteFileReplacing(path, text, error)) {
        GyMessageBox("Can not open .fmr file !", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

}  // namespace

void CGyroluxDoc::SplitPath(const std::string& path)
{
    m_strDataType = KindOf(path);
    Split(path, m_strProjectFolder, m_strFileName);
}

// ---- FMR header ------------------------------------------------------------------

bool CGyroluxDoc::ReadFMRHeader()
{
    FmrHeader h = HeaderFromDocument(*this);
    const FmrReadResult r = ReadFmrHeaderFile(m_strFMRPath, h);
    if (r.status != FmrReadStatus::Ok) {
        GyMessageBox(r.message, MB_OK | (r.status == FmrReadStatus::CannotOpen ? MB_ICONINFORMATION : MB_ICONERROR));
        return false;
    }
    m_nFileVersion = h.nFileVersion;
    m_nVolumes = h.nVolumes;
    m_nSlices = h.nSlices;
    m_nSkippedVolumes = h.nSkippedVolumes;
    m_nLegacyValue1 = h.nLegacyValue1;
    m_nLegacyValue2 = h.nLegacyValue2;
    m_strPrefix = h.strPrefix;
    m_fTR = h.fTR;
    m_fInterSliceTime = h.fInterSliceTime;
    m_bTimeResolutionVerified = h.bTimeResolutionVerified;
    m_nDimX = h.nDimX;
    m_nDimY = h.nDimY;
    m_strLoadAMRFile = h.strLoadAMRFile;
    m_bShowAMRFile = h.bShowAMRFile;
    m_nImageIndex = h.nImageIndex;
    m_nLayoutColumns = h.nLayoutColumns;
    m_nLayoutRows = h.nLayoutRows;
    m_nZoomLevel = h.nZoomLevel;
    g_DisplayZoom = 1.0f;
    g_nSegmentSize = h.nSegmentSize;
    if (h.bHasSegmentOffset)
        g_nSegmentOffset = h.nSegmentOffset;
    m_nProtocolVersion = 2;
    m_strProtocolFile = h.strProtocolFile;
    if (h.bHasNrOfConditions)
        m_nConditions = 0;
    if (m_nFileVersion == 2) {
        m_fInplaneResolutionX = h.fInplaneResolutionX;
        m_fInplaneResolutionY = h.fInplaneResolutionY;
        m_fSliceThickness = h.fSliceThickness;
        m_fSliceGap = h.fSliceGap;
        m_fSliceDistance = m_fSliceThickness + m_fSliceGap;
        m_bVoxelResolutionVerified = h.bVoxelResolutionVerified;
    }
    if (m_strProtocolFile != "<none>" && !m_strProtocolFile.empty())
        ReadProtocolFile(m_strProtocolFile);
    return true;
}

bool CGyroluxDoc::WriteFMRHeader()
{
    if (!WriteHeaderText(m_strFMRPath, HeaderFromDocument(*this), 2))
        return false;
    // The document's own file is what it wrote: a later save checks against that.
    m_heldFile.Hold(m_strFMRPath);
    return true;
}

namespace {

// The header of a new project made from the document, with its own Prefix,
// written to at: the names of the files it links mean the same files from
// there.
FmrHeader NewProjectHeader(const CGyroluxDoc& d, const std::string& prefix, const std::string& at)
{
    FmrHeader h = HeaderFromDocument(d);
    h.strPrefix = prefix;
    const auto folderOf = [](const std::string& path) {
        return std::filesystem::path(gy::AbsolutePath(path)).parent_path();
    };
    if (!at.empty() && !d.m_strFMRPath.empty() && folderOf(at) != folderOf(d.m_strFMRPath)) {
        h.strLoadAMRFile = gy::RebaseReference(d.m_strFMRPath, at, h.strLoadAMRFile);
        h.strProtocolFile = gy::RebaseReference(d.m_strFMRPath, at, h.strProtocolFile);
    }
    return h;
}

}  // namespace

bool CGyroluxDoc::FMRHeaderText(const std::string& prefix, std::string& text, std::string& error,
                                const std::string& at) const
{
    return FormatFmrHeader(NewProjectHeader(*this, prefix, at), 2, text, error);
}

bool CGyroluxDoc::WriteNewFMRHeader(const std::string& path, const std::string& prefix) const
{
    return WriteHeaderText(path, NewProjectHeader(*this, prefix, path), 2);
}

bool CGyroluxDoc::WriteSecondaryFMRHeader()
{
    FmrHeader h;
    h.nVolumes = m_nSecondaryFMRVolumes;
    h.nSlices = m_nSecondaryFMRSlices;
    h.nSkippedVolumes = m_nSecondaryFMRSkippedVolumes;
    h.strPrefix = m_strSecondaryFMRPrefix;
    h.fTR = m_fSecondaryFMRTR;
    h.fInterSliceTime = m_fSecondaryFMRInterSliceTime;
    h.bTimeResolutionVerified = m_bSecondaryFMRTimeResolutionVerified;
    h.nDimX = m_nSecondaryFMRDimX;
    h.nDimY = m_nSecondaryFMRDimY;
    h.strLoadAMRFile = m_strSecondaryFMRLoadAMRFile;
    h.bShowAMRFile = m_bSecondaryFMRShowAMRFile;
    h.nLayoutColumns = m_nSecondaryFMRLayoutColumns;
    h.nLayoutRows = m_nSecondaryFMRLayoutRows;
    h.nZoomLevel = m_nSecondaryFMRZoomLevel;
    h.nSegmentSize = g_nSegmentSize;
    h.nSegmentOffset = g_nSegmentOffset;
    h.nProtocolVersion = m_nSecondaryFMRProtocolVersion;
    h.strProtocolFile = m_strSecondaryFMRProtocol;
    // The voxel sizes are the document's own.
    h.fInplaneResolutionX = m_fInplaneResolutionX;
    h.fInplaneResolutionY = m_fInplaneResolutionY;
    h.fSliceThickness = m_fSliceThickness;
    h.fSliceGap = m_fSliceGap;
    h.bVoxelResolutionVerified = m_bSecondaryFMRVoxelResolutionVerified;
    return WriteHeaderText(m_strSecondaryFMRPath, h, m_nSecondaryFMRFileVersion);
}

// ---- VMR volume ------------------------------------------------------------------

bool CGyroluxDoc::ReadVMRFile(const std::string& path)
{
    // The voxels are read straight into the document's buffers. A volume
    // larger than the memory left is refused ("Insufficient memory!"): the
    // open fails, and the program and its other documents stay as they were.
    VmrVolume v;
    VmrBlocks blocks;
    std::string message;
    const auto allocate = [](std::size_t count) -> unsigned char* { return GyAlloc<unsigned char>(count); };
    if (!ReadVmrFileInto(path, v, allocate, blocks, message)) {
        GyFree(blocks.voxels);
        GyFree(blocks.lagBlock);
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    unsigned char* data = blocks.voxels;
    unsigned char* lags = blocks.lagBlock;

    m_strDataType = ".vmr";
    m_nVMRVersion = v.nVersion;
    if (v.nVersion == 1) {
        m_nByteMapMode = v.nByteMapMode;
        if (v.nByteMapMode == 1)
            m_nLags = v.nLags;
    }
    m_nDimX = v.nDimX;
    m_nDimY = v.nDimY;
    m_nDimZ = v.nDimZ;
    if (v.nVersion == 2)
        std::copy(std::begin(v.header), std::end(v.header), m_aVMRHeader);
    m_bVMRHeaderFromFile = v.nVersion == 2 ? 1 : 0;
    GyFree(m_pVMRData);
    m_pVMRData = data;
    GyFree(m_pByteMapLags);
    m_pByteMapLags = lags;
    return true;
}

bool CGyroluxDoc::WriteVMRFile(const std::string& path)
{
    std::string bytes;
    std::string message;
    const bool lagBlock = m_nByteMapMode == 1;
    // Only a volume that carries the 17 values of the version-2 file it was
    // read from is written back in that layout; any other volume (a new one,
    // one read in the first layout) is written in the first layout.
    const int version = (m_nVMRVersion == 2 && m_bVMRHeaderFromFile) ? 2 : 1;
    if (!FormatVmr(m_pVMRData, lagBlock ? m_pByteMapLags : nullptr, m_nDimX, m_nDimY, m_nDimZ, version,
                   m_nByteMapMode, m_nLags, m_aVMRHeader, bytes, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    std::string error;
    if (!WriteFileReplacing(path, bytes, error)) {
        GyMessageBox("ERROR: Can not save .vmr file  > " + path + " <  - " + error + ".", MB_OK | MB_ICONERROR);
        return false;
    }
    // The layout written: version 2 keeps the scanner position values.
    m_nVMRVersion = (bytes.size() >= 2 && bytes[0] == 2 && bytes[1] == 0) ? 2 : 1;
    return true;
}

void CGyroluxDoc::ConvertVMRToSAG()
{
    if (!IsVMR() || m_pVMRData == nullptr)
        return;
    const std::size_t plane = std::size_t(m_nDimX) * std::size_t(m_nDimY);
    const std::size_t count = plane * std::size_t(m_nDimZ);
    unsigned char* flipped = GyAlloc<unsigned char>(count);
    if (flipped == nullptr) {
        GyMessageBox("ERROR: Insufficient memory for creation of temporary 3D data set!", MB_OK | MB_ICONERROR);
        return;
    }
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int z = 0; z < m_nDimZ; ++z)
        std::memcpy(flipped + plane * std::size_t(m_nDimZ - 1 - z), m_pVMRData + plane * std::size_t(z), plane);
    GyFree(m_pVMRData);
    m_pVMRData = flipped;
    if (m_nByteMapMode != 0 && m_pByteMapLags) {
        unsigned char* lags = GyAlloc<unsigned char>(count);
        if (lags) {
            for (int z = 0; z < m_nDimZ; ++z)
                std::memcpy(lags + plane * std::size_t(m_nDimZ - 1 - z), m_pByteMapLags + plane * std::size_t(z),
                            plane);
            GyFree(m_pByteMapLags);
            m_pByteMapLags = lags;
        }
    }
    if (gui)
        QApplication::restoreOverrideCursor();
    SetModifiedFlag(true);
    RenderAndDrawView();
}

// ---- SLC image ---------------------------------------------------------------------

bool CGyroluxDoc::WriteSLCFile(const std::string& path)
{
    if (m_pCurrentImage == nullptr || m_nDimX <= 0 || m_nDimY <= 0 || m_nDimX > 65535 || m_nDimY > 65535) {
        GyMessageBox("ERROR: No image to save, storage failed !", MB_OK | MB_ICONERROR);
        return false;
    }
    std::string bytes;
    const std::size_t count = std::size_t(m_nDimX) * std::size_t(m_nDimY);
    bytes.reserve(4 + 2 * count);
    auto put = [&bytes](unsigned v) {
        bytes += static_cast<char>(v & 0xff);
        bytes += static_cast<char>((v >> 8) & 0xff);
    };
    put(static_cast<unsigned>(m_nDimY));
    put(static_cast<unsigned>(m_nDimX));
    for (std::size_t i = 0; i < count; ++i)
        put(m_pCurrentImage[i]);
    std::string error;
    if (!WriteFileReplacing(path, bytes, error)) {
        GyMessageBox("ERROR: Can not save image file  > " + path + " <  - " + error + ".", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// ---- view refresh --------------------------------------------------------------------

bool CGyroluxDoc::RefreshView(bool bFromDIB)
{
    if (IDocumentView* pView = GetView())
        return pView->RefreshFromDocument(bFromDIB);
    return true;
}

void CGyroluxDoc::RenderAndDrawView()
{
    if (IDocumentView* pView = GetView())
        pView->RenderAndDraw();
}

// ---- opening ---------------------------------------------------------------------------

bool CGyroluxDoc::OnOpenDocument(const std::string& given)
{
    // The document's own path is absolute from here on: nothing that changes
    // the current folder later can make it name another file.
    const std::string path = gy::AbsolutePath(given);
    m_strFMRPath = path;
    m_strDataType = KindOf(path);
    // Single scanner images (".ima", ".slc") open as documents of one image.
    if (m_strDataType != ".fmr" && m_strDataType != ".vmr" && m_strDataType != ".amr" && m_strDataType != ".ima" &&
        m_strDataType != ".slc") {
        GyMessageBox("ERROR: Unknown file format!\n\nYou can register new formats using the \"File->Register user "
                     "file format\" menu item.",
                     MB_OK | MB_ICONERROR);
        return false;
    }
    g_strDefaultOpenType = m_strDataType;
    Split(path, m_strProjectFolder, m_strFileName);
    // What an ended process left beside the file is settled first: a change
    // it did not finish is undone and its temporary files go (the status
    // line says so). A file that a change in progress, or an interrupted one
    // that may not be settled here, names is not opened.
    const std::string refusal = SettleBeforeReading(
        m_strProjectFolder, [this](const std::string& name) { return name == m_strFileName; },
        "The file > " + path + " <");
    if (!refusal.empty()) {
        GyMessageBox(refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    // The project's folder becomes the current one, where the file prompts
    // start (names inside project files are resolved from the files that hold
    // them, never through the current folder; a script's call leaves it).
    gy::ChangeToDocumentFolder(m_strProjectFolder);
    if (!Serialize(false, path))
        return false;
    m_heldFile.Hold(path);
    return true;
}

bool CGyroluxDoc::Serialize(bool bStoring, const std::string& path)
{
    const std::string kind = gy::AsciiLower(m_strDataType);
    if (bStoring) {
        if (kind == ".amr")
            return WriteAMRFile(path);
        if (kind == ".fmr") {
            if (!m_bFMRLoaded) {
                GyMessageBox("No functional MRI project, storage failed !", MB_OK | MB_ICONERROR);
                return false;
            }
            return WriteHeaderText(path, HeaderFromDocument(*this), 2);
        }
        if (kind == ".vmr")
            return WriteVMRFile(path);
        if (kind == ".bmp")
            return WriteBitmapDocument(path);
        if (kind == ".slc")
            return WriteSLCFile(path);
        GyMessageBox("ERROR: No data set of a known kind, storage failed !", MB_OK | MB_ICONERROR);
        return false;
    }

    bool ok = false;
    if (kind == ".ima") {
        m_strDataType = ".ima";
        m_bWriteImaHeader = 1;
        ok = ReadIMAImage() != 0;
        m_bWriteImaHeader = 0;
        if (ok) {
            m_nLayoutColumns = m_nLayoutRows = 1;
            ok = RefreshView(false);
        }
    } else if (kind == ".slc") {
        m_strDataType = ".slc";
        ok = ReadSLCFile(path);
        if (ok) {
            m_nLayoutColumns = m_nLayoutRows = 1;
            ok = RefreshView(false);
        }
    } else if (kind == ".bmp") {
        m_strDataType = ".bmp";
        ++m_nImageCount;
        ok = ReadBitmapDocument(path);
        if (ok) {
            m_nLayoutColumns = m_nLayoutRows = 1;
            ok = RefreshView(true);
        }
    } else if (kind == ".amr") {
        m_strDataType = ".amr";
        ok = ReadAMRFile(path);
        if (ok)
            ok = RefreshView(true);
    } else if (kind == ".vmr") {
        m_strDataType = ".vmr";
        ok = ReadVMRFile(path);
        if (ok) {
            m_nLayoutColumns = 2;
            m_nLayoutRows = 2;
            m_fCursorX = static_cast<float>(m_nDimX / 2);
            m_fCursorY = static_cast<float>(m_nDimY / 2);
            m_fCursorZ = static_cast<float>(m_nDimZ / 2);
            m_fAngleTraCor = m_fAngleTraSag = m_fAngleSagCor = 0.0f;
            ok = RefreshView(false);
            if (ok)
                g_hookOpen3DVolumeTools(*this);
        }
    } else if (kind == ".fmr") {
        m_strDataType = ".fmr";
        ok = LoadFMRProject();
    }
    SetModifiedFlag(false);
    return ok;
}

bool CGyroluxDoc::LoadFMRProject()
{
    if (!ReadFMRHeader())
        return false;
    // The run's files are read while no other process swaps them (an open
    // waits for a swap, then is refused naming who swaps).
    STCRunLock runLock;
    if (std::string holder; !runLock.Acquire(m_strProjectFolder, m_strPrefix, STCRunLock::Kind::Swap, false, 10000, holder)) {
        GyMessageBox("ERROR: The project > " + m_strFMRPath + " < can not be opened now: " +
                         runLock.Refusal("its slice files", "replaced", holder) +
                         (runLock.LastFailure() == STCRunLock::Failure::Held ? ". Open it again when that step has ended."
                                                                              : "."),
                     MB_OK | MB_ICONERROR);
        return false;
    }
    // Every slice file must hold the run the header names before anything is
    // allocated for it, whether the project shows its slice stack or its
    // first volume (the message names the file).
    if (!VerifySTCFiles())
        return false;
    m_bFMRLoaded = 1;
    FreeSliceTimeCourses();
    if (m_nVolumes > 0) {
        m_ppSliceTimeCourse = GyAlloc<uint16_t*>(static_cast<std::size_t>(m_nVolumes));
        if (m_ppSliceTimeCourse == nullptr) {
            // The open fails; the program and its other documents go on.
            GyMessageBox("ERROR: Insufficient memory for creating slice time courses!", MB_OK | MB_ICONERROR);
            return false;
        }
        m_nSliceTimeCourseEntries = m_nVolumes;
    }
    m_nLoadedSlice = 0;
    Free2DMaps();
    m_nLayoutStep = m_nLayoutStepShown = 1;
    m_nImageCount = m_nVolumes * m_nSlices;

    if (!m_strLoadAMRFile.empty()) {
        // The slice stack is named relative to the project (or by a full
        // path); a stack that is not found keeps its name in the project, so
        // that a save does not lose the link.
        gy::ResolvedReference amr = gy::ResolveReference(m_strFMRPath, m_strLoadAMRFile);
        gy::ReferenceOffers("LinkAMRFile(bstrAMRFileName)").Offer(amr, m_strFMRPath, m_strLoadAMRFile);
        if (!amr.found)
            GyMessageBox("ERROR: Can not find referenced AMR file  > " + m_strLoadAMRFile +
                             " < while loading FMR project. " +
                             gy::ReferencePlacesText(m_strFMRPath, m_strLoadAMRFile, amr),
                         MB_OK | MB_ICONERROR);
        else
            gy::ReportReferenceNote(amr.note);
        if (!amr.found || !ReadLinkedAMRFile(amr.path)) {
            m_bShowAMRFile = 0;
            SetModifiedFlag(false);
        } else if (amr.path != gy::ReferenceTarget(m_strFMRPath, m_strLoadAMRFile)) {
            // Found elsewhere: the link names the file read.
            m_strLoadAMRFile = gy::StoredReference(m_strFMRPath, amr.path);
        }
    }
    if (IDocumentView* pView = GetView())
        if (!pView->RebuildFromDocument(m_bShowAMRFile != 0))
            return false;  // too large to show (the view has said so)
    if (m_strLoadAMRFile.empty() || m_bShowAMRFile == 0) {
        // A missing or damaged slice file fails the open (the message names it).
        if (!MakeAMRFromFirstVolumes())
            return false;
        m_bShowAMRFile = 1;
    }
    if (IDocumentView* pView = GetView()) {
        pView->FitToImageAndFocus();
        pView->RenderAndDraw();
    }
    return true;
}

// ---- saving -----------------------------------------------------------------------------

bool CGyroluxDoc::DoSave(const std::string& path, bool bReplace)
{
    const std::string kind = gy::AsciiLower(m_strDataType);
    std::string filter;
    std::string defExt;
    if (kind == ".amr") {
        filter = "Anatomical MRI volumes (*.amr)|*.amr|All files (*.*)|*.*||";
        defExt = "amr";
    } else if (kind == ".fmr") {
        filter = "Functional MRI data sets (*.fmr)|*.fmr|All files (*.*)|*.*||";
        defExt = "fmr";
    } else if (kind == ".vmr") {
        filter = "3D MRI volumes (*.vmr)|*.vmr|All files (*.*)|*.*||";
        defExt = "vmr";
    } else if (kind == ".bmp") {
        filter = "Bitmaps (*.bmp; *.dib)|*.bmp;*.dib|All files (*.*)|*.*||";
        defExt = "bmp";
    } else if (kind == ".slc" || kind == ".ima") {
        filter = "Image files (*.slc)|*.slc|All files (*.*)|*.*||";
        defExt = "slc";
    } else {
        filter = "Functional MRI data sets (*.fmr)|*.FMR|Anatomical MRI volumes (*.amr)|*.AMR|3D MRI volumes "
                 "(*.vmr)|*.VMR|Image files (*.slc)|*.SLC|Bitmaps (*.bmp; *.dib)|*.BMP;*.DIB|All files (*.*)|*.*||";
        defExt = "fmr";
    }

    std::string newName;
    if (!path.empty()) {
        newName = m_strFMRPath;
    } else {
        CFileDialogEx dlg(false, defExt, m_strFileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
        if (!m_strProjectFolder.empty())
            dlg.m_strInitialDir = m_strProjectFolder;
        if (dlg.DoModal() != IDOK)
            return false;
        newName = dlg.GetPathName();
    }

    const std::string oldPath = m_strFMRPath;
    if (!OnSaveDocument(newName))
        return false;
    SetModifiedFlag(false);
    if (bReplace)
        SetPathName(newName, true);
    // An untitled project's files moved to the new name: the old name is
    // no file any more and leaves the recent-file list.
    if (newName != oldPath && !oldPath.empty() && !FileExistsPath(oldPath))
        CDocManagerEx::RemoveFromRecentFileList(oldPath);
    return true;
}

bool CGyroluxDoc::OnSaveDocument(const std::string& given)
{
    const std::string path = gy::AbsolutePath(given);
    // A save under another name must not replace a file the document reads
    // (a slice file, the linked VTC or protocol); its own file it replaces.
    m_strSaveRefusal.clear();
    if (!OutputKeepsInputs(*this, path, "the document", {}, kDocOwnFile))
        return false;
    // Over the file it was read from only while that is still the file read:
    // another program (or another Gyrolux) may have saved it meanwhile.
    if (!m_heldFile.MayReplace(path, "the document " + m_strFileName, &m_strSaveRefusal))
        return false;
    const std::string oldPath = m_strFMRPath;
    // Not over the file another open document holds: its own save would then
    // be refused as if another program had written the file.
    if (path != oldPath && !SameFile(path, oldPath))
        if (CDocManagerEx* manager = CDocManagerEx::Instance())
            for (CDocument* other : manager->GetDocuments())
                if (other != this && !other->GetPathName().empty() && SameFile(other->GetPathName(), path)) {
                    m_strSaveRefusal = "ERROR: The document " + m_strFileName + " was not saved as > " + path +
                                       " <: another open document holds that file. Close it first, or choose "
                                       "another name.";
                    GyMessageBox(m_strSaveRefusal, MB_OK | MB_ICONERROR);
                    return false;
                }
    // A run saved under another name gets slice files of its own, written
    // with its header; from then on the document is that run.
    if (IsFMR() && m_bFMRLoaded && m_nSlices > 0 && path != oldPath && !SameFile(path, oldPath) &&
        m_strFileName != "untitled.fmr") {
        if (!SaveRunCopy(path))
            return false;
        m_strProtocolFile = gy::RebaseReference(oldPath, path, m_strProtocolFile);
        m_strLoadAMRFile = gy::RebaseReference(oldPath, path, m_strLoadAMRFile);
        m_strPrefix = std::filesystem::path(path).stem().string() + "-";
        m_strFMRPath = path;
        SplitPath(path);
        m_heldFile.Hold(path);
        return true;
    }
    const std::string oldType = m_strDataType, oldName = m_strFileName, oldFolder = m_strProjectFolder;
    // The names the project holds keep naming the same files from the new place.
    const std::string oldProtocol = m_strProtocolFile, oldAMR = m_strLoadAMRFile;
    if (IsFMR() && path != oldPath) {
        m_strProtocolFile = gy::RebaseReference(oldPath, path, oldProtocol);
        m_strLoadAMRFile = gy::RebaseReference(oldPath, path, oldAMR);
    }
    bool movedVMRPos = false;
    std::string vmrPosFrom, vmrPosTo;

    if (path != oldPath && m_strFileName == "untitled.fmr") {
        // The project's files move and its header is written under the new name;
        // from here on the document is that project.
        if (!RenameUntitledFMRProject(path)) {
            m_strProtocolFile = oldProtocol;
            m_strLoadAMRFile = oldAMR;
            return false;
        }
        m_strFMRPath = path;
        SplitPath(path);
        if (!Serialize(true, path))
            return false;
        m_heldFile.Hold(path);
        return true;
    }
    if (path != oldPath && m_strFileName == "untitled.vmr") {
        vmrPosFrom = StripExtension(oldPath) + "_VMR.pos";
        vmrPosTo = StripExtension(path) + "_VMR.pos";
        movedVMRPos = FileExistsPath(vmrPosFrom);
        if (!RenameUntitledVMRFiles(path)) {
            m_strProtocolFile = oldProtocol;
            m_strLoadAMRFile = oldAMR;
            return false;
        }
    }

    m_strFMRPath = path;
    SplitPath(path);
    if (Serialize(true, path)) {
        m_heldFile.Hold(path);
        // The volume tools follow the new name, whichever way it was saved.
        if (IsVMR() && m_p3DToolsFrame)
            m_p3DToolsFrame->setWindowTitle(QString::fromStdString("3D Volume Tools - " + m_strFileName));
        return true;
    }

    // A failed save leaves the document as it was.
    m_strFMRPath = oldPath;
    m_strProtocolFile = oldProtocol;
    m_strLoadAMRFile = oldAMR;
    m_strDataType = oldType;
    m_strFileName = oldName;
    m_strProjectFolder = oldFolder;
    if (movedVMRPos) {
        std::string ignored;
        MoveFilePath(vmrPosTo, vmrPosFrom, ignored);
    }
    return false;
}

bool CGyroluxDoc::SaveRunCopy(const std::string& path)
{
    namespace fs = std::filesystem;
    std::string folder = fs::path(path).parent_path().string();
    folder = (folder.empty() ? std::string(".") : folder) + "/";
    const std::string prefix = fs::path(path).stem().string() + "-";
    const auto refuse = [&](const std::string& why) {
        m_strSaveRefusal = "ERROR: The project " + m_strFileName + " was not saved as > " + path + " <: " + why;
        GyMessageBox(m_strSaveRefusal, MB_OK | MB_ICONERROR);
        return false;
    };
    const std::string firstTarget = STCSliceFileName(folder, prefix, 1);
    const std::string firstSource = STCSliceFileName(m_strProjectFolder, m_strPrefix, 1);
    if (SameFile(firstTarget, firstSource) ||
        fs::path(gy::AbsolutePath(firstTarget)).lexically_normal() ==
            fs::path(gy::AbsolutePath(firstSource)).lexically_normal())
        return refuse("its slice files (prefix \"" + prefix + "\") would be those of > " + m_strFMRPath +
                      " <. Choose another name.");
    // Slice files of that name, or a header naming them, are another run's.
    std::vector<std::string> standing;
    for (int n = 1; n <= m_nSlices; ++n)
        if (const std::string t = STCSliceFileName(folder, prefix, n); FileExistsPath(t))
            standing.push_back(t);
    const std::vector<std::string> others = HeadersNamingSlices(folder, prefix, {path});
    if (!standing.empty() || !others.empty()) {
        std::string what = "WARNING: Saving the project as > " + path + " < writes its slice files " + firstTarget +
                           " ... " + STCSliceFileName(folder, prefix, m_nSlices) + ".";
        if (!standing.empty())
            what += "\n\n" + std::to_string(standing.size()) + " of them are there already.";
        for (const std::string& h : others)
            what += "\n\nThey are the slice files of the project > " + h + " <.";
        if (GyMessageBox(what + "\n\nReplace them?", MB_YESNO | MB_ICONWARNING) != IDYES)
            return refuse("the slice files of that name are another run's, and nobody agreed to replace them.");
    }

    STCSliceSet set(folder, prefix, m_nSlices, m_nDimY, m_nDimX);
    const auto failed = [&](const STCRunEditResult& r) {
        return refuse("the slice file > " + r.path + " < could not be written" + STCSystemReason(r, "") + ".");
    };
    if (const STCRunEditResult r = set.Check(); !r.Ok())
        return failed(r);
    const std::uint64_t bytes =
        2ull * static_cast<std::uint64_t>(m_nDimX) * static_cast<std::uint64_t>(m_nDimY) * static_cast<std::uint64_t>(m_nVolumes);
    std::vector<char> chunk(1u << 20);
    for (int n = 1; n <= m_nSlices; ++n) {
        const std::string source = STCSliceFileName(m_strProjectFolder, m_strPrefix, n);
        if (CheckSTCFile(source, m_nDimY, m_nDimX, static_cast<std::uint64_t>(m_nVolumes)) != STCError::None)
            return refuse("its slice file > " + source + " < can not be read with the run's sizes and volumes.");
        STCRunEditResult failure;
        ReplacingFileWriter* writer = set.Writer(n, failure);
        if (!writer)
            return failed(failure);
        std::ifstream in(source, std::ios::binary);
        in.seekg(4);
        for (std::uint64_t left = bytes; left > 0;) {
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
            if (!in.read(chunk.data(), static_cast<std::streamsize>(part)))
                return refuse("its slice file > " + source + " < could not be read.");
            if (!writer->Write(chunk.data(), part))
                break;
            left -= part;
        }
        if (writer->Failed()) {
            failure.status = STCRunEditStatus::WriteFailed;
            failure.path = set.Path(n);
            return failed(failure);
        }
    }
    set.SetCompanion(path, [this, prefix, path](std::string& text, std::string& error) {
        return FMRHeaderText(prefix, text, error, path);
    });
    if (const STCRunEditResult r = set.Commit(); !r.Ok())
        return failed(r);
    // The slice positions go with the copy where no file of that name stands.
    const std::string positions = StripExtension(m_strFMRPath) + "_FMR.pos";
    const std::string newPositions = StripExtension(path) + "_FMR.pos";
    std::error_code ec;
    if (FileExistsPath(positions) && !FileExistsPath(newPositions))
        fs::copy_file(positions, newPositions, ec);
    return true;
}

std::string CGyroluxDoc::SharedSlicesRefusal()
{
    const std::vector<std::string> others = HeadersNamingSlices(m_strProjectFolder, m_strPrefix, {m_strFMRPath});
    if (others.empty())
        return std::string();
    std::string list;
    for (const std::string& h : others)
        list += "\n    " + h;
    const std::string slices = STCSliceFileName(m_strProjectFolder, m_strPrefix, 1) + " ... " +
                               STCSliceFileName(m_strProjectFolder, m_strPrefix, m_nSlices);
    if (GyMessageBox("WARNING: The slice files of > " + m_strFMRPath + " < (" + slices +
                         ") are also the slice files of:" + list +
                         "\n\nThis step rewrites them for those projects too. Rewrite them?",
                     MB_YESNO | MB_ICONWARNING) == IDYES)
        return std::string();
    return "ERROR: The slice files of > " + m_strFMRPath + " < are also the slice files of:" + list +
           "\n\nThey were not rewritten without an answer.\n\nNo slice file was changed.";
}

bool CGyroluxDoc::SaveDocumentFile(const std::string& path)
{
    if (!Serialize(true, path))
        return false;
    // Written over its own file: a later save checks against what was written.
    if (m_heldFile.Names(path) || SameFile(path, m_strFMRPath))
        m_heldFile.Hold(path);
    return true;
}

bool CGyroluxDoc::SaveCopyTo(const std::string& path, const std::string& protocolCopy)
{
    if (protocolCopy.empty() || !IsFMR())
        return SaveDocumentFile(path);
    // The run's copy names the protocol's copy; the document keeps its own.
    const std::string protocol = m_strProtocolFile;
    m_strProtocolFile = gy::StoredReference(ProtocolReferrer(), protocolCopy);
    const bool written = SaveDocumentFile(path);
    m_strProtocolFile = protocol;
    return written;
}


// ---- renaming an untitled project's files -------------------------------------------------

bool CGyroluxDoc::RenameUntitledFMRProject(const std::string& newPath)
{
    std::string oldFolder, oldName, newFolder, newName;
    Split(m_strFMRPath, oldFolder, oldName);
    Split(newPath, newFolder, newName);
    if (oldFolder.empty())
        oldFolder = CurrentFolder();
    if (newFolder.empty())
        newFolder = CurrentFolder();
    const std::string oldBase = StripExtension(oldName);
    const std::string newBase = StripExtension(newName);
    // Known by identity: a folder or header named through a link is the same.
    const bool sameFolder = SameFile(oldFolder, newFolder);
    const bool sameHeader = SameFile(oldFolder + oldName, newPath);
    bool sameFirstVolHeader = false;

    FileMoveJournal journal(newFolder);
    std::string error;
    std::string newLoadAMR = m_strLoadAMRFile;
    std::string oldFirstVolHeader;
    std::string newFirstVolHeader;
    std::string newFirstVolText;
    // Every move is recorded with one flush of the journal and then made.
    std::vector<std::pair<std::string, std::string>> moves;

    auto fail = [&](const std::string& why) {
        journal.Rollback();
        GyMessageBox("ERROR: The files of the untitled project could not be renamed; nothing was renamed and the "
                     "project was not saved.\n\n" +
                         why,
                     MB_OK | MB_ICONERROR);
        return false;
    };

    // 1. The first-volume slice stack and the first-volume project beside it.
    if (BareName(m_strLoadAMRFile) == oldBase + "_firstvol_as_anat.amr") {
        if (!sameFolder) {
            GyMessageBox("ERROR: Linked AMR not renamed. Up to now, renaming is only possible within a folder.",
                         MB_OK | MB_ICONERROR);
            return false;
        }
        moves.emplace_back(oldFolder + oldBase + "_firstvol_as_anat.amr",
                           newFolder + newBase + "_firstvol_as_anat.amr");
        newLoadAMR = newBase + "_firstvol_as_anat.amr";

        const std::string firstVol = oldFolder + oldBase + "_firstvol.fmr";
        if (FileExistsPath(firstVol)) {
            // Its header is read and written as a file; no window is opened.
            FmrHeader fv;
            const bool read = ReadFmrHeaderFile(firstVol, fv).status == FmrReadStatus::Ok;
            if (read) {
                const std::string oldPrefix = fv.strPrefix;
                const std::string newPrefix = newBase + "_firstvol-";
                for (int i = 1; i <= fv.nSlices; ++i)
                    moves.emplace_back(oldFolder + oldPrefix + std::to_string(i) + ".stc",
                                       newFolder + newPrefix + std::to_string(i) + ".stc");
                fv.strPrefix = newPrefix;
                fv.nSegmentSize = g_nSegmentSize;
                fv.nSegmentOffset = g_nSegmentOffset;
                oldFirstVolHeader = firstVol;
                newFirstVolHeader = newFolder + newBase + "_firstvol.fmr";
                sameFirstVolHeader = SameFile(oldFirstVolHeader, newFirstVolHeader);
                if (!FormatFmrHeader(fv, 2, newFirstVolText, error))
                    return fail(error);
            }
        }
    }

    // 3. The slice files of the project.
    std::string newPrefix = m_strPrefix;
    if (newName.find('.') != std::string::npos)
        newPrefix = newBase + "-";
    if (newPrefix != m_strPrefix || !sameFolder) {
        for (int i = 1; i <= m_nSlices; ++i)
            moves.emplace_back(oldFolder + m_strPrefix + std::to_string(i) + ".stc",
                               newFolder + newPrefix + std::to_string(i) + ".stc");
    }

    // 4. The slice positions.
    if (!m_bFirstVolumeProject && FileExistsPath(oldFolder + oldBase + "_FMR.pos"))
        moves.emplace_back(oldFolder + oldBase + "_FMR.pos", newFolder + newBase + "_FMR.pos");
    // A file that keeps its name (the same folder named through a link) stays.
    moves.erase(std::remove_if(moves.begin(), moves.end(),
                               [](const auto& m) { return SameFile(m.first, m.second); }),
                moves.end());
    if (!journal.MoveAll(moves, error))
        return fail(error);

    // Every file is where it belongs: write the headers under the new names.
    if (!newFirstVolHeader.empty()) {
        if (!journal.Remove(newFirstVolHeader, error))
            return fail(error);
        journal.Created(newFirstVolHeader);
        if (!WriteFileReplacing(newFirstVolHeader, newFirstVolText, error))
            return fail(error);
    }
    const std::string savedPrefix = m_strPrefix, savedAMR = m_strLoadAMRFile, savedPath = m_strFMRPath;
    m_strPrefix = newPrefix;
    m_strLoadAMRFile = newLoadAMR;
    m_strFMRPath = newPath;
    const auto restore = [&] {
        m_strPrefix = savedPrefix;
        m_strLoadAMRFile = savedAMR;
        m_strFMRPath = savedPath;
    };
    std::string headerText;
    // A new header the change wrote goes again when the change is undone: it
    // names slice files that the undo gives back their old names; a file that
    // stood there comes back then.
    if (!journal.Remove(newPath, error)) {
        restore();
        return fail(error);
    }
    journal.Created(newPath);
    if (!FormatFmrHeader(HeaderFromDocument(*this), 2, headerText, error) ||
        !WriteFileReplacing(newPath, headerText, error)) {
        restore();
        return fail(error);
    }
    // The old headers name slice files that are not there any more: they go
    // with the same change (set aside now, removed by its commit), so that a
    // kill at any moment leaves either the old project or the new one.
    if (!sameHeader && !journal.Remove(oldFolder + oldName, error)) {
        restore();
        return fail(error);
    }
    if (!oldFirstVolHeader.empty() && !sameFirstVolHeader && !journal.Remove(oldFirstVolHeader, error)) {
        restore();
        return fail(error);
    }
    if (!journal.Commit()) {
        restore();
        return fail("the renames could not be recorded as done in > " + newFolder + " <.");
    }
    return true;
}

bool CGyroluxDoc::RenameUntitledVMRFiles(const std::string& newPath)
{
    const std::string from = StripExtension(m_strFMRPath) + "_VMR.pos";
    const std::string to = StripExtension(newPath) + "_VMR.pos";
    if (!FileExistsPath(from))
        return true;
    FileMoveJournal journal;
    std::string error;
    if (!journal.Move(from, to, error)) {
        GyMessageBox("ERROR: The slice position file could not be renamed; the volume was not saved.\n\n" + error,
                     MB_OK | MB_ICONERROR);
        return false;
    }
    if (!journal.Commit()) {
        GyMessageBox("ERROR: The slice position file could not be renamed; the volume was not saved.", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// ---- new documents -----------------------------------------------------------------------

bool CGyroluxDoc::OnNewDocument()
{
    if (!RunCreateProjectWizard())
        return false;
    TakeNewProject();
    return true;
}

void CGyroluxDoc::TakeNewProject()
{
    if (!m_bFMRLoaded) {
        SetTitle(m_strFileName);
        SetModifiedFlag(true);
        return;
    }
    m_strProjectFolder = m_strWizardFolder;
    if (!m_strProjectFolder.empty() && m_strProjectFolder.back() != '/')
        m_strProjectFolder += '/';
    m_strFMRPath = m_strProjectFolder + m_strFileName;
    // A header that could not be written (its message shown) leaves the
    // project unsaved, so that closing it asks for a place to save it.
    const bool written = WriteFMRHeader();
    SetTitle(m_strFileName);
    SetModifiedFlag(!written);
}
