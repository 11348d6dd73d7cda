/*
 * Carries VOIs between a document, its VOI file and the volumes shown from it. LoadVOIVoxels makes
 * one VOI of the file current, in the file's own coordinate system, and CurrentVOIInVolume
 * converts it for the map, the label painting and the set operations. Saving goes the other way:
 * marked, window or computed voxels reach AppendVOIVoxelsToFile in volume coordinates, and the
 * lists of the written file then replace the document's. The functions share m_strVOIFile,
 * m_bVOITalairach and m_aVOIVoxels, so a VOI has to be loaded or computed before it is mapped,
 * painted or appended.
 */
#include "statistics/roi/VoiDocument.h"

#include "app/core/ReferencedFile.h"
#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VoiFile.h"
#include "platform/MessageBox.h"
#include "statistics/roi/VoiOperations.h"
#include "view2d/timecourses/RegionTimeCourses.h"

#include <algorithm>
#include <filesystem>

namespace {

// A default file of this text counts as no file, so DefineVOIStartValues does not suggest it.
const char* const kVoiNoneFile = "<none>";

// Takes the lists but no voxels: the current VOI stays as it is. m_nVOIs and m_astrVOINames are
// set from the same entries and so agree in length.
void TakeVoiFileLists(CGyroluxDoc& doc, const gy::VoiFileData& file)
{
    doc.m_bVOITalairach = file.talairach ? 1 : 0;
    doc.m_nVOIs = static_cast<int>(file.vois.size());
    doc.m_astrVOINames.clear();
    for (const gy::VoiEntry& e : file.vois)
        doc.m_astrVOINames.push_back(e.name);
    doc.m_astrVOIVTCs = file.vtcs;
}

// The global default is what the next dialog suggests; m_strVOIFile is the file that
// AppendVOIVoxelsToFile writes to.
void RememberVoiFile(CGyroluxDoc& doc, const std::string& file)
{
    g_strDefaultVOIFile = file;
    doc.m_strDefaultVOIFile = file;
    doc.m_strVOIFile = file;
}

// Silent when nothing was left out; where is set into the sentence after "outside the".
void ReportVoiVoxelsLeftOut(long long left, const char* where)
{
    if (left > 0)
        GyMessageBox("WARNING: " + std::to_string(left) + " voxel(s) of the VOI lie outside the " + where +
                         " and were left out.",
                     MB_OK | MB_ICONWARNING);
}

// The first landmark row serves as the AC, the reference point for converting between Talairach
// and volume coordinates.
const int* DocumentAC(const CGyroluxDoc& doc)
{
    return doc.m_aLandmarks[0];
}

}  // namespace

void DefineVOIValues::ClickTalairach(bool checked)
{
    // With bSystem at 1, a click that checks this box gives 0 and leaves bSystem alone. Unchecking
    // gives 0 in either case, so both boxes may end up unchecked.
    bTalairach = checked && bSystem ? 0 : checked ? 1 : 0;
}

void DefineVOIValues::ClickSystem(bool checked)
{
    bSystem = checked && bTalairach ? 0 : checked ? 1 : 0;
}

std::string DefineVOIValues::FileToWrite() const
{
    // Only the last path component is searched for a dot: "data.v1/roi" becomes "data.v1/roi.voi",
    // while "roi.old" is kept as it is.
    const std::string name = std::filesystem::path(strFile).filename().string();
    return name.find('.') == std::string::npos ? strFile + ".voi" : strFile;
}

std::string DefineVOIValues::Validate() const
{
    // An empty VOI name passes; only the file is required. The length is counted in bytes, not in
    // characters of a multi-byte encoding.
    if (strFile.empty())
        return "ERROR: No VOI definition file given!";
    if (strName.size() > static_cast<std::size_t>(gy::kVoiNameMaxLength))
        return "ERROR: The name of a VOI may have at most 255 characters.";
    if (strName.find('\n') != std::string::npos || strName.find('\r') != std::string::npos)
        return "ERROR: The name of a VOI must be one line.";
    return {};
}

DefineVOIValues DefineVOIStartValues()
{
    DefineVOIValues v;
    if (!g_strDefaultVOIFile.empty() && g_strDefaultVOIFile != kVoiNoneFile)
        v.strFile = g_strDefaultVOIFile;
    return v;
}

bool LoadVOIVoxels(CGyroluxDoc& doc, const std::string& name)
{
    gy::VoiFileData file;
    std::string message;
    if (!gy::ReadVoiFile(doc.m_strVOIFile, file, message)) {
        GyErrorBox(message);
        return false;
    }
    // The flag and the count follow the file even if the name is not found. The voxels are cleared
    // before the search, so that a miss does not leave the former VOI's voxels under the new
    // file's flag.
    doc.m_bVOITalairach = file.talairach ? 1 : 0;
    doc.m_nVOIs = static_cast<int>(file.vois.size());
    doc.m_aVOIVoxels.clear();
    // The first entry of that name wins when a name occurs more than once.
    for (gy::VoiEntry& e : file.vois)
        if (e.name == name) {
            // Counted before the move, which takes the voxels out of the entry.
            doc.m_nVOIVoxels = e.Count();
            doc.m_aVOIVoxels = std::move(e.voxels);
            return true;
        }
    return false;
}

bool ListVOIFile(CGyroluxDoc& doc)
{
    gy::VoiFileData file;
    std::string message;
    if (!gy::ReadVoiFile(doc.m_strVOIFile, file, message, false)) {
        GyErrorBox(message);
        return false;
    }
    TakeVoiFileLists(doc, file);
    return true;
}

std::vector<int> CurrentVOIInVolume(const CGyroluxDoc& doc)
{
    // The flag has to describe the voxels held, as it does after LoadVOIVoxels. The result is a
    // separate list; m_aVOIVoxels keeps its own system.
    return gy::VoiVoxelsInVolume(doc.m_aVOIVoxels, doc.m_bVOITalairach != 0, DocumentAC(doc));
}

namespace {

// A VOI file is written over itself (a VOI added or removed), never over a
// file the document reads or a VTC that the VOI file lists.
bool VoiFileKeepsInputs(const CGyroluxDoc& doc, const std::string& file)
{
    std::vector<InputFile> vtcs;
    for (const std::string& vtc : doc.m_astrVOIVTCs)
        vtcs.push_back({"VTC file of the VOI file", gy::ReferenceTarget(file, vtc)});
    return OutputKeepsInputs(doc, file, "the VOI save", vtcs, kDocVOIFile);
}

}  // namespace

bool AppendVOIVoxelsToFile(CGyroluxDoc& doc, const std::string& name, const std::vector<int>& volumeVoxels)
{
    // Checked before anything is written, so a refusal leaves both the file and the document's
    // lists untouched.
    if (!VoiFileKeepsInputs(doc, doc.m_strVOIFile))
        return false;
    const gy::VoiWriteResult r =
        gy::AppendVoiToFile(doc.m_strVOIFile, name, volumeVoxels, doc.m_bVOITalairach != 0, DocumentAC(doc));
    if (!r.ok) {
        GyErrorBox(r.message);
        return false;
    }
    // r.file is the content after the append. Its flag replaces the one passed in, so
    // m_bVOITalairach describes the file from here on, whatever the dialog had chosen.
    TakeVoiFileLists(doc, r.file);
    return true;
}

bool AppendVOIToFile(CGyroluxDoc& doc, const std::string& name)
{
    // Fewer than three numbers make no (x, y, z) triple.
    if (doc.m_aVOIVoxels.size() < 3) {
        GyErrorBox("ERROR: No voxels in computed ROI! ROI will not be added!");
        return false;
    }
    return AppendVOIVoxelsToFile(doc, name, doc.m_aVOIVoxels);
}

bool RewriteVOIFile(CGyroluxDoc& doc, const std::string& file, int skip)
{
    // The check comes before the names change, so a refused file does not become the default. An
    // empty name skips it because nothing will be written.
    if (!file.empty() && !VoiFileKeepsInputs(doc, file))
        return false;
    g_strDefaultVOIFile = file;
    doc.m_strDefaultVOIFile = file;
    // False here means only that no file was written; no message is shown.
    if (file.empty())
        return false;
    doc.m_strVOIFile = file;
    // The names and VTCs come from the document, so ListVOIFile or an earlier write has to have
    // filled them. The lists are taken back from the result below, which renumbers the VOIs after
    // the one left out.
    const gy::VoiWriteResult r = gy::RewriteVoiFile(file, doc.m_astrVOINames, doc.m_astrVOIVTCs, skip);
    if (!r.ok) {
        GyErrorBox(r.message);
        return false;
    }
    TakeVoiFileLists(doc, r.file);
    return true;
}

bool SaveVoxelsAsVOIFile(CGyroluxDoc& doc, const std::vector<int>& volumeVoxels, const DefineVOIValues& values)
{
    // Validated first, so that bad values change neither the default file nor the document.
    if (const std::string why = values.Validate(); !why.empty()) {
        GyErrorBox(why);
        return false;
    }
    const std::string file = values.FileToWrite();
    // Has to precede the append, which takes its target from m_strVOIFile and not from values.
    RememberVoiFile(doc, file);
    // A new file is written in the system chosen; an existing one keeps its
    // own, and the voxels are converted to it.
    doc.m_bVOITalairach = values.bTalairach ? 1 : 0;
    return AppendVOIVoxelsToFile(doc, values.strName, volumeVoxels);
}

bool SaveMarkedVoxelsAsVOIFile(CGyroluxDoc& doc, const DefineVOIValues& values)
{
    // The bounds 226 and 245 span the labels VoiSegmentLabel gives: VOI 0 has 245, VOI 19 has 226,
    // and VOI 20 starts again at 245.
    const std::vector<int> marked =
        gy::VoxelsInIntensityRange(doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, 226, 245);
    if (marked.empty()) {
        GyErrorBox("ERROR: No voxels marked!");
        return false;
    }
    return SaveVoxelsAsVOIFile(doc, marked, values);
}

bool CheckVOIVolumeSize(const CGyroluxDoc& doc)
{
    // A VOI in volume coordinates passes at any volume size; only the Talairach system demands the
    // fixed cube.
    if (doc.m_bVOITalairach && (doc.m_nDimX != 256 || doc.m_nDimY != 256 || doc.m_nDimZ != 256)) {
        GyErrorBox(gy::VoiTalairachSizeMessage());
        return false;
    }
    return true;
}

// With newMap false the VOI is added to the map already there, provided its box is the same.
// Several VOIs thus share one map when the first call passes true and the later ones false, each
// with its own value; where they overlap, the later value stays.
bool CreateVMPFromVOI(CGyroluxDoc& doc, float value, bool newMap)
{
    if (!CheckVOIVolumeSize(doc))
        return false;
    gy::VoiBox box;
    if (doc.m_bVOITalairach)
        box = {doc.m_nTalXStart, doc.m_nTalXEnd, doc.m_nTalYStart, doc.m_nTalYEnd, doc.m_nTalZStart, doc.m_nTalZEnd};
    else
        box = {doc.m_nVTCXStart, doc.m_nVTCXEnd, doc.m_nVTCYStart, doc.m_nVTCYEnd, doc.m_nVTCZStart, doc.m_nVTCZEnd};
    // The element count below is a product of unsigned numbers, so a negative side must not reach
    // it.
    if (!box.Valid()) {
        GyErrorBox("ERROR: The box of the VOI map is empty.");
        return false;
    }
    // The bounds are inclusive: x from 10 to 19 gives 10 columns.
    const std::size_t n = static_cast<std::size_t>(box.Nx()) * static_cast<std::size_t>(box.Ny()) *
                          static_cast<std::size_t>(box.Nz());
    const bool sameBox = doc.m_pMap3D && doc.m_nMapXStart == box.xStart && doc.m_nMapXEnd == box.xEnd &&
                         doc.m_nMapYStart == box.yStart && doc.m_nMapYEnd == box.yEnd &&
                         doc.m_nMapZStart == box.zStart && doc.m_nMapZEnd == box.zEnd;
    // A map with another box cannot be reused, since its voxel index depends on the box's start
    // and sides.
    if (newMap || !sameBox) {
        // The new map is allocated before the old one is freed, so the document keeps its map when
        // memory runs out.
        float* map = GyAlloc<float>(n);
        if (!map) {
            GyErrorBox("Insufficient memory for creating 3D map!");
            return false;
        }
        std::fill(map, map + n, 0.0f);
        GyFree(doc.m_pMap3D);
        doc.m_pMap3D = map;
        doc.m_nMapXStart = box.xStart;
        doc.m_nMapXEnd = box.xEnd;
        doc.m_nMapYStart = box.yStart;
        doc.m_nMapYEnd = box.yEnd;
        doc.m_nMapZStart = box.zStart;
        doc.m_nMapZEnd = box.zEnd;
    }
    const long long left = gy::FillVoiMap(CurrentVOIInVolume(doc), box, value, doc.m_pMap3D);
    // A reused map may have held something else in the same box, so its whole description is set
    // again on each call.
    doc.m_nMaps = 1;
    doc.m_astrMapNames.assign(1, "VMP from VOIs");
    doc.m_strMap3DFile = "<untitled>";
    doc.m_nMapResolution = 1;
    doc.m_nMapType = 1;
    // A map of VOI labels is no statistic: no degrees of freedom, no p.
    doc.m_nMapDF1 = doc.m_nMapDF2 = 0;
    doc.m_nMapComparisons = 0;
    // Cluster sizes worked out from the former values no longer fit the map.
    doc.InvalidateMapClusterSizes();
    // For value 3 the thresholds are 0.1 and 2.5: the zero background lies below the lower one and
    // the VOI above the upper one.
    doc.ApplyMapThresholds(0.1f, value - 0.5f);
    doc.m_fMapThresholdMin = 0.1f;
    doc.m_fMapThresholdMax = value - 0.5f;
    ReportVoiVoxelsLeftOut(left, "map box");
    return true;
}

void ClearSecondaryVolume(CGyroluxDoc& doc)
{
    // The secondary volume shares the x and y sides of the main volume but has its own number of
    // slices.
    if (doc.m_pSecondaryVMR && doc.m_nDimX > 0 && doc.m_nDimY > 0 && doc.m_nSecondaryDimZ > 0)
        std::fill(doc.m_pSecondaryVMR,
                  doc.m_pSecondaryVMR + static_cast<std::size_t>(doc.m_nDimX) * static_cast<std::size_t>(doc.m_nDimY) *
                                            static_cast<std::size_t>(doc.m_nSecondaryDimZ),
                  static_cast<unsigned char>(0));
}

// Labels are added to what the secondary volume already holds. ClearSecondaryVolume has to be
// called first when earlier labels should go.
bool PaintVOIIntoSecondaryVolume(CGyroluxDoc& doc, int label)
{
    if (!CheckVOIVolumeSize(doc))
        return false;
    if (!doc.m_pVMRData || doc.m_nDimX < 1 || doc.m_nDimY < 1 || doc.m_nDimZ < 1)
        return false;
    const std::size_t n = static_cast<std::size_t>(doc.m_nDimX) * static_cast<std::size_t>(doc.m_nDimY) *
                          static_cast<std::size_t>(doc.m_nDimZ);
    // A secondary volume holds at least the volume's slices.
    if (!doc.m_pSecondaryVMR) {
        unsigned char* volume = GyAlloc<unsigned char>(n);
        if (!volume) {
            GyErrorBox("ERROR: Insufficient memory!");
            return false;
        }
        // Zeroed, so that only the voxels painted below differ from the background.
        std::fill(volume, volume + n, static_cast<unsigned char>(0));
        GyFree(doc.m_pSecondaryVMR);
        doc.m_pSecondaryVMR = volume;
        const std::string& own = doc.GetPathName();
        // A document without a path gives an empty folder, and the name then stands alone as the
        // path.
        const std::filesystem::path folder = own.empty() ? std::filesystem::path() : std::filesystem::path(own).parent_path();
        doc.m_strSecondaryVMRName = "VOI_Segments.vmr";
        doc.m_strSecondaryVMRPath = (folder / "VOI_Segments.vmr").string();
        doc.UpdateTitle();
    }
    doc.m_nSecondaryDimZ = doc.m_nDimZ;
    // The label has to fit a byte; VoiSegmentLabel and VoiTimeCourseLabel stay within 226 to 245.
    const long long left = gy::PaintVoiLabel(CurrentVOIInVolume(doc), doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ,
                                             static_cast<std::uint8_t>(label), doc.m_pSecondaryVMR);
    ReportVoiVoxelsLeftOut(left, "volume");
    return true;
}

bool CombineVOIs(CGyroluxDoc& doc, const std::vector<std::string>& names, bool intersection,
                 const std::function<bool(std::string& name)>& askName)
{
    if (names.size() < 2 || names.size() > static_cast<std::size_t>(gy::kVoiCombineMaxVois)) {
        GyMessageBox(gy::VoiCombineMessage(names.size() < 2 ? gy::VoiCombineStatus::TooFew
                                                            : gy::VoiCombineStatus::TooMany));
        return false;
    }
    std::vector<std::vector<int>> vois;
    // Each load replaces the current VOI and may set the flag, so the voxels are converted and
    // copied out before the next name is read. In volume coordinates the VOIs can be compared
    // voxel by voxel.
    for (const std::string& name : names) {
        if (!LoadVOIVoxels(doc, name)) {
            GyErrorBox("ERROR: Can not find selected ROI in file!");
            return false;
        }
        vois.push_back(CurrentVOIInVolume(doc));
    }
    std::vector<int> result;
    const gy::VoiCombineStatus status = gy::CombineVois(vois, intersection, result);
    if (status != gy::VoiCombineStatus::Done) {
        GyErrorBox(gy::VoiCombineMessage(status));
        return false;
    }
    // The result is in volume coordinates.
    doc.m_aVOIVoxels = result;
    doc.m_nVOIVoxels = static_cast<int>(result.size() / 3);
    if (result.empty()) {
        GyErrorBox("ERROR: No voxels in computed ROI! ROI will not be added!");
        return false;
    }
    std::string name;
    if (askName && askName(name) && name.empty())
        name = "NoName";
    // AppendVOIToFile passes the voxels on without converting them, which fits this result in
    // volume coordinates.
    return AppendVOIToFile(doc, name);
}

std::vector<int> WindowVOIVoxels(const CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& window)
{
    std::vector<int> voxels;
    const int curves = std::min(window.CurveCount(), static_cast<int>(gy::kMaxROICourses));
    if (curves < 1)
        return voxels;
    // The window counts its curves from 1. With 4 curves, Nr. 3 gives index 2, Nr. 9 is held at 3
    // and Nr. 0 at 0.
    const int one = std::min(curves - 1, std::max(window.m_nCurve - 1, 0));
    // Runs over all curves while averaging, else once for the chosen curve.
    for (int e = window.m_bAverage ? 0 : one; e <= (window.m_bAverage ? curves - 1 : one); ++e) {
        // The plot's slice entry is the index of the curve's cluster in the document; one outside
        // the store is passed over.
        const int source = window.m_Plot.info.slice[static_cast<std::size_t>(e)];
        if (source < 0 || source >= doc.m_nClusters || source >= static_cast<int>(doc.m_aClusterVoxels.size()) ||
            source >= static_cast<int>(doc.m_anClusterSize.size()))
            continue;
        // The store holds (x, y, z, value) quadruples.
        const std::vector<std::uint32_t>& quads = doc.m_aClusterVoxels[static_cast<std::size_t>(source)];
        // The recorded size and the stored data may differ, so the smaller one is taken; a
        // negative size counts as 0.
        const std::size_t n = std::min(quads.size() / 4,
                                       static_cast<std::size_t>(std::max(doc.m_anClusterSize[static_cast<std::size_t>(source)], 0)));
        // The fourth number, the value, is dropped. A voxel that lies in two shown VOIs is listed
        // twice.
        for (std::size_t i = 0; i < n; ++i)
            voxels.insert(voxels.end(), {static_cast<int>(quads[4 * i]), static_cast<int>(quads[4 * i + 1]),
                                         static_cast<int>(quads[4 * i + 2])});
    }
    return voxels;
}
