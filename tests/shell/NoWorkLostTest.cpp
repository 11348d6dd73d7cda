// No work lost without a question, in the running program: each row is one
// way a researcher's unsaved work used to vanish or be saved where it was not
// seen (bridge removal and the automatic segmentation reading the file on
// disk, the secondary volume's edits, the brush under F8, the meshes of the
// surface window, protocols, GLMs, maps and the script editor's text, "Reload
// all", a termination signal, a second program saving the same file, a
// settings file that cannot be read or written, a run saved under another
// name, the session manager's checkpoint and loss, two programs ending at
// once, a signal during a start-up script). One process per row; a row that
// ends a program with a signal runs it in a child process of its own.
#include "ShellTestApp.h"

#include "app/DocManagerEx.h"
#include "app/Document.h"
#include "app/core/ReferencedFile.h"
#include "app/core/Settings.h"
#include "common/FileBytes.h"
#include "document/GyroluxDoc.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/VmrFile.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"
#include "platform/QtProfile.h"
#include "platform/UnansweredDialogs.h"
#include "preprocessing/pipeline/DocumentPreprocessingMethods.h"
#include "scripting/editor/ScriptEdit.h"
#include "scripting/editor/ScriptEditorDlg.h"
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "shell/SessionEnd.h"
#include "statistics/glm/GlmScriptMethods.h"
#include "statistics/maps/CorrelationMaps.h"
#include "surface/meshes/SrfFile.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "view2d/GyroluxView.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/input/ViewPointMapping.h"
#include "volume/cortex/AutoSegmentation.h"
#include "volume/cortex/BridgeRemovalDocument.h"
#include "volume/segmentation/SegmentationCommands.h"
#include "volume/v16/SecondaryVolumeDocument.h"

#include "common/QtWait.h"
#include "statistics/StatisticsDocFixture.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Voxels = std::vector<std::uint8_t>;
using VoxelValue = std::function<std::uint8_t(int, int, int)>;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

// The voxels of a .vmr file (empty when it cannot be read).
Voxels FileVoxels(const std::string& path)
{
    VmrVolume v;
    std::string message;
    if (!ReadVmrFile(path, v, message))
        return {};
    return Voxels(v.voxels.begin(), v.voxels.end());
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The folder for temporary files of this test alone (TMPDIR), while it lives:
// what other programs running meanwhile leave there does not count.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const std::string& folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        m_had = std::getenv("TMPDIR") != nullptr;
        fs::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~PrivateTempFolder()
    {
        if (m_had)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

private:
    std::string m_old;
    bool m_had = false;
};

// The names in folder that start with `start`.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& start)
{
    std::vector<std::string> names;
    for (const std::string& name : NamesIn(folder))
        if (name.rfind(start, 0) == 0)
            names.push_back(name);
    return names;
}

// The program run in a child process: this test program again (exec'd, so
// that the child holds no thread, bus connection or lock of the parent's),
// running only NoWorkLostChild.DISABLED_Program, which does what `what`
// names with the volume folder/t.vmr and writes a byte to readyFd when the
// program waits in its event loop.
pid_t StartChildProgram(const std::string& what, const std::string& folder, int readyFd)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("GY_NWL_CHILD=" + what);
    env.push_back("GY_NWL_FOLDER=" + folder);
    env.push_back("GY_NWL_READY=" + std::to_string(readyFd));
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=NoWorkLostChild.DISABLED_Program",
                also = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), also.data(), nullptr};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(exe.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

// The child's status when it has ended within `seconds`; else it is killed
// and the answer is -1.
int WaitForChild(pid_t child, int seconds)
{
    int status = 0;
    for (int i = 0; i < seconds * 20; ++i) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return status;
        ::usleep(50000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// The child program doing `what` (StartChildProgram) sent SIGTERM when it is
// ready: it ends in order with 128 + SIGTERM.
void EndChildProgramBySignal(const std::string& what, const std::string& folder)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = StartChildProgram(what, folder, ready[1]);
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (started)
        ::kill(child, SIGTERM);
    const int status = WaitForChild(child, 30);
    ASSERT_TRUE(started) << "the program did not start";
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "the program did not end in order";
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

// The working files of the program's own in the folder for temporary files.
int WorkingFilesLeft()
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        n += e.path().filename().string().rfind("gyrolux-volume-", 0) == 0;
    return n;
}

class NoWorkLost : public ::testing::Test {
public:
    void SetUp() override
    {
        m_cwd = fs::current_path();
        ResetSettingsToDefaults();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        if (m_app) {
            // The program ends without questions.
            SetDialogsRefused(true);
            m_app->ExitInstance();
            m_app.reset();
            SetDialogsRefused(false);
        }
        fs::current_path(m_cwd);
    }
    void Start()
    {
        m_app = std::make_unique<TestApp>();
        ASSERT_TRUE(m_app->InitInstance({}));
        ASSERT_NE(GetMainFrame(), nullptr);
    }
    std::string File(const std::string& name) const { return m_dir.filePath(QString::fromStdString(name)).toStdString(); }
    // A first-layout volume of n x n x n voxels.
    std::string Volume(const std::string& name, int n, const VoxelValue& value) const
    {
        Voxels voxels(static_cast<std::size_t>(n) * n * n);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    voxels[(static_cast<std::size_t>(k) * n + j) * n + i] = value(i, j, k);
        std::string bytes, message;
        const std::uint32_t header[17] = {};
        EXPECT_TRUE(FormatVmr(voxels.data(), nullptr, n, n, n, 1, 0, 1, header, bytes, message)) << message;
        std::ofstream(File(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return File(name);
    }
    CGyroluxDoc* Open(const std::string& path)
    {
        return AsGyroluxDoc(m_app->GetDocManager()->OpenDocumentFile(path));
    }
    static std::uint8_t& At(CGyroluxDoc& doc, int i, int j, int k)
    {
        return doc.m_pVMRData[(static_cast<std::size_t>(k) * doc.m_nDimY + j) * doc.m_nDimX + i];
    }
    static std::uint8_t SecondaryAt(CGyroluxDoc& doc, int i, int j, int k)
    {
        return doc.m_pSecondaryVMR[(static_cast<std::size_t>(k) * doc.m_nDimY + j) * doc.m_nDimX + i];
    }
    static Voxels Anatomy(CGyroluxDoc& doc)
    {
        return Voxels(doc.m_pVMRData,
                      doc.m_pVMRData + static_cast<std::size_t>(doc.m_nDimX) * doc.m_nDimY * doc.m_nDimZ);
    }
    static std::vector<std::string> Texts(const MessageRecorder& rec)
    {
        std::vector<std::string> texts;
        for (const auto& e : rec.Entries())
            texts.push_back(e.text);
        return texts;
    }
    // A volume with a block of `inside` voxels (16..47 in each axis) in `outside`.
    static VoxelValue Block(std::uint8_t inside, std::uint8_t outside)
    {
        return [=](int i, int j, int k) {
            const bool in = i >= 16 && i < 48 && j >= 16 && j < 48 && k >= 16 && k < 48;
            return in ? inside : outside;
        };
    }

    // The window point of the view where a voxel of the first quadrant
    // (16..47 in the planes shown) lies; (-1, -1) when there is none.
    static QPoint FirstQuadrantPoint(CGyroluxDoc& doc, CGyroluxView& view)
    {
        const gy::VolumeGeometry g = VolumeGeometryOf(doc, view);
        const QPoint scroll = view.GetScrollPosition();
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                const gy::QuadrantHit hit = gy::MapVolumePoint(g, x + scroll.x(), y + scroll.y());
                if (hit.quadrant == 1 && hit.column >= 24 && hit.column < 40 && hit.row >= 24 && hit.row < 40)
                    return QPoint(x, y);
            }
        return QPoint(-1, -1);
    }
    static void Click(CGyroluxView& view, QPoint p)
    {
        QWidget* target = view.viewport();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(p), QPointF(target->mapToGlobal(p)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        }
    }
    // A volume p.vmr with a secondary volume s.vmr shown by F8.
    CGyroluxDoc* OpenWithSecondaryShown(std::string& anatomy, std::string& secondary)
    {
        anatomy = Volume("p.vmr", 64, Block(210, 60));
        secondary = Volume("s.vmr", 64, Block(220, 0));
        CGyroluxDoc* doc = Open(anatomy);
        if (!doc || !LoadSecondaryVMR(*doc, secondary))
            return nullptr;
        auto* view = dynamic_cast<CGyroluxView*>(doc->GetView());
        if (!view)
            return nullptr;
        QTest::keyClick(view, Qt::Key_F8);
        return doc->ShowsSecondaryVolume() ? doc : nullptr;
    }

    fs::path m_cwd;
    QTemporaryDir m_dir;
    std::unique_ptr<TestApp> m_app;
};

// ---- the rows -------------------------------------------------------------------------

// 1. Bridge removal works on the voxels the user sees (unsaved erasures
// included), names the document after the file a save writes, and leaves no
// working file. Before: the result came from the file on disk (the erased
// voxel came back as 240), and the document still called itself seg.vmr
// while Save() wrote seg_BL2.vmr.
void BridgeRemovalWorksOnTheVoxelsShown(NoWorkLost& t)
{
    const PrivateTempFolder temp(t.File("tmp"));
    t.Start();
    const auto ball = [](int i, int j, int k) {
        const int di = i - 32, dj = j - 32, dk = k - 32;
        return di * di + dj * dj + dk * dk <= 400;
    };
    const std::string seg = t.Volume("seg.vmr", 64, [&](int i, int j, int k) { return ball(i, j, k) ? 240 : 0; });
    const std::string src = t.Volume("src.vmr", 64, [&](int i, int j, int k) { return ball(i, j, k) ? 150 : 70; });
    const int workingBefore = WorkingFilesLeft();
    const auto erase = [](CGyroluxDoc& doc) {
        // 576 voxels of one plane: a slit into the ball, not saved.
        for (int j = 20; j < 44; ++j)
            for (int i = 8; i < 32; ++i)
                NoWorkLost::At(doc, i, j, 32) = 0;
        doc.SetModifiedFlag(true);
    };

    // The script's RemoveBridgesEx.
    CGyroluxDoc* doc = t.Open(seg);
    ASSERT_NE(doc, nullptr);
    erase(*doc);
    MessageRecorder rec;
    ASSERT_TRUE(RemoveBridgesFromScript(*doc, src, 110, 150, 130)) << rec.LastText();
    EXPECT_EQ(NoWorkLost::At(*doc, 25, 32, 32), 0) << "the erasure is kept";
    const std::string output = t.File("seg_BL2.vmr");
    EXPECT_EQ(doc->m_strFMRPath, output);
    EXPECT_EQ(doc->GetPathName(), output) << "PathName names the file a save writes";
    EXPECT_FALSE(doc->IsModified()) << "the document is its saved result";
    const Voxels saved = FileVoxels(output);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved[(32u * 64 + 32) * 64 + 25], 0);
    EXPECT_EQ(saved, NoWorkLost::Anatomy(*doc));

    // The route of the Segmentation Options dialog, whose presegmented file
    // is the document's own: read as the volume is now; the document's
    // volume and its unsaved state stay.
    doc->OnCloseDocument();
    CGyroluxDoc* second = t.Open(seg);
    ASSERT_NE(second, nullptr);
    erase(*second);
    const Voxels shown = NoWorkLost::Anatomy(*second);
    fs::remove(output);
    ASSERT_TRUE(RunBridgeRemovalRoute(*second, src, second->m_strFMRPath, 150, 110, 130)) << rec.LastText();
    const Voxels routed = FileVoxels(output);
    ASSERT_FALSE(routed.empty());
    EXPECT_EQ(routed[(32u * 64 + 32) * 64 + 25], 0) << "the output holds the edits on screen";
    EXPECT_EQ(NoWorkLost::Anatomy(*second), shown);
    EXPECT_TRUE(second->IsModified());
    EXPECT_FALSE(rec.Has("Save changes to"));

    // No working file stays, beside the files or among the temporary ones.
    EXPECT_EQ(NamesIn(t.m_dir.path().toStdString()),
              (std::set<std::string>{"seg.vmr", "src.vmr", "seg_BL2.vmr", "tmp"}));
    EXPECT_EQ(WorkingFilesLeft(), workingBefore);
}

// 2. The automatic segmentation keeps the unsaved edits of the volume (it
// puts back the volume the user saw, not the file) and writes no
// intermediate volume when no volume stage runs. Before: voxel 99 became the
// file's 30, and TempSigmaMask.vmr was left beside the volume.
void AutoSegmentationKeepsTheEditsShown(NoWorkLost& t)
{
    t.Start();
    const std::string head = t.Volume("head.vmr", 256, [](int, int, int) { return 30; });
    CGyroluxDoc* doc = t.Open(head);
    ASSERT_NE(doc, nullptr);
    NoWorkLost::At(*doc, 100, 100, 100) = 99;
    doc->SetModifiedFlag(true);
    gy::AutoSegmentationValues o;
    o.m_bSigmaTal = o.m_bFillVentricles = o.m_bApplyBrainMask = o.m_bFindPeaks = o.m_bSegmentWM = false;
    o.m_bDilateWM = o.m_bSmoothWM = o.m_bDisconnectHemispheres = o.m_bRemoveBridges = false;
    o.m_bWMSurfaces = o.m_bPialSurfaces = false;
    gy::SegmentationPageValues page;
    MessageRecorder rec;
    EXPECT_TRUE(RunAutoSegmentation(*doc, o, page, std::string(), DefaultAutoSegmentationServices()));
    EXPECT_EQ(NoWorkLost::At(*doc, 100, 100, 100), 99);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(NamesIn(t.m_dir.path().toStdString()), (std::set<std::string>{"head.vmr"}));

    // A run with a stage ends with the volume the user saw, edits and all.
    o.m_bSmoothWM = true;
    EXPECT_TRUE(RunAutoSegmentation(*doc, o, page, std::string(), DefaultAutoSegmentationServices()));
    EXPECT_EQ(NoWorkLost::At(*doc, 100, 100, 100), 99);
    EXPECT_TRUE(doc->IsModified());
}

// 3. Edits of the secondary volume (Mark under F8) have their own changed
// state: closing asks to save the secondary volume, and Yes writes it. Before:
// the question named p.vmr, Yes rewrote p.vmr unchanged and the marks were
// saved nowhere.
void SecondaryVolumeEditsAreSavedOnYes(NoWorkLost& t)
{
    t.Start();
    std::string anatomy, secondary;
    CGyroluxDoc* doc = t.OpenWithSecondaryShown(anatomy, secondary);
    ASSERT_NE(doc, nullptr);
    gy::SegmentationPageValues page;
    page.nRangeMin = 200;
    page.nRangeMax = 250;
    SegmentationMark(page, *doc);
    EXPECT_EQ(NoWorkLost::SecondaryAt(*doc, 16, 30, 30), 235) << "the border of the secondary block is marked";
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->IsSecondaryVolumeModified());

    const std::string anatomyBytes = ReadBytes(anatomy);
    MessageRecorder rec;
    rec.AnswerEvery("Save changes to ", IDYES);
    doc->OnFileClose();
    EXPECT_EQ(NoWorkLost::Texts(rec), (std::vector<std::string>{"Save changes to the secondary volume " + secondary + "?"}));
    const Voxels kept = FileVoxels(secondary);
    ASSERT_EQ(kept.size(), 64u * 64 * 64);
    EXPECT_EQ(kept[(30u * 64 + 30) * 64 + 16], 235);
    EXPECT_EQ(ReadBytes(anatomy), anatomyBytes);
}

// 4. The brush paints the volume shown: the secondary volume under F8.
// Before: it painted the hidden anatomy, and File > Save wrote the stroke
// into p.vmr.
void TheBrushPaintsTheVolumeShown(NoWorkLost& t)
{
    t.Start();
    std::string anatomy, secondary;
    CGyroluxDoc* doc = t.OpenWithSecondaryShown(anatomy, secondary);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CGyroluxView*>(doc->GetView());
    ASSERT_NE(view, nullptr);
    const QPoint p = NoWorkLost::FirstQuadrantPoint(*doc, *view);
    ASSERT_GE(p.x(), 0);
    doc->m_bPaintMode = 1;
    doc->m_nPaintValue = 240;
    doc->m_nBrushSize = 2;
    NoWorkLost::Click(*view, p);
    const std::size_t n = 64u * 64 * 64;
    const std::size_t painted =
        static_cast<std::size_t>(std::count(doc->m_pSecondaryVMR, doc->m_pSecondaryVMR + n, std::uint8_t(240)));
    EXPECT_GT(painted, 0u) << "the stroke is in the volume shown";
    EXPECT_EQ(NoWorkLost::Anatomy(*doc), FileVoxels(anatomy)) << "the hidden anatomy is untouched";
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->IsSecondaryVolumeModified());
    ASSERT_TRUE(doc->OnFileSave());
    const Voxels written = FileVoxels(anatomy);
    EXPECT_EQ(std::count(written.begin(), written.end(), std::uint8_t(240)), 0);
}

// 5. A morphed mesh has unsaved changes: loading another mesh, closing the
// surface window and exiting ask first, and Yes writes the morphed mesh.
// Before: none of them asked; the morph was written nowhere.
void MeshChangesAreAskedAbout(NoWorkLost& t)
{
    t.Start();
    CGyroluxDoc* doc = t.Open(t.Volume("head.vmr", 64, NoWorkLost::Block(200, 40)));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(DocSwitchToSurfaceModule(*doc));
    COpenGLView* view = SurfaceViewOf(*doc);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(DocCreateSphereMesh(*doc));
    // A new mesh is named with its document.
    const std::vector<UnsavedWork> fresh = doc->GetUnsavedWork(kUnsavedMesh);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].name, "mesh 1 of the surface window of head.vmr (not saved yet)");
    const std::string other = t.File("other.srf"), sphere = t.File("sphere.srf");
    ASSERT_TRUE(DocSaveMesh(*doc, other));
    ASSERT_TRUE(DocSaveMesh(*doc, sphere));
    const float before = view->m_pMeshes[0].VertexX[0];
    ASSERT_TRUE(DocMorphMesh(*doc, 50, 0, 0.5f, 0.0f, 100, 1));
    const float morphed = view->m_pMeshes[0].VertexX[0];
    ASSERT_NE(morphed, before);
    const std::string question = "Save changes to the mesh " + sphere + " of the surface window?";

    MessageRecorder rec;
    rec.Answer(IDCANCEL);
    EXPECT_FALSE(DocLoadMesh(*doc, other)) << "loading replaces every mesh";
    EXPECT_EQ(NoWorkLost::Texts(rec), std::vector<std::string>{question});
    EXPECT_EQ(view->m_pMeshes[0].VertexX[0], morphed);

    QWidget* frame = view->parentWidget();
    rec.Clear();
    rec.Answer(IDCANCEL);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(NoWorkLost::Texts(rec), std::vector<std::string>{question});
    rec.Clear();
    rec.Answer(IDCANCEL);
    EXPECT_FALSE(GetMainFrame()->close());
    EXPECT_EQ(NoWorkLost::Texts(rec), std::vector<std::string>{question});

    rec.Clear();
    rec.Answer(IDYES);
    const QPointer<COpenGLView> gone(view);
    EXPECT_TRUE(frame->close());
    SurfaceMesh read;
    SrfFileInfo info;
    std::string message;
    ASSERT_TRUE(ReadSrfFile(sphere, read, info, message)) << message;
    EXPECT_EQ(read.VertexX[0], morphed);
}

// 6. The protocol edited, the GLM fitted and the maps computed have a changed
// state that a close asks about (Yes saves the protocol to its file); the
// script editor's close button asks about typed text. Before: all of them
// were dropped without a question.
void ProtocolGlmMapsAndScriptTextAreAskedAbout(NoWorkLost& t)
{
    t.Start();
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatVtc(doc, dir, 6, 5, 4, stattest::kPlantVolumes, stattest::PlantedCourses(), true));
    doc.m_fTR = 2000.0f;
    doc.m_strFileName = "head.vmr";
    doc.ClearProtocol();
    doc.AddProtocolCondition("Rest");
    doc.AddProtocolInterval(doc.AddProtocolCondition("Task"), 9, 16);
    std::string message;
    ASSERT_TRUE(gy::RunGLMFromProtocol(doc, message)) << message;
    doc.m_pReferenceTC = stattest::PlantReferenceCourse();
    ASSERT_TRUE(ComputeCorrelationMaps(doc, 2));

    MessageRecorder rec;
    rec.AnswerEvery("Save changes to ", IDNO);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(rec.Has("Save changes to the stimulation protocol (not saved yet)?")) << rec.LastText();
    EXPECT_TRUE(rec.Has("Save changes to the GLM fitted to head.vmr (not saved yet)?"));
    EXPECT_TRUE(rec.Has("Save changes to the maps computed for head.vmr (not saved yet)?"));
    EXPECT_EQ(rec.Count(), 3u);

    // A protocol read from its file and edited: Yes writes it there.
    const std::string prt = dir.File("task.prt");
    {
        std::ofstream(prt) << "\nFileVersion:        2\n\nResolutionOfTime:   Volumes\n\nExperiment:         x\n\n"
                              "BackgroundColor:    0 0 0\nTextColor:          255 255 255\nTimeCourseColor:    255 "
                              "255 255\nTimeCourseThick:    3\nReferenceFuncColor: 0 0 80\nReferenceFuncThick: 3\n\n"
                              "NrOfConditions:  1\n\nTask\n1\n   9   16\nColor: 255 0 0\n";
    }
    rec.Clear();
    ASSERT_TRUE(doc.ReadProtocolFile(prt)) << rec.LastText();
    doc.AddProtocolInterval(0, 40, 48);
    MessageRecorder yes;
    yes.AnswerEvery("Save changes to the stimulation protocol", IDYES);
    yes.AnswerEvery("Save changes to ", IDNO);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(yes.Has("Save changes to the stimulation protocol " + prt + "?")) << yes.LastText();
    EXPECT_NE(ReadBytes(prt).find("  40   48"), std::string::npos) << ReadBytes(prt);

    // The script editor: its close button asks; Cancel keeps it open, Yes saves.
    const std::string script = t.File("s.js");
    std::ofstream(script) << "var a = 1;\n";
    CScriptEditorDlg editor;
    editor.m_strFileToOpen = script;
    ASSERT_TRUE(editor.OnInitDialog());
    editor.show();
    editor.Editor()->SetText(QStringLiteral("var a = 2;\n"));
    MessageRecorder close;
    close.Answer(IDCANCEL);
    editor.close();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(close.Has("Save changes to " + script + "?")) << close.LastText();
    close.Answer(IDYES);
    editor.close();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_NE(ReadBytes(script).find("var a = 2;"), std::string::npos);
}

// 7. "Reload all" asks before it throws unsaved voxel edits away, and a
// volume read again from its own file has nothing to save. Before: the edits
// went at once, and the volume was marked modified although it was its file.
void ReloadAllAsks(NoWorkLost& t)
{
    t.Start();
    const std::string head = t.Volume("head.vmr", 64, NoWorkLost::Block(200, 40));
    CGyroluxDoc* doc = t.Open(head);
    ASSERT_NE(doc, nullptr);
    NoWorkLost::At(*doc, 20, 20, 20) = 99;
    doc->SetModifiedFlag(true);
    MessageRecorder rec;
    rec.Answer(IDCANCEL);
    EXPECT_FALSE(SegmentationReloadAll(*doc, head));
    EXPECT_EQ(NoWorkLost::Texts(rec), std::vector<std::string>{"Save changes to " + head + "?"});
    EXPECT_EQ(NoWorkLost::At(*doc, 20, 20, 20), 99);
    EXPECT_TRUE(doc->IsModified());
    rec.Answer(IDNO);
    EXPECT_TRUE(SegmentationReloadAll(*doc, head));
    EXPECT_EQ(NoWorkLost::At(*doc, 20, 20, 20), 200);
    EXPECT_FALSE(doc->IsModified());
}

// 8a. SIGTERM ends the program in order: the unsaved volume is kept beside
// its file under a name that says so, the settings changed while it ran are
// written, and the next start names the copy. Before: status 143 at once, no
// copy, the settings of the session lost.
void TerminationKeepsTheWorkAndTheSettings(NoWorkLost& t)
{
    const std::string head = t.Volume("t.vmr", 64, NoWorkLost::Block(200, 40));
    ASSERT_NO_FATAL_FAILURE(EndChildProgramBySignal("edit", t.m_dir.path().toStdString()));

    // The copy beside the file, with the unsaved voxel.
    std::string copy;
    for (const std::string& name : NamesIn(t.m_dir.path().toStdString()))
        if (name.rfind("t.unsaved-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".vmr")
            copy = t.File(name);
    ASSERT_FALSE(copy.empty()) << "no copy kept";
    const Voxels kept = FileVoxels(copy);
    ASSERT_EQ(kept.size(), 64u * 64 * 64);
    EXPECT_EQ(kept[(1u * 64 + 1) * 64 + 1], 99);
    EXPECT_EQ(FileVoxels(head)[(1u * 64 + 1) * 64 + 1], 40) << "the file itself is not written without a question";

    // The settings of the session were written.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sulcanet"),
                       QStringLiteral("Gyrolux"));
    EXPECT_EQ(settings.value(QStringLiteral("Settings/DefaultCreateType")).toString(), QStringLiteral("ANALYZE"));

    // The next start names the copy, once.
    GetAppProfile().Flush();
    MessageRecorder rec;
    t.Start();
    std::string told;
    for (const std::string& text : NoWorkLost::Texts(rec))
        if (text.rfind("INFO: Gyrolux ended", 0) == 0)
            told = text;
    EXPECT_NE(told.find(copy), std::string::npos) << told;
    EXPECT_NE(told.find("SIGTERM"), std::string::npos) << told;
    EXPECT_TRUE(TakeKeptWorkMessage(GetAppProfile()).empty());
}

// 8b. The session manager's request to save is answered as at Exit where
// someone can answer (Cancel cancels the logout; Yes saves), and where nobody
// can, the unsaved work is kept in a copy. Before: nothing handled it.
void SessionManagerRequestIsAnsweredAsAtExit(NoWorkLost& t)
{
    t.Start();
    const std::string head = t.Volume("t.vmr", 64, NoWorkLost::Block(200, 40));
    CGyroluxDoc* doc = t.Open(head);
    ASSERT_NE(doc, nullptr);
    NoWorkLost::At(*doc, 1, 1, 1) = 99;
    doc->SetModifiedFlag(true);
    MessageRecorder rec;
    rec.Answer(IDCANCEL);
    EXPECT_FALSE(t.m_app->CommitSession(true)) << "Cancel cancels the logout";
    EXPECT_EQ(NoWorkLost::Texts(rec), std::vector<std::string>{"Save changes to " + head + "?"});
    rec.Answer(IDYES);
    EXPECT_TRUE(t.m_app->CommitSession(true));
    EXPECT_EQ(FileVoxels(head)[(1u * 64 + 1) * 64 + 1], 99);

    // Nobody to answer: a copy, and the file as it was.
    NoWorkLost::At(*doc, 2, 2, 2) = 77;
    doc->SetModifiedFlag(true);
    rec.Clear();
    EXPECT_TRUE(t.m_app->CommitSession(false));
    EXPECT_FALSE(rec.Has("Save changes to"));
    EXPECT_EQ(FileVoxels(head)[(2u * 64 + 2) * 64 + 2], 40);
    int copies = 0;
    for (const std::string& name : NamesIn(t.m_dir.path().toStdString()))
        if (name.rfind("t.unsaved-", 0) == 0) {
            ++copies;
            EXPECT_EQ(FileVoxels(t.File(name))[(2u * 64 + 2) * 64 + 2], 77);
        }
    EXPECT_EQ(copies, 1);
}

// 8c. Settings are written when they change, not only when the main window
// goes. Before: a setting changed while the program ran was in no file until
// its end.
void SettingsAreWrittenWhenTheyChange(NoWorkLost& t)
{
    t.Start();
    g_strDefaultCreateType = "GE";
    ASSERT_TRUE(GetMainFrame()->Commands().Execute(ID_VIEW_TOOLBOX));
    QCoreApplication::processEvents();
    GetAppProfile().Flush();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sulcanet"),
                       QStringLiteral("Gyrolux"));
    EXPECT_EQ(settings.value(QStringLiteral("Settings/DefaultCreateType")).toString(), QStringLiteral("GE"));
}

// 9. A save checks that the file is still the one the document read: the
// save of another program (another Gyrolux) is not replaced without a
// question, and an unattended save is refused with the reason. Before: the
// later save silently replaced the earlier one.
void ASaveChecksTheFileIsStillTheOneRead(NoWorkLost& t)
{
    t.Start();
    const std::string path = t.Volume("t.vmr", 64, NoWorkLost::Block(200, 40));
    CGyroluxDoc* a = t.Open(path);
    ASSERT_NE(a, nullptr);
    NoWorkLost::At(*a, 1, 1, 1) = 11;
    a->SetModifiedFlag(true);
    {
        // The other program: it opens the file, sets (2,2,2) and saves.
        CGyroluxDoc b;
        ASSERT_TRUE(b.OnOpenDocument(path));
        NoWorkLost::At(b, 2, 2, 2) = 22;
        ASSERT_TRUE(b.DoSave(path));
    }
    MessageRecorder rec;
    rec.Answer(IDNO);
    EXPECT_FALSE(a->DoSave(path));
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.LastText().rfind("WARNING: The file > " + path + " < was changed on the disk", 0), 0u)
        << rec.LastText();
    EXPECT_EQ(FileVoxels(path)[(2u * 64 + 2) * 64 + 2], 22) << "the other save is kept";
    EXPECT_TRUE(a->IsModified());

    // Unattended: refused, with the reason for the caller.
    SetDialogsRefused(true);
    EXPECT_FALSE(a->DoSave(path));
    SetDialogsRefused(false);
    EXPECT_EQ(a->m_strSaveRefusal.rfind("ERROR: The document t.vmr was not saved", 0), 0u) << a->m_strSaveRefusal;
    EXPECT_EQ(FileVoxels(path)[(2u * 64 + 2) * 64 + 2], 22);

    // Yes replaces it, and the file is the document's again.
    rec.Answer(IDYES);
    EXPECT_TRUE(a->DoSave(path));
    EXPECT_EQ(FileVoxels(path)[(1u * 64 + 1) * 64 + 1], 11);
    rec.Clear();
    NoWorkLost::At(*a, 3, 3, 3) = 33;
    EXPECT_TRUE(a->DoSave(path));
    EXPECT_EQ(rec.Count(), 0u);
}

// 10. A settings file that cannot be read or written is named once, with what
// was kept; what cannot be read is not written back. Before: the program
// said nothing, kept junk as keys and lost the session's settings silently.
void SettingsThatCannotBeReadOrWrittenAreNamed(NoWorkLost& t)
{
    // One file for each case: stores of one file in one process share what
    // they have not written yet.
    std::string ini;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* told;      // part of the message
        const char* keptKey;   // a key whose value stays ("" none)
        const char* goneText;  // text the rewritten file no longer holds ("" none)
    };
    std::string noise;
    for (int i = 0; i < 300; ++i)
        noise += static_cast<char>((i * 131 + 7) % 256);
    const Case cases[] = {
        {"random bytes", [&] { std::ofstream(ini, std::ios::binary) << noise; }, "holds no settings text", "", ""},
        {"junk lines",
         [&] { std::ofstream(ini) << "[Settings]\nDefaultCreateType=ANALYZE\njunk line here\n"; },
         "line 3: \"junk line here\"", "ANALYZE", "junk line here"},
        {"a truncated file", [&] { std::ofstream(ini) << "[Settings]\nDefaultCreateType=ANALYZE\nWorkingDirec"; },
         "line 3: \"WorkingDirec\"", "ANALYZE", "WorkingDirec"},
        {"a folder", [&] { fs::create_directories(ini); }, "can not be read (it is a folder", "", ""},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini = t.File("Gyrolux-" + std::to_string(++number) + ".conf");
        c.make();
        {
            CQtProfileStore store(ini);
            const std::string told = store.TakeProblems();
            EXPECT_NE(told.find(ini), std::string::npos) << told;
            EXPECT_NE(told.find(c.told), std::string::npos) << told;
            EXPECT_TRUE(store.TakeProblems().empty()) << "told once";
            if (*c.keptKey) {
                EXPECT_EQ(store.GetProfileString("Settings", "DefaultCreateType", ""), c.keptKey);
            }
            store.WriteProfileString("Settings", "DefaultOpenType", ".fmr");
            store.Flush();
        }
        if (*c.goneText) {
            EXPECT_EQ(ReadBytes(ini).find(c.goneText), std::string::npos) << ReadBytes(ini);
        }
        if (std::string(c.what) == "random bytes") {
            EXPECT_FALSE(ScanProfileText(ReadBytes(ini)).binary) << "written anew";
        }
    }

    // The program names the problem at its start.
    ini = t.File("Gyrolux.conf");
    std::ofstream(ini) << "[Settings]\njunk\n";
    CQtProfileStore store(ini);
    SetAppProfileOverride(&store);
    MessageRecorder rec;
    t.Start();
    EXPECT_TRUE(rec.Has("WARNING: 1 line of the settings file > " + ini + " < is no settings"))
        << rec.LastText();
    t.m_app->ExitInstance();
    t.m_app.reset();
    SetAppProfileOverride(nullptr);

    // A settings file the user may not write: named when the settings are
    // written (a child process under another user's number).
    const std::string shared = t.File("shared");
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    const std::string readOnly = shared + "/Gyrolux.conf";
    std::ofstream(readOnly) << "[Settings]\nDefaultOpenType=.vmr\n";
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(77);
        CQtProfileStore other(readOnly);
        other.WriteProfileString("Settings", "DefaultOpenType", ".fmr");
        other.Flush();
        const std::string told = other.TakeProblems();
        ::_exit(told.find("can not be written to > " + readOnly) != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no other user's number can be taken here (not run as root)";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unwritable file was not named";
}

// A functional run of two 8 x 8 slices of 16 volumes whose values vary in
// time (a temporal filter changes them): folder/<name>.fmr, slice files
// folder/<prefix>1.stc and 2.
std::string WriteRun(const std::string& folder, const std::string& name, const std::string& prefix)
{
    std::string slice;
    for (unsigned v : {8u, 8u})
        slice += {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    for (int v = 0; v < 16; ++v)
        for (int i = 0; i < 64; ++i) {
            const unsigned value = 1000u + static_cast<unsigned>((v * 37 + i * 11) % 97) * 5u;
            slice += {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
        }
    for (int n = 1; n <= 2; ++n)
        std::ofstream(folder + "/" + prefix + std::to_string(n) + ".stc", std::ios::binary) << slice;
    FmrHeader h;
    h.nVolumes = 16;
    h.nSlices = 2;
    h.strPrefix = prefix;
    h.nDimX = h.nDimY = 8;
    h.nLayoutColumns = h.nLayoutRows = 2;
    h.nZoomLevel = 1;
    h.fTR = 2000;
    std::ofstream(folder + "/" + name, std::ios::binary) << FormatFmrHeader(h);
    return folder + "/" + name;
}

// 11. A run saved under another name is a run of its own: its slice files
// are copied under the new name's prefix, in its folder, so that a step on
// the copy leaves the original's slice files as they were; slice files
// another header names are rewritten only with a Yes (refused with nobody to
// answer). Before: both headers said "Prefix: r2-", an in-place step on the
// copy rewrote r2.fmr's slices, and a copy in another folder had no slice
// files ("Can not open .stc file!").
void ARunsCopyOwnsItsSliceFiles(NoWorkLost& t)
{
    t.Start();
    const std::string folder = t.m_dir.path().toStdString();
    const std::string original = WriteRun(folder, "r2.fmr", "r2-");
    const std::string slice1 = ReadBytes(folder + "/r2-1.stc"), slice2 = ReadBytes(folder + "/r2-2.stc");
    CGyroluxDoc* doc = t.Open(original);
    ASSERT_NE(doc, nullptr);
    MessageRecorder rec;

    // Save As in the same folder (as the script's SaveAs), then a step in place.
    const std::string copy = folder + "/r2_copy.fmr";
    ASSERT_TRUE(doc->OnSaveDocument(copy)) << rec.LastText();
    doc->SetPathName(copy);
    EXPECT_EQ(doc->m_strPrefix, "r2_copy-");
    FmrHeader written;
    ASSERT_EQ(ReadFmrHeaderFile(copy, written).status, FmrReadStatus::Ok);
    EXPECT_EQ(written.strPrefix, "r2_copy-");
    EXPECT_EQ(ReadBytes(folder + "/r2_copy-1.stc"), slice1);
    EXPECT_EQ(ReadBytes(folder + "/r2_copy-2.stc"), slice2);
    SetDialogsRefused(true);
    EXPECT_TRUE(DocTemporalSmoothingFD2D(*doc, 0, 3, {}, {})) << rec.LastText();
    SetDialogsRefused(false);
    EXPECT_NE(ReadBytes(folder + "/r2_copy-1.stc"), slice1) << "the step changed the copy";
    EXPECT_EQ(ReadBytes(folder + "/r2-1.stc"), slice1) << "the original's slice files are as they were";
    EXPECT_EQ(ReadBytes(folder + "/r2-2.stc"), slice2);

    // Into another folder: the slice files go there, and a step runs there.
    const std::string other = folder + "/other";
    fs::create_directories(other);
    ASSERT_TRUE(doc->OnSaveDocument(other + "/r2.fmr")) << rec.LastText();
    doc->SetPathName(other + "/r2.fmr");
    EXPECT_TRUE(fs::exists(other + "/r2-1.stc") && fs::exists(other + "/r2-2.stc"));
    SetDialogsRefused(true);
    EXPECT_TRUE(DocTemporalSmoothingFD2D(*doc, 0, 2, {}, {})) << rec.LastText();
    SetDialogsRefused(false);
    EXPECT_EQ(ReadBytes(folder + "/r2-1.stc"), slice1);

    // Slice files another header names: a Save As onto them and a step in
    // place are refused with nobody to answer, and nothing changes.
    const std::string shared = WriteRun(folder, "twin.fmr", "r2-");
    CGyroluxDoc* first = t.Open(original);
    ASSERT_NE(first, nullptr);
    SetDialogsRefused(true);
    rec.Clear();
    rec.AnswerEvery("WARNING: ", IDNO);  // as nobody answers
    EXPECT_FALSE(DocTemporalSmoothingFD2D(*first, 0, 3, {}, {}));
    bool named = false;
    for (const std::string& text : NoWorkLost::Texts(rec))
        named = named || text.find("are also the slice files of:\n    " + shared) != std::string::npos;
    EXPECT_TRUE(named) << rec.LastText();
    EXPECT_EQ(ReadBytes(folder + "/r2-1.stc"), slice1);
    const std::string copyBytes = ReadBytes(folder + "/r2_copy-1.stc");
    EXPECT_FALSE(first->OnSaveDocument(copy)) << "r2_copy's slice files stand there";
    EXPECT_NE(first->m_strSaveRefusal.find("was not saved"), std::string::npos) << first->m_strSaveRefusal;
    SetDialogsRefused(false);
    EXPECT_EQ(ReadBytes(folder + "/r2_copy-1.stc"), copyBytes);
    EXPECT_EQ(first->m_strFMRPath, original);

    // Not over the file another open document holds (its own save would be
    // refused as another program's afterwards).
    rec.Clear();
    EXPECT_FALSE(first->OnSaveDocument(other + "/r2.fmr"));
    EXPECT_NE(first->m_strSaveRefusal.find("another open document holds that file"), std::string::npos)
        << first->m_strSaveRefusal;
    ASSERT_TRUE(doc->DoSave(doc->m_strFMRPath)) << rec.LastText();

    // A volume saved under another name as a script saves it: its volume
    // tools follow the new name.
    CGyroluxDoc* volume = t.Open(t.Volume("head.vmr", 16, NoWorkLost::Block(200, 40)));
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(volume->m_p3DToolsFrame, nullptr);
    ASSERT_TRUE(volume->OnSaveDocument(t.File("renamed.vmr"))) << rec.LastText();
    EXPECT_EQ(volume->m_p3DToolsFrame->windowTitle(), QStringLiteral("3D Volume Tools - renamed.vmr"));
}

// 12. After the session manager's checkpoint, SIGTERM keeps what is unsaved
// then (an edit made after the checkpoint too); the checkpoint's copy is
// superseded by the later copy, and by a save, so that the next start offers
// only the newest. Before: SIGTERM after the checkpoint wrote only the
// settings; the edit after it was in no file, and the old copy was offered.
void TheCheckpointIsSupersededBySignalAndSave(NoWorkLost& t)
{
    const std::string folder = t.m_dir.path().toStdString();
    t.Volume("t.vmr", 64, NoWorkLost::Block(200, 40));
    ASSERT_NO_FATAL_FAILURE(EndChildProgramBySignal("checkpoint", folder));
    const std::vector<std::string> copies = NamesStartingWith(folder, "t.unsaved-");
    ASSERT_EQ(copies.size(), 1u) << "the checkpoint's copy is superseded by the signal's";
    const Voxels kept = FileVoxels(t.File(copies[0]));
    ASSERT_EQ(kept.size(), 64u * 64 * 64);
    EXPECT_EQ(kept[(1u * 64 + 1) * 64 + 1], 11);
    EXPECT_EQ(kept[(2u * 64 + 2) * 64 + 2], 22) << "the edit after the checkpoint is kept";
    GetAppProfile().Flush();
    const std::string told = TakeKeptWorkMessage(GetAppProfile());
    EXPECT_NE(told.find(t.File(copies[0])), std::string::npos) << told;
    EXPECT_EQ(told.find("\n        kept in "), told.rfind("\n        kept in ")) << "one copy is offered: " << told;

    // In one program: a checkpoint, then a save; the next checkpoint finds
    // nothing unsaved, and the first copy is no longer offered.
    fs::remove(t.File(copies[0]));
    t.Start();
    CGyroluxDoc* doc = t.Open(t.File("t.vmr"));
    ASSERT_NE(doc, nullptr);
    NoWorkLost::At(*doc, 3, 3, 3) = 33;
    doc->SetModifiedFlag(true);
    EXPECT_TRUE(t.m_app->CommitSession(false));
    ASSERT_EQ(NamesStartingWith(folder, "t.unsaved-").size(), 1u);
    ASSERT_TRUE(doc->DoSave(t.File("t.vmr")));
    EXPECT_TRUE(t.m_app->CommitSession(false));
    EXPECT_TRUE(NamesStartingWith(folder, "t.unsaved-").empty()) << "the save superseded the copy";
    EXPECT_TRUE(TakeKeptWorkMessage(GetAppProfile()).empty());
}

// 13. The connection to the session manager lost (it ended): the work is
// kept, not ended without a word by the library's default handler. Before:
// "ICE default IO error handler doing an exit()", no copy.
void SessionManagerLossKeepsTheWork(NoWorkLost& t)
{
    // The library the window system's session management loads.
    void* ice = ::dlopen("libICE.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (!ice)
        GTEST_SKIP() << "no libICE here";
    using Handler = void (*)(void*);
    auto setHandler = reinterpret_cast<Handler (*)(Handler)>(::dlsym(ice, "IceSetIOErrorHandler"));
    ASSERT_NE(setHandler, nullptr);
    t.Start();
    const std::string head = t.Volume("t.vmr", 64, NoWorkLost::Block(200, 40));
    CGyroluxDoc* doc = t.Open(head);
    ASSERT_NE(doc, nullptr);
    NoWorkLost::At(*doc, 4, 4, 4) = 44;
    doc->SetModifiedFlag(true);
    // The handler installed, called as the library calls it on a broken connection.
    const Handler installed = setHandler(nullptr);
    ASSERT_NE(installed, nullptr);
    installed(nullptr);
    const std::vector<std::string> copies = NamesStartingWith(t.m_dir.path().toStdString(), "t.unsaved-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(FileVoxels(t.File(copies[0]))[(4u * 64 + 4) * 64 + 4], 44);
    EXPECT_EQ(FileVoxels(head)[(4u * 64 + 4) * 64 + 4], 40);
}

// 14. Two programs ending in the same second keep their work under names of
// their own, beside the file and in the data folder's unsaved/ folder (two
// GLMs of the same name). Before: both took "t.unsaved-<time>.vmr"; one file
// held one program's work.
void TwoProgramsEndingAtOnceKeepBoth(NoWorkLost& t)
{
    const std::string folder = t.m_dir.path().toStdString();
    const std::string fallback = t.File("unsaved");
    const std::time_t when = std::time(nullptr);
    struct Case {
        const char* what;
        std::string file;  // the work's file ("" none: into the unsaved/ folder)
        std::string folder;
    };
    const Case cases[] = {{"beside its file", folder + "/t.vmr", folder},
                          {"in the unsaved folder", std::string(), fallback}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.folder);
        const std::size_t before = NamesIn(c.folder).size();
        int chosen[2], go[2];
        ASSERT_EQ(::pipe(chosen), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int n = 1; n <= 2; ++n) {
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Each writes its copy only when both have chosen a name.
                UnsavedWork w;
                w.name = "the GLM fitted to r2.fmr (not saved yet)";
                w.file = c.file;
                w.extension = ".vmr";
                w.keep = [&](const std::string& path) {
                    const char b = 'c';
                    char g = 0;
                    if (::write(chosen[1], &b, 1) != 1 || ::read(go[0], &g, 1) != 1)
                        return false;
                    std::ofstream out(path);
                    out << "work of program " << n;
                    return static_cast<bool>(out);
                };
                const std::vector<KeptWork> kept = KeepUnsavedWork({w}, when, fallback);
                ::_exit(kept.size() == 1 && !kept[0].path.empty() ? 0 : 1);
            }
            children.push_back(child);
        }
        char b = 0;
        for (int n = 0; n < 2; ++n)
            ASSERT_EQ(::read(chosen[0], &b, 1), 1);
        ASSERT_EQ(::write(go[1], "gg", 2), 2);
        for (pid_t child : children) {
            const int status = WaitForChild(child, 30);
            EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (int fd : {chosen[0], chosen[1], go[0], go[1]})
            ::close(fd);
        std::set<std::string> works;
        for (const std::string& name : NamesIn(c.folder))
            if (name.find(".unsaved-") != std::string::npos)
                works.insert(ReadBytes(c.folder + "/" + name));
        EXPECT_EQ(NamesIn(c.folder).size(), before + 2);
        EXPECT_EQ(works, (std::set<std::string>{"work of program 1", "work of program 2"}));
    }
}

// 15. A termination signal during an unattended start-up script (offscreen)
// is acted on at once: the work is kept, the script does not go on, and the
// program ends with 143 and says so. Before: the script slept on to its end,
// closed the volume answering No (no copy) and said "exit code 0".
void SignalDuringAStartUpScriptKeepsTheWork(NoWorkLost& t)
{
    const std::string folder = t.m_dir.path().toStdString();
    const std::string head = t.Volume("t.vmr", 64, NoWorkLost::Block(200, 40));
    const fs::path home = t.File("home");
    fs::create_directories(home / ".config" / "Sulcanet");
    fs::permissions(home, fs::perms::owner_all);  // it is the program's runtime folder too
    const std::string first = t.File("first.txt"), second = t.File("second.txt");
    std::ofstream(home / "start.js")
        << "var app = new ActiveXObject('Gyrolux.1');\n"
           "var doc = app.OpenDocument('" << head << "');\n"
           "doc.SetVoxelIntensity(1, 1, 1, 99);\n"
           "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
           "var f = fso.CreateTextFile('" << first << "', true); f.Close();\n"
           "for (var i = 0; i < 10; ++i) app.Sleep(60000);\n"
           "f = fso.CreateTextFile('" << second << "', true); f.Close();\n";
    std::ofstream(home / ".config" / "Sulcanet" / "Gyrolux.conf")
        << "[Settings]\nStartUpScript=" << (home / "start.js").string() << "\n";
    const std::string errors = t.File("stderr.txt");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
                              "XDG_DATA_HOME", "GY_TEST_SETTINGS_DIR"})
            ::unsetenv(v);
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
            ::dup2(fd, 2);
        ::execl(GY_PROGRAM_PATH, GY_PROGRAM_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The script has changed the voxel and written its first marker.
    for (int i = 0; i < 1200 && !fs::exists(first); ++i)
        ::usleep(50000);
    ASSERT_TRUE(fs::exists(first)) << ReadBytes(errors);
    ::kill(child, SIGTERM);
    const int status = WaitForChild(child, 30);
    ASSERT_NE(status, -1) << "the program did not end: " << ReadBytes(errors);
    ASSERT_TRUE(WIFEXITED(status)) << ReadBytes(errors);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << ReadBytes(errors);
    EXPECT_FALSE(fs::exists(second)) << "the script went on";
    const std::vector<std::string> copies = NamesStartingWith(folder, "t.unsaved-");
    ASSERT_EQ(copies.size(), 1u) << ReadBytes(errors);
    EXPECT_EQ(FileVoxels(t.File(copies[0]))[(1u * 64 + 1) * 64 + 1], 99);
    EXPECT_EQ(FileVoxels(head)[(1u * 64 + 1) * 64 + 1], 40);
    EXPECT_EQ(ReadBytes(errors).find("exit code 0"), std::string::npos) << ReadBytes(errors);
    EXPECT_NE(ReadBytes(errors).find("the program ends with exit code 143"), std::string::npos) << ReadBytes(errors);
}

// 16. Two files of one name in two folders: every piece of their work (the
// name Exit asks by, and a kept copy is recorded and told by) and their
// windows in the Window menu are named with the folder; a name no other file
// shares stays short.
// Before: "the maps computed for t.vmr (not saved yet)" twice, "1 t.vmr" and
// "2 t.vmr".
void WorkOfTwoFilesOfOneNameIsToldApartByFolder(NoWorkLost& t)
{
    t.Start();
    const std::string folder = t.m_dir.path().toStdString();
    fs::create_directories(t.File("a"));
    fs::create_directories(t.File("b"));
    const std::string a = t.Volume("a/t.vmr", 64, NoWorkLost::Block(200, 40));
    const std::string b = t.Volume("b/t.vmr", 64, NoWorkLost::Block(200, 40));
    const std::string u = t.Volume("u.vmr", 64, NoWorkLost::Block(200, 40));
    std::vector<CGyroluxDoc*> docs;
    for (const std::string& path : {a, b, u}) {
        docs.push_back(t.Open(path));
        ASSERT_NE(docs.back(), nullptr) << path;
        docs.back()->m_bMapsUnsaved = 1;
    }
    std::vector<std::string> names;
    for (const UnsavedWork& w : t.m_app->GetUnsavedWork())
        names.push_back(w.name);
    const std::vector<std::string> expected = {"the maps computed for " + a + " (not saved yet)",
                                               "the maps computed for " + b + " (not saved yet)",
                                               "the maps computed for u.vmr (not saved yet)"};
    EXPECT_EQ(names, expected);

    // Exit asks about each by that name.
    MessageRecorder rec;
    rec.AnswerEvery("Save changes to ", IDNO);
    EXPECT_TRUE(t.m_app->GetDocManager()->SaveAllModified());
    std::vector<std::string> questions;
    for (const std::string& name : expected)
        questions.push_back("Save changes to " + name + "?");
    EXPECT_EQ(NoWorkLost::Texts(rec), questions);

    // The Window menu lists the two windows by folder, the third by name.
    QMenu* menu = GetMainFrame()->menuBar()->findChild<QMenu*>(QStringLiteral("WindowMenu"));
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    std::vector<std::string> entries;
    for (QAction* action : menu->actions())
        if (action->property("gyWindowListEntry").toBool())
            entries.push_back(action->text().toStdString());
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].rfind("&1 ", 0) == 0 && endsWith(entries[0], " " + a)) << entries[0];
    EXPECT_TRUE(entries[1].rfind("&2 ", 0) == 0 && endsWith(entries[1], " " + b)) << entries[1];
    EXPECT_TRUE(entries[2].rfind("&3 ", 0) == 0 && endsWith(entries[2], " u.vmr")) << entries[2];
    EXPECT_EQ(entries[2].find(folder), std::string::npos) << entries[2];

    // With one of the two closed, the other's name is short again.
    docs[1]->OnCloseDocument();
    names.clear();
    for (const UnsavedWork& w : t.m_app->GetUnsavedWork())
        names.push_back(w.name);
    EXPECT_EQ(names, (std::vector<std::string>{"the maps computed for t.vmr (not saved yet)",
                                               "the maps computed for u.vmr (not saved yet)"}));
}

// 17. A run and its protocol both unsaved: the run's kept copy names the
// protocol's kept copy, which holds the unsaved protocol; the run itself
// still names its protocol's file. Before: the copy named the original
// protocol, without the unsaved interval.
void TheCopyOfARunNamesItsProtocolsCopy(NoWorkLost& t)
{
    t.Start();
    const std::string folder = t.m_dir.path().toStdString();
    const std::string run = WriteRun(folder, "r2.fmr", "r2-");
    const std::string prt = folder + "/task.prt";
    std::ofstream(prt) << "\nFileVersion:        2\n\nResolutionOfTime:   Volumes\n\nExperiment:         x\n\n"
                          "BackgroundColor:    0 0 0\nTextColor:          255 255 255\nTimeCourseColor:    255 "
                          "255 255\nTimeCourseThick:    3\nReferenceFuncColor: 0 0 80\nReferenceFuncThick: 3\n\n"
                          "NrOfConditions:  1\n\nTask\n1\n   9   16\nColor: 255 0 0\n";
    CGyroluxDoc* doc = t.Open(run);
    ASSERT_NE(doc, nullptr);
    MessageRecorder rec;
    ASSERT_TRUE(doc->ReadProtocolFile(prt)) << rec.LastText();
    doc->AddProtocolInterval(0, 12, 14);
    doc->m_fTR = 1500.0f;
    doc->SetModifiedFlag(true);
    const std::string linked = doc->m_strProtocolFile;

    const std::vector<UnsavedWork> work = doc->GetUnsavedWork();
    ASSERT_EQ(work.size(), 2u);
    EXPECT_EQ(work[0].kind, kUnsavedData);
    EXPECT_EQ(work[1].kind, kUnsavedProtocol);
    const std::vector<KeptWork> kept = KeepUnsavedWork(work, std::time(nullptr), t.File("unsaved"));
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_FALSE(kept[0].path.empty());
    ASSERT_FALSE(kept[1].path.empty());
    EXPECT_EQ(kept[0].what, work[0].name);
    EXPECT_EQ(fs::path(kept[0].path).extension(), ".fmr");
    EXPECT_EQ(fs::path(kept[1].path).extension(), ".prt");
    EXPECT_NE(ReadBytes(kept[1].path).find("  12   14"), std::string::npos) << ReadBytes(kept[1].path);

    FmrHeader copy;
    ASSERT_EQ(ReadFmrHeaderFile(kept[0].path, copy).status, FmrReadStatus::Ok);
    EXPECT_EQ(copy.fTR, 1500.0f);
    EXPECT_EQ(gy::ReferenceTarget(kept[0].path, copy.strProtocolFile), kept[1].path) << copy.strProtocolFile;
    EXPECT_EQ(doc->m_strProtocolFile, linked) << "the run still names its own protocol";
}

struct Row {
    const char* name;
    void (*run)(NoWorkLost&);
};

// A row is shown by its name (the test's name then stays the same from one
// build to the next).
[[maybe_unused]] void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const Row kRows[] = {
    {"Item1_BridgeRemovalWorksOnTheVoxelsShown", BridgeRemovalWorksOnTheVoxelsShown},
    {"Item2_AutoSegmentationKeepsTheEditsShown", AutoSegmentationKeepsTheEditsShown},
    {"Item3_SecondaryVolumeEditsAreSavedOnYes", SecondaryVolumeEditsAreSavedOnYes},
    {"Item4_TheBrushPaintsTheVolumeShown", TheBrushPaintsTheVolumeShown},
    {"Item6_ProtocolGlmMapsAndScriptTextAreAskedAbout", ProtocolGlmMapsAndScriptTextAreAskedAbout},
    {"Item7_ReloadAllAsks", ReloadAllAsks},
    {"Item8_TerminationKeepsTheWorkAndTheSettings", TerminationKeepsTheWorkAndTheSettings},
    {"Item8_SessionManagerRequestIsAnsweredAsAtExit", SessionManagerRequestIsAnsweredAsAtExit},
    {"Item8_SettingsAreWrittenWhenTheyChange", SettingsAreWrittenWhenTheyChange},
    {"Item9_ASaveChecksTheFileIsStillTheOneRead", ASaveChecksTheFileIsStillTheOneRead},
    {"Item10_SettingsThatCannotBeReadOrWrittenAreNamed", SettingsThatCannotBeReadOrWrittenAreNamed},
    {"Item11_ARunsCopyOwnsItsSliceFiles", ARunsCopyOwnsItsSliceFiles},
    {"Item12_TheCheckpointIsSupersededBySignalAndSave", TheCheckpointIsSupersededBySignalAndSave},
    {"Item13_SessionManagerLossKeepsTheWork", SessionManagerLossKeepsTheWork},
    {"Item14_TwoProgramsEndingAtOnceKeepBoth", TwoProgramsEndingAtOnceKeepBoth},
    {"Item15_SignalDuringAStartUpScriptKeepsTheWork", SignalDuringAStartUpScriptKeepsTheWork},
    {"Item16_WorkOfTwoFilesOfOneNameIsToldApartByFolder", WorkOfTwoFilesOfOneNameIsToldApartByFolder},
    {"Item17_TheCopyOfARunNamesItsProtocolsCopy", TheCopyOfARunNamesItsProtocolsCopy},
};

class NoWorkLostTable : public NoWorkLost, public ::testing::WithParamInterface<Row> {};

// The surface window needs a window system (its OpenGL context): the row of
// the meshes runs on the virtual display.
class NoWorkLostOnDisplay : public NoWorkLost {};

}  // namespace

TEST_F(NoWorkLostOnDisplay, Item5_MeshChangesAreAskedAbout)
{
    MeshChangesAreAskedAbout(*this);
}

TEST_P(NoWorkLostTable, NothingIsLostWithoutAQuestion)
{
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, NoWorkLostTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The program of a row that ends it with a signal, in a child process of its
// own (StartChildProgram); it ends the process with the program's exit code.
TEST(NoWorkLostChild, DISABLED_Program)
{
    const char* what = std::getenv("GY_NWL_CHILD");
    const char* folder = std::getenv("GY_NWL_FOLDER");
    const char* ready = std::getenv("GY_NWL_READY");
    if (!what || !folder || !ready)
        GTEST_SKIP() << "run by the rows only";
    const std::string mode = what;
    int code = 2;
    {
        TestApp app;
        if (app.InitInstance({})) {
            CGyroluxDoc* doc = AsGyroluxDoc(app.GetDocManager()->OpenDocumentFile(std::string(folder) + "/t.vmr"));
            if (doc) {
                if (mode == "edit") {
                    NoWorkLost::At(*doc, 1, 1, 1) = 99;
                    doc->SetModifiedFlag(true);
                    g_strDefaultCreateType = "ANALYZE";  // a setting changed while the program runs
                } else if (mode == "checkpoint") {
                    NoWorkLost::At(*doc, 1, 1, 1) = 11;
                    doc->SetModifiedFlag(true);
                    app.CommitSession(false);
                    NoWorkLost::At(*doc, 2, 2, 2) = 22;  // an edit after the checkpoint
                    doc->SetModifiedFlag(true);
                }
                const char byte = 'r';
                [[maybe_unused]] const ssize_t n = ::write(std::atoi(ready), &byte, 1);
                code = QApplication::exec();
            }
            app.ExitInstance();
        }
    }
    std::fflush(nullptr);
    ::_exit(code);
}
