// Which volume the tools work on after the 2D view switched between the
// anatomy, a VTC time point ("Show VTC volume") and a secondary volume (File >
// Load secondary VMR...; F7, F8, F9 and Shift+F9 in the view). The tools of
// the volume shown (Mark, Clear for rec., the boundary reconstruction) work
// on what the planes show; the anatomy's own tools (a filter, a
// transformation, region growing, an export, a save) work on the anatomy and
// leave the secondary volume alone. Each case compares the document after the
// tool with the same tool on a document that holds only the expected volume.

#include "SurfaceWindowFixture.h"
#include "view2d/VolumeFixture.h"

#include "document/formats/VmrFile.h"
#include "platform/MessageBox.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/SurfaceModel.h"
#include "view2d/GyroluxView.h"
#include "volume/filters/VolumeFiltersDocument.h"
#include "volume/segmentation/SegmentationCommands.h"
#include "volume/v16/SecondaryVolumeDocument.h"
#include "volume/vtc/VtcVolumeDocument.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kN = 40;
constexpr std::size_t kVoxels = std::size_t(kN) * kN * kN;

using Voxels = std::vector<std::uint8_t>;

// The anatomy: a labelled hemisphere (240) at low i on a dark background.
std::uint8_t Anatomy(int i, int j, int k)
{
    const bool hemisphere = i >= 4 && i <= 14 && j >= 8 && j <= 30 && k >= 8 && k <= 30;
    return hemisphere ? 240 : static_cast<std::uint8_t>(40 + (i + 2 * j + 3 * k) % 50);
}

// The secondary volume's file: a bright block at high i.
std::uint8_t Reference(int i, int j, int k)
{
    return i >= 24 && i <= 34 && j >= 12 && j <= 20 && k >= 10 && k <= 26 ? 200 : 20;
}

// What the planes show after the switches.
enum class Shown { Anatomy, Secondary };

struct Switches {
    const char* name;
    bool vtc;        // "Show VTC volume"
    bool loadFile;   // File > Load secondary VMR...
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    Shown shown;
};

const Switches kSwitches[] = {
    {"Opened", false, false, {}, Shown::Anatomy},
    {"ShowVTCVolume", true, false, {}, Shown::Secondary},
    {"ShowVTCVolumeThenF8", true, false, {{Qt::Key_F8, Qt::NoModifier}}, Shown::Anatomy},
    {"ShowVTCVolumeThenF8F8", true, false, {{Qt::Key_F8, Qt::NoModifier}, {Qt::Key_F8, Qt::NoModifier}},
     Shown::Secondary},
    {"ShowVTCVolumeThenShiftF9", true, false, {{Qt::Key_F9, Qt::ShiftModifier}}, Shown::Secondary},
    {"LoadSecondary", false, true, {}, Shown::Anatomy},
    {"LoadSecondaryThenF8", false, true, {{Qt::Key_F8, Qt::NoModifier}}, Shown::Secondary},
    {"LoadSecondaryThenF7", false, true, {{Qt::Key_F7, Qt::NoModifier}}, Shown::Secondary},
    {"LoadSecondaryThenF9", false, true, {{Qt::Key_F9, Qt::NoModifier}}, Shown::Secondary},
    {"LoadSecondaryThenF8F8", false, true, {{Qt::Key_F8, Qt::NoModifier}, {Qt::Key_F8, Qt::NoModifier}},
     Shown::Anatomy},
    {"ShowVTCVolumeThenLoadSecondaryThenF8", true, true, {{Qt::Key_F8, Qt::NoModifier}}, Shown::Anatomy},
};

void PrintTo(const Switches& s, std::ostream* os) { *os << s.name; }

gy::SegmentationPageValues WholeBox()
{
    gy::SegmentationPageValues page;
    gy::SegBox box;
    box.lo[0] = box.lo[1] = box.lo[2] = 0;
    box.hi[0] = box.hi[1] = box.hi[2] = kN;
    page.SetBox(box);
    return page;
}

// A document holding one volume as its anatomy, for the reference results.
struct LoneVolume {
    CGyroluxDoc doc;
    explicit LoneVolume(const Voxels& voxels)
    {
        doc.m_bAutoDelete = false;
        doc.m_strDataType = ".vmr";
        doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = kN;
        doc.m_pVMRData = GyAlloc<unsigned char>(kVoxels);
        std::memcpy(doc.m_pVMRData, voxels.data(), kVoxels);
    }
    Voxels Volume() const { return Voxels(doc.m_pVMRData, doc.m_pVMRData + kVoxels); }
};

// A tool: how it is run on a document, and whether it works on the volume
// shown (else on the anatomy).
struct Tool {
    const char* name;
    bool onVolumeShown;
    // Runs the tool; what it wrote to a file or built as a mesh goes to out
    // (the mesh's vertex coordinates as bytes).
    std::function<void(CGyroluxDoc& doc, const std::string& folder, Voxels& out)> run;
};

void PrintTo(const Tool& t, std::ostream* os) { *os << t.name; }

Voxels FileVoxels(const std::string& path)
{
    VmrVolume v;
    std::string message;
    EXPECT_TRUE(ReadVmrFile(path, v, message)) << message;
    return v.voxels;
}

Voxels MeshBytes(const SurfaceMesh& mesh)
{
    Voxels out;
    for (const std::vector<float>* c : {&mesh.VertexX, &mesh.VertexY, &mesh.VertexZ}) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(c->data());
        out.insert(out.end(), b, b + c->size() * sizeof(float));
    }
    return out;
}

const Tool kTools[] = {
    {"Mark", true, [](CGyroluxDoc& doc, const std::string&, Voxels&) {
         gy::SegmentationPageValues page = WholeBox();
         SegmentationMark(page, doc);
     }},
    {"ClearForRec", true, [](CGyroluxDoc& doc, const std::string&, Voxels&) {
         gy::SegmentationPageValues page = WholeBox();
         SegmentationClearForReconstruction(page, doc);
     }},
    {"ClearForRecAndReconstruct", true, [](CGyroluxDoc& doc, const std::string&, Voxels& out) {
         gy::SegmentationPageValues page = WholeBox();
         SegmentationClearForReconstruction(page, doc);
         if (SurfaceViewOf(doc)) {  // the document under test: its surface window
             ASSERT_TRUE(DocReconstructBoundary(doc, 400000));
             ASSERT_NE(SurfaceViewOf(doc)->CurrentMesh(), nullptr);
             out = MeshBytes(*SurfaceViewOf(doc)->CurrentMesh());
         } else {  // the reference: the same reconstruction of its anatomy
             SurfaceModel model;
             ASSERT_TRUE(ReconstructBoundaryInModel(model, {doc.m_pVMRData, kN, kN, kN}, {}));
             out = MeshBytes(*model.CurrentMesh());
         }
     }},
    {"GaussianFilter", false, [](CGyroluxDoc& doc, const std::string&, Voxels&) {
         gy::SegmentationPageValues page = WholeBox();
         page.nFWHM = 3;
         ASSERT_TRUE(FilterVolume(doc, page, false, false));
     }},
    {"ToSagittal", false, [](CGyroluxDoc& doc, const std::string&, Voxels&) { doc.ConvertVMRToSAG(); }},
    {"GrowRegion", false, [](CGyroluxDoc& doc, const std::string&, Voxels&) {
         gy::SegmentationPageValues page = WholeBox();
         page.nRangeMin = 0;
         page.nRangeMax = 99;
         page.nNewValue = 230;
         const float cursor[3] = {20, 20, 20};
         SegmentationGrowRegion(page, doc, cursor);
     }},
    {"ExportVMR", false, [](CGyroluxDoc& doc, const std::string& folder, Voxels& out) {
         ASSERT_TRUE(doc.SaveDocumentFile(folder + "/export.vmr"));
         out = FileVoxels(folder + "/export.vmr");
     }},
    {"Save", false, [](CGyroluxDoc& doc, const std::string& folder, Voxels& out) {
         ASSERT_TRUE(doc.OnSaveDocument(folder + "/saved.vmr"));
         out = FileVoxels(folder + "/saved.vmr");
     }},
};

class VolumeShown : public gytest::SurfaceWindowFixture,
                    public ::testing::WithParamInterface<std::tuple<Switches, Tool>> {
protected:
    void TearDown() override
    {
        if (m_view2d) {
            m_doc->RemoveView(m_view2d.get());
            m_view2d->SetDocument(nullptr);
            m_view2d.reset();
        }
        SurfaceWindowFixture::TearDown();
    }

    // Opens the anatomy with its 2D view and gives it a VTC of one time
    // point over a slab at high i (a ramp along j).
    void Open()
    {
        const std::string path = viewtest::WriteVolumeFile(m_dir, "anatomy.vmr", kN, kN, kN, Anatomy);
        ASSERT_TRUE(m_doc->OnOpenDocument(path));
        m_view2d = std::make_unique<CGyroluxView>();
        m_view2d->SetDocument(m_doc);
        m_doc->AddView(m_view2d.get());
        CGyroluxDoc& d = *m_doc;
        d.m_nVTCVolumes = 1;
        d.m_nVTCResolution = 1;
        d.m_nVTCXStart = 20, d.m_nVTCXEnd = 36;
        d.m_nVTCYStart = 4, d.m_nVTCYEnd = 36;
        d.m_nVTCZStart = 6, d.m_nVTCZEnd = 34;
        const int nx = 16, ny = 32, nz = 28;
        d.m_pVTCData = GyAlloc<std::uint16_t>(std::size_t(nx) * ny * nz);
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                    d.m_pVTCData[(std::size_t(z) * ny + y) * nx + x] = std::uint16_t(400 + 30 * y);
    }

    void Switch(const Switches& s)
    {
        if (s.vtc) {
            ASSERT_TRUE(ShowVTCVolume(*m_doc, 0));
            int bright = 0;
            for (std::size_t v = 0; v < kVoxels; ++v)
                bright += m_doc->m_pSecondaryVMR[v] >= 100;
            ASSERT_GT(bright, 1000) << "the VTC volume has a foreground to segment";
        }
        if (s.loadFile) {
            const std::string path = viewtest::WriteVolumeFile(m_dir, "reference.vmr", kN, kN, kN, Reference);
            ASSERT_TRUE(LoadSecondaryVMR(*m_doc, path));
        }
        for (const auto& [key, modifiers] : s.keys)
            QTest::keyClick(m_view2d.get(), Qt::Key(key), modifiers);
    }

    Voxels Primary() const { return Voxels(m_doc->m_pVMRData, m_doc->m_pVMRData + kVoxels); }
    Voxels Secondary() const { return Voxels(m_doc->m_pSecondaryVMR, m_doc->m_pSecondaryVMR + kVoxels); }

    QTemporaryDir m_dir;
    std::unique_ptr<CGyroluxView> m_view2d;
};

TEST_P(VolumeShown, ToolWorksOnTheVolumeItIsFor)
{
    const auto& [switches, tool] = GetParam();
    MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Switch(switches));
    if (std::string(tool.name) == "ClearForRecAndReconstruct") {
        ASSERT_TRUE(DocSwitchToSurfaceModule(*m_doc));
    }
    const Voxels anatomy = Primary();
    const bool hasSecondary = m_doc->m_pSecondaryVMR != nullptr;
    const Voxels secondary = hasSecondary ? Secondary() : Voxels();

    const bool onSecondary = tool.onVolumeShown && switches.shown == Shown::Secondary;
    LoneVolume expected(onSecondary ? secondary : anatomy);
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("ref"));
    Voxels expectedOut;
    tool.run(expected.doc, m_dir.path().toStdString() + "/ref", expectedOut);

    Voxels out;
    ASSERT_NO_FATAL_FAILURE(tool.run(*m_doc, m_dir.path().toStdString(), out));
    if (onSecondary) {
        EXPECT_TRUE(Primary() == anatomy) << "the anatomy, not shown, was changed";
        EXPECT_TRUE(Secondary() == expected.Volume()) << "the volume shown did not get the tool's result";
    } else {
        EXPECT_TRUE(Primary() == expected.Volume()) << "the anatomy did not get the tool's result";
        if (hasSecondary) {
            EXPECT_TRUE(Secondary() == secondary) << "the secondary volume was changed";
        }
    }
    EXPECT_TRUE(out == expectedOut) << "the file written or the mesh built is not of the expected volume";
    EXPECT_FALSE(messages.Has("ERROR")) << messages.LastText();
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Switches, Tool>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(SwitchesAndTools, VolumeShown,
                         ::testing::Combine(::testing::ValuesIn(kSwitches), ::testing::ValuesIn(kTools)), CaseName);

}  // namespace
