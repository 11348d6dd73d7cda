// The 3D maps of an anatomical volume and their files: .vmp maps, the old
// byte-map .vmr, the conversions between them when saving, and the SPM
// ANALYZE import. Each loader reads and checks the whole file (and gets the
// memory for it) before it changes the document; a refused file leaves the
// maps and their settings as they were.
#include "document/GyroluxDoc.h"

#include "app/FileDialogEx.h"
#include "app/core/FileHelpers.h"
#include "document/maps/AnalyzeMapImport.h"
#include "document/maps/ByteMapFile.h"
#include "document/DocumentFiles.h"
#include "document/DocumentView.h"
#include "document/maps/LoadingStatisticalMapDlg.h"
#include "document/maps/MapDialogValues.h"
#include "document/maps/VmpFile.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kNotAVolume = "ERROR: 3D maps belong to anatomical volumes (.vmr) only.";


// Hands out a malloc copy that the caller owns until the document takes it over. Null comes back
// for an empty vector as well as for exhausted memory, so callers report an empty map with the
// same memory message.
template <class T>
T* CopyToHeap(const std::vector<T>& values)
{
    if (values.empty())
        return nullptr;
    T* p = static_cast<T*>(std::malloc(values.size() * sizeof(T)));
    if (p)
        std::memcpy(p, values.data(), values.size() * sizeof(T));
    return p;
}

// Gathers the six map bounds the document holds as separate members into one box for the
// converters and the VMP header; SetDocumentMapBox is the reverse, and a new bound has to be added
// to both.
gy::MapBox DocumentMapBox(const CGyroluxDoc& d)
{
    gy::MapBox b;
    b.xStart = d.m_nMapXStart;
    b.xEnd = d.m_nMapXEnd;
    b.yStart = d.m_nMapYStart;
    b.yEnd = d.m_nMapYEnd;
    b.zStart = d.m_nMapZStart;
    b.zEnd = d.m_nMapZEnd;
    return b;
}

void SetDocumentMapBox(CGyroluxDoc& d, const gy::MapBox& b)
{
    d.m_nMapXStart = b.xStart;
    d.m_nMapXEnd = b.xEnd;
    d.m_nMapYStart = b.yStart;
    d.m_nMapYEnd = b.yEnd;
    d.m_nMapZStart = b.zStart;
    d.m_nMapZEnd = b.zEnd;
}

// Frees the byte maps (a lag volume takes its mode with it).
void FreeByteMaps(CGyroluxDoc& d)
{
    // This test has to stand before the frees, since it asks whether a lag volume is still held.
    // Without one the mode is left alone, so callers that need it at 0 set it themselves.
    if (d.m_pByteMapLags)
        d.m_nByteMapMode = 0;
    GyFree(d.m_pByteMap);
    GyFree(d.m_pByteMapLags);
}

// The float map of a parsed map file in place of the document's maps.
void TakeFloatMap(CGyroluxDoc& d, const gy::VmpFile& f, float* data)
{
    // From here on nothing can fail: the caller has read, checked and copied the file already, and
    // ownership of data passes to the document. The old byte maps and the old float map both go,
    // so only the new map is left to show or save.
    FreeByteMaps(d);
    GyFree(d.m_pMap3D);
    d.InvalidateMapClusterSizes();
    d.m_pMap3D = data;
    const gy::VmpHeader& h = f.header;
    d.m_nMaps = static_cast<int>(h.maps.size());
    d.m_nMapType = h.mapType;
    // A lag count is kept for lag maps only; with any other type it becomes 0, whatever the header
    // says.
    d.m_nLags = h.mapType == gy::MapTypeLag ? h.lags : 0;
    d.m_nMapComparisons = 0;
    d.m_astrMapNames.clear();
    for (const gy::VmpMapInfo& m : h.maps) {
        // Every map's settings go to the same members: the last map's stay.
        d.m_nClusterSize = m.clusterSize;
        // With two maps whose lower thresholds are 2 and 3, the document ends up with 3 for both.
        // A header without maps leaves the previous thresholds, cluster size and degrees of
        // freedom standing.
        d.m_fMapThresholdMin = m.thresholdMin;
        d.m_fMapThresholdMax = m.thresholdMax;
        d.m_nMapDF1 = m.df1;
        d.m_nMapDF2 = m.df2;
        d.m_astrMapNames.push_back(m.name);
    }
    SetDocumentMapBox(d, h.box);
    d.m_nMapResolution = h.resolution;
    d.m_bShowMap1 = 1;
}

bool LoadVmp(CGyroluxDoc& d, const std::string& path)
{
    gy::VmpFile f;
    std::string message, status;
    // The fit runs only on a file that was read successfully, and whichever step refuses has
    // filled the message. The status text is separate: it accompanies a map that was accepted and
    // is shown once the document holds it.
    if (!gy::ReadVmpFile(path, f, message) || !gy::FitVmpToVolume(f, d.m_nDimX, d.m_nDimY, d.m_nDimZ, message, status)) {
        GyErrorBox(message);
        return false;
    }
    // The copy is made before any member changes, so running out of memory here still leaves the
    // old map and its settings whole.
    float* data = CopyToHeap(f.data);
    if (!data) {
        GyErrorBox("Insufficient memory!");
        return false;
    }
    d.m_nSavedMapDimX = f.header.dimX;
    d.m_nSavedMapDimY = f.header.dimY;
    d.m_nSavedMapDimZ = f.header.dimZ;
    TakeFloatMap(d, f, data);
    if (!status.empty())
        GySetStatusText(status);
    d.RefreshOverlayMapsDialog(false);
    // The path is recorded last, so a refused file never replaces the name of the map that is
    // still loaded.
    d.m_strMap3DFile = HeldFilePath(path);
    return true;
}

bool LoadByteMap(CGyroluxDoc& d, const std::string& path)
{
    gy::ByteMapFile f;
    std::string message;
    if (!gy::ReadByteMapFile(path, f, message) ||
        !gy::CheckByteMapForVolume(f, d.m_nDimX, d.m_nDimY, d.m_nDimZ, message)) {
        GyErrorBox(message);
        return false;
    }
    unsigned char* map = CopyToHeap(f.map);
    // Only mode 2 carries a lag volume. In the other modes the null pointer is expected, which is
    // why the check below asks for the lag copy in mode 2 alone.
    unsigned char* lags = f.mode == 2 ? CopyToHeap(f.lagMap) : nullptr;
    if (!map || (f.mode == 2 && !lags)) {
        // Either copy may be the one that failed; std::free accepts null, so both can be released
        // without asking which.
        std::free(map);
        std::free(lags);
        GyErrorBox("Insufficient memory!");
        return false;
    }
    GyFree(d.m_pByteMap);
    GyFree(d.m_pByteMapLags);
    // The float map has to go because ApplyMapThresholds and Save3DMap look at m_pMap3D first; if
    // it stayed, they would go on using it instead of the byte map just loaded.
    if (d.m_pMap3D) {
        GyFree(d.m_pMap3D);
        d.m_nMaps = 0;
    }
    d.InvalidateMapClusterSizes();
    d.m_pByteMap = map;
    d.m_pByteMapLags = lags;
    d.m_nByteMapMode = f.mode;
    d.m_nMapType = f.MapType();
    d.m_nMapComparisons = 0;
    // Without a lag volume the document's earlier lag count stays as it was.
    if (f.mode == 2)
        d.m_nLags = f.lags;
    d.m_bShowMap1 = 1;
    d.RefreshOverlayMapsDialog(false);
    d.m_strByteMapFile = HeldFilePath(path);
    return true;
}

}  // namespace

// An empty path asks the user for a file, and cancelling returns false without a message. The
// extension alone picks the loader, and each loader reports its own errors.
bool CGyroluxDoc::Load3DMap(const std::string& pathIn)
{
    if (!IsVMR()) {
        GyErrorBox(kNotAVolume);
        return false;
    }
    std::string path = pathIn;
    std::string ext;
    if (path.empty()) {
        CFileDialogEx prompt(true, "vmp", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                             "3D statistical maps (*.vmp)|*.vmp|3D statistical maps (byte format) (*.vmr)|*.vmr||",
                             GetViewWidget());
        if (prompt.DoModal() != IDOK)
            return false;
        path = prompt.GetPathName();
        ext = prompt.GetFileExt();
    } else {
        // The last three characters serve as the extension, so "run1.vmp" gives "vmp"; a shorter
        // path is taken whole and ends in the error below. Only all-lower or all-upper case is
        // recognised, so "Vmp" is refused.
        ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    }
    bool ok = false;
    if (ext == "vmp" || ext == "VMP")
        ok = LoadVmp(*this, path);
    else if (ext == "vmr" || ext == "VMR")
        ok = LoadByteMap(*this, path);
    else
        GyErrorBox("ERROR: 3D maps are read from .vmp files or from byte-map .vmr files.");
    if (!ok)
        return false;
    m_nClusters = 0;
    // Applying the thresholds again clamps them to the new map type, sets the selection and hands
    // the map to the volume tools. A byte map brings no thresholds of its own, so the document's
    // current ones are used for it.
    ApplyMapThresholds(m_fMapThresholdMin, m_fMapThresholdMax);
    return true;
}

bool CGyroluxDoc::Save3DMap(const std::string& path)
{
    if (!IsVMR()) {
        GyErrorBox(kNotAVolume);
        return false;
    }
    // Not over a file the document reads or holds; over the map file the
    // maps were read from or saved to it may write.
    if (!OutputKeepsInputs(*this, path, "the map save", {}, kDoc3DMaps))
        return false;
    const std::string ext = GetFileExtension(path);
    std::string message;
    if (ext == "vmp" || ext == "VMP") {
        // A VMP is written from the float map. When there is only a byte map, it is converted
        // first, which is possible for correlation maps alone.
        if (!m_pMap3D) {
            if (!m_pByteMap || m_nMapType != gy::MapTypeR) {
                GyErrorBox("ERROR: At present, only old VMR correlation maps can be converted to VMP maps");
                return false;
            }
            gy::MapBox box;
            std::vector<float> values;
            if (!gy::ConvertByteMapToBoxMap(m_pByteMap, m_nDimX, m_nDimY, m_nDimZ, box, values, message)) {
                GyErrorBox(message);
                return false;
            }
            float* data = CopyToHeap(values);
            if (!data) {
                GyErrorBox("Insufficient memory!");
                return false;
            }
            // Conversion and allocation have both succeeded, so the document may change now. The
            // converted map stays as its float map after the save and takes precedence over the
            // byte map, which is kept.
            InvalidateMapClusterSizes();
            m_pMap3D = data;
            SetDocumentMapBox(*this, box);
            m_nMaps = 1;
            m_astrMapNames.assign(1, "ConvertedVMRMap");
            m_nMapResolution = 1;
        }
        gy::VmpHeader h;
        h.mapType = m_nMapType;
        h.lags = m_nMapType == gy::MapTypeLag ? m_nLags : 0;
        // The document holds one set of settings for all its maps, so each entry repeats it and
        // only the names differ. With three maps and two names, the third is written as
        // "<untitled>".
        for (int i = 0; i < m_nMaps; ++i) {
            gy::VmpMapInfo m;
            m.clusterSize = m_nClusterSize;
            m.thresholdMin = m_fMapThresholdMin;
            m.thresholdMax = m_fMapThresholdMax;
            m.df1 = m_nMapDF1;
            m.df2 = m_nMapDF2;
            m.name = static_cast<std::size_t>(i) < m_astrMapNames.size() ? m_astrMapNames[i] : "<untitled>";
            h.maps.push_back(m);
        }
        h.dimX = m_nDimX;
        h.dimY = m_nDimY;
        h.dimZ = m_nDimZ;
        h.box = DocumentMapBox(*this);
        h.resolution = 1;
        if (!gy::WriteVmpFile(path, h, m_pMap3D, message)) {
            GyErrorBox(message);
            return false;
        }
        m_strMap3DFile = HeldFilePath(path);
        return true;
    }
    if (ext == "vmr" || ext == "VMR") {
        // A t map is turned away before any conversion, so no file is touched.
        if (m_nMapType == gy::MapTypeT) {
            GyErrorBox("Old BYTE .VMR map format does not support t-maps!\nUse the new .VMP format instead.");
            return false;
        }
        bool written = false;
        if (m_pMap3D) {
            // The first float map in the byte format; the document keeps its maps.
            const bool withLags = m_nMapType == gy::MapTypeLag || m_nByteMapMode == 2;
            std::vector<std::uint8_t> map, lagMap;
            // The conversion fills the two vectors that the writer then reads, so the writer runs
            // only if it succeeded. A null lag pointer tells the writer that there is no lag
            // volume.
            written = gy::ConvertBoxMapToByteMap(m_pMap3D, DocumentMapBox(*this), m_nDimX, m_nDimY, m_nDimZ,
                                                 withLags, map, lagMap, message) &&
                      gy::WriteByteMapFile(path, map.data(), withLags ? lagMap.data() : nullptr, m_nLags, m_nDimX,
                                           m_nDimY, m_nDimZ, message);
        } else if (m_pByteMap) {
            // A byte map without a float map is written as it is.
            const std::uint8_t* lags = m_nByteMapMode == 2 ? m_pByteMapLags : nullptr;
            written = gy::WriteByteMapFile(path, m_pByteMap, lags, m_nLags, m_nDimX, m_nDimY, m_nDimZ, message);
        } else {
            // written is still false here, so the shared error branch below shows this message.
            message = "ERROR: The document has no 3D map to save.";
        }
        if (!written) {
            GyErrorBox(message);
            return false;
        }
        m_strByteMapFile = HeldFilePath(path);
        return true;
    }
    GyErrorBox("ERROR: 3D maps are saved as .vmp files or as byte-map .vmr files; nothing was saved.");
    return false;
}

void CGyroluxDoc::OnSave3DMap()
{
    CFileDialogEx prompt(false, "vmp", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         "3D statistical maps (*.vmp)|*.vmp|3D statistical maps (old BYTE format) (*.vmr)|*.vmr||",
                         GetViewWidget());
    if (prompt.DoModal() != IDOK)
        return;
    // The result can be ignored, because Save3DMap shows its own errors; the extension of the
    // chosen path decides the format.
    Save3DMap(prompt.GetPathName());
}

bool CGyroluxDoc::LoadSPMAnalyze3DMap(const std::string& hdrPath, const LoadingStatisticalMapValues& options)
{
    std::string message;
    if (!IsVMR() || !gy::CheckSpmVolume(m_nDimX, m_nDimY, m_nDimZ, message)) {
        // For a document that is no volume the size check was never run and message is empty,
        // hence the fixed text.
        GyErrorBox(IsVMR() ? message : std::string(kNotAVolume));
        return false;
    }
    gy::AnalyzeMapInfo info;
    gy::VmpFile f;
    // The byte order comes from the caller's options and not from the header, so a choice made in
    // the dialog overrides what the header suggests.
    if (!gy::ReadAnalyzeMapInfo(hdrPath, info, message) || !gy::ReadSpmMap(info, options.bByteSwapping != 0, f, message)) {
        GyErrorBox(message);
        return false;
    }
    float* data = CopyToHeap(f.data);
    if (!data) {
        GyErrorBox("Insufficient memory!");
        return false;
    }
    TakeFloatMap(*this, f, data);  // one t map "Imported-LoadSPM", thresholds 4 and 8, cluster size 6
    m_strMap3DFile = HeldFilePath(hdrPath);
    // FreeByteMaps resets the mode only when a lag volume was held, so it is cleared here for
    // every import.
    m_nByteMapMode = 0;
    RefreshOverlayMapsDialog(true);
    m_nClusters = 0;
    ApplyMapThresholds(m_fMapThresholdMin, m_fMapThresholdMax);
    return true;
}

void CGyroluxDoc::OnLoadSPMAnalyze3DMap()
{
    std::string message;
    // Checked before the file dialog opens, so the user doesn't pick a file for a volume that
    // can't take it. LoadSPMAnalyze3DMap checks again for callers that come to it directly.
    if (!gy::CheckSpmVolume(m_nDimX, m_nDimY, m_nDimZ, message)) {
        GyErrorBox(message);
        return;
    }
    CFileDialogEx prompt(true, "hdr", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         "SPMs (t, F or contrasts) in ANALYZE format (*.hdr)|*.hdr||", GetViewWidget());
    if (prompt.DoModal() != IDOK)
        return;
    const std::string path = prompt.GetPathName();
    gy::AnalyzeMapInfo info;
    if (!gy::ReadAnalyzeMapInfo(path, info, message) || !gy::CheckSpmMapType(info, message)) {
        GyErrorBox(message);
        return;
    }
    LoadingStatisticalMapValues v;
    v.strCaption = "Infos from ANALYZE header file";
    v.nSlices = info.slices;
    v.nRows = info.rows;
    v.nColumns = info.columns;
    v.nBytesPerPixel = info.BytesPerPixel();
    // A big-endian header presets the swapping to 1; the user may still change it in the dialog.
    v.bByteSwapping = info.BigEndian() ? 1 : 0;
    if (!RunLoadingStatisticalMapDialog(v, GetViewWidget()))
        return;
    // Of these values the import uses only bByteSwapping; it reads the header again from the path
    // for everything else.
    LoadSPMAnalyze3DMap(path, v);
}
