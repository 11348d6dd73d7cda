// The document's volume time course: linking a VTC (its file held open),
// loading it into memory, saving it, the link dialog, the protocol name and
// the averaging VTC. Every reader takes the file into a temporary object and
// changes the document only when the file was accepted, so a refused file
// leaves the document's VTC as it was.
#include "document/GyroluxDoc.h"

#include "app/core/FileHelpers.h"
#include "app/core/ReferencedFile.h"
#include "document/DocumentFiles.h"
#include "document/DocumentGlobals.h"
#include "document/DocumentView.h"
#include "document/maps/MapDialogValues.h"
#include "document/formats/VTCFilesDlg.h"
#include "document/formats/VtcFile.h"
#include "platform/FileIdentity.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The sizes and the box of a VTC header into the document.
void TakeVTCSizes(CGyroluxDoc& d, const gy::VtcHeader& h)
{
    d.m_nVTCHeaderSize = static_cast<int>(h.headerSize);
    d.m_nVTCVolumes = h.volumes;
    d.m_nVTCResolution = h.resolution;
    d.m_nVTCXStart = h.xStart;
    d.m_nVTCXEnd = h.xEnd;
    d.m_nVTCYStart = h.yStart;
    d.m_nVTCYEnd = h.yEnd;
    d.m_nVTCZStart = h.zStart;
    d.m_nVTCZEnd = h.zEnd;
    d.m_bVTCInTalSpace = gy::IsTalairachBox(h) ? 1 : 0;
}

// A whole accepted header: names, sizes and, for version 2, the TR and the
// program-wide HRF and segment values (a version-1 file leaves them).
void TakeVTCHeader(CGyroluxDoc& d, const gy::VtcHeader& h)
{
    d.m_nVTCVersion = h.version;
    d.m_strVTCSourceFMR = h.sourceFMR;
    d.m_strProtocolFile = h.version == 2 ? h.protocol : std::string("<none>");
    TakeVTCSizes(d, h);
    if (h.version == 2) {
        g_nHRFShift = h.hrfShift;
        d.m_fTR = h.tr;
        g_fHRFDelta = h.hrfDelta;
        g_fHRFTau = h.hrfTau;
        g_nSegmentSize = h.segmentSize;
        g_nSegmentOffset = h.segmentOffset;
    }
}

// The protocol state after a new VTC: emptied, then the VTC's protocol read.
void ResetProtocolForVTC(CGyroluxDoc& d, int version)
{
    d.m_aConditions.clear();
    d.m_nConditions = 0;
    d.m_nProtocolFileVersion = 2;
    if (version == 2 && !d.m_strProtocolFile.empty() && d.m_strProtocolFile != "<none>")
        d.ReadProtocolFile(d.m_strProtocolFile);
}

void ClearTTestIntervals(CGyroluxDoc& d)
{
    for (auto& list : d.m_aTTestIntervals)
        list.clear();
}

// Opens a VTC and checks its box against the document's volume; the user's
// message and null when it is refused.
std::unique_ptr<gy::VtcLinkedFile> OpenCheckedVTC(const CGyroluxDoc& d, const std::string& path)
{
    auto file = std::make_unique<gy::VtcLinkedFile>();
    std::string message;
    if (file->Open(path, message) != gy::VtcResult::Ok) {
        GyErrorBox(message);
        return nullptr;
    }
    if (!gy::CheckVtcBoxInVolume(file->Header(), d.m_nDimX, d.m_nDimY, d.m_nDimZ, message)) {
        GyErrorBox(message);
        return nullptr;
    }
    return file;
}

// The whole data block of an open VTC in a new buffer (freed with GyFree);
// null with the user's message when memory runs out or the read fails.
uint16_t* ReadVTCData(const gy::VtcLinkedFile& file)
{
    const std::uint64_t bytes = file.Header().DataBytes();
    auto* data = bytes <= SIZE_MAX ? static_cast<uint16_t*>(std::malloc(static_cast<std::size_t>(bytes))) : nullptr;
    if (!data) {
        GyErrorBox(gy::kVtcNoMemory);
        return nullptr;
    }
    if (!file.ReadAll(data)) {
        std::free(data);
        GyErrorBox("ERROR: Can not read the data of the .vtc file > " + file.Path() + " <.");
        return nullptr;
    }
    return data;
}

}  // namespace

bool CGyroluxDoc::LoadVTC(const std::string& path, const std::string& referringFile)
{
    const gy::VtcPathResolution where = gy::ResolveReferencedVtcPath(path, referringFile);
    if (!where.ok) {
        GyErrorBox(where.message);
        return false;
    }
    // Found where the name says: an earlier note goes from the status line.
    if (where.status.empty())
        GySetStatusText(std::string());
    gy::ReportReferenceNote(where.status);
    std::unique_ptr<gy::VtcLinkedFile> file = OpenCheckedVTC(*this, where.path);
    if (!file)
        return false;

    GyFree(m_pVTCData);
    m_pVTCFile = std::move(file);
    m_bVTCLinked = 1;
    m_strVTCFile = where.path;
    TakeVTCHeader(*this, m_pVTCFile->Header());
    ResetProtocolForVTC(*this, m_nVTCVersion);
    ClearTTestIntervals(*this);
    return true;
}

bool CGyroluxDoc::LoadDataOfReferencedVTC()
{
    if (!m_bVTCLinked)
        return false;
    // The data come from the file held open, which is the file whose header
    // the document took.
    if (!m_pVTCFile || !m_pVTCFile->IsOpen()) {
        std::unique_ptr<gy::VtcLinkedFile> file = OpenCheckedVTC(*this, m_strVTCFile);
        if (!file)
            return false;
        m_pVTCFile = std::move(file);
    }
    uint16_t* data = ReadVTCData(*m_pVTCFile);
    if (!data)
        return false;  // the VTC stays linked
    const gy::VtcHeader header = m_pVTCFile->Header();
    m_pVTCFile.reset();
    m_bVTCLinked = 0;
    GyFree(m_pVTCData);
    m_pVTCData = data;
    TakeVTCSizes(*this, header);
    return true;
}

bool CGyroluxDoc::SaveVTC(const std::string& path)
{
    // Over the volume or the protocol, never; over the linked VTC itself, as
    // a save (written under a temporary name, the link follows).
    if (!OutputKeepsInputs(*this, path, "the VTC save", {}, kDocVtc))
        return false;
    m_pAvgVTCFile.reset();

    gy::VtcHeader h;
    h.version = 2;
    h.sourceFMR = m_strVTCSourceFMR;
    // The protocol's name as the new file stores it (relative to it when
    // the protocol lies in its folder).
    h.protocol = gy::RebaseReference(ProtocolReferrer(), gy::AbsolutePath(path), m_strProtocolFile);
    h.volumes = m_nVTCVolumes;
    h.resolution = m_nVTCResolution;
    h.xStart = m_nVTCXStart;
    h.xEnd = m_nVTCXEnd;
    h.yStart = m_nVTCYStart;
    h.yEnd = m_nVTCYEnd;
    h.zStart = m_nVTCZStart;
    h.zEnd = m_nVTCZEnd;
    h.hrfShift = g_nHRFShift;
    h.tr = m_fTR;
    h.hrfDelta = g_fHRFDelta;
    h.hrfTau = g_fHRFTau;
    h.segmentSize = g_nSegmentSize;
    h.segmentOffset = g_nSegmentOffset;

    // A VTC that is only linked is copied from its open file: the target is
    // written under a temporary name, so not even the linked file itself is
    // ever truncated.
    const gy::VtcLinkedFile* linked = m_pVTCData == nullptr && HasLinkedVTC() ? m_pVTCFile.get() : nullptr;
    std::string message;
    if (m_pVTCData == nullptr && linked == nullptr) {
        GyErrorBox("ERROR: The document holds no VTC data; nothing was saved.");
        return false;
    }
    if (!gy::WriteVtc(path, h, m_pVTCData, linked, message)) {
        GyErrorBox(message);
        return false;
    }
    // Saved over the linked file: the link follows the new file.
    if (linked && SameFile(path, m_strVTCFile)) {
        auto file = std::make_unique<gy::VtcLinkedFile>();
        if (file->Open(m_strVTCFile, message) == gy::VtcResult::Ok) {
            m_pVTCFile = std::move(file);
            m_nVTCVersion = 2;
            m_nVTCHeaderSize = static_cast<int>(m_pVTCFile->Header().headerSize);
        }
    }
    return true;
}

void CGyroluxDoc::OnLinkVTC()
{
    IDocumentView* pView = GetView();
    CVTCFilesDlg dlg(this, pView ? pView->ViewWidget() : nullptr);
    dlg.m_values.bReference = HasLinkedVTC() ? 1 : 0;
    dlg.m_values.bLoadIntoMemory = m_pVTCData != nullptr && !dlg.m_values.bReference ? 1 : 0;
    dlg.m_values.strPath = m_strVTCFile;
    dlg.m_values.strShortName = StripCurrentDirectory(m_strVTCFile);
    if (dlg.DoModal() != IDOK)
        return;
    const std::string nothingLinked = dlg.m_values.NothingLinkedReason();
    LinkVTC(dlg.m_values);
    if (!nothingLinked.empty())
        GyMessageBox(nothingLinked, MB_OK | MB_ICONINFORMATION);
}

bool CGyroluxDoc::LinkVTC(const VTCFilesValues& values)
{
    if (values.Detaching()) {
        m_pVTCFile.reset();
        m_bVTCLinked = 0;
        GyFree(m_pVTCData);
        m_nVTCVolumes = 0;
        m_strVTCFile.clear();
        return true;
    }
    std::unique_ptr<gy::VtcLinkedFile> file = OpenCheckedVTC(*this, values.strPath);
    if (!file)
        return false;
    uint16_t* data = nullptr;
    if (!values.bReference) {
        data = ReadVTCData(*file);
        if (!data)
            return false;
    }

    const gy::VtcHeader header = file->Header();
    m_pVTCFile.reset();
    m_bVTCLinked = 0;
    GyFree(m_pVTCData);
    m_strVTCFile = gy::AbsolutePath(values.strPath);
    if (values.bReference) {
        m_pVTCFile = std::move(file);
        m_bVTCLinked = 1;
    } else {
        m_pVTCData = data;  // the file closes with `file`
    }
    TakeVTCHeader(*this, header);
    ResetProtocolForVTC(*this, header.version);
    if (header.version < 2)
        GyMessageBox(gy::kVtcUpgradeInfo, MB_OK | MB_ICONINFORMATION);
    m_strGLMFile.clear();
    ClearTTestIntervals(*this);
    return true;
}

std::string CGyroluxDoc::ReadVTCProtocolName(const std::string& path)
{
    std::string message;
    const std::string name = gy::ReadVtcProtocolName(path, message);
    if (!message.empty())
        GyErrorBox(message);
    return name;
}

int CGyroluxDoc::LoadVTCForAVG(const std::string& path)
{
    const gy::VtcPathResolution where = gy::ResolveReferencedVtcPath(path, std::string());
    if (!where.ok) {
        GyErrorBox(where.message);
        return 0;
    }
    m_pAvgVTCFile.reset();
    auto file = std::make_unique<gy::VtcLinkedFile>();
    std::string message;
    if (file->Open(where.path, message) != gy::VtcResult::Ok) {
        GyErrorBox(message);
        return 0;
    }
    const gy::VtcHeader& h = file->Header();
    m_nAvgVTCVersion = h.version;
    m_strAvgVTCProtocol = h.version == 2 ? h.protocol : std::string("<none>");
    m_nAvgVTCVolumes = h.volumes;
    m_nAvgVTCResolution = h.resolution;
    m_nAvgVTCXStart = h.xStart;
    m_nAvgVTCXEnd = h.xEnd;
    m_nAvgVTCYStart = h.yStart;
    m_nAvgVTCYEnd = h.yEnd;
    m_nAvgVTCZStart = h.zStart;
    m_nAvgVTCZEnd = h.zEnd;
    if (h.version == 2)
        m_fAvgVTCTR = h.tr;
    m_nAvgVTCHeaderSize = static_cast<int>(h.headerSize);
    m_pAvgVTCFile = std::move(file);
    return 1;
}
