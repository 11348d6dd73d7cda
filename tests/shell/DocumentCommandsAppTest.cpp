// The document commands in the running program: the Toolbox buttons reach the
// active document and change its view, and the document menus offer each
// kind's commands with their enabled states.
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include "common/QtWait.h"
#include "view2d/VolumeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/Registry.h"
#include "app/core/Settings.h"
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "document/formats/AMRFile.h"
#include "document/formats/FmrHeader.h"
#include "document/scanner/SingleImageFile.h"
#include "document/GyroluxDoc.h"
#include "platform/CommandActions.h"
#include "resources/CommandIds.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/meshes/MeshTransformationDlgs.h"
#include "surface/morphing/LinkedMeshCommands.h"
#include "view2d/GyroluxView.h"
#include "ShellTestApp.h"

namespace {

using gytest::WaitFor;

// The action of the id in the menu bar (null when no menu offers it).
QAction* DocumentMenuAction(QMenuBar* bar, int id)
{
    for (QMenu* m : bar->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->objectName() == QString::number(id))
                return a;
    return nullptr;
}

// The ids of the commands the menu bar offers now, with their enabled states
// as the program updates them.
std::map<int, bool> MenuCommandStates(QMenuBar* bar, CCommandDispatcher& commands)
{
    std::map<int, bool> states;
    for (QMenu* m : bar->findChildren<QMenu*>())
        for (QAction* a : m->actions()) {
            bool number = false;
            const int id = a->objectName().toInt(&number);
            if (!number || a->isSeparator() || a->menu())
                continue;
            commands.UpdateAction(a);
            states[id] = a->isEnabled();
        }
    return states;
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                  static_cast<std::streamsize>(bytes.size()));
}

// A functional project of two 16 x 16 slices of three volumes.
std::string WriteSmallProject(const QTemporaryDir& dir)
{
    const std::string folder = dir.path().toStdString() + "/";
    std::string slice;
    for (unsigned v : {16u, 16u})
        slice += {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    for (int i = 0; i < 16 * 16 * 3; ++i)
        slice += {static_cast<char>(i % 200), 0};
    for (int n = 1; n <= 2; ++n)
        WriteFileBytes(folder + "run-" + std::to_string(n) + ".stc", slice);
    FmrHeader h;
    h.nVolumes = 3;
    h.nSlices = 2;
    h.strPrefix = "run-";
    h.nDimX = h.nDimY = 16;
    h.nLayoutColumns = h.nLayoutRows = 2;
    h.nZoomLevel = 1;
    WriteFileBytes(folder + "run.fmr", FormatFmrHeader(h));
    return folder + "run.fmr";
}

}  // namespace

TEST(DocumentCommandsApp, EachKindsMenusEnableTheCommandsTheProgramCarriesOut)
{
    // Why: with every built subsystem registered as the program registers
    // them (no hook filled by the test), a fresh document's menus offer
    // commands of three sorts: those the program carries out, enabled; those
    // that wait for a state of the document (a map, clusters, a second
    // volume), disabled for now; and those whose subsystem is not built yet,
    // disabled for good. The table names the last two per kind, so that a
    // command the program silently drops, or one that comes to life when its
    // subsystem lands, shows here.
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const std::string amrPath = (dir.path() + QStringLiteral("/stack.amr")).toStdString();
    ASSERT_EQ(WriteAMRFile(amrPath, std::vector<AMRSlice>(3, AMRSlice(32, 32))), AMRError::None);
    const std::string vmrPath =
        viewtest::WriteVolumeFile(dir, "head.vmr", 16, 16, 16, [](int x, int, int) { return 40 + x; });
    const std::string fmrPath = WriteSmallProject(dir);
    const std::string slcPath = (dir.path() + QStringLiteral("/slice.slc")).toStdString();
    const std::vector<std::uint16_t> pixels(24 * 16, 300);
    WriteFileBytes(slcPath, FormatSLCImage(16, 24, pixels.data()));
    // Not built yet: the surface window's viewpoint dialog.
    struct Kind {
        const char* name;
        std::string path;
        unsigned menu;
        std::set<int> notBuilt;
        std::set<int> byState;
    };
    const Kind kinds[] = {
        {"fmr", fmrPath, kMenuFMR, {},
         {ID_FILE_EXPORT_MAP_VALUES, ID_MAPS_ADD_2D}},  // no 3D data set; no map to add to
        {"vmr", vmrPath, kMenuVMR,
         {ID_SURFACE_VIEWPOINT_SETTINGS},
         // 2D maps are a functional project's; the volume tools are open
         // already; no 3D map, no clusters, no secondary volume; no linked VTC
         // for a protocol or its preprocessing; the mesh commands work in a surface window, and
         // none is open.
         {ID_MAPS_LOAD_2D, ID_OPTIONS_3D_VOLUME_TOOLS, ID_MAPS_SAVE_3D, ID_ANALYSIS_SAVE_3D_CLUSTERS,
          ID_ANALYSIS_GLASS_BRAIN_VIEW,
          ID_FILE_SAVE_SECONDARY_VMR, ID_ANALYSIS_STIMULATION_PROTOCOL, ID_ANALYSIS_VTC_PREPROCESSING,
          ID_MESHES_ADD_MESH, ID_MESHES_CREATE_MESH,
          ID_MESHES_SAVE_MESH, ID_SAVE_VIEWING_PARAMETERS, ID_LOAD_VIEWING_PARAMETERS, ID_MESHES_SURFACE_MAPS,
          ID_MESHES_TEXTURE_SLICING, ID_SURFACE_RENDER_QUALITY, ID_SURFACE_LIGHTING, ID_SURFACE_PROJECTION,
          ID_MESHES_MATERIAL, ID_SURFACE_AXES_OPTIONS, ID_MESHES_MESH_GROWTH, ID_MESHES_MESH_MORPHING,
          ID_MESHES_RENDER_AVI_MOVIE, ID_MESHES_ACTIVATION_MOVIE, ID_MESHES_VIEWPOINT_MOVIE,
          ID_MESHES_FLOODFILL_OPTIONS, ID_MESHES_TRIANGLE_STRIP_SETTINGS,
          ID_MESHES_MESH_TRANSFORMATION_OPTIONS, ID_MESHES_SURFACE_MESH_TRANSFORMATIONS, ID_MESHES_MERGE_MESHES,
          // The EEG/MEG menu works on the surface window too.
          ID_EEG_LOAD_DATA, ID_EEG_ADD_DATA, ID_EEG_DISPLAY_OPTIONS, ID_EEG_LOAD_SURFACE_POINTS,
          ID_EEG_DELETE_POINTS, ID_EEG_LOAD_DIPOLES, ID_EEG_LOAD_DIPOLE_WAVEFORMS, ID_EEG_FIT_SURFACE_POINTS,
          ID_EEG_FIT_FIDUCIALS,
          // Fibres, positions of interest and the mesh exports as well.
          ID_MESHES_LOAD_POSITIONS_OF_INTEREST, ID_MESHES_LOAD_FIBERS, ID_MESHES_CONVERT_FIBER_FORMAT,
          ID_MESHES_FIBERS_TABLE,
          ID_MESHES_EXPORT_DXF, ID_MESHES_EXPORT_STL, ID_MESHES_EXPORT_VRML,
          // The maps of time courses need the linked VTC as well.
          ID_ANALYSIS_LINEAR_CORRELATION, ID_ANALYSIS_RANK_CORRELATION, ID_ANALYSIS_TTEST, ID_ANALYSIS_KS_TEST,
          ID_ANALYSIS_GLM_SINGLE_STUDY}},
        {"amr", amrPath, kMenuAMR, {}, {}},
        {"image", slcPath, kMenuImage, {}, {}},
    };
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
        for (const Kind& k : kinds) {
            CGyroluxDoc* doc = app.OpenDocumentFile(k.path);
            ASSERT_NE(doc, nullptr) << k.name;
            ASSERT_TRUE(WaitFor([&] { return frame->ActiveMenuKind() == k.menu; })) << k.name;
            frame->RebuildMenu();
            const std::map<int, bool> states = MenuCommandStates(frame->menuBar(), frame->Commands());
            std::set<int> disabled;
            for (const auto& [id, enabled] : states)
                if (!enabled)
                    disabled.insert(id);
            std::set<int> expected = k.notBuilt;
            expected.insert(k.byState.begin(), k.byState.end());
            std::string list;
            for (int id : disabled)
                list += " " + std::to_string(id);
            EXPECT_EQ(disabled, expected) << k.name << ": disabled" << list;
            EXPECT_GT(states.size(), disabled.size() + 10) << k.name << ": the menus offer the kind's commands";
        }
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}

TEST(DocumentCommandsApp, ToolboxAndMenusReachTheActiveDocument)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    std::vector<AMRSlice> stack;
    for (int k = 0; k < 4; ++k) {
        AMRSlice s(32, 32);
        for (auto& p : s.pixels)
            p = static_cast<uint8_t>(10 + k * 20);
        stack.push_back(s);
    }
    const std::string amrPath = (dir.path() + QStringLiteral("/stack.amr")).toStdString();
    ASSERT_EQ(WriteAMRFile(amrPath, stack), AMRError::None);
    const std::string vmrPath =
        viewtest::WriteVolumeFile(dir, "head.vmr", 16, 16, 16, [](int, int, int) { return 90; });
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
        CCommandDispatcher& commands = frame->Commands();

        CGyroluxDoc* amr = app.OpenDocumentFile(amrPath);
        ASSERT_NE(amr, nullptr);
        ASSERT_TRUE(WaitFor([&] { return frame->ActiveMenuKind() == kMenuAMR; }));
        frame->RebuildMenu();

        // Toolbox: zoom in is offered and rebuilds the view at the new zoom; zoom out follows.
        QAction* zoomIn = commands.FindAction(ID_TOOL_ZOOM_IN);
        QAction* zoomOut = commands.FindAction(ID_TOOL_ZOOM_OUT);
        ASSERT_NE(zoomIn, nullptr);
        ASSERT_NE(zoomOut, nullptr);
        commands.UpdateAction(zoomOut);
        EXPECT_FALSE(zoomOut->isEnabled());
        commands.UpdateAction(zoomIn);
        ASSERT_TRUE(zoomIn->isEnabled());
        auto* view = dynamic_cast<CGyroluxView*>(amr->GetView());
        ASSERT_NE(view, nullptr);
        const int width = view->GetBuffer()->GetWidth();
        zoomIn->trigger();
        EXPECT_EQ(amr->m_nZoomLevel, 2);
        EXPECT_EQ(view->GetBuffer()->GetWidth(), 2 * width);
        commands.UpdateAction(zoomOut);
        EXPECT_TRUE(zoomOut->isEnabled());
        QAction* border = commands.FindAction(ID_TOOL_SHOW_BORDER);
        ASSERT_NE(border, nullptr);
        const int shown = amr->m_bShowBorder;
        border->trigger();
        EXPECT_EQ(amr->m_bShowBorder, 1 - shown);

        // The stack's Options menu offers its tools.
        QMenuBar* bar = frame->menuBar();
        for (int id : {ID_OPTIONS_MOVE_ROTATE_SLICES, ID_OPTIONS_ALIGN_SLICES, ID_OPTIONS_DOCUMENT_INFORMATION,
                       ID_FILE_EXPORT_AS_BITMAP, ID_LOAD_ADDITIONAL_BITMAP}) {
            QAction* a = DocumentMenuAction(bar, id);
            ASSERT_NE(a, nullptr) << id;
            commands.UpdateAction(a);
            EXPECT_TRUE(a->isEnabled()) << id;
        }
        EXPECT_EQ(DocumentMenuAction(bar, ID_OPTIONS_V16_TOOLS), nullptr);

        // A volume: no column steps, its own commands offered (disabled while their subsystems are absent).
        CGyroluxDoc* vmr = app.OpenDocumentFile(vmrPath);
        ASSERT_NE(vmr, nullptr);
        ASSERT_TRUE(WaitFor([&] { return frame->ActiveMenuKind() == kMenuVMR; }));
        frame->RebuildMenu();
        bar = frame->menuBar();
        QAction* fewer = commands.FindAction(ID_TOOL_DECREASE_COLUMNS);
        commands.UpdateAction(fewer);
        EXPECT_FALSE(fewer->isEnabled());
        EXPECT_EQ(DocumentMenuAction(bar, ID_OPTIONS_MOVE_ROTATE_SLICES), nullptr);
        QAction* v16 = DocumentMenuAction(bar, ID_OPTIONS_V16_TOOLS);
        ASSERT_NE(v16, nullptr);
        EXPECT_EQ(v16->text(), QStringLiteral("16 bit 3D (V16) tools..."));
        QAction* vtc = DocumentMenuAction(bar, ID_FILE_EDIT_VTC_INFOS);
        ASSERT_NE(vtc, nullptr);
        EXPECT_EQ(vtc->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
        app.ExitInstance();
    }
    std::filesystem::current_path(cwd);
    ResetSettingsToDefaults();
}
