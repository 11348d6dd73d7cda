/*
 * Averages the volume time course over a voxel, a grown region or a VOI and shows the result in a
 * ROI time-course window. ShowTimeCourseOfVoxel and ShowVOITimeCourse put the voxels into the
 * document's cluster store, sum their courses and send the mean through g_hookPutROITimeCourse.
 * RegisterRegionTimeCourses binds that hook to PutTimeCourseIntoWindow, so it has to run first.
 * The steps share the document's append flags, current cluster and window list; the flags are set
 * just before storing and cleared afterwards.
 */
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include "app/core/FileHelpers.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "document/maps/RegionGrowing3D.h"
#include "platform/MessageBox.h"
#include "platform/ScreenPlacement.h"
#include "platform/StatusText.h"
#include "view2d/GyroluxView.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourses.h"
#include "view2d/render/ViewDrawing.h"
#include "view2d/ViewDrawingHooks.h"
#include "view2d/ViewToolHooks.h"

#include <algorithm>
#include <cmath>

GyHook<bool(CGyroluxDoc& doc, int patch)> g_hookRemoveSurfacePatch;
GyHook<std::vector<std::string>(const CGyroluxDoc& doc)> g_hookGLMStudyVTCFiles;
GyHook<void(CGyroluxDoc& doc, const std::vector<std::string>& files)> g_hookSetGLMStudyVTCFiles;
GyHook<int(CGyroluxDoc& doc, QWidget* parent)> g_hookChooseGLMStudy;

gy::VtcGeometry VtcGeometryOfDocument(const CGyroluxDoc& d)
{
    gy::VtcGeometry g;
    g.xStart = d.m_nVTCXStart;
    g.xEnd = d.m_nVTCXEnd;
    g.yStart = d.m_nVTCYStart;
    g.yEnd = d.m_nVTCYEnd;
    g.zStart = d.m_nVTCZStart;
    g.zEnd = d.m_nVTCZEnd;
    g.resolution = d.m_nVTCResolution;
    g.volumes = d.m_nVTCVolumes;
    return g;
}

// Data in memory takes precedence over the linked file. The file reader holds a reference to the
// document, so it must not outlive it; it tests the file at each call and returns false when the
// file is missing or closed.
gy::VtcTimeCourseReader VtcReaderOfDocument(CGyroluxDoc& doc, const gy::VtcGeometry& g)
{
    if (doc.m_pVTCData)
        return gy::InMemoryVtcReader(doc.m_pVTCData, g);
    return [&doc](std::int64_t voxel, std::uint16_t* out) {
        return voxel >= 0 && doc.m_pVTCFile && doc.m_pVTCFile->IsOpen() &&
               doc.m_pVTCFile->ReadTimeCourse(static_cast<std::uint64_t>(voxel), out);
    };
}

namespace {

// Stores the voxels (x, y, z triples) as the cluster of the slot the
// store's one rule chooses (a new slot while appending and fewer than the
// store's slots are kept, else the current one); the slot.
int StoreCluster(CGyroluxDoc& doc, const std::vector<int>& xyz)
{
    const bool append = doc.m_bClusterAppend != 0 || doc.m_bClusterAppendLimited != 0;
    const int slot = gy::ChooseClusterSlot(doc.m_nClusters, doc.m_nCurrentCluster, append);
    std::vector<std::int32_t> quads;
    quads.reserve(xyz.size() / 3 * 4);
    // The store keeps four numbers per voxel, so a 0 is added as the fourth. An incomplete triple
    // at the end is dropped.
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        quads.insert(quads.end(), {xyz[i], xyz[i + 1], xyz[i + 2], 0});
    gy::StoreClusterVoxels(doc.m_aClusterVoxels, doc.m_anClusterSize, slot, quads.data(), quads.size() / 4);
    return slot;
}

// The voxels of the store's current slot as triples.
std::vector<int> CurrentClusterVoxels(const CGyroluxDoc& doc)
{
    std::vector<int> xyz;
    // A negative current index is read as slot 0.
    const std::size_t slot = static_cast<std::size_t>(std::max(0, doc.m_nCurrentCluster));
    if (slot >= doc.m_aClusterVoxels.size() || slot >= doc.m_anClusterSize.size())
        return xyz;
    const auto& stored = doc.m_aClusterVoxels[slot];
    // The recorded size and the stored list may disagree, so the smaller one wins: size 5 with 12
    // stored numbers gives 3 voxels.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, doc.m_anClusterSize[slot])),
                                                    stored.size() / 4);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t a = 0; a < 3; ++a)
            xyz.push_back(static_cast<int>(stored[4 * i + a]));
    return xyz;
}

ROIWindowState LastWindowState(const CGyroluxDoc& doc)
{
    ROIWindowState s;
    // The search runs from the newest window back. A window already destroyed reads as null
    // through its QPointer and is skipped, so without a live window the state keeps its defaults.
    for (auto it = doc.m_apTimeCourseWindows.rbegin(); it != doc.m_apTimeCourseWindows.rend(); ++it) {
        auto* w = qobject_cast<CROITimeCourseDlg*>(it->data());
        if (!w)
            continue;
        s.open = true;
        s.timePoints = w->m_Plot.nTimePoints;
        s.courses = w->CurveCount();
        s.currentCourse = w->m_nCurve;
        s.pixels = w->m_aPixels;
        break;
    }
    return s;
}

std::vector<gy::ROIRect> ROIRectanglesOf(const CGyroluxDoc* pDoc)
{
    std::vector<gy::ROIRect> rects;
    if (!pDoc)
        return rects;
    for (const QPointer<QWidget>& p : pDoc->m_apTimeCourseWindows) {
        auto* w = qobject_cast<CROITimeCourseDlg*>(p.data());
        if (!w || w->m_aPixels.empty())
            continue;  // only windows of slice rectangles
        const gy::ROIInfoTables& info = w->m_Plot.info;
        // The curve count is capped because the info tables are indexed by curve.
        for (int c = 0; c < std::min(w->CurveCount(), gy::kMaxROICourses); ++c) {
            const auto i = static_cast<std::size_t>(c);
            rects.push_back({info.slice[i], info.x1[i], info.y1[i], info.x2[i], info.y2[i]});
        }
    }
    return rects;
}

} // namespace

void RegisterRegionTimeCourses()
{
    // The view reaches the windows through these three hooks, which lets it ask for the newest
    // window, deliver a course or fetch rectangles without knowing the dialog class.
    g_hookLastROIWindow.Set([](const CGyroluxDoc& doc) { return LastWindowState(doc); });
    g_hookPutROITimeCourse.Set([](CGyroluxDoc& doc, const ROITimeCourse& course, QWidget* pView) {
        PutTimeCourseIntoWindow(doc, course, pView);
    });
    g_hookROIRectangles.Set([](const CGyroluxDoc* pDoc) { return ROIRectanglesOf(pDoc); });
}

// Also drops the entries of destroyed windows from the document's list, so a call may shorten that
// list. The returned pointers are plain ones and hold only while the windows live.
std::vector<CROITimeCourseDlg*> TimeCourseWindowsOf(CGyroluxDoc& doc)
{
    std::vector<CROITimeCourseDlg*> out;
    auto& list = doc.m_apTimeCourseWindows;
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<QWidget>& w) { return !w; }), list.end());
    for (const QPointer<QWidget>& p : list)
        if (auto* w = qobject_cast<CROITimeCourseDlg*>(p.data()))
            out.push_back(w);
    return out;
}

// The window data is filled first, because the course may still be refused. An existing window is
// then merely refreshed, while a new one is entered in the document's lists, created, named,
// placed and shown.
CROITimeCourseDlg* PutTimeCourseIntoWindow(CGyroluxDoc& doc, const ROITimeCourse& course, QWidget* pView)
{
    const std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(doc);
    // A request to add or replace also opens a new window when none is open.
    const bool newWindow = course.mode == gy::ROIWindowMode::NewWindow || windows.empty();
    // A course without pixels and with slice 0 counts as a volume course. This decides about the
    // title, the position slot and how the info fields are filled.
    const bool volume = course.pixels.empty() && course.slice == 0;

    gy::ROICourseRequest r;
    r.mode = course.mode;
    r.volume = volume;
    r.course = course.course;
    r.count = course.pixelCount;
    r.meanX = static_cast<int>(course.meanX);
    r.meanY = static_cast<int>(course.meanY);
    r.meanZ = static_cast<int>(course.meanZ);
    r.clusterSlot = course.clusterSlot;
    for (int a = 0; a < 3; ++a)
        r.ac[a] = doc.m_aLandmarks[0][a];
    r.slice = course.slice;
    r.firstColumn = course.firstColumn;
    r.firstRow = course.firstRow;
    r.lastColumn = course.lastColumn;
    r.lastRow = course.lastRow;
    r.pixels = course.pixels;
    r.dataFile = volume ? doc.m_strFileName : doc.GetTitle();
    r.avgFile = doc.m_strROIAvgFile;
    r.rtcFile = doc.m_strROIReferenceFile;
    r.rtcExists = FileExists(doc.m_strROIReferenceFile);

    CROITimeCourseDlg* w = newWindow ? new CROITimeCourseDlg(pView) : windows.back();
    if (newWindow) {
        w->m_fReferenceScale = g_fReferenceFunctionScale;
        w->m_bUseProtocol = doc.m_nConditions >= 1 || !doc.m_aConditions.empty() ? 1 : 0;
        w->m_bShowGrid = 0;
    }
    // On refusal an existing window is unchanged, and a new one can simply be deleted since no
    // list of the document holds it yet.
    const gy::ROIPutOutcome outcome = gy::PutCourseIntoWindowData(*w, newWindow, r);
    if (!outcome.ok) {
        if (newWindow)
            delete w;
        GyMessageBox(outcome.error);
        return nullptr;
    }
    if (!outcome.warning.empty())
        GySetStatusText(outcome.warning);
    // The replaced curve's region leaves the surface; the patches after it move up.
    if (outcome.removedPatch >= 0 && g_hookRemoveSurfacePatch(doc, outcome.removedPatch))
        for (CROITimeCourseDlg* other : windows)
            gy::LowerSurfacePatchesAbove(other->m_anPatch, outcome.removedPatch);
    // Set ahead of both branches below, since each copies m_strTitle to the window's caption.
    if (volume)
        w->m_strTitle = gy::ROIWindowTitle(doc.m_strVTCFile);

    // An existing window keeps its place, name and protocol. On a functional project the view is
    // redrawn as well, because the rectangles over it come from these windows.
    if (!newWindow) {
        w->setWindowTitle(QString::fromStdString(w->m_strTitle));
        w->m_bRefresh = 1;
        w->Refresh();
        if (doc.IsFMR())
            doc.RenderAndDrawView();
        return w;
    }

    // A new window.
    std::vector<int> usedSlots;
    // The snapshot in windows was taken before the new window existed, so its own slot number
    // cannot count as used.
    for (CROITimeCourseDlg* other : windows)
        usedSlots.push_back(other->m_nPositionSlot);
    w->m_pDoc = &doc;
    doc.m_apTimeCourseWindows.push_back(w);
    doc.m_aDocWindows.push_back(w);
    w->setProperty("gyDocument", QVariant::fromValue(static_cast<QObject*>(&doc)));
    if (volume) {
        w->m_nPositionSlot = gy::ChooseWindowPositionSlot(usedSlots);
        w->m_bTrackPosition = 1;
    }
    w->m_bFMR = doc.m_nVolumes >= 1 ? 1 : 0;
    w->CopyProtocol();
    w->Create(pView);
    w->setWindowTitle(QString::fromStdString(w->m_strTitle));
    // The new window is already in the list, so the default name counts it too: with two others
    // open it is called "3".
    w->m_strWindowName =
        course.windowName.empty() ? std::to_string(TimeCourseWindowsOf(doc).size()) : course.windowName;
    w->setProperty("gyWindowName", QString::fromStdString(w->m_strWindowName));

    // Placement.
    const QPoint origin = pView ? pView->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    // A place given by a script or kept in the settings stays on the screens.
    if (course.geometryGiven) {
        w->move(PointOnScreen(origin, course.left, course.top));
        // A width or height of 0 or less leaves the size as created and applies the position
        // alone.
        if (course.width > 0 && course.height > 0)
            w->resize(SizeOnScreen(QSize(course.width, course.height)));
    } else if (volume && g_bSaveTimeCourseWindowPositions && w->m_nPositionSlot >= 0) {
        const GyWindowRect& slot = g_TimeCourseWindowRect[w->m_nPositionSlot];
        // A coordinate of -1 marks a slot without a kept position; the window then stays where it
        // was created.
        if (slot.left != -1 && slot.top != -1) {
            w->move(PointOnScreen(origin, slot.left, slot.top));
            // The difference is taken in 64 bits because kept edges far apart could overflow an
            // int, and it is capped at 1 << 30. Edges 100 and 500 give 400.
            const auto extent = [](int from, int to) {
                return static_cast<int>(std::min<long long>(static_cast<long long>(to) - from, 1 << 30));
            };
            if (slot.right > slot.left && slot.bottom > slot.top)
                w->resize(SizeOnScreen(QSize(extent(slot.left, slot.right), extent(slot.top, slot.bottom))));
            // QRect's right() and bottom() name the last pixel inside, so 1 is added to store
            // exclusive edges: left 10 with width 200 has right() 209 and is stored as 210.
            const QRect frame = w->frameGeometry();
            w->m_rcWindow = {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
        }
    }
    w->show();
    if (doc.IsFMR())
        doc.RenderAndDrawView();
    return w;
}

bool GrowRegionForROITimeCourse(CGyroluxView& view, int x, int y, int z)
{
    // The growth with store and growth box, the clusters stored before walled off.
    return view.GrowRegion3DForROI(x, y, z, true, true, false);
}

// The voxel alone is used when bSingleVoxel is set or no 3D map is shown; otherwise the region
// grown around it. If the voxel has no passing map value, the growth fails or no course can be
// summed, no window is opened or changed.
void CGyroluxView::ShowTimeCourseOfVoxel(int x, int y, int z, int bSingleVoxel, int left, int top, int width,
                                         int height, const std::string& name)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc || !(pDoc->m_nVTCVolumes >= 1 || pDoc->m_bVTCLinked))
        return;
    CGyroluxDoc& doc = *pDoc;
    const gy::VtcGeometry g = VtcGeometryOfDocument(doc);
    if (g.volumes <= 0)
        return;
    const gy::VtcTimeCourseReader read = VtcReaderOfDocument(doc, g);

    // The window modes as the cluster store's append flags.
    const ROIWindowState window = g_hookLastROIWindow(doc);
    // Without an open window there is nothing to add to or replace, so the new-window mode is
    // forced.
    const bool newWindow = doc.m_bROINewWindow || !window.open;
    // The flags steer which cluster slot is written: a new window or an added curve asks for a
    // further slot, while replacing leaves both at 0 and overwrites the current slot. They have to
    // be set before anything is stored or grown.
    doc.m_bClusterAppend = newWindow ? 1 : 0;
    doc.m_bClusterAppendLimited = doc.m_bROIAddToWindow && !newWindow ? 1 : 0;

    gy::VoxelCourseSum sum;
    float value = 0.0f;
    if (!doc.m_bOverlay3DMap || bSingleVoxel) {
        const int voxel[3] = {x, y, z};
        if (gy::VtcVoxelIndex(g, x, y, z) >= 0) {
            sum = gy::SumVoxelTimeCourses(g, read, voxel, 1, 3);
            if (sum.voxels > 0)
                StoreCluster(doc, {x, y, z});
        }
    } else if (GetMapValueAtVoxel(x, y, z, &value) && GrowRegionForROITimeCourse(*this, x, y, z)) {
        // The growth leaves its region in the cluster store, so the voxels are read back from the
        // current slot; this must happen before another cluster is stored.
        const std::vector<int> voxels = CurrentClusterVoxels(doc);
        sum = gy::SumVoxelTimeCourses(g, read, voxels.data(), static_cast<int>(voxels.size() / 3), 3);
    }
    if (sum.voxels > 0) {
        ROITimeCourse course;
        course.mode = newWindow ? gy::ROIWindowMode::NewWindow
                      : doc.m_bClusterAppendLimited ? gy::ROIWindowMode::AddCourse
                                                    : gy::ROIWindowMode::ReplaceLastCourse;
        course.course.resize(sum.sum.size());
        // The sums become a mean over the voxels that contributed. The test for sum.voxels above 0
        // guards this division.
        for (std::size_t t = 0; t < sum.sum.size(); ++t)
            course.course[t] = sum.sum[t] / static_cast<float>(sum.voxels);
        course.pixelCount = sum.voxels;
        course.meanX = sum.meanX;
        course.meanY = sum.meanY;
        course.meanZ = sum.meanZ;
        course.clusterSlot = doc.m_nCurrentCluster;
        // One coordinate other than -1 is enough to count as a given position.
        course.geometryGiven = left != -1 || top != -1;
        course.left = left;
        course.top = top;
        course.width = width;
        course.height = height;
        course.windowName = name;
        g_hookPutROITimeCourse(doc, course, this);
    }
    // Reset on the way out whether or not a course was found, so that the next cluster stored does
    // not append by accident.
    doc.m_bClusterAppend = 0;
    doc.m_bClusterAppendLimited = 0;
    if (sum.voxels > 0)
        RenderAndDraw();
}

// Divides without a check, so callers must rule out sum.voxels of 0 first. Three voxels summing to
// 300 at a time point give 100 there.
ROITimeCourse MeanROITimeCourse(const gy::VoxelCourseSum& sum, gy::ROIWindowMode mode, int clusterSlot)
{
    ROITimeCourse course;
    course.mode = mode;
    course.course.resize(sum.sum.size());
    for (std::size_t t = 0; t < sum.sum.size(); ++t)
        course.course[t] = sum.sum[t] / static_cast<float>(sum.voxels);
    course.pixelCount = sum.voxels;
    course.meanX = sum.meanX;
    course.meanY = sum.meanY;
    course.meanZ = sum.meanZ;
    course.clusterSlot = clusterSlot;
    return course;
}

// The VOI is stored before its course is computed, so it stays in the cluster store even when no
// voxel lies inside the VTC box and no window appears.
void ShowVOITimeCourse(CGyroluxView& view, const VOISelection& voi, int left, int top, int width, int height,
                       const std::string& name, bool bNewWindow, bool bGeometryGiven)
{
    CGyroluxDoc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    CGyroluxDoc& doc = *pDoc;
    // 1. The slot.
    doc.m_bClusterAppend = bNewWindow ? 1 : 0;
    // With this flag off, bNewWindow alone decides: true asks for a further slot, false overwrites
    // the current one.
    doc.m_bClusterAppendLimited = 0;

    // 2. The VOI's voxels.
    std::vector<int> xyz;
    for (std::size_t i = 0; i + 2 < voi.voxels.size(); i += 3) {
        int x = voi.voxels[i], y = voi.voxels[i + 1], z = voi.voxels[i + 2];
        if (voi.talairach) {
            // The conversion reads the untouched VOI values, since x, y and z are its outputs.
            const int ac[3] = {doc.m_aLandmarks[0][0], doc.m_aLandmarks[0][1], doc.m_aLandmarks[0][2]};
            gy::TalairachToAnatomical(voi.voxels[i], voi.voxels[i + 1], voi.voxels[i + 2], ac, x, y, z);
        }
        float value = 0.0f;
        // The restriction needs a shown 3D map; without one, voxels pass unfiltered.
        if (voi.onlySignificant && doc.m_bOverlay3DMap && !view.GetMapValueAtVoxel(x, y, z, &value))
            continue;
        xyz.push_back(x);
        xyz.push_back(y);
        xyz.push_back(z);
    }
    const int slot = StoreCluster(doc, xyz);
    // Cleared right after storing, ahead of the early returns below.
    doc.m_bClusterAppend = 0;

    // 3. The mean course of the voxels inside the VTC box.
    const gy::VtcGeometry g = VtcGeometryOfDocument(doc);
    if (g.volumes <= 0 || xyz.empty())
        return;
    const gy::VoxelCourseSum sum = gy::SumVoxelTimeCourses(g, VtcReaderOfDocument(doc, g), xyz.data(),
                                                           static_cast<int>(xyz.size() / 3), 3);
    if (sum.voxels <= 0)
        return;
    // The centre is rounded to a whole voxel by adding 0.5 and cutting: 128.6 becomes 129.
    doc.m_fCursorX = static_cast<float>(static_cast<int>(sum.meanX + 0.5f));
    doc.m_fCursorY = static_cast<float>(static_cast<int>(sum.meanY + 0.5f));
    doc.m_fCursorZ = static_cast<float>(static_cast<int>(sum.meanZ + 0.5f));
    // The slot goes along with the course so that the window's curve can later find its voxels in
    // the store. If no window is open, ReplaceLastCourse still ends in a new one.
    ROITimeCourse course = MeanROITimeCourse(
        sum, bNewWindow ? gy::ROIWindowMode::NewWindow : gy::ROIWindowMode::ReplaceLastCourse, slot);
    course.geometryGiven = bGeometryGiven;
    course.left = left;
    course.top = top;
    course.width = width;
    course.height = height;
    course.windowName = name;
    g_hookPutROITimeCourse(doc, course, &view);
    view.RenderAndDraw();
}
