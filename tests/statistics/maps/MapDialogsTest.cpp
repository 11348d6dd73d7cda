// The correlation dialog (146) and the t-test dialog (134) without a display:
// their buttons, the haemodynamic reference, the resize redraw, condition
// clicks, the .rtc and .ttf files of their menus, and both commands run to
// their maps.
#include "statistics/maps/CorrelationMaps.h"
#include "statistics/maps/LinearCorrelationDlg.h"
#include "statistics/maps/TTestDlg.h"
#include "statistics/maps/TTestMaps.h"

#include "StatisticsDocFixture.h"
#include "common/QtWait.h"
#include "document/DocumentGlobals.h"
#include "document/maps/StatMapRecord.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/ProtocolConditionDialogs.h"
#include "preprocessing/protocols/ReferenceTimeCourseCommands.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "statistics/designs/HemodynamicResponse.h"
#include "statistics/maps/CorrelationMapEngine.h"
#include "statistics/maps/TTestFile.h"
#include "view2d/timecourses/RtcFile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A project of 1 slice of 3 x 4 pixels and 24 volumes whose pixel (1, 2)
// follows a block of 4 on, 4 off.
class MapDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 1, 3, 4, 24, [](int, int y, int x, int v) {
            return static_cast<std::uint16_t>(300 + (y == 1 && x == 2 ? 60 * ((v / 4) % 2) : 0) + (v * 7 + y + x) % 5);
        }));
        GyProtocolCondition c;
        c.strName = "Task";
        c.nIntervals = 2;
        c.anStart = {5, 13};
        c.anEnd = {8, 16};
        doc.m_aConditions = {c};
        doc.m_nConditions = 1;
        savedSize = g_nSegmentSize;
        savedOffset = g_nSegmentOffset;
        savedShift = g_nHRFShift;
    }
    void TearDown() override
    {
        g_nSegmentSize = savedSize;
        g_nSegmentOffset = savedOffset;
        g_nHRFShift = savedShift;
    }

    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    int savedSize = 10, savedOffset = 0, savedShift = 1;
};

TEST_F(MapDialogs, CorrelationDialogButtons)
{
    // Why: the caption follows the command, "Hemodynamic RF" convolves the drawn reference keeping the volumes
    // without a value out, "C&lear" leaves every volume without a value, and GO is refused while fewer than 3
    // volumes have one.
    doc.m_bRankOrder = 1;
    CLinearCorrelationDlg dlg(doc, 24);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" Nonparametric Rank-Correlation"));
    EXPECT_EQ(dlg.m_values.bUseProtocol, 1);
    ASSERT_EQ(dlg.m_plot.m_pReference.size(), 24u);

    for (int v = 0; v < 24; ++v)
        dlg.m_plot.m_pReference[v] = static_cast<float>((v / 4) % 2);
    dlg.m_plot.m_pReference[2].reset();
    gy::ReferenceCourse expected = dlg.m_plot.m_pReference;
    gy::HemodynamicReferenceInput in;
    in.TR = doc.m_fTR;
    in.deltaSeconds = g_fHRFDelta;
    in.tauSeconds = g_fHRFTau;
    gy::ApplyHemodynamicReference(expected, in);
    dlg.findChild<QPushButton*>(QStringLiteral("2140"))->click();
    EXPECT_EQ(dlg.m_plot.m_pReference, expected);
    EXPECT_FALSE(dlg.m_plot.m_pReference[2].has_value());

    // In a millisecond protocol "Hemodynamic RF" marks the reference as made from the drawn events, and
    // "C&lear" also forgets the events.
    doc.m_nProtocolResolution = 2;
    dlg.m_plot.m_aEvents = {gy::PlotEvent{"Task", 4000, 8000, 1000}};
    dlg.findChild<QPushButton*>(QStringLiteral("2140"))->click();
    EXPECT_EQ(dlg.m_values.bMsecReferenceMade, 1);
    dlg.findChild<QPushButton*>(QStringLiteral("1251"))->click();
    EXPECT_EQ(dlg.m_plot.m_pReference, gy::EmptyReference(24));
    EXPECT_TRUE(dlg.m_plot.m_aEvents.empty());
    EXPECT_EQ(dlg.m_values.bMsecReferenceMade, 0);
    doc.m_nProtocolResolution = 1;
    dlg.m_plot.m_pReference[0] = dlg.m_plot.m_pReference[1] = 1.0f;
    MessageRecorder messages;
    dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
    EXPECT_TRUE(messages.Has(kTooFewReferencePoints)) << messages.LastText();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);

    // "Size:" goes program-wide with "&Redraw".
    dlg.findChild<QLineEdit*>(QStringLiteral("1240"))->setText(QStringLiteral("6"));
    dlg.findChild<QPushButton*>(QStringLiteral("1198"))->click();
    EXPECT_EQ(g_nSegmentSize, 6);
}

TEST_F(MapDialogs, CorrelationDialogRedrawsOnceAfterResizing)
{
    // Why: a burst of size changes redraws once, half a second after it began.
    CLinearCorrelationDlg dlg(doc, 24);
    dlg.show();
    const int before = dlg.RedrawCount();
    for (int w = 0; w < 5; ++w)
        dlg.resize(760 + 10 * w, 440);
    EXPECT_TRUE(dlg.RedrawPending());
    ASSERT_TRUE(gytest::WaitFor([&] { return !dlg.RedrawPending(); }, 3000));
    EXPECT_EQ(dlg.RedrawCount(), before + 1);
}

TEST_F(MapDialogs, ConditionClicksAndRtcFilesReachTheOpenDialogs)
{
    // Why: the protocol window's right click sets 1.0 over the condition's volumes in the correlation dialog and
    // adds its intervals to G1 of the t-test dialog; the .rtc commands move the open dialog's reference.
    CLinearCorrelationDlg corr(doc, 24);
    CTTestDlg ttest(doc, 24);
    doc.m_pCorrelationDlg = &corr;
    doc.m_pTTestDlg = &ttest;
    ttest.findChild<QLineEdit*>(QStringLiteral("1157"))->setText(QStringLiteral("0"));  // "Shift size:"
    FeedConditionClick(doc, 0, true);
    for (int v = 0; v < 24; ++v) {
        const bool in = (v >= 4 && v < 8) || (v >= 12 && v < 16);
        EXPECT_EQ(corr.m_plot.m_pReference[v], in ? std::optional<float>(1.0f) : std::nullopt) << v;
    }
    EXPECT_EQ(ttest.GroupIntervals(1), (std::vector<std::string>{"5 - 8", "13 - 16"}));

    const std::string path = dir.File("ref.rtc");
    ASSERT_TRUE(SaveRTCFromOpenDialog(doc, path));
    std::fill(corr.m_plot.m_pReference.begin(), corr.m_plot.m_pReference.end(), 0.5f);
    ASSERT_TRUE(LoadRTCIntoOpenDialog(doc, path));
    EXPECT_EQ(corr.m_plot.m_pReference[5], 1.0f);
    EXPECT_FALSE(corr.m_plot.m_pReference[0].has_value());
    EXPECT_EQ(doc.m_strReferenceName.find("ref.rtc") != std::string::npos, true);
    doc.m_pCorrelationDlg = nullptr;
    doc.m_pTTestDlg = nullptr;
}

TEST_F(MapDialogs, TTestDialogListsAndTheirFile)
{
    // Why: "Add interval" adds "from - to", "Delete interval" the selected one, GO stores the lists in the
    // document; the .ttf of the menu saves and restores lists, thresholds and sizes, and a bad file changes
    // nothing.
    doc.m_aTTestIntervals[0] = {"1 - 4"};
    CTTestDlg dlg(doc, 24);
    doc.m_pTTestDlg = &dlg;
    EXPECT_EQ(dlg.GroupIntervals(1), (std::vector<std::string>{"1 - 4"}));
    dlg.findChild<QLineEdit*>(QStringLiteral("1146"))->setText(QStringLiteral("9"));
    dlg.findChild<QLineEdit*>(QStringLiteral("1147"))->setText(QStringLiteral("12"));
    dlg.findChild<QPushButton*>(QStringLiteral("AddIntervalG2"))->click();
    dlg.findChild<QPushButton*>(QStringLiteral("AddIntervalG1"))->click();
    EXPECT_EQ(dlg.GroupIntervals(1), (std::vector<std::string>{"1 - 4", "9 - 12"}));
    EXPECT_EQ(dlg.GroupIntervals(2), (std::vector<std::string>{"9 - 12"}));
    dlg.GroupList(1)->setCurrentIndex(0);
    dlg.findChild<QPushButton*>(QStringLiteral("DeleteIntervalG1"))->click();
    EXPECT_EQ(dlg.GroupIntervals(1), (std::vector<std::string>{"9 - 12"}));

    dlg.findChild<QLineEdit*>(QStringLiteral("1153"))->setText(QStringLiteral("6"));
    dlg.findChild<QLineEdit*>(QStringLiteral("1157"))->setText(QStringLiteral("2"));
    doc.m_aTTestIntervals[2] = {"1 - 2"};
    doc.m_aTTestIntervals[3] = {"3 - 4"};
    doc.m_fTTestThreshold2 = 0.5f;
    const std::string path = dir.File("lists.ttf");
    ASSERT_TRUE(SaveTTestFile(doc, path));
    EXPECT_EQ(doc.m_aTTestIntervals[0], (std::vector<std::string>{"9 - 12"}));

    dlg.findChild<QPushButton*>(QStringLiteral("1838"))->click();  // "C&lear all"
    EXPECT_TRUE(dlg.GroupIntervals(1).empty());
    dlg.findChild<QLineEdit*>(QStringLiteral("1153"))->setText(QStringLiteral("10"));
    doc.m_aTTestIntervals[2].clear();
    ASSERT_TRUE(LoadTTestFile(doc, path));
    EXPECT_EQ(dlg.GroupIntervals(1), (std::vector<std::string>{"9 - 12"}));
    EXPECT_EQ(dlg.GroupIntervals(2), (std::vector<std::string>{"9 - 12"}));
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1153"))->text(), QStringLiteral("6"));
    EXPECT_EQ(doc.m_aTTestIntervals[2], (std::vector<std::string>{"1 - 2"}));
    EXPECT_FLOAT_EQ(doc.m_fTTestThreshold2, 0.5f);

    // A volume beyond the run is refused with the line; the lists stay.
    dir.File("bad.ttf");
    {
        std::string message;
        gy::TTestFileData bad;
        bad.lists[0] = {"1 - 30"};
        ASSERT_TRUE(gy::WriteTTestFile(dir.File("bad.ttf"), bad, message));
    }
    MessageRecorder messages;
    EXPECT_FALSE(LoadTTestFile(doc, dir.File("bad.ttf")));
    EXPECT_TRUE(messages.Has("ERROR: Can not read t-test file")) << messages.LastText();
    EXPECT_EQ(doc.m_aTTestIntervals[2], (std::vector<std::string>{"1 - 2"}));

    // A segment size outside 2 .. 100000 is refused by GO.
    dlg.findChild<QLineEdit*>(QStringLiteral("1153"))->setText(QStringLiteral("1"));
    dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
    EXPECT_TRUE(messages.Has("Please enter an integer between 2 and 100000."));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    doc.m_pTTestDlg = nullptr;
}

TEST_F(MapDialogs, TTestDialogRefusesIntervalsBeyondTheRun)
{
    // Why: a typed interval naming volumes beyond the run was listed, saved, and then made the saved file
    // unreadable; it is refused with a message naming the run's volumes, and the lists stay as they were.
    doc.m_aTTestIntervals[0] = {"1 - 4"};
    CTTestDlg dlg(doc, 24);
    MessageRecorder messages;
    const struct {
        const char* from;
        const char* to;
        bool taken;
    } rows[] = {{"20", "30", false}, {"0", "4", false}, {"25", "25", false}, {"20", "24", true}};
    std::vector<std::string> expected{"1 - 4"};
    for (const auto& row : rows) {
        dlg.findChild<QLineEdit*>(QStringLiteral("1146"))->setText(QString::fromLatin1(row.from));
        dlg.findChild<QLineEdit*>(QStringLiteral("1147"))->setText(QString::fromLatin1(row.to));
        const std::size_t before = messages.Count();
        dlg.findChild<QPushButton*>(QStringLiteral("AddIntervalG1"))->click();
        if (row.taken)
            expected.push_back(std::string(row.from) + " - " + row.to);
        EXPECT_EQ(dlg.GroupIntervals(1), expected) << row.from << " - " << row.to;
        EXPECT_EQ(messages.Count() > before, !row.taken) << row.from << " - " << row.to;
    }
    EXPECT_TRUE(messages.Has("ERROR: The interval \"20 - 30\" names a volume outside 1 .. 24")) << messages.LastText();
}

TEST_F(MapDialogs, BothCommandsRunTheirDialogsToTheMaps)
{
    // Why: the commands open their dialogs with the document holding them, and GO makes the map from what
    // was built in them.
    gytest::OnModal("146", [this](QWidget* w) {
        auto* dlg = static_cast<CLinearCorrelationDlg*>(w);
        EXPECT_EQ(doc.m_pCorrelationDlg.data(), w);
        FeedConditionClick(doc, 0, true);  // 1.0 over the condition's volumes 5-8 and 13-16
        for (int v = 0; v < 24; ++v)
            if ((v / 4) % 2 == 0)
                dlg->m_plot.m_pReference[v] = 0.0f;
        dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    OnComputeCorrelationMaps(doc, false);
    EXPECT_EQ(doc.m_pCorrelationDlg.data(), nullptr);
    EXPECT_EQ(doc.m_nMapType, gy::MapTypeR);
    EXPECT_EQ(doc.m_nMapDF1, 20);  // the condition's 8 volumes at 1 and 12 at 0; volumes 21-24 left out
    ASSERT_NE(doc.m_apMap2D1[0], nullptr);
    EXPECT_LT(doc.m_apMap2D1[0][1 * 4 + 2], 0.1f);  // r above 0.9 is stored below 0.1

    gytest::OnModal("134", [](QWidget* w) {
        auto* dlg = static_cast<CTTestDlg*>(w);
        // As a click of the plot does: the interval into the fields, then added.
        dlg->SetInterval(5, 8);
        dlg->UpdateHostData(false);
        dlg->OnAddIntervalG1();
        dlg->SetInterval(1, 4);
        dlg->UpdateHostData(false);
        dlg->OnAddIntervalG2();
        dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    OnComputeTTestMaps(doc, false);
    EXPECT_EQ(doc.m_pTTestDlg.data(), nullptr);
    EXPECT_EQ(doc.m_aTTestIntervals[0], (std::vector<std::string>{"5 - 8"}));
    EXPECT_EQ(doc.m_nMapType, gy::MapTypeT);
    EXPECT_EQ(doc.m_nMapDF1, 6);  // 4 + 4 volumes: Welch's test held as a t on 6 degrees of freedom
    EXPECT_GT(doc.m_apMap2D1[0][1 * 4 + 2], 8.0f);
}

}  // namespace

namespace {

TEST_F(MapDialogs, AnOpenProtocolWindowReopensOverTheDialog)
{
    // Why: the command closes the protocol window and its dialog opens it again as one of its own windows, so
    // that its condition clicks reach the modal dialog; on closing the dialog the window goes back.
    CStimulationProtocolDlg* first = OnStimulationProtocol(doc);
    ASSERT_NE(first, nullptr);
    QWidget* firstOwner = first->parentWidget();
    bool reopened = false, ownedByDialog = false;
    gytest::OnModal("146", [&](QWidget* w) {
        reopened = doc.m_pProtocolWindow != nullptr;
        ownedByDialog = reopened && doc.m_pProtocolWindow->parentWidget() == w;
        static_cast<QDialog*>(w)->reject();
    });
    OnComputeCorrelationMaps(doc, false);
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(ownedByDialog);
    ASSERT_NE(doc.m_pProtocolWindow, nullptr);
    EXPECT_EQ(doc.m_pProtocolWindow->parentWidget(), firstOwner);
    EXPECT_TRUE(doc.m_pProtocolWindow->isVisible());
    static_cast<QDialog*>(doc.m_pProtocolWindow.data())->done(QDialog::Accepted);
}

}  // namespace
