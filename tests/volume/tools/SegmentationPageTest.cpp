// The Segmentation page on a volume document: its controls and their clamps,
// the commands of its buttons with the sheet applied afterwards, the reload
// functions with the document's own file and refused files, the border
// functions on the secondary volume, the document operations (reload, merge,
// relabel, boundary growth and preparation) with their messages,
// Analysis > Save 3D clusters, and the busy mark of the volume operations.

#include <QCheckBox>
#include <QFileDialog>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "VolumeToolsFixture.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "platform/BusyScope.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "resources/CommandIds.h"
#include "volume/tools/3DPropertyPage6.h"
#include "volume/segmentation/ClusterCommands.h"
#include "volume/segmentation/SegmentationCommands.h"
#include "volume/segmentation/SegmentationDocument.h"

namespace {

using namespace gy;
using toolstest::ToolsFixture;
namespace id = SegmentationPageId;

std::string SegmentationU16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

class StatusTexts {
public:
    StatusTexts() { m_previous = SetStatusTextHandler([this](const std::string& t) { texts.push_back(t); }); }
    ~StatusTexts() { SetStatusTextHandler(m_previous); }
    std::vector<std::string> texts;

private:
    StatusTextHandler m_previous;
};

class SegmentationPage : public ToolsFixture {
protected:
    static constexpr int X = 20, Y = 16, Z = 12;

    void SetUp() override
    {
        // Intensity 150 in a block i 4..13, j 3..10, k 2..8; 60 elsewhere.
        MakeDocument(X, Y, Z, [](int i, int j, int k) {
            return static_cast<unsigned char>(i >= 4 && i <= 13 && j >= 3 && j <= 10 && k >= 2 && k <= 8 ? 150 : 60);
        });
        OpenTools();
        sheet->ActivateTab(kTabSegmentation);
        page = sheet->m_Page6;
        ASSERT_NE(page, nullptr);
        // The document's own file holds the volume as it is now.
        file = (dir.path() + "/head.vmr").toStdString();
        std::ofstream(file, std::ios::binary)
            << SegmentationU16(X) + SegmentationU16(Y) + SegmentationU16(Z) +
                   std::string(reinterpret_cast<const char*>(doc->m_pVMRData), std::size_t(X) * Y * Z);
        doc->m_strFMRPath = file;
        original.assign(doc->m_pVMRData, doc->m_pVMRData + std::size_t(X) * Y * Z);
    }

    unsigned char& At(int i, int j, int k) const { return doc->m_pVMRData[(std::size_t(k) * Y + j) * X + i]; }
    QPushButton* Button(int controlId) const { return sheet->findChild<QPushButton*>(QString::number(controlId)); }
    std::vector<unsigned char> Volume() const
    {
        return std::vector<unsigned char>(doc->m_pVMRData, doc->m_pVMRData + std::size_t(X) * Y * Z);
    }

    QTemporaryDir dir;
    std::string file;
    std::vector<unsigned char> original;
    C3DPropertyPage6* page = nullptr;
};

TEST_F(SegmentationPage, ControlsShowTheDefaultsAndEditsAreClampedAndApplied)
{
    for (int c : {id::kRangeMin, id::kRangeMax, id::kNewValue, id::kBoxXMin, id::kBoxXMax, id::kBoxYMin, id::kBoxYMax,
                  id::kBoxZMin, id::kBoxZMax, id::kFWHM, id::kSigmaRange, id::kBrushSize})
        ASSERT_NE(Control(c), nullptr) << c;
    for (int c : {id::kGrowRegion, id::kExpand, id::kSetRegion, id::kSetRange, id::kUseMarked, id::kUseNonMarked,
                  id::kReloadAll, id::kMark, id::kDilate, id::kSmooth, id::kClearForReconstruction})
        ASSERT_NE(Button(c), nullptr) << c;
    ASSERT_NE(sheet->findChild<QCheckBox*>(QString::number(id::kEnableDrawing)), nullptr);
    EXPECT_EQ(Control(id::kRangeMin)->text(), "100");
    EXPECT_EQ(Control(id::kRangeMax)->text(), "225");
    EXPECT_EQ(Control(id::kNewValue)->text(), "240");
    EXPECT_EQ(Control(id::kBoxYMax)->text(), "256");
    EXPECT_EQ(Control(id::kFWHM)->text(), "1");
    EXPECT_EQ(Control(id::kSigmaRange)->text(), "20");

    Type(id::kRangeMin, "300");
    EXPECT_EQ(sheet->m_values.segmentation.nRangeMin, 255);
    Type(id::kFWHM, "0");
    EXPECT_EQ(sheet->m_values.segmentation.nFWHM, 1);
    Type(id::kBrushSize, "4");
    EXPECT_EQ(doc->m_nDrawSize, 4);  // the size reaches the drawing at once
    Type(id::kNewValue, "77");
    EXPECT_EQ(doc->m_nDrawValue, 77);  // applied with the sheet
}

TEST_F(SegmentationPage, GrowRegionFromTheCursorWithinRangeAndBox)
{
    sheet->m_values.coords.fCursor[0] = 6.7f;  // truncated to 6
    sheet->m_values.coords.fCursor[1] = 5.0f;
    sheet->m_values.coords.fCursor[2] = 4.0f;
    Type(id::kBoxYMax, "9");  // i up to 9
    const int rendersBefore = view->volumeRenders;
    Button(id::kGrowRegion)->click();
    EXPECT_GT(view->volumeRenders, rendersBefore);  // applied with redraw
    for (int k = 0; k < Z; ++k)
        for (int j = 0; j < Y; ++j)
            for (int i = 0; i < X; ++i) {
                const bool block = i >= 4 && i <= 13 && j >= 3 && j <= 10 && k >= 2 && k <= 8;
                ASSERT_EQ(At(i, j, k), block && i <= 9 ? 240 : (block ? 150 : 60)) << i << "," << j << "," << k;
            }
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_fCursorX, 6.7f);  // the cursor is the sheet's
}

TEST_F(SegmentationPage, ExpandSetRegionSetRangeAndReloadFunctions)
{
    At(8, 6, 5) = 240;
    page->OnExpand(false);
    for (int dk = -1; dk <= 1; ++dk)
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di)
                EXPECT_EQ(At(8 + di, 6 + dj, 5 + dk), 240);
    EXPECT_EQ(At(10, 6, 5), 150);

    Type(id::kBoxYMin, "0");
    Type(id::kBoxYMax, "1");
    Type(id::kBoxZMax, "1");
    Type(id::kBoxXMax, "0");
    page->OnSetRegion();
    EXPECT_EQ(At(1, 1, 0), 240);
    EXPECT_EQ(At(2, 1, 0), 60);
    EXPECT_EQ(sheet->m_values.segmentation.nBoxXMax, 0);

    // "Use non-m.": labelled voxels become 0, the others come from the file.
    At(15, 15, 11) = 99;
    page->OnUseNonMarked(false);
    EXPECT_EQ(At(8, 6, 5), 0);
    EXPECT_EQ(At(15, 15, 11), 60);

    // "Reload all": everything back from the document's file.
    page->OnReloadAll(false);
    EXPECT_EQ(Volume(), original);

    // "Use marked" with Ctrl keeps the unmarked voxels; without, clears them.
    Type(id::kBoxYMin, "0");
    Type(id::kBoxYMax, "255");
    Type(id::kBoxZMax, "255");
    Type(id::kBoxXMax, "255");
    Type(id::kRangeMin, "140");
    Type(id::kRangeMax, "160");
    page->OnSetRange();  // the block becomes 240
    EXPECT_EQ(At(5, 5, 5), 240);
    At(0, 0, 0) = 33;
    page->OnUseMarked(false, false);
    EXPECT_EQ(At(5, 5, 5), 150);
    EXPECT_EQ(At(0, 0, 0), 0);
}

TEST_F(SegmentationPage, RefusedReloadFilesLeaveTheVolumeAndSayWhy)
{
    MessageRecorder messages;
    At(3, 3, 3) = 240;
    const auto before = Volume();
    struct Row {
        const char* name;
        std::string bytes;
        const char* message;
    } rows[] = {
        {"other sizes", SegmentationU16(X) + SegmentationU16(Y) + SegmentationU16(Z + 1) + std::string(std::size_t(X) * Y * (Z + 1), '\x05'),
         "ERROR: Dimensions of current data set do not match with reload file!"},
        {"short", SegmentationU16(X) + SegmentationU16(Y) + SegmentationU16(Z) + std::string(100, '\x05'), nullptr},
    };
    for (const Row& r : rows) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << r.bytes;
        page->OnReloadAll(false);
        EXPECT_EQ(Volume(), before) << r.name;
        if (r.message)
            EXPECT_EQ(messages.LastText(), r.message) << r.name;
        else
            EXPECT_EQ(messages.LastText().rfind("ERROR:", 0), 0u) << r.name;
    }
    doc->m_strFMRPath = file + ".missing";
    page->OnUseNonMarked(false);
    EXPECT_EQ(messages.LastText(), "Error: Can not open .vmr file!");
    EXPECT_EQ(Volume(), before);
}

TEST_F(SegmentationPage, BorderFunctionsMarkTheSecondaryVolumeWhenItIsShown)
{
    StatusTexts status;
    // The secondary volume, shown: Mark and Clear for rec. work on it.
    const std::size_t n = std::size_t(X) * Y * Z;
    doc->m_pSecondaryVMR = GyAlloc<unsigned char>(n);
    std::fill(doc->m_pSecondaryVMR, doc->m_pSecondaryVMR + n, 0);
    for (int k = 3; k <= 6; ++k)
        for (int j = 3; j <= 6; ++j)
            for (int i = 3; i <= 6; ++i)
                doc->m_pSecondaryVMR[(std::size_t(k) * Y + j) * X + i] = 200;
    doc->m_nSecondaryDimZ = Z;
    doc->m_nLinkDirection = 1;
    page->OnMark();
    EXPECT_EQ(Volume(), original);
    EXPECT_EQ(doc->m_pSecondaryVMR[(std::size_t(3) * Y + 4) * X + 4], 235);
    EXPECT_EQ(doc->m_pSecondaryVMR[(std::size_t(4) * Y + 4) * X + 4], 200);
    page->OnClearForReconstruction();
    EXPECT_EQ(Volume(), original);
    ASSERT_FALSE(status.texts.empty());
    EXPECT_EQ(status.texts.back(), "NrOfIterations: 0,  NrOfCorrections: 0");
    EXPECT_EQ(doc->m_pSecondaryVMR[(std::size_t(4) * Y + 4) * X + 4], 240);

    // The primary volume when the secondary is not shown: Smooth reports its count.
    doc->m_nLinkDirection = 0;
    page->OnSmooth();
    EXPECT_EQ(status.texts.back(), "Nr of removed voxels: 0");
    EXPECT_EQ(At(8, 6, 5), 240);  // binarised
    page->OnDilate();
    EXPECT_EQ(At(3, 6, 5), 235);  // the face layer in front of i = 4
}

TEST_F(SegmentationPage, DocumentOperationsReloadMergeRelabelAndPrepare)
{
    MessageRecorder messages;
    // ReloadVMRInRange restores the voxels marked 242..245, nothing else.
    At(5, 5, 5) = 243;
    At(6, 5, 5) = 250;
    EXPECT_TRUE(ReloadVMRInRange(*doc, file, 242, 245));
    EXPECT_EQ(At(5, 5, 5), 150);
    EXPECT_EQ(At(6, 5, 5), 250);

    // MergeVMR of a file holding 0 and 240 copies only its 240 voxels.
    std::string merge = SegmentationU16(X) + SegmentationU16(Y) + SegmentationU16(Z);
    for (std::size_t i = 0; i < std::size_t(X) * Y * Z; ++i)
        merge += static_cast<char>(i % 7 == 0 ? 240 : 0);
    const std::string mergeFile = (dir.path() + "/merge.vmr").toStdString();
    std::ofstream(mergeFile, std::ios::binary) << merge;
    const auto before = Volume();
    EXPECT_TRUE(MergeVMR(*doc, mergeFile, 235, 240));
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(doc->m_pVMRData[i], i % 7 == 0 ? 240 : before[i]);
    EXPECT_FALSE(MergeVMR(*doc, file + ".none", 235, 240));
    EXPECT_EQ(messages.LastText(), "Error: Can not open merge .vmr file!");

    EXPECT_TRUE(RelabelIntensityRange(*doc, 240, 250, 7));
    EXPECT_EQ(At(6, 5, 5), 7);

    // A version-2 file of the document's sizes reloads.
    std::string v2 = SegmentationU16(2) + SegmentationU16(X) + SegmentationU16(Y) + SegmentationU16(Z) + std::string(68, '\0') +
                     std::string(reinterpret_cast<const char*>(original.data()), original.size());
    const std::string v2File = (dir.path() + "/v2.vmr").toStdString();
    std::ofstream(v2File, std::ios::binary) << v2;
    EXPECT_TRUE(ReloadVMR(*doc, v2File));
    EXPECT_EQ(Volume(), original);

    // ReloadVMR on another kind of document does nothing and says nothing.
    doc->m_strDataType = ".fmr";
    const std::size_t count = messages.Count();
    EXPECT_FALSE(ReloadVMR(*doc, v2File));
    EXPECT_EQ(messages.Count(), count);
    doc->m_strDataType = ".vmr";

    // The boundary tools: one guarded layer, then the preparation.
    RelabelIntensityRange(*doc, 150, 150, 240);
    RelabelIntensityRange(*doc, 60, 60, 30);
    EXPECT_TRUE(MarkRegionBoundary(*doc, 240, 20, 240, 0, 0, 3000000));
    EXPECT_EQ(At(3, 6, 5), 240);
    EXPECT_EQ(At(2, 6, 5), 30);
    StatusTexts status;
    EXPECT_TRUE(PrepareSegmentationBoundary(*doc, 100, 240, 3000000));
    EXPECT_EQ(status.texts.back(), "NrOfIterations: 0,  NrOfCorrections: 0");
    EXPECT_EQ(At(3, 6, 5), 235);
}

TEST_F(SegmentationPage, SaveClustersBesideTheDocumentAndEmptyTheStore)
{
    MessageRecorder messages;
    RegisterVolume();
    EXPECT_FALSE(CanSaveClusters3D(*doc));  // no map
    std::vector<float> map(std::size_t(X) * Y * Z, 0.0f);
    for (auto p : {std::array<int, 3>{5, 5, 5}, {6, 5, 5}, {10, 10, 8}, {10, 11, 8}})
        map[(std::size_t(p[2]) * Y + p[1]) * X + p[0]] = 3.0f;
    doc->m_pMap3D = GyAlloc<float>(map.size());
    std::copy(map.begin(), map.end(), doc->m_pMap3D);
    doc->m_nMapXStart = doc->m_nMapYStart = doc->m_nMapZStart = 0;
    doc->m_nMapXEnd = X - 1;
    doc->m_nMapYEnd = Y - 1;
    doc->m_nMapZEnd = Z - 1;
    doc->m_fMapThresholdMin = 1.0f;
    doc->m_nClusterSize = 2;
    doc->m_nClusters = 3;
    ASSERT_TRUE(CanSaveClusters3D(*doc));

    // The command is offered in the Analysis menu of volumes.
    bool offered = false;
    for (const GyMenuEntry& e : GyRegistry().MenuEntries(kMenuVMR))
        offered = offered || (e.menu == "&Analysis" && e.id == ID_ANALYSIS_SAVE_3D_CLUSTERS &&
                              e.text == "Save &3D clusters...");
    EXPECT_TRUE(offered);

    ASSERT_TRUE(SaveClusters3DTo(*doc, "run1.txt"));  // a bare name goes beside the document
    const std::string folder = dir.path().toStdString();
    for (const char* name : {"/run1_tal.txt", "/run1_tcs.txt", "/run1.voi"})
        EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
    std::ifstream voi(folder + "/run1.voi");
    std::stringstream text;
    text << voi.rdbuf();
    EXPECT_NE(text.str().find("NrOfVOIs: 2"), std::string::npos);
    EXPECT_EQ(doc->m_nClusters, 0);
    EXPECT_EQ(g_strDefaultVOIFile, folder + "/run1.voi");

    // A folder that does not exist: reported, nothing written.
    EXPECT_FALSE(SaveClusters3DTo(*doc, folder + "/missing/run2.txt"));
    EXPECT_EQ(messages.LastText().rfind("ERROR:", 0), 0u);
}

// The file prompt of the page: the next prompt chooses s_choice in its folder
// (or is cancelled when s_choice is empty) and notes the folder it showed.
QString s_choice;
QString s_shownFolder;

void AnswerPrompt(QFileDialog* d)
{
    s_shownFolder = d->directory().absolutePath();
    QTimer::singleShot(0, d, [d] {
        if (s_choice.isEmpty()) {
            static_cast<QDialog*>(d)->reject();
            return;
        }
        d->selectFile(s_choice);
        static_cast<QDialog*>(d)->accept();
    });
}

class PromptAnswer {
public:
    explicit PromptAnswer(const QString& choice)
    {
        s_choice = choice;
        s_shownFolder.clear();
        m_previous = CFileDialogEx::SetShowHook(&AnswerPrompt);
    }
    ~PromptAnswer() { CFileDialogEx::SetShowHook(m_previous); }

private:
    CFileDialogEx::ShowHook m_previous;
};

TEST_F(SegmentationPage, UseMarkedWithCtrlTakesAChosenFileAndKeepsTheOthers)
{
    // Why: Ctrl restores the marked voxels from a file the user picks and
    // leaves every other voxel as it is; a cancelled prompt changes nothing.
    const std::string other = (dir.path() + "/other.vmr").toStdString();
    std::ofstream(other, std::ios::binary) << SegmentationU16(X) + SegmentationU16(Y) + SegmentationU16(Z) + std::string(std::size_t(X) * Y * Z, '\x4d');
    At(5, 5, 5) = 240;
    At(0, 0, 0) = 240;
    At(1, 0, 0) = 230;  // a label of another value stays
    const auto before = Volume();
    {
        PromptAnswer cancel(QString{});
        page->OnUseMarked(false, true);
    }
    EXPECT_EQ(Volume(), before);
    {
        PromptAnswer choose(QString::fromStdString(other));
        page->OnUseMarked(false, true);
    }
    auto expected = before;
    expected[(std::size_t(5) * Y + 5) * X + 5] = 77;
    expected[0] = 77;
    EXPECT_EQ(Volume(), expected);

    // "Use non-m." with Shift: the chosen file for every unmarked voxel.
    At(7, 7, 7) = 240;
    {
        PromptAnswer choose(QString::fromStdString(other));
        page->OnUseNonMarked(true);
    }
    EXPECT_EQ(At(7, 7, 7), 0);
    EXPECT_EQ(At(1, 0, 0), 77);
    EXPECT_EQ(At(10, 6, 5), 77);
}

TEST_F(SegmentationPage, ExpandWithShiftJoinsBorderVoxelsThatFitTheLabelledTissue)
{
    // Why: with Shift, "&Expand" compares each unlabelled voxel next to the
    // label with the intensities the document's file holds under the label:
    // tissue of the same intensity joins, darker surroundings do not, and the
    // candidates are fixed before any joins (one layer per click).
    for (int k = 2; k <= 4; ++k)
        for (int j = 3; j <= 10; ++j)
            for (int i = 4; i <= 13; ++i)
                At(i, j, k) = 240;
    page->OnExpand(true);
    EXPECT_EQ(At(8, 6, 5), 240);  // in the block, next to the label
    EXPECT_EQ(At(8, 6, 6), 150);  // one layer only
    EXPECT_EQ(At(3, 6, 4), 60);   // outside the block: darker than the tissue
    EXPECT_EQ(At(8, 6, 1), 60);
    EXPECT_EQ(sheet->m_values.segmentation.nBoxYMin, 1);  // the box was clamped with its margin
    EXPECT_EQ(sheet->m_values.segmentation.nBoxYMax, X - 2);
}

TEST_F(SegmentationPage, SaveClustersPromptsInTheDocumentsFolder)
{
    // Why: the cluster files go beside the document, not into whatever the
    // current directory is.
    MessageRecorder messages;
    std::vector<float> map(std::size_t(X) * Y * Z, 0.0f);
    for (auto p : {std::array<int, 3>{5, 5, 5}, {6, 5, 5}, {7, 5, 5}})
        map[(std::size_t(p[2]) * Y + p[1]) * X + p[0]] = 3.0f;
    doc->m_pMap3D = GyAlloc<float>(map.size());
    std::copy(map.begin(), map.end(), doc->m_pMap3D);
    doc->m_nMapXStart = doc->m_nMapYStart = doc->m_nMapZStart = 0;
    doc->m_nMapXEnd = X - 1;
    doc->m_nMapYEnd = Y - 1;
    doc->m_nMapZEnd = Z - 1;
    doc->m_fMapThresholdMin = 1.0f;
    doc->m_nClusterSize = 2;
    doc->m_nVTCXStart = doc->m_nVTCYStart = doc->m_nVTCZStart = 0;  // the table counts voxels inside this box
    doc->m_nVTCXEnd = X - 1;
    doc->m_nVTCYEnd = Y - 1;
    doc->m_nVTCZEnd = Z - 1;
    const QString folder = dir.path();
    {
        PromptAnswer choose(folder + "/run3.txt");
        SaveClusters3D(*doc);
    }
    EXPECT_EQ(s_shownFolder, QDir(folder).absolutePath());
    std::ifstream tal((folder + "/run3_tal.txt").toStdString());
    std::stringstream text;
    text << tal.rdbuf();
    EXPECT_EQ(text.str().rfind("cluster:     1  n_voxels:      3", 0), 0u) << text.str();
    EXPECT_TRUE(std::filesystem::exists((folder + "/run3.voi").toStdString()));
    EXPECT_EQ(messages.Count(), 0u);

    // Cancelled: nothing written.
    {
        PromptAnswer cancel(QString{});
        SaveClusters3D(*doc);
    }
    EXPECT_FALSE(std::filesystem::exists((folder + "/run3.txt").toStdString()));
}

}  // namespace

TEST_F(SegmentationPage, TheButtonsThatWorkOnTheVolumeMarkTheProgramBusy)
{
    // Why: each of these works on the whole volume on the user-interface thread without a turn of the event
    // loop; marked busy, a call from outside (the session bus) is refused at once instead of waiting for it.
    const struct {
        const char* what;
        std::function<void()> press;
    } buttons[] = {
        {"Grow region", [this] { page->OnGrowRegion(); }},
        {"Expand", [this] { page->OnExpand(false); }},
        {"Expand with Shift", [this] { page->OnExpand(true); }},
        {"Set region", [this] { page->OnSetRegion(); }},
        {"Set range", [this] { page->OnSetRange(); }},
        {"Mark", [this] { page->OnMark(); }},
        {"Dilate", [this] { page->OnDilate(); }},
        {"Smooth", [this] { page->OnSmooth(); }},
        {"Reload all", [this] { page->OnReloadAll(false); }},
        {"Use marked", [this] { page->OnUseMarked(false, false); }},
        {"Use non-m.", [this] { page->OnUseNonMarked(false); }},
        {"Gaussian", [this] { page->OnFilter(false, false); }},
    };
    for (const auto& b : buttons) {
        int busy = 0;
        SetBusyScopeHook([&busy] { ++busy; });
        MessageRecorder messages;
        b.press();
        SetBusyScopeHook({});
        EXPECT_GE(busy, 1) << b.what;
    }
}
