// The slice-wise 2D maps of a functional project and their files: .map load,
// save and add, the ANALYZE and headerless imports and the export of map
// values. Each loader reads and checks the whole file before it changes the
// document; a refused file leaves the maps and their settings as they were.
#include "document/GyroluxDoc.h"

#include "app/FileDialogEx.h"
#include "app/core/FileHelpers.h"
#include "document/maps/AnalyzeMapImport.h"
#include "document/DocumentFiles.h"
#include "document/DocumentHooks.h"
#include "document/DocumentView.h"
#include "document/maps/ExportMapValuesDlg.h"
#include "document/maps/LoadingStatisticalMapDlg.h"
#include "document/maps/MapDialogValues.h"
#include "document/maps/MapFile.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kMapFilter = "Statistical map files (*.map)|*.map||";
constexpr const char* kAnalyze2DInfo =
    "INFO: This function supports import of 2D maps (for .FMR projects) only!\n -> Use command > Load SPM ANALYZE 3D "
    "map <";
constexpr const char* kNoHeader2DInfo = "INFO: Current program version supports import of 2D maps (for .FMR projects) only!";

constexpr const char* kTooManySlices = "ERROR: A map of more than 256 slices can not be loaded.";


std::string PromptForMapFile(const CGyroluxDoc& doc, bool bOpen, const char* ext, const char* filter)
{
    const unsigned flags = bOpen ? (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST) : (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    CFileDialogEx prompt(bOpen, ext, "", flags, filter, doc.GetViewWidget());
    if (prompt.DoModal() != IDOK)
        return std::string();
    return prompt.GetPathName();
}

// New slice images of rows x columns floats, one per table entry; entries
// without a map stay null. Everything or nothing: false (nothing kept) when
// memory runs out.
using SliceTable = std::array<float*, 256>;

void FreeTable(SliceTable& t)
{
    for (float*& p : t)
        GyFree(p);
}

bool AllocateSlice(SliceTable& t, int slice, const std::vector<float>& values)
{
    float* p = GyAlloc<float>(values.size());
    if (!p) {
        FreeTable(t);
        return false;
    }
    std::memcpy(p, values.data(), values.size() * sizeof(float));
    t[static_cast<std::size_t>(slice)] = p;
    return true;
}

bool SlicesOfMapFile(const gy::Map2DFile& file, SliceTable& out)
{
    out.fill(nullptr);
    for (const gy::Map2DSlice& s : file.slices)
        if (s.slice < 0 || s.slice >= 256 || !AllocateSlice(out, s.slice, s.values))
            return false;
    return true;
}

bool SlicesOfImport(const std::vector<std::vector<float>>& maps, SliceTable& out)
{
    out.fill(nullptr);
    if (maps.size() > out.size())
        return false;
    for (std::size_t s = 0; s < maps.size(); ++s)
        if (!AllocateSlice(out, static_cast<int>(s), maps[s]))
            return false;
    return true;
}

// Puts the new images in place of the document's entries 0 .. slices - 1.
void ReplaceSlices(float* (&table)[256], int slices, SliceTable& fresh)
{
    const int n = std::clamp(slices, 0, 256);
    for (int s = 0; s < n; ++s) {
        GyFree(table[s]);
        table[s] = fresh[static_cast<std::size_t>(s)];
        fresh[static_cast<std::size_t>(s)] = nullptr;
    }
    FreeTable(fresh);  // nothing is left beyond the slices (the checks saw to it)
}

float* (&MapTable(CGyroluxDoc& d, int k))[256]
{
    switch (k) {
    case 2:
        return d.m_apMap2D2;
    case 3:
        return d.m_apMap2D3;
    case 4:
        return d.m_apMap2D4;
    default:
        return d.m_apMap2D1;
    }
}

}  // namespace

// ---- .map files ---------------------------------------------------------------

bool CGyroluxDoc::Load2DMap(const std::string& path)
{
    const bool functional = IsFMR();
    const bool volume = IsVMR() && m_nReferenceAMRSlices > 0;
    if (!functional && !volume) {
        GyErrorBox("ERROR: 2D maps are loaded into functional projects and into volumes with reference slices only.");
        return false;
    }
    gy::Map2DFile file;
    std::string message;
    if (!gy::ReadMap2DFile(path, file, message)) {
        GyErrorBox(message);
        return false;
    }
    const gy::Map2DHeader& h = file.header;
    const int projectSlices = functional ? m_nSlices : m_nReferenceAMRSlices;
    if (!gy::CheckMap2DForLoad(h, functional, projectSlices, m_nDimY, m_nDimX, message)) {
        GyErrorBox(message);
        return false;
    }
    // Every record's slice lies below the project's slice count (checked
    // above), which must fit the document's slice tables.
    if (projectSlices > gy::kMaxMapSlices) {
        GyErrorBox(kTooManySlices);
        return false;
    }
    SliceTable fresh;
    if (!SlicesOfMapFile(file, fresh)) {
        GyErrorBox("Insufficient memory!");
        return false;
    }

    m_nMapDF1 = 0;
    m_nMapDF2 = 0;
    m_nMapComparisons = 0;
    if (h.mapType == gy::MapTypeLag)
        m_nLags = h.lags;
    m_nMapType = h.mapType;
    m_nMapSlices = h.mapSlices;
    m_fMapThresholdMin = h.thresholdMin;
    m_fMapThresholdMax = h.thresholdMax;
    m_nClusterSize = h.clusterSize;
    m_strMap2DName1 = h.name;
    if (h.name != "<untitled>")
        m_strLegendMapName = h.name;
    ReplaceSlices(m_apMap2D1, projectSlices, fresh);
    if (volume) {
        // The slice maps of a volume have the functional project's image size.
        m_nMapSliceDimX = h.columns;
        m_nMapSliceDimY = h.rows;
        if (m_p3DToolsFrame)
            g_hookSelectOblique2DSlicing(*this);
    }
    m_strMap2DFile1 = StripCurrentDirectory(path);
    m_astrMap2DRead[0] = HeldFilePath(path);
    m_bShowMap1 = 1;
    RefreshOverlayMapsDialog(true);
    ApplyMapThresholds(m_fMapThresholdMin, m_fMapThresholdMax);
    return true;
}

void CGyroluxDoc::OnLoad2DMap()
{
    const std::string path = PromptForMapFile(*this, true, "map", kMapFilter);
    if (!path.empty())
        Load2DMap(path);
}

bool CGyroluxDoc::Save2DMap(const std::string& path)
{
    if (!IsFMR()) {
        GyErrorBox("ERROR: 2D maps are saved from functional projects only.");
        return false;
    }
    // Not over a file the document reads or holds; over a map file of its
    // 2D maps it may write.
    if (!OutputKeepsInputs(*this, path, "the map save", {}, kDoc2DMaps))
        return false;
    if (m_strMap2DName1 != "<untitled>")
        m_strLegendMapName = m_strMap2DName1;
    gy::Map2DHeader h;
    h.mapType = m_nMapType;
    h.nrOfSlices = m_nSlices;
    h.rows = m_nDimY;
    h.columns = m_nDimX;
    h.clusterSize = m_nClusterSize;
    h.thresholdMin = m_fMapThresholdMin;
    h.thresholdMax = m_fMapThresholdMax;
    h.lags = m_nLags;
    h.name = m_strMap2DName1;
    // One entry per slice of the project (the document's tables end at 256).
    std::vector<const float*> table(static_cast<std::size_t>(std::max(m_nSlices, 0)), nullptr);
    for (std::size_t s = 0; s < table.size() && s < 256; ++s)
        table[s] = m_apMap2D1[s];
    std::string message;
    if (!gy::WriteMap2DFile(path, h, table.data(), message)) {
        GyErrorBox(message);
        return false;
    }
    m_strMap2DFile1 = StripCurrentDirectory(path);
    m_astrMap2DRead[0] = HeldFilePath(path);
    return true;
}

void CGyroluxDoc::OnSave2DMap()
{
    const std::string path = PromptForMapFile(*this, false, "map", kMapFilter);
    if (!path.empty())
        Save2DMap(path);
}

bool CGyroluxDoc::Add2DMap(const std::string& path)
{
    if (!IsFMR() || !m_apMap2D1[0]) {
        GyErrorBox("ERROR: A 2D map is added to a functional project that has a map loaded.");
        return false;
    }
    const bool present[4] = {m_apMap2D1[0] != nullptr, m_apMap2D2[0] != nullptr, m_apMap2D3[0] != nullptr,
                             m_apMap2D4[0] != nullptr};
    std::string message;
    const int k = gy::NextMap2DSlot(present, message);
    if (k == 0) {
        GyErrorBox(message);
        return false;
    }
    gy::Map2DFile file;
    if (!gy::ReadMap2DFile(path, file, message)) {
        GyErrorBox(message);
        return false;
    }
    const gy::Map2DHeader& h = file.header;
    if (!gy::CheckMap2DForAdd(h, m_nMapType, m_nSlices, m_nMapSlices, m_nDimY, m_nDimX, message)) {
        GyErrorBox(message);
        return false;
    }
    if (m_nSlices > gy::kMaxMapSlices) {
        GyErrorBox(kTooManySlices);
        return false;
    }
    SliceTable fresh;
    if (!SlicesOfMapFile(file, fresh)) {
        GyErrorBox("Insufficient memory!");
        return false;
    }

    if (h.mapType == gy::MapTypeF)
        m_nMapType = gy::MapTypeF;
    if (h.mapType == gy::MapTypeLag)
        m_nLags = h.lags;
    m_fMapThresholdMin = h.thresholdMin;
    m_fMapThresholdMax = h.thresholdMax;
    m_nClusterSize = h.clusterSize;
    ReplaceSlices(MapTable(*this, k), m_nSlices, fresh);
    m_nLoaded2DMaps = k;
    m_astrMap2DRead[k - 1] = HeldFilePath(path);
    const std::string shortName = StripCurrentDirectory(path);
    const std::string name = h.hasName ? h.name : std::string("<untitled>");
    switch (k) {
    case 2:
        m_bShowMap2 = 1;
        m_strMap2DFile2 = shortName;
        m_strMap2DName2 = name;
        break;
    case 3:
        m_bShowMap3 = 1;
        m_strMap2DFile3 = shortName;
        m_strMap2DName3 = name;
        break;
    default:
        m_bShowMap4 = 1;
        m_strMap2DFile4 = shortName;
        m_strMap2DName4 = name;
        break;
    }
    RefreshOverlayMapsDialog(true, k);
    ApplyMapThresholds(m_fMapThresholdMin, m_fMapThresholdMax);
    return true;
}

void CGyroluxDoc::OnAdd2DMap()
{
    const bool present[4] = {m_apMap2D1[0] != nullptr, m_apMap2D2[0] != nullptr, m_apMap2D3[0] != nullptr,
                             m_apMap2D4[0] != nullptr};
    std::string message;
    if (gy::NextMap2DSlot(present, message) == 0) {
        GyErrorBox(message);
        return;
    }
    const std::string path = PromptForMapFile(*this, true, "map", kMapFilter);
    if (!path.empty())
        Add2DMap(path);
}

// ---- imports of float slices ---------------------------------------------------

namespace {

// Map 1 of every slice from an import: type 1 with the import's thresholds,
// the overlay dialog refreshed and the thresholds applied. False, the
// document unchanged, when the new images can not be held.
bool TakeImportedSlices(CGyroluxDoc& d, const std::vector<std::vector<float>>& maps, const std::string& path,
                        float lower, float upper, bool resetDF)
{
    SliceTable fresh;
    if (!SlicesOfImport(maps, fresh)) {
        GyErrorBox("Insufficient memory!");
        return false;
    }
    if (resetDF) {
        d.m_nMapDF1 = 0;
        d.m_nMapDF2 = 0;
        d.m_nMapComparisons = 0;
    }
    d.m_nMapType = gy::MapTypeT;
    d.m_nMapSlices = d.m_nSlices;
    d.m_nClusterSize = 6;
    d.m_fMapThresholdMin = lower;
    d.m_fMapThresholdMax = upper;
    ReplaceSlices(d.m_apMap2D1, d.m_nSlices, fresh);
    d.m_strMap2DFile1 = StripCurrentDirectory(path);
    d.m_astrMap2DRead[0] = HeldFilePath(path);
    d.m_bShowMap1 = 1;
    d.RefreshOverlayMapsDialog(true);
    d.ApplyMapThresholds(d.m_fMapThresholdMin, d.m_fMapThresholdMax);
    return true;
}

gy::FloatSliceImport ImportOptions(const LoadingStatisticalMapValues& v)
{
    gy::FloatSliceImport o;
    o.reverseOrder = v.bReverseOrder != 0;
    o.rotate180 = v.bRotate != 0;
    o.byteSwap = v.bByteSwapping != 0;
    return o;
}

// The header of an ANALYZE 2D map checked against the project.
bool ReadAnalyze2DInfo(const CGyroluxDoc& d, const std::string& hdrPath, gy::AnalyzeMapInfo& info)
{
    std::string message;
    if (!gy::ReadAnalyzeMapInfo(hdrPath, info, message) ||
        !gy::CheckAnalyze2DMapForProject(info, d.m_nSlices, d.m_nDimY, d.m_nDimX, message)) {
        GyErrorBox(message);
        return false;
    }
    return true;
}

}  // namespace

bool CGyroluxDoc::LoadAnalyze2DMap(const std::string& hdrPath, const LoadingStatisticalMapValues& options)
{
    if (!IsFMR()) {
        GyMessageBox(kAnalyze2DInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    gy::AnalyzeMapInfo info;
    if (!ReadAnalyze2DInfo(*this, hdrPath, info))
        return false;
    std::vector<std::vector<float>> maps;
    std::string message;
    if (!gy::ReadAnalyze2DMap(info, ImportOptions(options), maps, message)) {
        GyErrorBox(message);
        return false;
    }
    return TakeImportedSlices(*this, maps, hdrPath, 4.0f, 8.0f, false);
}

void CGyroluxDoc::OnLoadAnalyze2DMap()
{
    if (!IsFMR()) {
        GyMessageBox(kAnalyze2DInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::string path =
        PromptForMapFile(*this, true, "hdr", "Statistical maps in ANALYZE format (*.hdr)|*.hdr||");
    if (path.empty())
        return;
    gy::AnalyzeMapInfo info;
    if (!ReadAnalyze2DInfo(*this, path, info))
        return;
    LoadingStatisticalMapValues v;
    v.strCaption = "Infos from ANALYZE header file";
    v.nSlices = info.slices;
    v.nRows = info.rows;
    v.nColumns = info.columns;
    v.nBytesPerPixel = info.BytesPerPixel();
    v.bByteSwapping = info.BigEndian() ? 1 : 0;  // the header's byte order is the image's
    if (!RunLoadingStatisticalMapDialog(v, GetViewWidget()))
        return;
    LoadAnalyze2DMap(path, v);
}

bool CGyroluxDoc::LoadNoHeader2DMap(const std::string& path, const LoadingStatisticalMapValues& options)
{
    if (!IsFMR()) {
        GyMessageBox(kNoHeader2DInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (m_nSlices < 1 || m_nSlices > 256 || m_nDimX < 1 || m_nDimY < 1) {
        GyErrorBox("ERROR: The project's sizes do not allow a 2D map import.");
        return false;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::string message;
    if (ec) {
        GyErrorBox("ERROR: Can not open map file > " + path + " <.");
        return false;
    }
    if (!gy::CheckHeaderlessMapSize(size, m_nSlices, m_nDimY, m_nDimX, StripCurrentDirectory(path), message)) {
        GyErrorBox(message);
        return false;
    }
    gy::FloatSliceImport o = ImportOptions(options);
    o.slices = m_nSlices;
    o.rows = m_nDimY;
    o.columns = m_nDimX;
    std::vector<std::vector<float>> maps;
    if (!gy::ReadFloatSlices(path, o, maps, message)) {
        GyErrorBox(message);
        return false;
    }
    return TakeImportedSlices(*this, maps, path, 0.4f, 0.8f, true);
}

void CGyroluxDoc::OnLoadNoHeader2DMap()
{
    if (!IsFMR()) {
        GyMessageBox(kNoHeader2DInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::string path =
        PromptForMapFile(*this, true, "", "Statistical mapping files, no header (*.*)|*.*||");
    if (path.empty())
        return;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::string message;
    if (ec || !gy::CheckHeaderlessMapSize(size, m_nSlices, m_nDimY, m_nDimX, StripCurrentDirectory(path), message)) {
        GyErrorBox(ec ? "ERROR: Can not open map file > " + path + " <." : message);
        return;
    }
    LoadingStatisticalMapValues v;
    v.strCaption = "Assumptions based on .FMR file";
    v.nSlices = m_nSlices;
    v.nRows = m_nDimY;
    v.nColumns = m_nDimX;
    v.nBytesPerPixel = 4;
    if (!RunLoadingStatisticalMapDialog(v, GetViewWidget()))
        return;
    LoadNoHeader2DMap(path, v);
}

// ---- map values as text --------------------------------------------------------

bool CGyroluxDoc::ExportMapValues(const ExportMapValuesValues& options, const std::string& path)
{
    if (!HasMapValuesToExport()) {
        GyErrorBox("ERROR: The document has no 2D map whose values could be exported.");
        return false;
    }
    if (!OutputKeepsInputs(*this, path, "the export of the map values"))
        return false;
    int first = 1, last = 1;
    std::string message;
    if (!options.SliceRange(std::min(m_nSlices, 256), first, last, message)) {
        GyErrorBox(message);
        return false;
    }
    gy::MapValueExport e;
    e.sourceFilePath = m_strProjectFolder;
    e.sourceFileName = m_strFileName;
    e.firstSlice = first;
    e.lastSlice = last;
    e.rows = m_nDimY;
    e.columns = m_nDimX;
    e.mapType = m_nMapType;
    e.lags = m_nLags;
    e.lagRangeMin = m_nLagRangeMin;
    e.lagRangeMax = m_nLagRangeMax;
    e.clusterSize = m_nClusterSize;
    e.thresholdMin = m_fMapThresholdMin;
    e.thresholdMax = m_fMapThresholdMax;
    e.map1 = m_apMap2D1;
    e.clusterSizes = m_apClusterSizes;
    if (!gy::WriteMapValuesFile(path, e, message)) {
        GyErrorBox(message);
        return false;
    }
    return true;
}

void CGyroluxDoc::OnExportMapValues()
{
    CExportMapValuesDlg dlg(GetViewWidget());
    if (dlg.DoModal() != IDOK)
        return;
    ExportMapValues(dlg.m_values);
}

bool CGyroluxDoc::HasMapValuesToExport() const
{
    if (!IsFMR())
        return false;
    const int n = std::clamp(m_nSlices, 0, 256);
    return std::any_of(m_apMap2D1, m_apMap2D1 + n, [](const float* p) { return p != nullptr; });
}
