// The commands of the runs of one session on a document: averaging the runs
// of avg_fmrs.txt (Shift+A), the alignment dialog, the command behind the
// "Computing..." dialog for FMR runs and VTCs, and the document's .trf reader.

#include "AlignmentTestSupport.h"
#include "PreprocessingDocFixture.h"

#include "app/Registry.h"
#include "platform/CmdTarget.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/alignment/AlignmentCommands.h"
#include "preprocessing/alignment/IntraSessionAlignmentDlg.h"
#include "resources/CommandIds.h"
#include "view2d/ViewToolHooks.h"
#include "volume/VolumeRegistration.h"
#include "volume/transforms/TrfFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class AlignmentCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPreprocessing();
        g_bPreprocessingAbort = 0;
    }
    void TearDown() override { g_bPreprocessingAbort = 0; }

    // The project "run" (2 slices, 3 volumes, 4 x 5) and two more runs of it.
    void MakeAveragingProject(CGyroluxDoc& doc, const pptest::TempFolder& dir)
    {
        pptest::RunData run(2, 3, 4, 5);
        run.Fill(1, 0, 1000);
        ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
        runA = run;
        runA.Fill(2, 0, 65535);
        runB = run;
        runB.Fill(3, 0, 65535);
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "runA-", runA));
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "runB-", runB));
    }

    pptest::RunData runA{0, 0, 0, 0}, runB{0, 0, 0, 0};
};

void WriteAverageList(const pptest::TempFolder& dir, const std::string& text)
{
    std::ofstream(dir.File("avg_fmrs.txt")) << text;
}

}  // namespace

TEST_F(AlignmentCommands, ShiftAAveragesTheListedRunsAndTheDocumentRefersToTheAverage)
{
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    MakeAveragingProject(doc, dir);
    WriteAverageList(dir, "2\nrunA- runB-\navg-\navg.fmr\n");
    MessageRecorder messages;
    g_hookAverageFMRs(doc);
    ASSERT_EQ(messages.Count(), 0u) << messages.LastText();
    const pptest::RunData avg = pptest::ReadRun(dir.Folder(), "avg-", 2, 3, 4, 5);
    ASSERT_FALSE(avg.values.empty());
    for (std::size_t i = 0; i < avg.values.size(); ++i)
        ASSERT_EQ(avg.values[i], (runA.values[i] + runB.values[i]) / 2) << i;
    EXPECT_EQ(doc.m_strFMRPath, dir.File("avg.fmr"));
    EXPECT_EQ(doc.m_strPrefix, "avg-");
    FmrHeader h;
    ASSERT_EQ(ReadFmrHeaderFile(dir.File("avg.fmr"), h).status, FmrReadStatus::Ok);
    EXPECT_EQ(h.strPrefix, "avg-");
    EXPECT_EQ(h.nVolumes, 3);

    // One run copies it under the new prefix.
    WriteAverageList(dir, "1 runA- copy- copy.fmr");
    ASSERT_TRUE(AverageFMRs(doc)) << messages.LastText();
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "copy-", 2, 3, 4, 5).values, runA.values);
}

TEST_F(AlignmentCommands, BadListsAndRunsAreRefusedAndWriteNothing)
{
    const struct {
        const char* list;  // null: no list file
        const char* part;
    } cases[] = {
        {nullptr, "Can not open"},
        {"3 runA- runB-", "announces 3 runs but names only 2"},
        {"101 runA-", "1 to 100 runs"},
        {"2 runA- short- avg- avg.fmr", "short-"},
        {"2 runA- gone- avg- avg.fmr", "gone-1.stc"},
    };
    for (const auto& c : cases) {
        pptest::TempFolder dir;
        CGyroluxDoc doc;
        MakeAveragingProject(doc, dir);
        pptest::RunData shorter(2, 2, 4, 5);
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "short-", shorter));
        if (c.list)
            WriteAverageList(dir, c.list);
        const std::vector<std::string> before = dir.Entries();
        MessageRecorder messages;
        EXPECT_FALSE(AverageFMRs(doc)) << c.part;
        EXPECT_NE(messages.LastText().find(c.part), std::string::npos) << messages.LastText();
        EXPECT_EQ(dir.Entries(), before) << c.part;
        EXPECT_EQ(doc.m_strPrefix, "run") << c.part;
        EXPECT_EQ(doc.m_strFMRPath, dir.File("run.fmr")) << c.part;
    }
}

TEST_F(AlignmentCommands, DialogNamesTheModeAndCollectsTheFiles)
{
    for (bool fmr : {true, false}) {
        CIntraSessionAlignmentDlg dlg(fmr);
        EXPECT_EQ(dlg.windowTitle(), "Intra-Session VTC Alignment");
        EXPECT_EQ(dlg.objectName(), "343");
        EXPECT_EQ(dlg.findChild<QLabel*>("2640")->text(), fmr ? "Target FMR:" : "Target VTC:");
        EXPECT_EQ(dlg.findChild<QLabel*>("2641")->text(), fmr ? "Source FMRs:" : "Source VTCs:");
        ASSERT_NE(dlg.findChild<QPushButton*>("2340"), nullptr);
        ASSERT_NE(dlg.findChild<QPushButton*>("2341"), nullptr);
        QTimer::singleShot(0, &dlg, [&dlg] {
            dlg.SetTarget("/data/one/target.fmr");
            dlg.AddSource("/data/two/run.fmr");
            dlg.AddSource("/data/two/run.fmr");  // twice is allowed
            dlg.findChild<QPushButton*>("1")->click();
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.findChild<QLineEdit*>("2339")->text(), "target.fmr");
        EXPECT_EQ(dlg.findChild<QListWidget*>("1165")->count(), 2);
        EXPECT_EQ(dlg.m_values.target, "/data/one/target.fmr");
        EXPECT_EQ(dlg.m_values.sources.size(), 2u);
        EXPECT_TRUE(dlg.m_values.Ready());
        EXPECT_EQ(dlg.m_values.fmrMode, fmr);
        // Opening it again starts with an empty source list.
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.findChild<QPushButton*>("2")->click(); });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(dlg.m_values.sources.empty());
    }
}

TEST_F(AlignmentCommands, CommandRunsTheTasksForRunsAndVtcs)
{
    ASSERT_TRUE(GyRegistry().HasDocumentCommand(ID_ANALYSIS_INTRA_SESSION_ALIGNMENT));
    for (const char* type : {".fmr", ".vmr", ".amr"}) {
        CGyroluxDoc doc;
        doc.m_strDataType = type;
        CCmdUI ui(ID_ANALYSIS_INTRA_SESSION_ALIGNMENT);
        ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(doc, ui));
        EXPECT_EQ(ui.m_bEnabled, std::string(type) != ".amr") << type;
    }
    pptest::TempFolder dir;
    const int nx = 16, ny = 16, nz = 8;
    std::vector<std::uint16_t> volume(std::size_t(nx) * ny * nz);
    for (std::size_t i = 0; i < volume.size(); ++i)
        volume[i] = static_cast<std::uint16_t>(300 + (i * 37) % 700);
    const float spacing[3] = {3.0f, 3.0f, 4.0f};
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "target", "t-", nx, ny, nz, spacing, {volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "source", "s-", nx, ny, nz, spacing,
                                          {volume.data(), volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentVtc(dir.File("target.vtc"), nx, ny, nz, {volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentVtc(dir.File("source.vtc"), nx, ny, nz, {volume.data(), volume.data()}));

    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    doc.m_nMaxLevMarqIterations = 7;
    doc.m_bSincInterpolation = 1;
    MessageRecorder messages;
    gy::IntraSessionAlignmentValues values;
    values.target = dir.File("target.fmr");
    values.sources = {dir.File("source.fmr")};
    ASSERT_TRUE(RunIntraSessionAlignment(doc, values)) << messages.LastText();
    EXPECT_EQ(doc.m_strAlignTarget, values.target);
    EXPECT_EQ(doc.m_nMaxLevMarqIterations, 100);
    EXPECT_EQ(doc.m_bSincInterpolation, 0);
    EXPECT_EQ(doc.m_bExtendedLog, 1);
    EXPECT_EQ(doc.m_anSamplingStep[0], 1);
    EXPECT_TRUE(std::filesystem::exists(dir.File("target_ISA.log")));
    // The aligned project opens and shows the source's data.
    CGyroluxDoc aligned;
    ASSERT_TRUE(aligned.OnOpenDocument(dir.File("source_ISA.fmr"))) << messages.LastText();
    EXPECT_EQ(aligned.m_strPrefix, "s_ISA-");
    EXPECT_EQ(aligned.m_nVolumes, 2);
    EXPECT_EQ(pptest::ReadAlignmentVolume(dir.Folder(), "s_ISA-", nx, ny, nz, 2, 1), volume);

    // VTCs: the document then links the last aligned VTC.
    CGyroluxDoc vmr;
    vmr.m_strDataType = ".vmr";
    vmr.m_nDimX = vmr.m_nDimY = vmr.m_nDimZ = 256;  // the anatomical volume the VTC lies in
    values.fmrMode = false;
    values.target = dir.File("target.vtc");
    values.sources = {dir.File("source.vtc")};
    ASSERT_TRUE(RunIntraSessionAlignment(vmr, values)) << messages.LastText();
    EXPECT_EQ(vmr.m_nVTCSamplingStep, 2);
    EXPECT_TRUE(std::filesystem::exists(dir.File("inter_vtc_target.log")));
    EXPECT_EQ(vmr.m_strVTCFile, dir.File("source_ISA.vtc"));
    EXPECT_EQ(pptest::ReadAlignmentVtcVolume(dir.File("source_ISA.vtc"), 1), volume);

    // A refused source: the message, the chain stopped, nothing aligned.
    values.sources = {dir.File("missing.vtc")};
    EXPECT_FALSE(RunIntraSessionAlignment(vmr, values));
    EXPECT_NE(messages.LastText().find("Could not find specified Source VTC file!"), std::string::npos);
    EXPECT_EQ(g_bPreprocessingAbort, 1);
}

TEST_F(AlignmentCommands, DocumentReadsTrfFilesThroughTheOneReader)
{
    RegisterVolume();
    pptest::TempFolder dir;
    gy::TrfRecord written;
    written.position[0] = 101.5f;
    written.position[1] = 87.25f;
    written.position[2] = 140.0f;
    written.angleTraCor = 12.5f;
    written.angleTraSag = -3.0f;
    written.angleSagCor = 1.0f;
    written.fovX = 210.0f;
    written.fovY = 220.0f;
    written.fovZ = 230.0f;
    written.slices = 24;
    written.thickness = 3.5f;
    written.gap = 0.5f;
    written.coordinateSystem = 1;
    std::string message;
    ASSERT_TRUE(gy::WriteTrfFile(dir.File("slab.trf"), written, message));
    CGyroluxDoc doc;
    MessageRecorder messages;
    ASSERT_TRUE(doc.ReadTrfFile(dir.File("slab.trf"))) << messages.LastText();
    EXPECT_FLOAT_EQ(doc.m_fCursorX, 101.5f);
    EXPECT_FLOAT_EQ(doc.m_fCursorY, 87.25f);
    EXPECT_FLOAT_EQ(doc.m_fCursorZ, 140.0f);
    EXPECT_FLOAT_EQ(doc.m_fAngleTraCor, 12.5f);
    EXPECT_FLOAT_EQ(doc.m_fFOVZ, 230.0f);
    EXPECT_EQ(doc.m_nSlabSlices, 24);
    EXPECT_FLOAT_EQ(doc.m_fSlabGap, 0.5f);
    EXPECT_EQ(doc.m_nCoordinateSystem, 1);
    // A malformed file names its line and changes nothing.
    std::ofstream(dir.File("bad.trf")) << "FileVersion: 2\nx: 1\ny: oops\n";
    EXPECT_FALSE(doc.ReadTrfFile(dir.File("bad.trf")));
    EXPECT_NE(messages.LastText().find("(line 3)"), std::string::npos) << messages.LastText();
    EXPECT_FLOAT_EQ(doc.m_fCursorX, 101.5f);
    EXPECT_FALSE(doc.ReadTrfFile(dir.File("none.trf")));
    EXPECT_EQ(messages.LastText(), "Can not open .trf file !");
}
