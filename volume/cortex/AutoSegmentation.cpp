#include "volume/cortex/AutoSegmentation.h"
#include "platform/BusyScope.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "app/FileDialogEx.h"
#include "app/GetValueDlg.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/cortex/AutoSegmentationDlg.h"
#include "volume/cortex/BridgeRemoval.h"
#include "volume/cortex/BridgeRemovalDocument.h"
#include "volume/filters/GreyWhitePeaks.h"
#include "volume/segmentation/SegmentationCommands.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/segmentation/SegmentationOptions.h"
#include "volume/filters/VolumeFiltersDocument.h"
#include "volume/segmentation/VolumeReload.h"

using namespace gy;

GyHook<bool(CGyroluxDoc&, const AutoSegmentationValues&, SegmentationPageValues&, const AutoSegmentationServices&,
            AutoSegmentationRun&)>
    g_hookAutoSegmentationSurfaces;

namespace {

constexpr int kAutoSegmentationCapacity = 3000000;

SegBox Box(int i0, int i1, int j0, int j1, int k0, int k1)
{
    SegBox b;
    b.lo[0] = i0;
    b.hi[0] = i1;
    b.lo[1] = j0;
    b.hi[1] = j1;
    b.lo[2] = k0;
    b.hi[2] = k1;
    return b;
}

// The box presets of the Segmentation page.
SegBox TalairachBox(const CGyroluxDoc& d)
{
    // AC, PC, AP, PP, SP, IP, RP, LP. Each pair is ordered: with the default
    // landmarks RP lies at a higher third index than LP, and a box whose
    // minimum exceeds its maximum would make every Talairach-box step empty.
    const auto& l = d.m_aLandmarks;
    return Box(std::min(l[2][0], l[3][0]), std::max(l[2][0], l[3][0]), std::min(l[4][1], l[5][1]),
               std::max(l[4][1], l[5][1]), std::min(l[6][2], l[7][2]), std::max(l[6][2], l[7][2]));
}
SegBox FullBox(const CGyroluxDoc& d) { return Box(0, d.m_nDimX, 0, d.m_nDimY, 0, d.m_nDimZ); }
SegBox MidsagittalBox() { return Box(90, 175, 90, 150, 128, 128); }
SegBox WideMidsagittalBox() { return Box(90, 255, 0, 255, 128, 128); }
SegBox FullMidsagittalBox() { return Box(0, 255, 0, 255, 128, 128); }

class Pipeline {
public:
    Pipeline(CGyroluxDoc& doc, const AutoSegmentationValues& o, SegmentationPageValues& page,
             const AutoSegmentationServices& s, AutoSegmentationRun& run)
        : m_doc(doc), m_o(o), m_page(page), m_s(s), m_run(run)
    {
    }

    bool Run(const std::string& maskFile);

private:
    SegVolume V() const { return PrimaryVolume(m_doc); }
    void Render()
    {
        if (m_s.rerender)
            m_s.rerender(m_doc);
    }
    void SetBox(const SegBox& b) { m_page.SetBox(b); }
    void SetRange(int lo, int hi, int value)
    {
        m_page.nRangeMin = std::clamp(lo, 0, 255);
        m_page.nRangeMax = std::clamp(hi, 0, 255);
        m_page.nNewValue = std::clamp(value, 0, 255);
    }
    void SetRangeCommand(int lo, int hi, int value)
    {
        SetRange(lo, hi, value);
        SegmentationSetRange(m_page, m_doc);
    }
    void Grow(float i, float j, float k)
    {
        m_doc.m_fCursorX = i;
        m_doc.m_fCursorY = j;
        m_doc.m_fCursorZ = k;
        Render();
        const float cursor[3] = {i, j, k};
        SegmentationGrowRegion(m_page, m_doc, cursor);
        Render();
    }
    bool Snapshot(std::vector<std::uint8_t>& into)
    {
        const SegVolume v = V();
        try {
            into.assign(v.data, v.data + v.Size());
        } catch (const std::bad_alloc&) {
            GyMessageBox("Insufficient memory!");
            return false;
        }
        return true;
    }
    void Restore(const std::vector<std::uint8_t>& from)
    {
        const SegVolume v = V();
        if (from.size() == v.Size())
            std::memcpy(v.data, from.data(), from.size());
        VolumeEdited(m_doc);
    }
    bool Save(const std::string& path)
    {
        if (!m_doc.SaveDocumentFile(path))
            return false;
        m_run.written.push_back(path);
        return true;
    }
    int Count(int lo, int hi) const
    {
        const SegVolume v = V();
        int n = 0;
        for (std::size_t x = 0; x < v.Size(); ++x)
            n += v.data[x] >= lo && v.data[x] <= hi;
        return n;
    }
    std::string Beside(const std::string& name) const
    {
        return (std::filesystem::path(AutoSegmentationFolder(m_doc.m_strFMRPath)) / name).string();
    }
    // Moves the cursor's k to the first voxel below 50 at (140, 107, k) for k from `from` to `to`.
    float VentricleSeed(int from, int to) const
    {
        const SegVolume v = V();
        const int step = from <= to ? 1 : -1;
        for (int k = from;; k += step) {
            if (v.At(140, 107, k) < 50)
                return float(k);
            if (k == to)
                break;
        }
        return 128.0F;
    }

    void SigmaFilter();
    void FillVentricles();
    void ApplyBrainMask(const std::string& maskFile);
    bool TemplateForCut();
    void SegmentWhiteMatter();
    void Dilate();
    void Hemispheres();
    void Regrow();
    void RemoveBridgesOf(std::string& file, const char* caption);

    CGyroluxDoc& m_doc;
    const AutoSegmentationValues& m_o;
    SegmentationPageValues& m_page;
    const AutoSegmentationServices& m_s;
    AutoSegmentationRun& m_run;
    std::vector<std::uint8_t> m_S, m_T;
    std::unique_ptr<VolumeFileForStep> m_source;  // the bridge removal's intensities
    int m_c = 0, m_W = 0, m_D = 30;
};

void Pipeline::SigmaFilter()
{
    SetBox(TalairachBox(m_doc));
    m_page.nSigmaRange = int(std::min(m_o.m_nSigmaRangeAuto, 255U));
    if (!m_s.sigmaFilter) {
        GyMessageBox("ERROR: The sigma filter is not available; the volume is not filtered.");
        return;
    }
    for (unsigned pass = 0; pass < m_o.m_nSigmaPasses; ++pass)
        if (!m_s.sigmaFilter(m_doc, m_page))
            break;
    Render();
}

void Pipeline::FillVentricles()
{
    SetRange(0, 60, 242);
    SegBox b = m_page.Box();
    b.lo[1] = 95;
    b.hi[1] = 135;
    b.lo[2] = 88;
    b.hi[2] = 125;
    SetBox(b);
    Grow(140, 107, VentricleSeed(125, 116));
    b = m_page.Box();
    b.lo[2] = 131;
    b.hi[2] = 168;
    SetBox(b);
    Grow(140, 107, VentricleSeed(131, 140));
    SetRange(0, 225, 242);
    SetBox(FullBox(m_doc));
    SegmentationExpand(m_page, m_doc);
    SegmentationExpand(m_page, m_doc);
    Render();
}

void Pipeline::ApplyBrainMask(const std::string& maskFile)
{
    if (m_s.applyBrainMask)
        m_s.applyBrainMask(m_doc, maskFile);
    Render();
}

bool Pipeline::TemplateForCut()
{
    SetRange(m_c, 4 * m_W - 3 * m_c, 240);
    Grow(120, 94, 110);
    SetBox(FullBox(m_doc));
    SetRangeCommand(1, 225, 0);
    SetBox(MidsagittalBox());
    m_page.nNewValue = 0;
    SegmentationSetRegion(m_page, m_doc);
    SetBox(TalairachBox(m_doc));
    for (int pass = 0; pass < 5; ++pass)
        SegmentationSmooth(m_page, m_doc);
    SetRangeCommand(235, 245, 240);
    if (!Snapshot(m_T))
        return false;
    Restore(m_S);
    Render();
    return true;
}

void Pipeline::SegmentWhiteMatter()
{
    SetRange(m_c, 4 * m_W - 3 * m_c, 240);
    Grow(120, 94, 110);
    SetBox(FullBox(m_doc));
    Save(Beside("TempWM.vmr"));
    SetRangeCommand(1, 225, 0);
}

void Pipeline::Dilate()
{
    ReloadVMR(m_doc, Beside("TempWM.vmr"));
    const int g = m_W - int(std::trunc(m_D + 0.5));
    SetRangeCommand(226, 255, 240);
    Render();
    MarkRegionBoundary(m_doc, 240, g, 240, 0, 0, kAutoSegmentationCapacity);
    SetRangeCommand(1, 225, 0);
}

// Constrained re-growth: labelled voxels of the snapshot spread their label
// into unlabelled neighbours that belong to the cut white matter (S).
void Pipeline::Regrow()
{
    const SegVolume v = V();
    for (int pass = 0; pass < 10; ++pass) {
        if (!Snapshot(m_T))
            return;
        bool changed = false;
        for (int k = 55; k <= 199; ++k)
            for (int j = 50; j <= 174; ++j)
                for (int i = 55; i <= 234; ++i) {
                    const std::uint8_t label = m_T[v.Index(i, j, k)];
                    if (label == 0)
                        continue;
                    for (int dk = -1; dk <= 1; ++dk)
                        for (int dj = -1; dj <= 1; ++dj)
                            for (int di = -1; di <= 1; ++di) {
                                const std::size_t q = v.Index(i + di, j + dj, k + dk);
                                if (m_T[q] == 0 && m_S[q] > 0 && v.data[q] != label) {
                                    v.data[q] = label;
                                    changed = true;
                                }
                            }
                }
        if (!changed)
            break;
    }
    VolumeEdited(m_doc);
}

void Pipeline::RemoveBridgesOf(std::string& file, const char* caption)
{
    // The intensities are those of the volume the user saw at the run's start.
    if (!m_source) {
        m_source = std::make_unique<VolumeFileForStep>(m_doc, m_run.startVolume, m_run.startIsItsFile);
        if (m_source->Path().empty())
            return;
    }
    SetBridgeRemovalValues(m_source->Path(), file, g_fBridgeWhite, g_fBridgeGrey, g_fBridgeThreshold);
    if (!m_s.removeBridges || !m_s.removeBridges(m_doc, caption))
        return;  // the task told the user; the unbridged file stays
    const std::string cleaned = BridgeRemovalOutputPath(file);
    if (!ReloadVMR(m_doc, cleaned))
        return;
    file = cleaned;
    Render();
    SetRangeCommand(236, 236, 0);
    Render();
    SegmentationClearForReconstruction(m_page, m_doc);
    Save(file);
}

void Pipeline::Hemispheres()
{
    // 1. Cut the slab at k = 128; keep the cut white matter in S; take the template back.
    SetBox(MidsagittalBox());
    m_page.nNewValue = 0;
    SegmentationSetRegion(m_page, m_doc);
    if (!Snapshot(m_S))
        return;
    Restore(m_T);
    // 2. The hemisphere reached from slice 108.
    SetBox(TalairachBox(m_doc));
    SetRange(235, 245, 227);
    Grow(120, 94, 108);
    // 3. Still joined: cut wider.
    const int all = Count(1, 245);
    if (Count(227, 227) > 0.8 * all) {
        GyMessageBox("INFO: Disconnecting hemispheres failed using preferred method.\n\nNow simply doing midsagittal "
                     "cut\nPlease verify whether result is acceptable!");
        for (int attempt = 0; attempt < 2; ++attempt) {
            SetBox(attempt == 0 ? WideMidsagittalBox() : FullMidsagittalBox());
            m_page.nNewValue = 0;
            SegmentationSetRegion(m_page, m_doc);
            SetBox(TalairachBox(m_doc));
            SetRangeCommand(227, 227, 240);
            Render();
            SetRange(235, 245, 227);
            Grow(120, 94, 108);
            if (attempt == 0 && Count(227, 227) < 0.8 * all)
                break;
        }
    }
    // 4. The hemisphere reached from slice 148.
    SetBox(TalairachBox(m_doc));
    SetRange(235, 245, 234);
    Grow(120, 94, 148);
    // 5. Clear what neither reached, in the whole volume: the template was
    // grown without the Talairach box, the hemispheres within it, and white
    // matter left below or beside the box would go into both hemisphere
    // files (a cerebellum of both sides in the left one).
    SetRange(235, 240, 0);
    SetBox(FullBox(m_doc));
    SegmentationSetRange(m_page, m_doc);
    Render();
    // 6. Re-growth into the cut white matter.
    Regrow();
    // 7. One file per hemisphere.
    SetBox(FullBox(m_doc));
    if (!Snapshot(m_S))
        return;
    const std::string base = AutoSegmentationBaseName(m_doc.m_strFMRPath);
    SetRangeCommand(227, 227, 0);
    Render();
    SegmentationClearForReconstruction(m_page, m_doc);
    if (Save(base + "_LH_WM.vmr"))
        m_run.leftWM = base + "_LH_WM.vmr";
    Restore(m_S);
    Render();
    SetRangeCommand(234, 234, 0);
    Render();
    SegmentationClearForReconstruction(m_page, m_doc);
    if (Save(base + "_RH_WM.vmr"))
        m_run.rightWM = base + "_RH_WM.vmr";
    Restore(m_S);
    Render();
    // 8. Bridge removal per hemisphere.
    if (m_o.m_bRemoveBridges && (m_o.m_bReconstructLH || m_o.m_bReconstructRH)) {
        const float white = float(m_W), grey = float(m_W - m_D);
        SetBridgeRemovalValues(std::string(), std::string(), white, grey, (grey + white) * 0.5F);
        if (m_o.m_bReconstructLH && !m_run.leftWM.empty())
            RemoveBridgesOf(m_run.leftWM, " Removing Bridges - LH ..");
        if (m_o.m_bReconstructRH && !m_run.rightWM.empty())
            RemoveBridgesOf(m_run.rightWM, " Removing Bridges - RH..");
    }
}

bool Pipeline::Run(const std::string& maskFile)
{
    const SegVolume v = V();
    if (!v.Valid() || v.dimX != kAutoSegmentationSize || v.dimY != kAutoSegmentationSize ||
        v.dimZ != kAutoSegmentationSize) {
        GyMessageBox("ERROR: The automatic segmentation works on volumes of 256 x 256 x 256 voxels only.");
        return false;
    }
    if (m_o.NeedsPeaks() && !m_o.m_bFindPeaks) {
        GyMessageBox("ERROR: Segmenting, dilating and disconnecting the white matter need the grey/white matter "
                     "intensity peaks: please tick \"Find grey/white matter intensity peaks\".");
        return false;
    }
    m_run.volumeChanged = true;
    auto stage = [this](const char* name, auto&& body) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = body();
        m_run.stageSeconds.emplace_back(
            name, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return ok;
    };
    if (m_o.m_bSigmaTal)
        stage("sigma filter", [&] { SigmaFilter(); return true; });
    if (m_o.m_bFillVentricles)
        stage("ventricles", [&] { FillVentricles(); return true; });
    if (m_o.m_bApplyBrainMask)
        stage("brain mask", [&] { ApplyBrainMask(maskFile); return true; });
    if (m_o.m_bFindPeaks) {
        const bool found = stage("peaks", [&] {
            return m_s.findPeaks && m_s.findPeaks(m_doc, m_page, m_o, m_c, m_W, m_D);
        });
        if (!found)
            return false;
        m_run.cutValue = m_c;
        m_run.meanWM = m_W;
        m_run.difference = m_D;
    }
    if (!Snapshot(m_S))
        return false;
    // The intermediate volume that a later run's surface stages read: only a
    // run with a volume stage makes it (a run of the surface stages alone
    // keeps the one an earlier run left).
    if (m_o.HasVolumeStage())
        stage("filtered volume", [&] {
            // The voxels the ventricles and the mask marked take back their
            // values of the volume the user saw at the start.
            const SegVolume v = V();
            if (m_run.startVolume.size() == v.Size())
                ReloadInRange(v.data, m_run.startVolume.data(), v.Size(), 242, 245);
            else
                ReloadVMRInRange(m_doc, m_doc.m_strFMRPath, 242, 245);
            VolumeEdited(m_doc);
            return Save(Beside("TempSigmaMask.vmr"));
        });
    if (m_o.m_bVerifyCut && m_o.m_bFindPeaks) {
        int cut = m_c;
        if (m_s.askCutValue && !m_s.askCutValue(cut))
            return false;
        m_c = cut;
        m_run.cutValue = m_c;
    }
    if (m_o.m_bDisconnectHemispheres && !stage("template", [&] { return TemplateForCut(); }))
        return false;
    if (m_o.m_bSegmentWM)
        stage("white matter", [&] { SegmentWhiteMatter(); return true; });
    if (m_o.m_bDilateWM)
        stage("dilation", [&] { Dilate(); return true; });
    if (m_o.m_bSmoothWM)
        stage("smoothing", [&] {
            for (int pass = 0; pass < m_o.m_nSmoothPasses; ++pass)
                SegmentationSmooth(m_page, m_doc);
            return true;
        });
    if (m_o.m_bDisconnectHemispheres)
        stage("hemispheres", [&] { Hemispheres(); return true; });
    m_T.clear();
    SetBox(FullBox(m_doc));
    Render();
    return true;
}

// The page's brain mask: every voxel whose mask value is below 226 becomes 0,
// then every voxel whose mask value is 245 takes 245.
bool ApplyBrainMaskFile(CGyroluxDoc& doc, const std::string& maskFile)
{
    const SegVolume v = PrimaryVolume(doc);
    std::vector<std::uint8_t> mask;
    const MaskStatus st = ReadMaskVolume(maskFile, v.dimX, v.dimY, v.dimZ, mask);
    if (st != MaskStatus::Done) {
        GyMessageBox(MaskMessage(st, maskFile));
        return false;
    }
    ApplyMask(v, mask.data(), 226);
    MergeMask(v, mask.data(), 245, 245);
    VolumeEdited(doc);
    return true;
}

bool AnalysePeaks(CGyroluxDoc& doc, SegmentationPageValues& page, const AutoSegmentationValues& o, int& c, int& w,
                  int& d)
{
    GreyWhiteSettings settings;
    settings.peakWidthMethod = o.m_bPeakWidthMethod;
    settings.gmToWMMethod = o.m_bGMToWMMethod;
    settings.relativeCut = o.m_fRelativeCut;
    IDocumentView* view = doc.GetView();
    const GreyWhiteAnalysis a =
        AnalyseDocumentGreyWhitePeaks(doc, page, settings, true, view ? view->ViewWidget() : nullptr);
    if (!a.Ok())
        return false;  // the analysis told the user
    if (a.meanWM <= 0 || a.cutValue <= 0) {
        GyMessageBox("ERROR: The grey/white matter intensity peaks give no usable cut value.");
        return false;
    }
    c = a.cutValue;
    w = a.meanWM;
    d = a.difference;
    return true;
}

// Every stage works on the anatomy, and the user watches it change: the 2D
// view shows the anatomy, not a secondary volume, from here on (Clear for
// rec. and the boundary reconstruction work on the volume shown).
void ShowTheAnatomy(CGyroluxDoc& doc)
{
    if (doc.m_nLinkDirection == 0)
        return;
    doc.m_nLinkDirection = 0;
    doc.UpdateTitle();
}

}  // namespace

AutoSegmentationServices DefaultAutoSegmentationServices()
{
    AutoSegmentationServices s;
    s.sigmaFilter = [](CGyroluxDoc& doc, SegmentationPageValues& page) { return FilterVolume(doc, page, true, false); };
    s.applyBrainMask = ApplyBrainMaskFile;
    s.findPeaks = AnalysePeaks;
    s.askCutValue = [](int& cut) {
        CGetValueDlg dlg;
        dlg.m_strCaption = QStringLiteral("Accept or adjust white/grey matter cut value");
        dlg.m_strValue = QString::asprintf("%i", cut);
        dlg.m_takes = CGetValueDlg::Takes::Integer;
        if (dlg.DoModal() != IDOK)
            return false;
        cut = dlg.m_nValue;
        return true;
    };
    s.removeBridges = [](CGyroluxDoc& doc, const std::string& caption) { return StartBridgeRemovalTask(doc, caption); };
    s.rerender = [](CGyroluxDoc& doc) {
        if (IDocumentView* view = doc.GetView())
            view->RenderAndDraw();
    };
    s.askHemisphereFile = [](CGyroluxDoc& doc, bool left) {
        IDocumentView* view = doc.GetView();
        CFileDialogEx dlg(true, "vmr", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                          left ? "VMR - left segmented hemi (*.vmr)|*.vmr||"
                               : "VMR - right segmented hemi (*.vmr)|*.vmr||",
                          view ? view->ViewWidget() : nullptr);
        return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
    };
    return s;
}

bool RunAutoSegmentation(CGyroluxDoc& doc, const AutoSegmentationValues& options, SegmentationPageValues& page,
                         const std::string& maskFile, const AutoSegmentationServices& services,
                         AutoSegmentationRun* run)
{
    // A long chain of stages on the user-interface thread (its bridge
    // removals wait in the "Computing..." dialog).
    GyBusyScope busy;
    AutoSegmentationRun local;
    AutoSegmentationRun& r = run ? *run : local;
    // The volume as the user sees it now, unsaved edits included: the stages
    // read it instead of the file, and the run's end puts it back.
    if (const SegVolume v = PrimaryVolume(doc); v.Valid()) {
        try {
            r.startVolume.assign(v.data, v.data + v.Size());
        } catch (const std::bad_alloc&) {
            GyMessageBox("Insufficient memory!");
            return false;
        }
        r.startModified = doc.IsModified();
        r.startIsItsFile = VolumeIsItsFile(doc);
    }
    ShowTheAnatomy(doc);
    Pipeline p(doc, options, page, services, r);
    return FinishAutoSegmentation(doc, options, page, services, r, p.Run(maskFile));
}

bool FinishAutoSegmentation(CGyroluxDoc& doc, const AutoSegmentationValues& options, SegmentationPageValues& page,
                            const AutoSegmentationServices& services, AutoSegmentationRun& r, bool volumeStagesDone)
{
    bool done = volumeStagesDone;
    if (done && (options.m_bWMSurfaces || options.m_bPialSurfaces) && g_hookAutoSegmentationSurfaces.IsSet()) {
        ShowTheAnatomy(doc);
        done = g_hookAutoSegmentationSurfaces(doc, options, page, services, r);
    }
    if (r.volumeChanged) {
        // The document shows the volume it had at the run's start again,
        // with its unsaved changes, also after an early end.
        const auto t0 = std::chrono::steady_clock::now();
        const SegVolume v = PrimaryVolume(doc);
        if (v.Valid() && r.startVolume.size() == v.Size()) {
            std::memcpy(v.data, r.startVolume.data(), v.Size());
            VolumeEdited(doc);
            doc.SetModifiedFlag(r.startModified);
        } else if (ReloadVMR(doc, doc.m_strFMRPath)) {
            doc.SetModifiedFlag(false);
        }
        r.startVolume.clear();
        r.startVolume.shrink_to_fit();
        if (services.rerender)
            services.rerender(doc);
        r.stageSeconds.emplace_back("read back",
                                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    r.completed = done;
    return done;
}

std::string DefaultBrainMaskFile()
{
    return (std::filesystem::path(GetProgramFolder()) / "BrainTalMask.vmr").string();
}

void OnAutomaticSegmentation(CGyroluxDoc& doc)
{
    IDocumentView* view = doc.GetView();
    CAutoCortexSegmentationDlg dlg(view ? view->ViewWidget() : nullptr);
    dlg.m_values = AutoSegmentationValues::Launcher();
    if (dlg.DoModal() != IDOK)
        return;
    C3DPropertySheet* sheet = VolumeToolsSheet(doc);
    SegmentationPageValues page = sheet ? sheet->m_values.segmentation : SegmentationPageValues();
    RunAutoSegmentation(doc, dlg.m_values, page, DefaultBrainMaskFile(), DefaultAutoSegmentationServices());
    if ((sheet = VolumeToolsSheet(doc)) != nullptr) {
        sheet->m_values.segmentation = page;
        sheet->RefreshFromDocument();
    }
}
