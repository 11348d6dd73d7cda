#include "volume/segmentation/ClusterCommands.h"

#include <filesystem>

#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "document/maps/MapClusters3D.h"
#include "platform/MessageBox.h"
#include "view2d/GyroluxViewTools.h"
#include "volume/segmentation/ClusterFiles.h"
#include "volume/segmentation/SegmentationDocument.h"

namespace {

std::string DocumentFolder(const CGyroluxDoc& doc)
{
    const std::string& file = !doc.m_strFMRPath.empty() ? doc.m_strFMRPath : doc.GetPathName();
    if (file.empty())
        return {};
    return std::filesystem::path(file).parent_path().string();
}

gy::ClusterTableSource TableSource(CGyroluxDoc& doc)
{
    gy::ClusterTableSource t;
    for (int a = 0; a < 3; ++a)
        t.ac[a] = doc.m_aLandmarks[0][a];
    t.vtc = gy::VtcGeometry{doc.m_nVTCXStart, doc.m_nVTCXEnd,      doc.m_nVTCYStart,   doc.m_nVTCYEnd,
                            doc.m_nVTCZStart, doc.m_nVTCZEnd,      doc.m_nVTCResolution, doc.m_nVTCVolumes};
    t.hasVtc = doc.m_nVTCVolumes >= 1 || doc.m_bVTCLinked;
    if (doc.m_pVTCData)
        t.read = gy::InMemoryVtcReader(doc.m_pVTCData, t.vtc);
    else if (doc.HasLinkedVTC())
        t.read = [&doc](std::int64_t voxel, std::uint16_t* out) {
            return voxel >= 0 && doc.m_pVTCFile && doc.m_pVTCFile->ReadTimeCourse(static_cast<std::uint64_t>(voxel), out);
        };
    return t;
}

}  // namespace

bool CanSaveClusters3D(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_pVMRData && (doc.m_pMap3D || doc.m_pByteMap);
}

void SaveClusters3D(CGyroluxDoc& doc)
{
    if (!CanSaveClusters3D(doc))
        return;
    IDocumentView* view = doc.GetView();
    CFileDialogEx dlg(false, "txt", std::string(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "Cluster text files (*.txt)|*.txt||", view ? view->ViewWidget() : nullptr);
    dlg.m_strInitialDir = DocumentFolder(doc);
    if (dlg.DoModal() != IDOK)
        return;
    SaveClusters3DTo(doc, dlg.GetPathName());
}

bool SaveClusters3DTo(CGyroluxDoc& doc, const std::string& path)
{
    if (!CanSaveClusters3D(doc))
        return false;
    const gy::Map3DSource src = Map3DSourceOfDocument(&doc);
    const bool intersection = doc.m_bMapIntersection && doc.m_bShowMap1 && doc.m_bShowMap2 &&
                              doc.m_nMaps3DSelected == 2 && !doc.m_pMap3D && doc.m_pByteMap && doc.m_pByteMap2;
    gy::MapClusterSet clusters;
    gy::ClusterFilesResult written;
    {
        SegmentationWaitCursor wait;
        if (!gy::LabelMapClusters3D(src, doc.m_nClusterSize, intersection, clusters)) {
            GyMessageBox("Insufficient memory!");
            return false;
        }
        const std::string base = gy::ClusterFileBase(path, DocumentFolder(doc));
        written = gy::WriteClusterFiles(base, clusters, TableSource(doc));
    }
    // The cluster store is emptied whatever was written.
    doc.m_nClusters = 0;
    if (IDocumentView* view = doc.GetView())
        view->RenderAndDraw();
    if (!written.ok) {
        GyMessageBox(written.message, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!written.clustersWithoutLines.empty())
        GyMessageBox("ERROR: Insufficient memory!");
    g_strDefaultVOIFile = written.files.back();
    doc.m_strDefaultVOIFile = written.files.back();
    // The cluster file becomes the document's VOI file.
    doc.m_strVOIFile = written.files.back();
    doc.m_bVOITalairach = 1;
    doc.m_nVOIs = clusters.Clusters();
    doc.m_astrVOIVTCs.clear();
    doc.m_aVOIVoxelCounts.assign(clusters.counts.begin(), clusters.counts.end());
    if (!clusters.truncated.empty()) {
        std::string numbers;
        for (std::size_t i = 0; i < clusters.truncated.size() && i < 10; ++i)
            numbers += (i ? ", " : "") + std::to_string(clusters.truncated[i]);
        if (clusters.truncated.size() > 10)
            numbers += ", ...";
        GyMessageBox("WARNING: The growth of cluster " + numbers +
                         " stopped at the limit of its work buffers: such a region is written as several "
                         "clusters.",
                     MB_OK | MB_ICONWARNING);
    }
    return true;
}
