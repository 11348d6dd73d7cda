// The cortex tools on a volume document: the automatic segmentation on a
// two-hemisphere phantom, the bridge removal route and its failures, the
// cortex masks of the document and the dialogs' rules.

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VolumeToolsFixture.h"
#include "app/ComputingDlg.h"
#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "document/formats/VmrFile.h"
#include "platform/BusyScope.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "tests/volume/CortexPhantom.h"
#include "volume/cortex/AutoSegmentation.h"
#include "volume/cortex/AutoSegmentationDlg.h"
#include "volume/cortex/BridgeRemoval.h"
#include "volume/cortex/BridgeRemovalDocument.h"
#include "volume/cortex/CombineCortexMasksDlg.h"
#include "volume/cortex/CortexMaskDocument.h"

namespace fs = std::filesystem;

namespace {

constexpr int kN = 256;

unsigned char PhantomVoxel(int i, int j, int k)
{
    return cortexphantom::HeadVoxel(i, j, k);
}

void WriteVmr(const std::string& path, const unsigned char* voxels, int x, int y, int z)
{
    std::string bytes, message;
    const std::uint32_t header[17] = {};
    ASSERT_TRUE(FormatVmr(voxels, nullptr, x, y, z, 1, 0, 1, header, bytes, message));
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

bool ReadVoxels(const std::string& path, VmrVolume& v)
{
    std::string message;
    return ReadVmrFile(path, v, message);
}

class CortexTools : public toolstest::ToolsFixture {
protected:
    void SetUp() override
    {
        dir = gytest::TempPath("cortex-tools");
        fs::create_directories(dir / "sub.01");
    }
    void TearDown() override
    {
        ToolsFixture::TearDown();
        fs::remove_all(dir);
    }
    // The phantom as the document and as its file (the folder name holds a '.').
    void MakePhantom(int n = kN, unsigned char (*head)(int, int, int) = PhantomVoxel)
    {
        MakeDocument(n, n, n, n == kN ? head : [](int, int, int) -> unsigned char { return 100; });
        doc->m_strFMRPath = (dir / "sub.01" / "head.vmr").string();
        WriteVmr(doc->m_strFMRPath, doc->m_pVMRData, n, n, n);
    }
    static gy::AutoSegmentationValues Options()
    {
        gy::AutoSegmentationValues o = gy::AutoSegmentationValues::Launcher();
        o.m_bSigmaTal = false;       // the filter has its own tests
        o.m_bApplyBrainMask = false;  // no mask volume in the test data
        return o;
    }
    AutoSegmentationServices Services()
    {
        AutoSegmentationServices s = DefaultAutoSegmentationServices();
        s.askCutValue = [this](int&) {
            ++cutQuestions;
            return acceptCut;
        };
        return s;
    }
    // A 40-voxel phantom whose two blocks are linked twice, closing a loop
    // (one voxel of the darker link is cut), as files: the segmentation
    // sub.01/seg.vmr and the source src.vmr.
    void WriteLoopedPhantom(std::string& seg, std::string& src)
    {
        MakePhantom(40);
        cortexphantom::Phantom p = cortexphantom::TwoHemispheres(40, 110);
        p.Rod(2, 18, 22, 16, 16, 120);
        seg = (dir / "sub.01" / "seg.vmr").string();
        src = (dir / "src.vmr").string();
        WriteVmr(seg, p.segmentation.data(), 40, 40, 40);
        WriteVmr(src, p.intensity.data(), 40, 40, 40);
    }
    // Whether the document's volume is that of its file.
    bool HoldsItsFile() const
    {
        VmrVolume v;
        return ReadVoxels(doc->m_strFMRPath, v) &&
               std::equal(v.voxels.begin(), v.voxels.end(), doc->m_pVMRData);
    }
    fs::path dir;
    int cutQuestions = 0;
    bool acceptCut = true;
};

class CortexToolsHeads : public CortexTools,
                         public ::testing::WithParamInterface<std::pair<const char*, unsigned char (*)(int, int, int)>> {
};

TEST_P(CortexToolsHeads, PhantomGivesOneWhiteMatterVolumePerHemisphere)
{
    // Why: the run's product is one white-matter file per hemisphere, each
    // one piece without handles, and none holding white matter of the other
    // side: also not the white matter below the Talairach box, which neither
    // hemisphere's growth reaches.
    MakePhantom(kN, GetParam().second);
    MessageRecorder messages;
    gy::SegmentationPageValues page;
    AutoSegmentationRun run;
    ASSERT_TRUE(RunAutoSegmentation(*doc, Options(), page, std::string(), Services(), &run));
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(HoldsItsFile());  // the run ends with the document's own volume
    EXPECT_EQ(run.stageSeconds.back().first, "read back");
    EXPECT_EQ(cutQuestions, 1);
    EXPECT_NEAR(run.meanWM, cortexphantom::kWhite, 2);  // the peak of the smoothed histogram
    EXPECT_GT(run.cutValue, cortexphantom::kGrey);
    EXPECT_LT(run.cutValue, cortexphantom::kWhite);
    // Intermediate volumes beside the document; the base name keeps the folder's '.'.
    const fs::path folder = dir / "sub.01";
    EXPECT_TRUE(fs::exists(folder / "TempSigmaMask.vmr"));
    EXPECT_TRUE(fs::exists(folder / "TempWM.vmr"));
    ASSERT_EQ(run.leftWM, (folder / "head_LH_WM.vmr").string());
    ASSERT_EQ(run.rightWM, (folder / "head_RH_WM.vmr").string());
    const struct {
        std::string path;
        bool highK;
    } hemispheres[] = {{run.leftWM, true}, {run.rightWM, false}};
    for (const auto& h : hemispheres) {
        SCOPED_TRACE(h.path);
        VmrVolume v;
        ASSERT_TRUE(ReadVoxels(h.path, v));
        std::vector<std::uint8_t> mask(v.voxels.size());
        int wrongSide = 0, labelled = 0;
        for (int k = 0; k < kN; ++k)
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i < kN; ++i) {
                    const std::size_t x = (std::size_t(k) * kN + j) * kN + i;
                    if (v.voxels[x] >= 226) {
                        mask[x] = 1;
                        ++labelled;
                        wrongSide += h.highK ? k <= 128 : k >= 128;
                    }
                }
        EXPECT_GT(labelled, 100000);
        EXPECT_EQ(wrongSide, 0);
        EXPECT_EQ(gy::CountComponents26(mask.data(), kN, kN, kN), 1);
        EXPECT_EQ(gy::EulerCharacteristic26(mask.data(), kN, kN, kN), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Heads, CortexToolsHeads,
                         ::testing::Values(std::make_pair("Callosum", &cortexphantom::HeadVoxel),
                                           std::make_pair("CallosumAndLobesBelowTheTalairachBox",
                                                          &cortexphantom::HeadWithLowerLobesVoxel)),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(CortexTools, RunWorksOnTheAnatomyWhenASecondVolumeIsShown)
{
    // Why: Clear for rec. works on the volume the planes show; a run started
    // while a VTC time point or a loaded second volume is shown must still
    // segment the anatomy, and leave the second volume as it was.
    MakePhantom();
    const std::size_t n = std::size_t(kN) * kN * kN;
    doc->m_pSecondaryVMR = GyAlloc<unsigned char>(n);
    for (std::size_t v = 0; v < n; ++v)
        doc->m_pSecondaryVMR[v] = static_cast<unsigned char>(v % 7 == 0 ? 200 : 30);
    const std::vector<unsigned char> second(doc->m_pSecondaryVMR, doc->m_pSecondaryVMR + n);
    doc->m_nSecondaryDimZ = kN;
    doc->m_nLinkDirection = 1;
    MessageRecorder messages;
    gy::SegmentationPageValues page;
    AutoSegmentationRun run;
    ASSERT_TRUE(RunAutoSegmentation(*doc, Options(), page, std::string(), Services(), &run));
    EXPECT_EQ(doc->m_nLinkDirection, 0);  // the planes show the anatomy
    EXPECT_TRUE(std::equal(second.begin(), second.end(), doc->m_pSecondaryVMR));
    for (const std::string& path : {run.leftWM, run.rightWM}) {
        SCOPED_TRACE(path);
        VmrVolume v;
        ASSERT_TRUE(ReadVoxels(path, v));
        std::vector<std::uint8_t> mask(v.voxels.size());
        for (std::size_t x = 0; x < mask.size(); ++x)
            mask[x] = v.voxels[x] >= 226;
        EXPECT_GT(std::count(mask.begin(), mask.end(), 1), 100000);
        EXPECT_EQ(gy::CountComponents26(mask.data(), kN, kN, kN), 1);
    }
}

TEST_F(CortexTools, RunRefusesVolumesOfOtherSizesAndRunsWithoutPeaks)
{
    MakePhantom(64);
    doc->m_pVMRData[0] = 42;  // an unsaved edit: a refused run does not read the file back over it
    MessageRecorder messages;
    gy::SegmentationPageValues page;
    // The run works on the user-interface thread: it marks the program busy (calls from outside are refused).
    int busy = 0;
    SetBusyScopeHook([&busy] { ++busy; });
    EXPECT_FALSE(RunAutoSegmentation(*doc, Options(), page, std::string(), Services()));
    SetBusyScopeHook({});
    EXPECT_EQ(busy, 1);
    EXPECT_TRUE(messages.Has("ERROR: The automatic segmentation works on volumes of 256 x 256 x 256"));
    EXPECT_EQ(doc->m_pVMRData[0], 42);
    EXPECT_FALSE(fs::exists(dir / "sub.01" / "TempSigmaMask.vmr"));
}

TEST_F(CortexTools, StagesNeedingPeaksRefuseToRunWithoutThem)
{
    MakePhantom();
    MessageRecorder messages;
    gy::SegmentationPageValues page;
    gy::AutoSegmentationValues o = Options();
    o.m_bFindPeaks = false;
    EXPECT_FALSE(RunAutoSegmentation(*doc, o, page, std::string(), Services()));
    EXPECT_TRUE(messages.Has("ERROR: Segmenting, dilating and disconnecting the white matter need"));
}

TEST_F(CortexTools, CancelOfTheCutValueStopsAfterTheFilteredVolume)
{
    MakePhantom();
    MessageRecorder messages;
    gy::SegmentationPageValues page;
    acceptCut = false;
    AutoSegmentationRun run;
    EXPECT_FALSE(RunAutoSegmentation(*doc, Options(), page, std::string(), Services(), &run));
    EXPECT_TRUE(HoldsItsFile());  // no filtered volume is left for a later Save
    EXPECT_TRUE(fs::exists(dir / "sub.01" / "TempSigmaMask.vmr"));
    EXPECT_FALSE(fs::exists(dir / "sub.01" / "TempWM.vmr"));
    EXPECT_TRUE(run.leftWM.empty());
}

TEST_F(CortexTools, BridgeRemovalRouteStopsWhenTheRemovalFails)
{
    // Why: a failed removal must not leave the document's own volume saved as the cleaned result.
    MakePhantom(32);
    MessageRecorder messages;
    const std::string segmented = doc->m_strFMRPath;
    const std::string missing = (dir / "nowhere" / "src.vmr").string();
    EXPECT_FALSE(RunBridgeRemovalRoute(*doc, missing, segmented, 160, 100, 130));
    EXPECT_TRUE(messages.Has("INTERNAL ERROR: Bridge removal encountered an error."));
    EXPECT_FALSE(fs::exists(gy::BridgeRemovalOutputPath(segmented)));
}

TEST_F(CortexTools, BridgeRemovalTaskWritesTheCleanedSegmentation)
{
    std::string seg, src;
    WriteLoopedPhantom(seg, src);
    MessageRecorder messages;
    gy::SetBridgeRemovalValues(src, seg, 160, 100, 130);
    EXPECT_TRUE(StartBridgeRemovalTask(*doc, " Removing Bridges.."));
    VmrVolume out;
    ASSERT_TRUE(ReadVoxels((dir / "sub.01" / "seg_BL2.vmr").string(), out));
    EXPECT_EQ(std::count(out.voxels.begin(), out.voxels.end(), gy::kBridgeFlagLabel), 1);
    EXPECT_EQ(messages.Count(), 0U);
}

TEST_F(CortexTools, BridgeRemovalRouteSaysWhatTheRemovalChanged)
{
    // Why: the status line after the removal once showed the boundary step's
    // "NrOfIterations: 0,  NrOfCorrections: 0" while voxels had been cut.
    std::string seg, src;
    WriteLoopedPhantom(seg, src);
    MessageRecorder messages;
    std::vector<std::string> status;
    const StatusTextHandler previous =
        SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
    const bool ran = RunBridgeRemovalRoute(*doc, src, seg, 160, 100, 130);
    SetStatusTextHandler(previous);
    ASSERT_TRUE(ran) << messages.LastText();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Bridges removed: 1 voxels cut, 0 added");
}

TEST_F(CortexTools, CortexMaskFromSurfaceWritesTheMaskAndTheOverlay)
{
    MakePhantom(64);
    MessageRecorder messages;
    doc->m_nVTCVolumes = 2;
    doc->m_nVTCResolution = 3;
    doc->m_nVTCXStart = 2, doc->m_nVTCXEnd = 32, doc->m_nVTCYStart = 2, doc->m_nVTCYEnd = 32;
    doc->m_nVTCZStart = 2, doc->m_nVTCZEnd = 32;
    const std::size_t cells = 10 * 10 * 10;
    doc->m_pVTCData = GyAlloc<uint16_t>(cells * 2);
    for (std::size_t i = 0; i < cells * 2; ++i)
        doc->m_pVTCData[i] = i % 2 ? 0 : 200;
    CortexMaskSurface surface;
    gy::MaskSurfaceMesh mesh;
    mesh.vertices = {18, 18, 18};
    mesh.normals = {1, 0, 0};
    mesh.colourCodes = {0};
    surface.meshes.push_back(mesh);
    surface.depthStart = 0;
    surface.depthEnd = 0;
    const std::string path = (dir / "cortex.msk").string();
    ASSERT_TRUE(CreateCortexMaskFromSurface(*doc, surface, path));
    EXPECT_TRUE(messages.Has("1 surface voxels, 1000 full Talairach-restricted 3D space voxels"));
    EXPECT_EQ(fs::file_size(path), 14U + 1000U);
    EXPECT_TRUE(doc->ShowsSecondaryVolume());
    ASSERT_NE(doc->m_pSecondaryVMR, nullptr);
    // Grid voxel (5, 5, 5) covers anatomical x with trunc((x - 3) / 3 + 0.5) = 5: x = 17..19.
    EXPECT_EQ(doc->m_pSecondaryVMR[(std::size_t(18) * 64 + 18) * 64 + 18], 235);
    EXPECT_EQ(doc->m_pSecondaryVMR[0], 0);

    // Loading with the VTC check: the same grid is accepted, another refused and statistics turned off.
    doc->m_strCortexMaskFile = path;
    doc->m_bUseCortexMask = true;
    EXPECT_TRUE(LoadCortexMask(*doc, true));
    EXPECT_EQ(doc->m_nMaskVoxels, 1);
    doc->m_nVTCXEnd = 35;
    EXPECT_FALSE(LoadCortexMask(*doc, true));
    EXPECT_TRUE(messages.Has("Mask file does not fit VTC file, cortex-based statistics turned off !"));
    EXPECT_FALSE(doc->m_bUseCortexMask);
    EXPECT_TRUE(doc->m_strCortexMaskFile.empty());
    // Without a VTC nothing is built.
    doc->m_nVTCVolumes = 0;
    EXPECT_FALSE(CreateCortexMaskFromSurface(*doc, surface, path));
    EXPECT_TRUE(messages.Has("ERROR: No reference to a .VTC file established."));
}

TEST_F(CortexTools, CombineWritesTheUnionAndStopsAtABadFile)
{
    MakePhantom(16);
    MessageRecorder messages;
    const gy::MaskGrid g{2, 0, 8, 0, 6, 0, 4};
    std::string message;
    std::vector<std::uint16_t> a(24, 0), b(24, 0);
    a[0] = 235;
    b[5] = 235;
    const std::string pa = (dir / "a.msk").string(), pb = (dir / "b.msk").string();
    ASSERT_TRUE(gy::WriteMaskFile(pa, g, a, message));
    ASSERT_TRUE(gy::WriteMaskFile(pb, g, b, message));
    doc->m_astrMaskFiles = {pa, pb};
    doc->m_nMaskFiles = 2;
    const std::string out = (dir / "subjects.msk").string();
    ASSERT_TRUE(CombineCortexMasks(*doc, out));
    gy::MaskGrid read;
    std::vector<std::uint16_t> cells;
    int count = 0;
    ASSERT_EQ(gy::ReadMaskFile(out, &g, read, cells, count, message), gy::CortexMaskStatus::Done);
    EXPECT_EQ(count, 2);

    fs::remove(out);
    std::ofstream((dir / "bad.msk").string(), std::ios::binary) << std::string("\x02\x00\x00", 3);
    doc->m_astrMaskFiles = {pa, (dir / "bad.msk").string()};
    EXPECT_FALSE(CombineCortexMasks(*doc, out));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(messages.Has("ERROR: Mask file"));
}

// "GO" of Combine Cortex-Based Masks took any resulting file: one of the
// masks it combines was replaced by the union, another file without a
// question. Now the first is refused with both names and the dialog stays
// open; the second is replaced only after Yes.
TEST_F(CortexTools, CombineDialogRefusesAMaskItCombinesAndAsksBeforeReplacingAFile)
{
    MakePhantom(16);
    const std::string pa = (dir / "a.msk").string(), pb = (dir / "b.msk").string();
    const std::string other = (dir / "other.msk").string();
    for (const std::string& p : {pa, pb, other})
        std::ofstream(p, std::ios::binary) << "mask";
    fs::create_directories(dir / "sub");
    struct Case {
        std::string result;
        int answer;          // to the replace question; 0: none may come
        bool accepted;
        const char* shown;   // the beginning of the last message, "" none
    } const cases[] = {
        {pb, 0, false, "ERROR: The output file "},
        {(dir / "sub" / ".." / "a.msk").string(), 0, false, "ERROR: The output file "},
        {doc->m_strFMRPath, 0, false, "ERROR: The output file "},
        {other, IDNO, false, ""},
        {other, IDYES, true, ""},
        {(dir / "new.msk").string(), 0, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.result);
        MessageRecorder messages;
        if (k.answer)
            messages.Answer(k.answer);
        CCombineCortexMasksDlg combine(doc);
        combine.m_values.files = {pa, pb};
        combine.m_values.m_strResultFile = k.result;
        combine.UpdateData(false);
        combine.OnGo();
        EXPECT_EQ(combine.result() == QDialog::Accepted, k.accepted);
        const bool asked = messages.Has(k.result + " already exists.");
        EXPECT_EQ(asked, k.answer != 0);
        if (*k.shown) {
            EXPECT_EQ(messages.LastText().rfind(k.shown, 0), 0U) << messages.LastText();
            EXPECT_NE(messages.LastText().find("Nothing was written"), std::string::npos);
        }
    }
    for (const std::string& p : {pa, pb, other})
        EXPECT_EQ(ReadBytes(p), "mask") << p;
}

TEST_F(CortexTools, DialogsKeepOneMethodAndNeedHemispheresAndTwoMasks)
{
    MessageRecorder messages;
    CAutoCortexSegmentationDlg dlg;
    dlg.m_values = gy::AutoSegmentationValues::Launcher();
    dlg.UpdateData(false);
    auto* width = dlg.findChild<QCheckBox*>("1050");
    auto* gmwm = dlg.findChild<QCheckBox*>("2000");
    ASSERT_TRUE(width && gmwm);
    width->click();
    EXPECT_TRUE(width->isChecked());
    EXPECT_FALSE(gmwm->isChecked());
    gmwm->click();
    EXPECT_FALSE(width->isChecked());
    EXPECT_TRUE(gmwm->isChecked());
    dlg.findChild<QCheckBox*>("2410")->setChecked(false);
    dlg.findChild<QCheckBox*>("2419")->setChecked(false);
    dlg.OnStart();
    EXPECT_EQ(messages.LastText(), "INFO: You must select at least one hemisphere for segmentation!");
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(dlg.findChild<QLineEdit*>("2214")->text(), "10");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("2345")->text(), "5");

    CCombineCortexMasksDlg combine(nullptr);
    combine.m_values.m_strResultFile = "/tmp/subjects.msk";
    combine.UpdateData(false);
    combine.findChild<QListWidget*>("1163")->addItem("one.msk");
    combine.OnGo();
    EXPECT_EQ(messages.LastText(), "INFO: You must specify at least two mask files!");
    combine.findChild<QListWidget*>("1163")->addItem("two.msk");
    combine.OnGo();
    EXPECT_EQ(combine.result(), QDialog::Accepted);
    EXPECT_EQ(combine.m_values.files.size(), 2U);
}

}  // namespace

namespace {

TEST_F(CortexTools, SigmaFilterAndBrainMaskStagesKeepTheHemispheres)
{
    // Why: the stages before the peaks change intensities; the hemispheres must still come out whole.
    MakePhantom();
    std::vector<unsigned char> mask(std::size_t(kN) * kN * kN, 0);
    for (int k = 0; k < kN; ++k)
        for (int j = 0; j < kN; ++j)
            for (int i = 0; i < kN; ++i)
                if (cortexphantom::HeadVoxel(i, j, k))
                    mask[(std::size_t(k) * kN + j) * kN + i] = 230;
    const std::string maskFile = (dir / "BrainTalMask.vmr").string();
    WriteVmr(maskFile, mask.data(), kN, kN, kN);
    MessageRecorder messages;
    gy::AutoSegmentationValues o = Options();
    o.m_bSigmaTal = true;
    o.m_nSigmaPasses = 1;
    o.m_bApplyBrainMask = true;
    gy::SegmentationPageValues page;
    AutoSegmentationRun run;
    ASSERT_TRUE(RunAutoSegmentation(*doc, o, page, maskFile, Services(), &run));
    EXPECT_EQ(page.nSigmaRange, 5);
    EXPECT_EQ(run.stageSeconds.front().first, "sigma filter");
    EXPECT_FALSE(run.leftWM.empty());
    EXPECT_FALSE(run.rightWM.empty());
    EXPECT_FALSE(messages.Has("ERROR"));
}

TEST_F(CortexTools, EstimateFindsGreyAndWhiteUnderThePresegmentation)
{
    MakePhantom(64);
    const cortexphantom::Phantom p = cortexphantom::TwoHemispheres(64, 110);
    const std::string seg = (dir / "seg.vmr").string(), src = (dir / "src.vmr").string();
    WriteVmr(seg, p.segmentation.data(), 64, 64, 64);
    WriteVmr(src, p.intensity.data(), 64, 64, 64);
    const std::vector<unsigned char> before(doc->m_pVMRData, doc->m_pVMRData + 64 * 64 * 64);
    MessageRecorder messages;
    gy::BridgeRemovalDlgValues v = gy::BridgeRemovalDlgValues::Initial("seg.vmr", seg);
    v.m_strSourcePath = src;
    v.m_bShowHistogram = false;
    v.m_strThreshold = "typed";
    ASSERT_TRUE(EstimateBridgeIntensities(*doc, v)) << messages.LastText();
    EXPECT_NEAR(gy::BridgeRemovalDlgValues::FieldInt(v.m_strGrey), cortexphantom::kGrey, 2);
    EXPECT_NEAR(gy::BridgeRemovalDlgValues::FieldInt(v.m_strWhite), cortexphantom::kWhite, 2);
    EXPECT_EQ(v.m_strThreshold, std::to_string((std::stoi(v.m_strGrey) + std::stoi(v.m_strWhite)) / 2));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), doc->m_pVMRData));  // the volume is put back

    // Dark tissue only (below the grey search's start): no peak is found and the typed values stay.
    gy::BridgeRemovalDlgValues typed = v;
    typed.m_strGrey = "90";
    typed.m_strThreshold = "125";
    std::vector<unsigned char> white(p.intensity.size());
    for (std::size_t x = 0; x < white.size(); ++x)
        white[x] = p.segmentation[x] ? 20 : 0;
    WriteVmr(src, white.data(), 64, 64, 64);
    EXPECT_FALSE(EstimateBridgeIntensities(*doc, typed));
    EXPECT_TRUE(messages.Has("Could not find peak in histogram!"));
    EXPECT_EQ(typed.m_strGrey, "90");
    EXPECT_EQ(typed.m_strThreshold, "125");
}

}  // namespace

namespace {

TEST_F(CortexTools, BridgeRemovalOfTheRightHemisphereOnlyLeavesTheLeftUnbridged)
{
    // Why: with "Remove bridges" and only "RH" ticked, only the right file goes through the task.
    MakePhantom();
    MessageRecorder messages;
    gy::AutoSegmentationValues o = Options();
    o.m_bRemoveBridges = true;
    o.m_bReconstructLH = false;
    gy::SegmentationPageValues page;
    AutoSegmentationRun run;
    ASSERT_TRUE(RunAutoSegmentation(*doc, o, page, std::string(), Services(), &run));
    const fs::path folder = dir / "sub.01";
    EXPECT_EQ(run.leftWM, (folder / "head_LH_WM.vmr").string());
    EXPECT_EQ(run.rightWM, (folder / "head_RH_WM_BL2.vmr").string());
    EXPECT_FALSE(fs::exists(folder / "head_LH_WM_BL2.vmr"));
    // The cleaned file holds no flagged voxel and is still one piece.
    VmrVolume v;
    ASSERT_TRUE(ReadVoxels(run.rightWM, v));
    std::vector<std::uint8_t> mask(v.voxels.size());
    for (std::size_t x = 0; x < mask.size(); ++x)
        mask[x] = v.voxels[x] >= 226;
    EXPECT_EQ(std::count(v.voxels.begin(), v.voxels.end(), gy::kBridgeFlagLabel), 0);
    EXPECT_EQ(gy::CountComponents26(mask.data(), kN, kN, kN), 1);
    EXPECT_FALSE(messages.Has("INTERNAL ERROR"));
}

}  // namespace
