// The ROI analysis dialog on a shown volume with a VOI file and a VTC: the
// lists, "a AND b" and "a OR b" written to the file, the time course of a
// VOI against numpy's mean, renaming and deleting, the VOI map, the labels,
// "Def VOI" of marked voxels, and the referenced VTC files dialog.

#include "view2d/ViewToolsFixture.h"

#include "app/DialogControls.h"
#include "common/PythonScript.h"
#include "document/formats/VoiFile.h"
#include "document/formats/VtcFile.h"
#include "statistics/StatisticsRegistration.h"
#include "platform/ProgramFolder.h"
#include "statistics/roi/DefineVOIDlg.h"
#include "statistics/roi/GlassBrain.h"
#include "statistics/roi/ROITimeCourseOptionsDlg.h"
#include "statistics/roi/ROIAnalysisDlg.h"
#include "statistics/roi/ReferencedVTCFilesDlg.h"
#include "statistics/roi/VoiDocument.h"
#include "view2d/ViewToolHooks.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"
#include "volume/segmentation/SegmentationOptionsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Drives the ROI analysis dialog and the routines behind it by calling their handlers and then
// reading back the VOI file, the document and the recorded messages. All tests but the two on
// referenced VTC files start from a RoiAnalysisVolume, which writes a small VTC, the same samples
// as raw data for numpy, and a VOI file into a temporary folder. Name prompts are replaced through
// m_askName, and modal dialogs are answered by a timer callback queued before they open. Hooks,
// the default VOI path and the mesh steps are global, so the helpers that replace them put the old
// values back in their destructors.
constexpr int kRoiVtcVolumes = 8;
// (38 - 2) / 2 = 18, (28 - 2) / 2 = 13 and (18 - 2) / 2 = 8. The reshape in NumpyRoiMean holds the
// same numbers and must change with them.
constexpr int kRoiNX = 18, kRoiNY = 13, kRoiNZ = 8;  // box 2..38, 2..28, 2..18 at resolution 2

// Values run from 100 to 3099 and change with both voxel and volume (voxel 0 gives 100, 201 and so
// on, voxel 1 starts at 137), so reading a wrong voxel or mixing up the axes alters the mean.
std::uint16_t RoiVtcValue(std::size_t voxel, int t)
{
    return static_cast<std::uint16_t>((voxel * 37 + static_cast<std::size_t>(t) * 101) % 3000 + 100);
}

// A shown volume (40 x 30 x 20) with a VTC file and a SYS VOI file of two
// overlapping VOIs listing that VTC.
struct RoiAnalysisVolume : viewtools::ShownVolume {
    std::string vtcPath, voiPath, rawPath;
    // Set gives back the function it replaces. These initialisers run before the constructor's
    // body, so the old hooks are held before RegisterRegionTimeCourses is called.
    GyHook<ROIWindowState(const CGyroluxDoc&)>::Function last = g_hookLastROIWindow.Set(nullptr);
    GyHook<void(CGyroluxDoc&, const ROITimeCourse&, QWidget*)>::Function put = g_hookPutROITimeCourse.Set(nullptr);
    std::string savedDefault = g_strDefaultVOIFile;
    RoiAnalysisVolume()
    {
        RegisterRegionTimeCourses();
        vtcPath = dir.path().toStdString() + "/run.vtc";
        voiPath = dir.path().toStdString() + "/set.voi";
        rawPath = dir.path().toStdString() + "/run.raw";
        gy::VtcHeader h;
        h.volumes = kRoiVtcVolumes;
        h.resolution = 2;
        h.xStart = 2, h.xEnd = 38, h.yStart = 2, h.yEnd = 28, h.zStart = 2, h.zEnd = 18;
        std::vector<std::uint16_t> data(static_cast<std::size_t>(kRoiNX) * kRoiNY * kRoiNZ * kRoiVtcVolumes);
        // The volumes of one voxel lie next to each other: voxel v at volume t is entry v * 8 + t.
        for (std::size_t v = 0; v < static_cast<std::size_t>(kRoiNX) * kRoiNY * kRoiNZ; ++v)
            for (int t = 0; t < kRoiVtcVolumes; ++t)
                data[v * kRoiVtcVolumes + static_cast<std::size_t>(t)] = RoiVtcValue(v, t);
        std::string message;
        EXPECT_TRUE(gy::WriteVtc(vtcPath, h, data.data(), nullptr, message)) << message;
        gytest::WriteRaw(rawPath, data);
        gy::VoiFileData voi;
        voi.talairach = false;
        voi.coordsWord = "SYS";
        // Flat x, y, z triples. Both VOIs hold (12, 10, 6) and (20, 12, 10); (10, 10, 6) is only
        // in the first and (30, 20, 14) only in the second, which the checks of AND, OR and the
        // map rely on.
        voi.vois = {{"left area", {10, 10, 6, 12, 10, 6, 20, 12, 10}}, {"right area", {12, 10, 6, 20, 12, 10, 30, 20, 14}}};
        voi.vtcs = {vtcPath};
        EXPECT_TRUE(gy::WriteVoiText(voiPath, gy::FormatVoiText(voi, gy::VoiLayout::Created), message)) << message;
    }
    ~RoiAnalysisVolume()
    {
        // The base part with doc is destroyed only after this body, so the windows go while their
        // document can still be reached.
        for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*doc))
            delete w;
        g_hookLastROIWindow.Set(std::move(last));
        g_hookPutROITimeCourse.Set(std::move(put));
        g_strDefaultVOIFile = savedDefault;
    }
    gy::VoiFileData ReadVoi() const
    {
        // Reads from disk each time, so a test sees what the dialog wrote and not what it keeps in
        // memory.
        gy::VoiFileData d;
        std::string message;
        EXPECT_TRUE(gy::ReadVoiFile(voiPath, d, message)) << message;
        return d;
    }
};

void SelectRoiRows(QListWidget* list, std::initializer_list<int> rows)
{
    list->clearSelection();
    // Each row must exist, because item() gives null for a row outside the list.
    for (int r : rows)
        list->item(r)->setSelected(true);
}

// numpy's mean course of the anatomical voxels in the VTC (box start 2, resolution 2).
std::vector<float> NumpyRoiMean(const std::string& raw, const std::vector<int>& voxels)
{
    // The text ends in a comma; the script drops the empty last piece with "if v".
    std::string coords;
    for (int v : voxels)
        coords += std::to_string(v) + ",";
    // The axes are z, y, x and time, with time running fastest. Voxel (20, 12, 10) becomes ix 9,
    // iy 5, iz 4, as each coordinate loses the box start 2 and is halved.
    const char* script = R"(
import sys, numpy as np
d = np.fromfile(sys.argv[1], dtype=np.uint16).reshape(8, 13, 18, 8).astype(np.float64)
c = np.array([int(v) for v in sys.argv[2].split(',') if v], dtype=np.int64).reshape(-1, 3)
ix, iy, iz = (c[:, 0] - 2) // 2, (c[:, 1] - 2) // 2, (c[:, 2] - 2) // 2
np.array(d[iz, iy, ix, :].mean(axis=0), dtype=np.float32).tofile(sys.argv[3])
)";
    const auto out = gytest::TempPath("gy_roi_mean");
    // An empty result tells the caller that Python failed; the size checks there turn it into a
    // test failure.
    if (!gytest::RunPython(script, {raw, coords, out.string()}))
        return {};
    std::vector<float> mean = gytest::ReadRaw<float>(out);
    std::filesystem::remove(out);
    return mean;
}

}  // namespace

TEST(ROIAnalysisDialog, ListsCombinesAndShowsTimeCourses)
{
    RoiAnalysisVolume v;
    CGyroluxDoc& doc = *v.doc;
    CROIAnalysisDlg dlg(doc);
    // The file is set before OnInitDialog, since the lists are expected to be full right after it.
    dlg.SetVOIFile(v.voiPath);
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.VOIList()->count(), 2);
    EXPECT_EQ(dlg.VOIList()->item(1)->text().toStdString(), "right area");
    ASSERT_EQ(dlg.VTCList()->count(), 1);
    EXPECT_EQ(doc.m_astrVOIVTCs, std::vector<std::string>{v.vtcPath});

    // One VOI selected: the message, nothing added.
    MessageRecorder messages;
    SelectRoiRows(dlg.VOIList(), {0});
    dlg.OnVOIOr();
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.LastText(), "INFO: You must select at least two ROIs to compute intersection!");
    EXPECT_EQ(v.ReadVoi().vois.size(), 2u);

    // "a AND b" and "a OR b" append to the file and the list.
    std::vector<std::string> names = {"both", "either"};
    // Stands in for the name prompt: the first call gets "both", the second "either". A third call
    // would take front() of an empty vector, so only two names may be asked for.
    dlg.m_askName = [&names](const std::string&, std::string& name) {
        name = names.front();
        names.erase(names.begin());
        return true;
    };
    SelectRoiRows(dlg.VOIList(), {0, 1});
    dlg.OnVOIAnd();
    // Selected again so that OR does not depend on the selection AND leaves behind.
    SelectRoiRows(dlg.VOIList(), {0, 1});
    dlg.OnVOIOr();
    ASSERT_EQ(dlg.VOIList()->count(), 4);
    const gy::VoiFileData file = v.ReadVoi();
    ASSERT_EQ(file.vois.size(), 4u);
    EXPECT_EQ(file.vois[2].name, "both");
    EXPECT_EQ(file.vois[2].voxels, (std::vector<int>{12, 10, 6, 20, 12, 10}));
    EXPECT_EQ(file.vois[3].name, "either");
    // 3 + 3 triples with 2 shared give 4: the first VOI's in their order, then the one new triple
    // of the second.
    EXPECT_EQ(file.vois[3].voxels, (std::vector<int>{10, 10, 6, 12, 10, 6, 20, 12, 10, 30, 20, 14}));
    EXPECT_EQ(file.vtcs, std::vector<std::string>{v.vtcPath});

    // Without a selected VTC: the message; with it, one window per VOI, whose
    // course is numpy's mean over the VOI's voxels.
    dlg.VTCList()->clearSelection();
    SelectRoiRows(dlg.VOIList(), {0});
    dlg.OnShowTimeCourse();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(messages.LastText().rfind("ERROR: No VTC file selected!", 0), 0u);
    EXPECT_TRUE(TimeCourseWindowsOf(doc).empty());
    dlg.VTCList()->item(0)->setSelected(true);
    dlg.VTCList()->setCurrentRow(0);
    // Rows 0 and 3 are "left area" and "either"; the windows must come in that order for the
    // checks below.
    SelectRoiRows(dlg.VOIList(), {0, 3});
    dlg.OnShowTimeCourse();
    const std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(doc);
    ASSERT_EQ(windows.size(), 2u);
    // "Define ROI..." of a window takes the voxels of its shown VOI.
    EXPECT_EQ(WindowVOIVoxels(doc, *windows[0]), file.vois[0].voxels);
    EXPECT_EQ(WindowVOIVoxels(doc, *windows[1]), file.vois[3].voxels);
    {
        // The options' "Define ROI..." writes that VOI through the Define VOI
        // dialog as the first VOI of a new file.
        const std::string defined = v.dir.path().toStdString() + "/defined.voi";
        // Queued before the click because the dialog blocks it: the callback runs inside the
        // dialog's own event loop and closes it through OK. An ASSERT in here leaves only the
        // callback.
        QTimer::singleShot(0, [&defined] {
            auto* define = qobject_cast<CDefineVOIDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(define, nullptr);
            gyui::FindControl<QLineEdit>(define, DefineVOIId::kFile)->setText(QString::fromStdString(defined));
            // Talairach starts checked, and the System box does not take a check while it is on.
            gyui::FindControl<QCheckBox>(define, DefineVOIId::kTalairach)->click();  // off first
            gyui::FindControl<QCheckBox>(define, DefineVOIId::kSystem)->click();
            gyui::FindControl<QLineEdit>(define, DefineVOIId::kName)->setText(QStringLiteral("from window"));
            gyui::FindControl<QPushButton>(define, IDOK)->click();
        });
        CROITimeCourseOptionsDlg options(*windows[0]);
        QPushButton* defineButton = gyui::FindControl<QPushButton>(&options, 2386);
        ASSERT_TRUE(defineButton->isEnabled());
        defineButton->click();
        gy::VoiFileData written;
        std::string message;
        ASSERT_TRUE(gy::ReadVoiFile(defined, written, message)) << message;
        ASSERT_EQ(written.vois.size(), 1u);
        EXPECT_EQ(written.vois[0].name, "from window");
        EXPECT_EQ(written.vois[0].voxels, file.vois[0].voxels);
    }
    // Placed this late so that a machine without numpy still runs the checks above.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    const std::vector<float> meanA = NumpyRoiMean(v.rawPath, file.vois[0].voxels);
    const std::vector<float> meanEither = NumpyRoiMean(v.rawPath, file.vois[3].voxels);
    ASSERT_EQ(meanA.size(), static_cast<std::size_t>(kRoiVtcVolumes));
    for (const auto& [w, mean] : {std::pair{windows[0], meanA}, std::pair{windows[1], meanEither}}) {
        const std::vector<float>& course = w->m_Plot.courses[0];
        ASSERT_EQ(course.size(), mean.size());
        // Near 3000 a float step is about 0.00024, so 1e-3 leaves room for a few roundings.
        for (std::size_t t = 0; t < mean.size(); ++t)
            EXPECT_NEAR(course[t], mean[t], 1e-3) << t;
    }
}

TEST(ROIAnalysisDialog, RenameDeleteAndVtcList)
{
    RoiAnalysisVolume v;
    CGyroluxDoc& doc = *v.doc;
    CROIAnalysisDlg dlg(doc);
    dlg.SetVOIFile(v.voiPath);
    dlg.OnInitDialog();
    dlg.m_askName = [](const std::string& old, std::string& name) {
        name = old + " renamed";
        return true;
    };
    dlg.VOIList()->setCurrentRow(1);
    dlg.OnRenameVOI();
    EXPECT_EQ(dlg.VOIList()->item(1)->text().toStdString(), "right area renamed");
    dlg.AddVTC("/other/run2.vtc");
    dlg.AddVTC("/other/run2.vtc");  // listed once
    gy::VoiFileData file = v.ReadVoi();
    EXPECT_EQ(file.vtcs, (std::vector<std::string>{v.vtcPath, "/other/run2.vtc"}));
    EXPECT_EQ(file.vois[1].name, "right area renamed");
    // Removes "left area", so the renamed VOI moves to row 0; below, the first VTC goes the same
    // way and run2.vtc is left.
    dlg.VOIList()->setCurrentRow(0);
    dlg.OnDeleteVOI();
    dlg.VTCList()->setCurrentRow(0);
    dlg.OnDeleteVTC();
    file = v.ReadVoi();
    ASSERT_EQ(file.vois.size(), 1u);
    EXPECT_EQ(file.vois[0].voxels, (std::vector<int>{12, 10, 6, 20, 12, 10, 30, 20, 14}));
    EXPECT_EQ(file.vtcs, std::vector<std::string>{"/other/run2.vtc"});
    EXPECT_EQ(dlg.VOIList()->count(), 1);
    EXPECT_EQ(g_strDefaultVOIFile, v.voiPath);
}

TEST(ROIAnalysisDialog, VmpAndSegmentLabels)
{
    RoiAnalysisVolume v;
    CGyroluxDoc& doc = *v.doc;
    // This box ends at x = 28, short of the VTC file's 38, so (30, 20, 14) falls outside the map.
    doc.m_nVTCXStart = 2, doc.m_nVTCXEnd = 28, doc.m_nVTCYStart = 2, doc.m_nVTCYEnd = 28, doc.m_nVTCZStart = 2,
    doc.m_nVTCZEnd = 18;
    CROIAnalysisDlg dlg(doc);
    dlg.SetVOIFile(v.voiPath);
    dlg.OnInitDialog();
    MessageRecorder messages;
    SelectRoiRows(dlg.VOIList(), {0, 1});
    dlg.OnVMP();
    ASSERT_NE(doc.m_pMap3D, nullptr);
    EXPECT_EQ(doc.m_nMapXStart, 2);
    EXPECT_EQ(doc.m_nMapXEnd, 28);
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMin, 0.1f);
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMax, 1.5f);
    EXPECT_EQ(doc.m_astrMapNames, std::vector<std::string>{"VMP from VOIs"});
    // Both ends of 2..28 count, so there are 28 - 2 + 1 = 27 columns and rows. Voxel (12, 10, 6)
    // is entry (4 * 27 + 8) * 27 + 10 = 3142.
    const int nx = 27, ny = 27;
    auto at = [&](int x, int y, int z) { return doc.m_pMap3D[((z - 2) * ny + (y - 2)) * nx + (x - 2)]; };
    EXPECT_EQ(at(10, 10, 6), 1.0f);
    EXPECT_EQ(at(12, 10, 6), 2.0f);  // the second VOI writes over the first
    EXPECT_EQ(at(20, 12, 10), 2.0f);
    EXPECT_EQ(at(11, 10, 6), 0.0f);
    // (30, 20, 14) lies outside the box: left out and counted.
    ASSERT_GT(messages.Count(), 0u);
    EXPECT_NE(messages.LastText().find("1 voxel(s)"), std::string::npos);

    SelectRoiRows(dlg.VOIList(), {0, 1});
    dlg.OnSegment();
    ASSERT_NE(doc.m_pSecondaryVMR, nullptr);
    // The secondary volume spans the whole 40 x 30 x 20 volume, so no box start is taken off.
    auto label = [&](int x, int y, int z) { return doc.m_pSecondaryVMR[(z * 30 + y) * 40 + x]; };
    EXPECT_EQ(label(10, 10, 6), 245);
    // Labels count down from 245, and the second VOI again wins the shared voxel.
    EXPECT_EQ(label(12, 10, 6), 244);
    // Outside the map's box but inside the volume, so here the voxel is painted.
    EXPECT_EQ(label(30, 20, 14), 244);
    EXPECT_EQ(doc.m_strSecondaryVMRName, "VOI_Segments.vmr");
    EXPECT_EQ(doc.m_nLinkDirection, 1);
}

TEST(ROIAnalysisDialog, TalairachVoiNeedsA256Volume)
{
    RoiAnalysisVolume v;
    CGyroluxDoc& doc = *v.doc;
    gy::VoiFileData d;
    d.vois = {{"tal", {0, 0, 0}}};
    std::string message;
    ASSERT_TRUE(gy::WriteVoiText(v.voiPath, gy::FormatVoiText(d, gy::VoiLayout::Created), message));
    doc.m_strVOIFile = v.voiPath;
    // Loading succeeds on this small volume; the size is objected to only when the voxels are to
    // go into a map or a volume.
    ASSERT_TRUE(LoadVOIVoxels(doc, "tal"));
    MessageRecorder messages;
    // Each routine refuses the 40 x 30 x 20 volume with one message and leaves its target null.
    EXPECT_FALSE(CreateVMPFromVOI(doc, 1.0f, true));
    EXPECT_FALSE(PaintVOIIntoSecondaryVolume(doc, 245));
    EXPECT_EQ(doc.m_pMap3D, nullptr);
    EXPECT_EQ(doc.m_pSecondaryVMR, nullptr);
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Entries()[0].text, "ERROR: VOI was defined in TAL space requiring that VMR resolution is 256x256x256.");
}

TEST(ROIAnalysisDialog, MarkedVoxelsBecomeAVoi)
{
    RoiAnalysisVolume v;
    CGyroluxDoc& doc = *v.doc;
    MessageRecorder messages;
    DefineVOIValues values;
    values.strFile = v.voiPath.substr(0, v.voiPath.size() - 4);  // ".voi" is appended
    values.strName = "marked";
    values.bTalairach = 1;  // the file keeps SYS: the voxels are written in volume coordinates
    // Clears all 24000 voxels, so that the two set below are the only marked ones.
    std::fill(doc.m_pVMRData, doc.m_pVMRData + 40 * 30 * 20, static_cast<unsigned char>(0));
    EXPECT_FALSE(SaveMarkedVoxelsAsVOIFile(doc, values));
    EXPECT_EQ(messages.LastText(), "ERROR: No voxels marked!");
    doc.m_pVMRData[(5 * 30 + 3) * 40 + 39] = 230;  // the last x column
    doc.m_pVMRData[(2 * 30 + 1) * 40 + 7] = 245;
    ASSERT_TRUE(SaveMarkedVoxelsAsVOIFile(doc, values));
    const gy::VoiFileData file = v.ReadVoi();
    ASSERT_EQ(file.vois.size(), 3u);
    EXPECT_FALSE(file.talairach);
    EXPECT_EQ(file.vois[2].name, "marked");
    // The voxels come in memory order and not in the order they were set: z = 2 before z = 5. Both
    // 230 and 245 count as marked.
    EXPECT_EQ(file.vois[2].voxels, (std::vector<int>{7, 1, 2, 39, 3, 5}));
    EXPECT_EQ(g_strDefaultVOIFile, v.voiPath);
    EXPECT_EQ(doc.m_strVOIFile, v.voiPath);

    // The "Def VOI" hook and the 2D view's R key reach the routines.
    RegisterStatistics();
    EXPECT_TRUE(g_hookSaveMarkedVoxelsAsVOI.IsSet());
    EXPECT_TRUE(g_hookRegionOfInterestAnalysis.IsSet());

    // The Define VOI boxes never end both checked.
    DefineVOIValues boxes;
    // Talairach is on by default, so the check of System does not take until Talairach is cleared.
    boxes.ClickSystem(true);
    EXPECT_EQ(boxes.bSystem, 0);
    boxes.ClickTalairach(false);
    boxes.ClickSystem(true);
    EXPECT_EQ(boxes.bSystem, 1);
    EXPECT_EQ(boxes.bTalairach, 0);
    CDefineVOIDlg dlg;
    dlg.m_values = boxes;
    dlg.ToControls();
    auto* talairach = dlg.findChild<QCheckBox*>(gyui::IdName(DefineVOIId::kTalairach));
    ASSERT_NE(talairach, nullptr);
    // System is on in these values, so the click on Talairach is undone.
    talairach->click();
    EXPECT_FALSE(talairach->isChecked());
    EXPECT_EQ(dlg.m_values.bTalairach, 0);
}

TEST(ReferencedVTCFiles, BaseDirectoryRelocationAndChoice)
{
    // The paths share D:\a\, which becomes the base, and the list shows what follows it. A new
    // base is put in front of those remainders.
    const std::vector<std::string> paths = {"D:\\a\\b\\s1.vtc", "D:\\a\\c\\s2.vtc", "D:\\a\\b\\s3.vtc"};
    CReferencedVTCFilesDlg dlg(nullptr, paths, true);
    auto* base = dlg.findChild<QLineEdit*>(gyui::IdName(ReferencedVTCFilesId::kBaseDirectory));
    auto* list = dlg.findChild<QListWidget*>(gyui::IdName(ReferencedVTCFilesId::kList));
    ASSERT_TRUE(base && list);
    EXPECT_EQ(base->text().toStdString(), "D:\\a\\");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text().toStdString(), "c\\s2.vtc");
    // Choice mode without a selection: nothing chosen.
    base->setText(QStringLiteral("E:\\x\\"));
    dlg.OnOK();
    EXPECT_EQ(dlg.m_result.nChosenStudy, -1);
    EXPECT_EQ(dlg.m_result.paths,
              (std::vector<std::string>{"E:\\x\\b\\s1.vtc", "E:\\x\\c\\s2.vtc", "E:\\x\\b\\s3.vtc"}));
    // A selection is the chosen study.
    CReferencedVTCFilesDlg moved(nullptr, {"/data/s1/run.vtc", "/data/s2/run.vtc"}, true);
    auto* list2 = moved.findChild<QListWidget*>(gyui::IdName(ReferencedVTCFilesId::kList));
    list2->setCurrentRow(1);
    moved.findChild<QLineEdit*>(gyui::IdName(ReferencedVTCFilesId::kBaseDirectory))->setText("/mnt/new/");
    moved.OnOK();
    EXPECT_EQ(moved.m_result.nChosenStudy, 1);
    // The old paths agree up to /data/s, but the base ends at the last shared separator, /data/,
    // so s1 and s2 stay whole.
    EXPECT_EQ(moved.m_result.paths, (std::vector<std::string>{"/mnt/new/s1/run.vtc", "/mnt/new/s2/run.vtc"}));
}

namespace {

// The surface steps, recording their calls and arguments in order.
struct RecordingMeshSteps {
    std::vector<std::string> calls;
    VOIMeshSteps saved = g_voiMeshSteps;
    RecordingMeshSteps()
    {
        VOIMeshSteps& s = g_voiMeshSteps;
        // Each step gets its own copy of note, and all copies point at this object, so the
        // destructor must put the old steps back before it is gone. Returning true reports the
        // step as done.
        auto note = [this](std::string text) {
            calls.push_back(std::move(text));
            return true;
        };
        s.switchToSurfaceModule = [note](CGyroluxDoc&) { return note("SwitchToSurfaceModule"); };
        s.prepareSegmentationBoundary = [note](CGyroluxDoc&, int lo, int hi, int max) {
            return note("PrepareSegmentationBoundary " + std::to_string(lo) + " " + std::to_string(hi) + " " +
                        std::to_string(max));
        };
        s.reconstructBoundary = [note](CGyroluxDoc&, int limit) {
            return note("ReconstructBoundary " + std::to_string(limit));
        };
        s.colorConnectedMeshRegion = [note](CGyroluxDoc&, int vertex, int colour) {
            return note("ColorConnectedMeshRegion " + std::to_string(vertex) + " " + std::to_string(colour));
        };
        s.morphMesh = [note](CGyroluxDoc&, const VOIMeshMorphing& m) {
            char text[160];
            std::snprintf(text, sizeof text, "MorphMesh %i %i %.2f %.0f %i %i", m.nIterations,
                          m.nScreenUpdateIterations, static_cast<double>(m.fSmoothTau),
                          static_cast<double>(m.fFindSurfTau), m.nFindSurfValue, m.nSmoothingMode);
            return note(text);
        };
        s.addMesh = [note](CGyroluxDoc&, const std::string& f) {
            // Only the file name is noted, so the expected calls do not depend on the folder.
            return note("AddMesh " + std::filesystem::path(f).filename().string());
        };
        s.mergeSurfaceMeshes = [note](CGyroluxDoc&) { return note("MergeSurfaceMeshes"); };
        s.saveMesh = [note](CGyroluxDoc&, const std::string& f) {
            return note("SaveMesh " + std::filesystem::path(f).filename().string());
        };
        s.showAxesAndTalairachGrid = [note](CGyroluxDoc&) { note("ShowAxesAndTalairachGrid"); };
        s.setSurfaceDisplayMode = [note](CGyroluxDoc&, int mode) { note("SetSurfaceDisplayMode " + std::to_string(mode)); };
        s.refreshSurfaceWindow = [note](CGyroluxDoc&) { note("RefreshSurfaceWindow"); };
        // Noted although the expected calls do not hold it: a call would make the comparison fail.
        s.setCurrentMeshTransparent = [note](CGyroluxDoc&, float) { note("SetCurrentMeshTransparent"); };
    }
    ~RecordingMeshSteps() { g_voiMeshSteps = saved; }
};

}  // namespace

TEST(ROIAnalysisDialog, GlassBrainCallsTheSurfaceStepsInOrder)
{
    RoiAnalysisVolume v;
    CGyroluxDoc& doc = *v.doc;
    doc.m_strVOIFile = v.voiPath;
    ASSERT_TRUE(AppendVOIVoxelsToFile(doc, "third", {5, 5, 5}));
    {
        // Without the surface module: refused with the reason.
        MessageRecorder messages;
        // Must run before RecordingMeshSteps fills in the steps.
        EXPECT_FALSE(CreateVOIMeshes(doc, v.voiPath));
        EXPECT_TRUE(messages.Has("ERROR: Meshes of VOIs need the surface module's operations"));
    }
    RecordingMeshSteps steps;
    CROIAnalysisDlg dlg(doc);
    dlg.SetVOIFile(v.voiPath);
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.VOIList()->count(), 3);
    SelectRoiRows(dlg.VOIList(), {0, 1, 2});
    dlg.OnGlassBrain();
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), {"SwitchToSurfaceModule", "PrepareSegmentationBoundary 100 240 3000000",
                                         "ReconstructBoundary 0", "ColorConnectedMeshRegion 0 " + std::to_string(i),
                                         "MorphMesh 50 10 0.08 0 0 1"});
        // From the second VOI on, the saved mesh of the earlier ones is added and merged before
        // saving, so Clusters.srf grows: VOI 0 is saved alone, then 0 and 1, then all three.
        if (i > 0)
            expected.insert(expected.end(), {"AddMesh Clusters.srf", "MergeSurfaceMeshes"});
        expected.push_back("SaveMesh Clusters.srf");
    }
    expected.insert(expected.end(), {"ShowAxesAndTalairachGrid", "SetSurfaceDisplayMode 3", "RefreshSurfaceWindow"});
    EXPECT_EQ(steps.calls, expected);
    // The secondary volume holds the last VOI only, with its label.
    ASSERT_NE(doc.m_pSecondaryVMR, nullptr);
    // 245 - 2 = 243 for the third VOI. The first VOI's voxel (10, 10, 6) is 0 again, so its label
    // did not outlast the later VOIs.
    EXPECT_EQ(doc.m_pSecondaryVMR[(5 * 30 + 5) * 40 + 5], 243);
    EXPECT_EQ(doc.m_pSecondaryVMR[(6 * 30 + 10) * 40 + 10], 0);
    EXPECT_EQ(doc.m_nLinkDirection, 1);

    // The menu command names the missing standard brain files and the folder.
    doc.m_pMap3D = GyAlloc<float>(8);
    MessageRecorder messages;
    OnAnalysisGlassBrainView(doc);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.LastText().find("TalairachBrain.vmr and GlassBrain.srf"), std::string::npos);
    EXPECT_NE(messages.LastText().find(GetProgramFolder()), std::string::npos);
}

TEST(ReferencedVTCFiles, StudyChooserRelocatesTheGlmStudies)
{
    // The time-course window's Shift + study spin reaches the dialog in
    // choice mode through the hook; the relocated paths go back to the GLM.
    RegisterStatistics();
    ASSERT_TRUE(g_hookChooseGLMStudy.IsSet());
    std::vector<std::string> studies = {"/old/p1/run1.vtc", "/old/p2/run1.vtc"};
    // Both hooks work on the local studies: the dialog's paths come from the first, and the
    // relocated ones return through the second.
    auto savedGet = g_hookGLMStudyVTCFiles.Set([&studies](const CGyroluxDoc&) { return studies; });
    auto savedSet = g_hookSetGLMStudyVTCFiles.Set(
        [&studies](CGyroluxDoc&, const std::vector<std::string>& files) { studies = files; });
    CGyroluxDoc doc;
    // doc lives on the stack, so it must not delete itself.
    doc.m_bAutoDelete = false;
    bool answered = false;
    // If another widget or none is the active modal one, the callback returns early and answered
    // stays false.
    QTimer::singleShot(0, [&answered] {
        auto* dlg = qobject_cast<CReferencedVTCFilesDlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        dlg->findChild<QLineEdit*>(gyui::IdName(ReferencedVTCFilesId::kBaseDirectory))->setText("/new/");
        dlg->findChild<QListWidget*>(gyui::IdName(ReferencedVTCFilesId::kList))->setCurrentRow(1);
        dlg->OnOK();
        answered = true;
    });
    const int chosen = g_hookChooseGLMStudy(doc, nullptr);
    EXPECT_TRUE(answered);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(studies, (std::vector<std::string>{"/new/p1/run1.vtc", "/new/p2/run1.vtc"}));
    // The replaced hooks hold references to the local studies, so they must go before the test
    // returns.
    g_hookGLMStudyVTCFiles.Set(std::move(savedGet));
    g_hookSetGLMStudyVTCFiles.Set(std::move(savedSet));
}
