// The surface stages of the automatic cortex segmentation on a small
// two-hemisphere phantom: the hemisphere white-matter files, TempWM.vmr and
// TempSigmaMask.vmr beside the document as the volume stages leave them,
// then the meshes and grey-matter volumes, each mesh checked as a closed
// oriented 2-manifold (edge uses here, VTK's feature edges in Python) lying
// within 2 voxels of its labelled boundary (scipy's distance transform); and
// the early ends: a missing TempSigmaMask.vmr, a cancelled prompt, no
// surface window, only the left hemisphere.

#include "SurfaceWindowFixture.h"
#include "VtkMeshScript.h"
#include "common/PythonScript.h"

#include "document/formats/VmrFile.h"
#include "platform/MessageBox.h"
#include "surface/meshes/SrfFile.h"
#include "surface/window/AutoSegmentationSurfaces.h"
#include "tests/volume/CortexPhantom.h"
#include "volume/cortex/AutoSegmentation.h"
#include "volume/segmentation/SegmentationCommands.h"
#include "volume/segmentation/SegmentationDocument.h"

#include <QTemporaryDir>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Builds a 64-cube phantom head with two white-matter ellipsoids and writes it to disk. It then
// puts the document in the state the volume stages would leave and runs the surface stages on it.
// The fixture's SetUp makes the files, a test changes m_options, m_run or the files, and Finish
// runs the stages. The checks read the results back from the folder, the recorded messages and the
// document's voxels. The document starts each run holding hemisphere labels instead of its own
// file, so a match with m_head afterwards proves the read-back. The last test leaves the small
// phantom aside and sends a larger head through the volume stages too.
constexpr int kAssN = 64;
constexpr std::uint8_t kAssGrey = 100;
constexpr std::uint8_t kAssWhite = 160;

// Scales each offset by its radius, so the ellipsoid becomes the unit sphere; points on the
// surface count as inside. For the head (centre 32, radius 23 along i), i = 55 gives 23/23 = 1 and
// is in, i = 56 is out.
bool AssInEllipsoid(int i, int j, int k, const double c[3], const double r[3])
{
    const double x = (i - c[0]) / r[0], y = (j - c[1]) / r[1], z = (k - c[2]) / r[2];
    return x * x + y * y + z * z <= 1.0;
}

// 0 outside the head, 1 left white matter (low k), 2 right white matter, 3 grey matter.
int AssTissue(int i, int j, int k)
{
    // White matter is tested before the head because both white ellipsoids lie inside it; with the
    // head first, every voxel of theirs would come back as 3. The two do not meet: along k the
    // left one spans 11.5 to 28.5 and the right one 35.5 to 52.5, so (32, 32, 32) between them is
    // grey matter.
    static const double head[3] = {32, 32, 32}, headR[3] = {23, 21, 28};
    static const double left[3] = {32, 31, 20}, right[3] = {32, 33, 44}, whiteR[3] = {14, 12, 8.5};
    if (AssInEllipsoid(i, j, k, left, whiteR))
        return 1;
    if (AssInEllipsoid(i, j, k, right, whiteR))
        return 2;
    return AssInEllipsoid(i, j, k, head, headR) ? 3 : 0;
}

// Both hemispheres get the same white value, so intensity alone cannot tell left from right; the
// labels made in MakeVolumeStageFiles can.
std::uint8_t AssIntensity(int i, int j, int k)
{
    const int t = AssTissue(i, j, k);
    return t == 0 ? 0 : t == 3 ? kAssGrey : kAssWhite;
}

// Fills the cube with i running fastest, then j, then k, the order that the VMR writer and the
// Python reshape(n, n, n) both rely on. Voxel (1, 2, 3) lands at (3 * 64 + 2) * 64 + 1 = 12417.
std::vector<std::uint8_t> AssVolume(const std::function<std::uint8_t(int, int, int)>& voxel)
{
    std::vector<std::uint8_t> v(std::size_t(kAssN) * kAssN * kAssN);
    for (int k = 0; k < kAssN; ++k)
        for (int j = 0; j < kAssN; ++j)
            for (int i = 0; i < kAssN; ++i)
                v[(std::size_t(k) * kAssN + j) * kAssN + i] = voxel(i, j, k);
    return v;
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, before
// the file is opened, and the caller carries on.
void AssWriteVmr(const std::string& path, const std::vector<std::uint8_t>& voxels)
{
    std::string bytes, message;
    const std::uint32_t header[17] = {};
    ASSERT_TRUE(FormatVmr(voxels.data(), nullptr, kAssN, kAssN, kAssN, 1, 0, 1, header, bytes, message)) << message;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Uses EXPECT_TRUE since ASSERT_TRUE cannot be used in a function that returns a value. A failed
// read is therefore recorded and the caller still gets a vector, so callers compare sizes before
// indexing two volumes together.
std::vector<std::uint8_t> AssReadVmr(const std::string& path)
{
    VmrVolume v;
    std::string message;
    EXPECT_TRUE(ReadVmrFile(path, v, message)) << message;
    return v.voxels;
}

// Every directed edge of the triangles once, each with its reverse: a
// closed, consistently oriented 2-manifold. "" when it is one.
std::string AssManifoldFault(const SurfaceMesh& mesh)
{
    // Keyed by (from, to), so direction counts. Triangle 0, 1, 2 enters 0→1, 1→2 and 2→0, and its
    // neighbour across the first edge has to enter 1→0. A neighbour wound the wrong way enters 0→1
    // again and the count becomes 2.
    std::map<std::pair<int, int>, int> uses;
    for (std::size_t t = 0; t + 2 < mesh.Triangles.size(); t += 3)
        for (int e = 0; e < 3; ++e)
            ++uses[{mesh.Triangles[t + std::size_t(e)], mesh.Triangles[t + std::size_t((e + 1) % 3)]}];
    // An empty mesh would pass the loop below without a single check, so it is a fault of its own.
    if (uses.empty())
        return "no triangles";
    for (const auto& [edge, n] : uses) {
        if (n != 1)
            return "edge used " + std::to_string(n) + " times in one direction";
        if (!uses.count({edge.second, edge.first}))
            return "edge without its reverse";
    }
    return {};
}

// VTK's boundary and non-manifold edges of every mesh (none allowed) and the
// largest distance of a vertex from the boundary of its labelled region
// (voxels >= 100 of the region volume), with scipy's Euclidean distance
// transform interpolated at the vertex.
bool AssCheckWithPython(const std::vector<std::pair<const SurfaceMesh*, std::string>>& meshes, const fs::path& dir)
{
    // The script's arguments are the cube size followed by three paths per mesh: points,
    // triangles, region. The Python loop starts at index 2 and steps by 3, so both sides must
    // change together.
    std::vector<std::string> args{std::to_string(kAssN)};
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const SurfaceMesh& mesh = *meshes[m].first;
        const fs::path points = dir / ("points" + std::to_string(m) + ".f32");
        const fs::path triangles = dir / ("triangles" + std::to_string(m) + ".i32");
        std::ofstream p(points, std::ios::binary);
        // The mesh keeps x, y and z in separate arrays; the script reshapes to rows of three, so
        // they are interleaved here as 32-bit floats.
        for (int v = 0; v < mesh.NrOfVertices; ++v) {
            const float xyz[3] = {mesh.VertexX[std::size_t(v)], mesh.VertexY[std::size_t(v)],
                                  mesh.VertexZ[std::size_t(v)]};
            p.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
        }
        // Four bytes per index, matching the '<i4' the script reads. The temporary stream closes
        // at the end of the statement, so the file is complete before Python opens it.
        std::ofstream(triangles, std::ios::binary)
            .write(reinterpret_cast<const char*>(mesh.Triangles.data()), std::streamsize(4 * mesh.Triangles.size()));
        const std::vector<std::uint8_t> region = AssReadVmr(meshes[m].second);
        const fs::path mask = dir / ("region" + std::to_string(m) + ".u8");
        std::ofstream(mask, std::ios::binary)
            .write(reinterpret_cast<const char*>(region.data()), std::streamsize(region.size()));
        args.insert(args.end(), {points.string(), triangles.string(), mask.string()});
    }
    // The distance transform gives 1 for a voxel that touches the other side, while the face
    // between them is half a voxel from its centre, hence the 0.5 taken off. Coordinates go in as
    // z, y, x because the array's first index is k. One bad edge, an empty mesh or a vertex more
    // than 2 voxels away makes the exit code 1.
    const std::string script = gytest::VtkMeshScript(R"PY(
from scipy import ndimage
n = int(sys.argv[1])
ok = True
for a in range(2, len(sys.argv), 3):
    p = np.fromfile(sys.argv[a], dtype='<f4').reshape(-1, 3).astype(np.float64)
    t = np.fromfile(sys.argv[a + 1], dtype='<i4').reshape(-1, 3).astype(np.int64)
    inside = np.fromfile(sys.argv[a + 2], dtype=np.uint8).reshape(n, n, n) >= 100
    bad = vtk_bad_edges(vtk_poly(p, t))
    # Distance of a voxel centre from the faces between the region and the rest.
    field = np.where(inside, ndimage.distance_transform_edt(inside), ndimage.distance_transform_edt(~inside)) - 0.5
    d = ndimage.map_coordinates(field, [p[:, 2], p[:, 1], p[:, 0]], order=1, mode='nearest')
    print(sys.argv[a + 2], 'vertices', len(p), 'bad edges', bad, 'largest distance', d.max())
    ok = ok and bad == 0 and len(p) > 0 and d.max() <= 2.0
sys.exit(0 if ok else 1)
)PY");
    return gytest::RunPython(script, args);
}

// Holds one document, opened from head.vmr in a temporary folder, together with the run record,
// options and prompt answer that Finish passes on. Tests adjust these members after SetUp and
// before Finish. m_head is the reference copy of the file's voxels and is not changed after SetUp.
class AutoSegmentationSurfaces : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        ASSERT_TRUE(m_tmp.isValid());
        m_root = fs::path(m_tmp.path().toStdString());
        // The folder name contains a dot, so output names cut at the first dot of the path would
        // lose the file name and not turn up beside the document.
        m_folder = m_root / "sub.01";
        fs::create_directories(m_folder);
        fs::create_directories(m_root / "elsewhere");
        m_cwd = fs::current_path();
        // The current folder is not the document's: nothing may be read from or written to it.
        fs::current_path(m_root / "elsewhere");
        m_head = AssVolume(AssIntensity);
        const std::string headPath = (m_folder / "head.vmr").string();
        AssWriteVmr(headPath, m_head);
        ASSERT_TRUE(m_doc->OnOpenDocument(headPath));
        // Comes last because it needs the folder, m_head and the open document, whose voxel buffer
        // it overwrites.
        MakeVolumeStageFiles();
    }
    void TearDown() override
    {
        // Leaves the temporary folder before m_tmp's destructor removes it; otherwise the next
        // test's call to current_path() would ask for a folder that no longer exists.
        fs::current_path(m_cwd);
        SurfaceWindowFixture::TearDown();
    }

    std::string Beside(const std::string& name) const { return (m_folder / name).string(); }

    // What the volume stages leave: the filtered intensities, the grown white
    // matter and one white-matter file per hemisphere (Clear for rec. applied).
    void MakeVolumeStageFiles()
    {
        AssWriteVmr(Beside("TempSigmaMask.vmr"), m_head);
        // White matter of both hemispheres becomes 240, while grey matter keeps 100 and the
        // outside 0.
        AssWriteVmr(Beside("TempWM.vmr"), AssVolume([](int i, int j, int k) -> std::uint8_t {
                        const int t = AssTissue(i, j, k);
                        return t == 1 || t == 2 ? 240 : AssIntensity(i, j, k);
                    }));
        // The hemispheres get different labels, 234 left and 227 right, so that one can be cleared
        // by value while the other stays.
        const std::vector<std::uint8_t> labels = AssVolume([](int i, int j, int k) -> std::uint8_t {
            const int t = AssTissue(i, j, k);
            return t == 1 ? 234 : t == 2 ? 227 : 0;
        });
        gy::SegmentationPageValues page;
        gy::SegBox box;
        box.hi[0] = box.hi[1] = box.hi[2] = kAssN;
        page.SetBox(box);
        // Each entry names the label to remove, which is that of the opposite side: clearing 227
        // leaves the left hemisphere for head_LH_WM.vmr.
        const struct {
            int cleared;
            const char* name;
        } hemispheres[] = {{227, "head_LH_WM.vmr"}, {234, "head_RH_WM.vmr"}};
        for (const auto& h : hemispheres) {
            // Every pass starts from the full labels, because the range edit changes the
            // document's own buffer. Without this copy the second pass would clear 234 from a
            // volume that had already lost 227, and the right file would hold no white matter.
            std::copy(labels.begin(), labels.end(), m_doc->m_pVMRData);
            // Equal limits narrow the range to the single label, so the other hemisphere is not
            // touched.
            page.nRangeMin = page.nRangeMax = h.cleared;
            page.nNewValue = 0;
            SegmentationSetRange(page, *m_doc);
            SegmentationClearForReconstruction(page, *m_doc);
            ASSERT_TRUE(m_doc->SaveDocumentFile(Beside(h.name)));
        }
        // The document now holds labels instead of the head, so DocumentHoldsItsFile is false
        // until a run has read the file back.
        std::copy(labels.begin(), labels.end(), m_doc->m_pVMRData);  // the run's last state
        m_run.volumeChanged = true;
        m_run.leftWM = Beside("head_LH_WM.vmr");
        m_run.rightWM = Beside("head_RH_WM.vmr");
        // TempSigmaMask.vmr has to stay first: the test for the missing mask erases the first
        // entry to take it off the list.
        m_run.written = {Beside("TempSigmaMask.vmr"), Beside("TempWM.vmr"), m_run.leftWM, m_run.rightWM};
        // The phantom's exact values, a white mean of 160 and a white-to-grey step of 60.
        m_run.meanWM = kAssWhite;
        m_run.difference = kAssWhite - kAssGrey;
        m_options.m_bWMSurfaces = true;
        m_options.m_bPialSurfaces = true;
    }

    // Runs the surface stages with a prompt that opens no dialog: it notes which side was asked
    // for and returns m_answer. An empty m_answer plays the part of a cancelled prompt.
    bool Finish()
    {
        AutoSegmentationServices services;
        services.askHemisphereFile = [this](CGyroluxDoc&, bool left) {
            m_prompts.push_back(left);
            return m_answer;
        };
        return FinishAutoSegmentation(*m_doc, m_options, m_page, services, m_run, true);
    }
    // Compares as many voxels as the phantom has, so it is meant for m_doc only; the test with a
    // document of its own does its own comparison.
    bool DocumentHoldsItsFile() const
    {
        return std::equal(m_head.begin(), m_head.end(), m_doc->m_pVMRData);
    }
    // The files beside the document, without the viewing parameters (.vwp)
    // that every mesh save writes with its mesh.
    std::vector<std::string> WrittenBesideTheDocument() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_folder))
            if (e.path().extension() != ".vwp")
                names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order. Sorting by character code puts "Temp" before
        // "head", and "head.vmr" before "head_LH", since '.' sorts below '_'; expected lists must
        // be written in that order.
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir m_tmp;
    fs::path m_root, m_folder, m_cwd;
    std::vector<std::uint8_t> m_head;
    gy::AutoSegmentationValues m_options = gy::AutoSegmentationValues::Launcher();
    gy::SegmentationPageValues m_page;
    AutoSegmentationRun m_run;
    // One entry per prompt in the order asked, true for the left hemisphere.
    std::vector<bool> m_prompts;
    std::string m_answer;
};

TEST_F(AutoSegmentationSurfaces, BothHemispheresGiveClosedMeshesOnTheirBoundaries)
{
    // Created before Finish so that it is in place when the stages report; the same holds in the
    // other tests.
    MessageRecorder messages;
    ASSERT_TRUE(Finish()) << messages.LastText();
    EXPECT_TRUE(m_run.completed);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_TRUE(m_prompts.empty());
    // The complete listing, so an unexpected leftover fails as well as a missing file. Five names
    // are the document and the volume stages' files; the other ten are four meshes and one
    // grey-matter volume per hemisphere.
    const std::vector<std::string> expected = {
        "TempSigmaMask.vmr", "TempWM.vmr",          "head.vmr",          "head_LH_GM.srf",    "head_LH_GM.vmr",
        "head_LH_RECO.srf",  "head_LH_RECOSM.srf",  "head_LH_WM.srf",    "head_LH_WM.vmr",    "head_RH_GM.srf",
        "head_RH_GM.vmr",    "head_RH_RECO.srf",    "head_RH_RECOSM.srf", "head_RH_WM.srf",   "head_RH_WM.vmr"};
    EXPECT_EQ(WrittenBesideTheDocument(), expected);
    EXPECT_TRUE(fs::is_empty(m_root / "elsewhere"));
    EXPECT_TRUE(DocumentHoldsItsFile());

    // Stage timings in their order, the read-back last.
    std::vector<std::string> stages;
    for (const auto& [name, seconds] : m_run.stageSeconds) {
        stages.push_back(name);
        EXPECT_GE(seconds, 0.0);
    }
    // Both grey-matter volumes are made in one stage before either pial mesh, so the order is not
    // simply left, then right.
    const std::vector<std::string> expectedStages = {"LH white matter meshes", "RH white matter meshes",
                                                     "grey matter volumes",    "LH pial mesh",
                                                     "RH pial mesh",           "read back"};
    EXPECT_EQ(stages, expectedStages);

    // The grey-matter volumes: each hemisphere grew outward into grey matter only, and only its own.
    for (const char* side : {"LH", "RH"}) {
        SCOPED_TRACE(side);
        const std::vector<std::uint8_t> white = AssReadVmr(Beside(std::string("head_") + side + "_WM.vmr"));
        const std::vector<std::uint8_t> grey = AssReadVmr(Beside(std::string("head_") + side + "_GM.vmr"));
        ASSERT_EQ(white.size(), grey.size());
        std::size_t whiteVoxels = 0, greyVoxels = 0, outsideHead = 0, lostWhite = 0;
        for (std::size_t v = 0; v < grey.size(); ++v) {
            // Each comparison adds 0 or 1. A voxel counts as part of the region from 100 upwards,
            // the same threshold the Python check uses.
            whiteVoxels += white[v] >= 100;
            greyVoxels += grey[v] >= 100;
            outsideHead += grey[v] >= 100 && m_head[v] == 0;
            lostWhite += white[v] >= 100 && grey[v] < 100;
        }
        // Growth has to add more than a fifth. With 6000 white voxels the grey-matter file needs
        // more than 7200, and the limit below allows fewer than 120 white voxels to be lost.
        EXPECT_GT(greyVoxels, whiteVoxels + whiteVoxels / 5);
        EXPECT_EQ(outsideHead, 0u);
        EXPECT_LT(lostWhite, whiteVoxels / 50);  // smoothing may take a few corner voxels
    }

    std::vector<SurfaceMesh> meshes;
    std::vector<std::pair<const SurfaceMesh*, std::string>> checked;
    // The list "checked" keeps pointers to elements of this vector, so it must not reallocate
    // while it grows. Eight is two sides times four kinds; raise it when a kind is added.
    meshes.reserve(8);
    for (const char* side : {"LH", "RH"})
        for (const char* kind : {"RECO", "RECOSM", "WM", "GM"}) {
            const std::string name = std::string("head_") + side + "_" + kind;
            SCOPED_TRACE(name);
            SurfaceMesh mesh;
            SrfFileInfo info;
            std::string message;
            ASSERT_TRUE(ReadSrfFile(Beside(name + ".srf"), mesh, info, message)) << message;
            EXPECT_GT(mesh.NrOfVertices, 500);
            EXPECT_EQ(AssManifoldFault(mesh), "");
            meshes.push_back(std::move(mesh));
            // The pial mesh follows the outside of the grey matter and is measured against the _GM
            // volume; the other three kinds belong to the white-matter boundary.
            const std::string region = std::string("head_") + side + (std::string(kind) == "GM" ? "_GM.vmr" : "_WM.vmr");
            checked.emplace_back(&meshes.back(), Beside(region));
        }
    // The morphed meshes moved off the voxel corners.
    EXPECT_NE(meshes[0].VertexX, meshes[1].VertexX);
    // Indices follow the loop order above: 0 is the left RECO mesh, 1 RECOSM and 2 WM.
    EXPECT_NE(meshes[1].VertexX, meshes[2].VertexX);
    // Skips only here, so that everything above is still checked on a machine without scientific
    // Python.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy and scipy";
    // The exchange files go into "elsewhere", so this has to come after the check that the run
    // left that folder empty.
    EXPECT_TRUE(AssCheckWithPython(checked, m_root / "elsewhere"));
}

TEST_F(AutoSegmentationSurfaces, MissingSigmaMaskEndsAfterTheFirstBoundaryMesh)
{
    // A TempSigmaMask.vmr in the current folder is not the run's.
    fs::rename(Beside("TempSigmaMask.vmr"), m_root / "elsewhere" / "TempSigmaMask.vmr");
    // Takes the mask off the run's list as well, so that the record agrees with the folder.
    m_run.written.erase(m_run.written.begin());
    m_options.m_bPialSurfaces = false;
    MessageRecorder messages;
    EXPECT_FALSE(Finish());
    EXPECT_FALSE(m_run.completed);
    EXPECT_EQ(messages.LastText(), "ERROR: Needed file \"TempSigmaMask.vmr\" not found !");
    EXPECT_EQ(messages.Count(), 1u);
    // The first left mesh is saved before the mask is needed, so it stays on disk; the later left
    // meshes and the right hemisphere are not reached.
    EXPECT_TRUE(fs::exists(Beside("head_LH_RECO.srf")));
    for (const char* name : {"head_LH_RECOSM.srf", "head_LH_WM.srf", "head_RH_RECO.srf"})
        EXPECT_FALSE(fs::exists(Beside(name))) << name;
    EXPECT_TRUE(DocumentHoldsItsFile());  // no intermediate volume is left for a later Save
}

TEST_F(AutoSegmentationSurfaces, LeftHemisphereOnlyStillWritesBothGreyMatterVolumes)
{
    // Turns off the right hemisphere's meshes only; its grey-matter volume is still expected
    // below.
    m_options.m_bReconstructRH = false;
    MessageRecorder messages;
    ASSERT_TRUE(Finish()) << messages.LastText();
    for (const char* name : {"head_LH_RECO.srf", "head_LH_RECOSM.srf", "head_LH_WM.srf", "head_LH_GM.vmr",
                             "head_RH_GM.vmr", "head_LH_GM.srf"})
        EXPECT_TRUE(fs::exists(Beside(name))) << name;
    for (const char* name : {"head_RH_RECO.srf", "head_RH_WM.srf", "head_RH_GM.srf"})
        EXPECT_FALSE(fs::exists(Beside(name))) << name;
    EXPECT_TRUE(DocumentHoldsItsFile());
}

TEST_F(AutoSegmentationSurfaces, HemisphereFilesAreAskedForWhenTheRunWroteNone)
{
    // Surfaces without the hemisphere stage: one prompt per hemisphere before its mesh.
    m_run.leftWM.clear();
    m_run.rightWM.clear();
    m_options.m_bPialSurfaces = false;
    // Both prompts get the same answer, so the right-hemisphere mesh is built from the left file.
    // Only the asking and the output names matter here.
    m_answer = Beside("head_LH_WM.vmr");
    MessageRecorder messages;
    ASSERT_TRUE(Finish()) << messages.LastText();
    EXPECT_EQ(m_prompts, (std::vector<bool>{true, false}));
    EXPECT_TRUE(fs::exists(Beside("head_LH_WM.srf")));
    EXPECT_TRUE(fs::exists(Beside("head_RH_WM.srf")));  // built from the file the prompt gave

    // Cancel ends the run before any mesh, and the document's volume is read back.
    fs::remove(Beside("head_LH_RECO.srf"));
    // A new record forgets the first run's results and names no hemisphere files, so the prompt
    // comes up again. volumeChanged is set by hand because the buffer is overwritten below.
    m_run = AutoSegmentationRun();
    m_run.volumeChanged = true;
    m_answer.clear();
    m_prompts.clear();
    // The phantom has only the values 0, 100 and 160, so a buffer full of 7 can match m_head again
    // only after a real read-back.
    std::fill(m_doc->m_pVMRData, m_doc->m_pVMRData + m_head.size(), std::uint8_t(7));
    EXPECT_FALSE(Finish());
    // Cancelling the left prompt ends the run, so the right side is not asked for.
    EXPECT_EQ(m_prompts, (std::vector<bool>{true}));
    EXPECT_FALSE(fs::exists(Beside("head_LH_RECO.srf")));
    EXPECT_TRUE(DocumentHoldsItsFile());
}

TEST_F(AutoSegmentationSurfaces, WithoutASurfaceWindowTheMeshesAreSkippedAndReported)
{
    m_manager.reset();  // no template 130: no surface window can be opened
    MessageRecorder messages;
    // Having no surface window does not count as failure: the run returns true, reports each
    // hemisphere and still makes the grey-matter volumes.
    ASSERT_TRUE(Finish()) << messages.LastText();
    EXPECT_TRUE(messages.Has("INFO: No surface window could be opened for the document: the meshes of the left"));
    EXPECT_TRUE(messages.Has("INFO: No surface window could be opened for the document: the meshes of the right"));
    EXPECT_TRUE(fs::exists(Beside("head_LH_GM.vmr")));
    EXPECT_TRUE(fs::exists(Beside("head_RH_GM.vmr")));
    for (const auto& name : WrittenBesideTheDocument())
        EXPECT_EQ(fs::path(name).extension(), ".vmr") << name;
    EXPECT_TRUE(DocumentHoldsItsFile());
}

TEST_F(AutoSegmentationSurfaces, AFailedStepEndsTheRunWithAMessage)
{
    // An unreadable hemisphere file: the reload tells why, the run says it stopped.
    std::ofstream(Beside("head_RH_WM.vmr"), std::ios::trunc) << "no volume";
    m_options.m_bPialSurfaces = false;
    MessageRecorder messages;
    EXPECT_FALSE(Finish());
    // The left hemisphere is finished before the right file is opened, so its meshes survive the
    // failure.
    EXPECT_TRUE(fs::exists(Beside("head_LH_WM.srf")));
    EXPECT_FALSE(fs::exists(Beside("head_RH_RECO.srf")));
    EXPECT_EQ(messages.LastText(), "INFO: The automatic segmentation has stopped; the document's own volume is read back.");
    // At least two, because the reload's own message comes before the closing one; its exact
    // wording is left open.
    EXPECT_GE(messages.Count(), 2u);
    EXPECT_TRUE(DocumentHoldsItsFile());
}

TEST_F(AutoSegmentationSurfaces, WholeRunOnTheHeadPhantomEndsWithMeshesAndTheDocumentsVolume)
{
    // The volume stages' 256-cube phantom through every stage: their hemisphere
    // files and temporary volumes feed the surface stages (left hemisphere only).
    const std::vector<std::uint8_t> head = cortexphantom::HeadVolume();
    const fs::path folder = m_root / "whole.run";
    fs::create_directories(folder);
    const std::string headPath = (folder / "brain.vmr").string();
    {
        std::string message;
        ASSERT_TRUE(cortexphantom::WriteHeadVmr(headPath, message)) << message;
    }
    CGyroluxDoc doc;
    // The document is a local variable and is destroyed at the end of the test, so it must not
    // also delete itself.
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnOpenDocument(headPath));
    gy::AutoSegmentationValues o = gy::AutoSegmentationValues::Launcher();
    o.m_bSigmaTal = false;
    o.m_bApplyBrainMask = false;
    o.m_bPialSurfaces = true;
    o.m_bReconstructRH = false;
    // Starts from the real services and replaces those that would wait for a user or redraw. The
    // cut-value prompt returns true without touching its argument, which accepts the proposed
    // value.
    AutoSegmentationServices services = DefaultAutoSegmentationServices();
    services.askCutValue = [](int&) { return true; };
    // The volume stages write the hemisphere files in this run, so being asked for one is itself a
    // failure.
    services.askHemisphereFile = [](CGyroluxDoc&, bool) {
        ADD_FAILURE() << "the run wrote its hemisphere files";
        return std::string();
    };
    services.rerender = {};
    MessageRecorder messages;
    AutoSegmentationRun run;
    ASSERT_TRUE(RunAutoSegmentation(doc, o, m_page, std::string(), services, &run)) << messages.LastText();
    EXPECT_FALSE(messages.Has("ERROR")) << messages.LastText();
    for (const char* name : {"brain_LH_RECO.srf", "brain_LH_RECOSM.srf", "brain_LH_WM.srf", "brain_LH_GM.vmr",
                             "brain_RH_GM.vmr", "brain_LH_GM.srf"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(folder / name));
        // The grey-matter volumes are checked for existence only; the mesh checks below apply to
        // .srf files.
        if (fs::path(name).extension() != ".srf")
            continue;
        SurfaceMesh mesh;
        SrfFileInfo info;
        std::string message;
        ASSERT_TRUE(ReadSrfFile((folder / name).string(), mesh, info, message)) << message;
        EXPECT_GT(mesh.NrOfVertices, 10000);
        EXPECT_EQ(AssManifoldFault(mesh), "");
    }
    EXPECT_FALSE(fs::exists(folder / "brain_RH_WM.srf"));
    // SetUp's change of folder still holds here, so this also covers the volume stages: none of
    // them may leave a file in the current folder.
    EXPECT_TRUE(fs::is_empty(m_root / "elsewhere"));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), doc.m_pVMRData));
    // subWindowList returns a copy, so deleting windows while looping over it is fine. It has to
    // happen inside the test body, because doc is destroyed on leaving it, before the fixture's
    // TearDown runs.
    for (QMdiSubWindow* sub : m_area->subWindowList())
        delete sub;  // the surface window of this document goes before it
}

}  // namespace
