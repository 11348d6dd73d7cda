// The Global options dialog: its controls bound to the record, the thread
// boxes as one choice, the partial-drawing combo, the buttons, and the
// command that runs it; the System Information dialog's list.
#include "app/BrowseForFolder.h"
#include "app/FileDialogEx.h"
#include "app/GlobalOptionsDlg.h"
#include "app/SystemInfoDlg.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/QtWait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The dialog works on settings, a thread count, hooks and a current directory that belong to the
// whole process. The fixture starts each test from the defaults and puts all of these back, so the
// order of the tests does not matter.
class GlobalOptionsDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = std::filesystem::current_path();
        ResetSettingsToDefaults();
        m_threads = g_nWorkerThreads;
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_cwd);
        ResetSettingsToDefaults();
        g_nWorkerThreads = m_threads;
        // Tests set these hooks to lambdas that refer to their local variables, so they must be
        // gone before the next test calls them.
        g_hookFrameSettingMembers.Reset();
        g_hookGlobalOptionsApplied.Reset();
        g_hookBrowseForFolder.Reset();
    }
    std::filesystem::path m_cwd;
    int m_threads = 1;
};

// Finds a control by its resource number, which is its object name, and by its type. The id is
// printed when there is no match, since a bare null would not say which control is absent.
template <class T>
T* Control(QWidget* dlg, const char* id)
{
    T* w = dlg->findChild<T*>(QString::fromLatin1(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// A record with known values, used both to fill the controls and to compare with what comes back.
// The numbers, such as 3.25 and 2.125, are exact in binary, so the way through text and back
// cannot change them.
CGlobalOptions Changed()
{
    CGlobalOptions o;
    o.m_strWorkingDirectory = "/data/study";
    o.m_bSaveExitDirectory = false;
    o.m_bBackgroundImage = false;
    o.m_strStartUpScript = "/scripts/start.js";
    o.m_bAutoThreshold = false;
    o.m_bSetHighBitToZero = false;
    o.m_fFuncDevScale = 3.25f;
    o.m_fFuncBrightnessScale = 0.75f;
    o.m_fFuncIntensityThreshold = 250.0f;
    o.m_fAnatDevScale = 1.5f;
    o.m_fAnatBrightnessScale = 2.125f;
    o.m_fAnatIntensityThreshold = 40.0f;
    o.m_bDoubleBuffering = false;
    // Spelled with the trailing blank of the combo's own list entry.
    o.m_strPartialDrawing = "5 ";
    o.m_bColorTracking = true;
    o.m_bFlipMeshLeftRight = true;
    o.m_bFlipMeshByDocument = true;
    o.m_bPerspectiveViewing = false;
    o.m_bSaveROITCWindows = false;
    o.m_bSaveErAVGWindows = false;
    // Exactly one of the three is set, the only mixed state that the linked thread boxes can show.
    o.m_b1Thread = false;
    o.m_b2Threads = true;
    o.m_b4Threads = false;
    return o;
}

} // namespace

TEST_F(GlobalOptionsDlgTest, EveryControlShowsAndTakesItsField)
{
    CGlobalOptionsDlg dlg;
    EXPECT_EQ(dlg.objectName(), QStringLiteral("196"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Global options"));
    dlg.m_values = Changed();
    // UpdateData(false) copies the record into the controls; UpdateData(true) reads the controls
    // into the record and returns whether they could be read.
    dlg.UpdateData(false);
    EXPECT_EQ(Control<QLineEdit>(&dlg, "1567")->text(), QStringLiteral("/data/study"));
    EXPECT_EQ(Control<QLineEdit>(&dlg, "2382")->text(), QStringLiteral("/scripts/start.js"));
    EXPECT_EQ(Control<QLineEdit>(&dlg, "1592")->text(), QStringLiteral("3.25"));
    EXPECT_EQ(Control<QLineEdit>(&dlg, "1601")->text(), QStringLiteral("0.75"));
    EXPECT_EQ(Control<QLineEdit>(&dlg, "1600")->text(), QStringLiteral("250"));
    EXPECT_EQ(Control<QLineEdit>(&dlg, "1931")->text(), QStringLiteral("2.125"));
    EXPECT_EQ(Control<QComboBox>(&dlg, "1983")->currentText(), QStringLiteral("5 "));
    struct Check {
        const char* id;
        bool checked;
    };
    for (const Check c : {Check{"1085", false}, Check{"2266", false}, Check{"1110", false}, Check{"2020", false},
                          Check{"1982", false}, Check{"2285", true}, Check{"2024", true}, Check{"2272", true},
                          Check{"1054", false}, Check{"1050", false}, Check{"2000", false}, Check{"2108", false},
                          Check{"2109", true}, Check{"2110", false}})
        EXPECT_EQ(Control<QCheckBox>(&dlg, c.id)->isChecked(), c.checked) << c.id;

    // And back: the record comes out as it went in.
    dlg.m_values = CGlobalOptions{};
    // The record was just set back to its defaults, so it can match again only if the values come
    // from the controls.
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.m_values, Changed());

    // Every control flipped by hand reaches the record.
    for (const char* id : {"1085", "2266", "1110", "2020", "1982", "2285", "2024", "2272", "1054", "1050", "2000"})
        Control<QCheckBox>(&dlg, id)->click();
    // The three thread boxes were left out of the clicking, because they act together and a click
    // does not simply flip one.
    ASSERT_TRUE(dlg.UpdateData(true));
    const CGlobalOptions flipped = dlg.m_values;
    // Options that were off in Changed() must now be on, and the three below, which were on, must
    // be off.
    EXPECT_TRUE(flipped.m_bSaveExitDirectory && flipped.m_bBackgroundImage && flipped.m_bAutoThreshold &&
                flipped.m_bSetHighBitToZero && flipped.m_bDoubleBuffering && flipped.m_bPerspectiveViewing &&
                flipped.m_bSaveROITCWindows && flipped.m_bSaveErAVGWindows);
    EXPECT_FALSE(flipped.m_bColorTracking || flipped.m_bFlipMeshLeftRight || flipped.m_bFlipMeshByDocument);
}

TEST_F(GlobalOptionsDlgTest, ThreadBoxesActAsOneChoice)
{
    g_nWorkerThreads = 1;
    CGlobalOptionsDlg dlg;
    // The record is built from the current settings, so the count of 1 set above decides which box
    // starts checked.
    dlg.m_values = ReadGlobalOptions(CFrameSettingMembers{});
    dlg.UpdateData(false);
    QCheckBox* one = Control<QCheckBox>(&dlg, "2108");
    QCheckBox* two = Control<QCheckBox>(&dlg, "2109");
    QCheckBox* four = Control<QCheckBox>(&dlg, "2110");
    EXPECT_TRUE(one->isChecked());
    four->click();
    EXPECT_FALSE(one->isChecked());
    EXPECT_FALSE(two->isChecked());
    EXPECT_TRUE(four->isChecked());
    four->click();  // a click that would uncheck it keeps it checked
    EXPECT_TRUE(four->isChecked());
    ASSERT_TRUE(dlg.UpdateData(true));
    CFrameSettingMembers frame;
    // The boxes touch only the record; the thread count itself changes here, when the record is
    // applied.
    ApplyGlobalOptions(dlg.m_values, frame);
    EXPECT_EQ(g_nWorkerThreads, 4);

    // A count of no box (3): none checked, and OK leaves the count.
    g_nWorkerThreads = 3;
    CGlobalOptionsDlg other;
    other.m_values = ReadGlobalOptions(CFrameSettingMembers{});
    other.UpdateData(false);
    for (const char* id : {"2108", "2109", "2110"})
        EXPECT_FALSE(Control<QCheckBox>(&other, id)->isChecked()) << id;
    ASSERT_TRUE(other.UpdateData(true));
    // With no box checked there is no new count to apply, so a value set by other means survives
    // an OK.
    ApplyGlobalOptions(other.m_values, frame);
    EXPECT_EQ(g_nWorkerThreads, 3);
}

TEST_F(GlobalOptionsDlgTest, PartialDrawingComboTakesOnlyListChoices)
{
    // Stored without a blank, while some list entries such as "50 " and "5 " carry one.
    g_strOpenGLPartialDrawing = "10";
    CGlobalOptionsDlg dlg;
    dlg.m_values = ReadGlobalOptions(CFrameSettingMembers{});
    dlg.UpdateData(false);
    QComboBox* combo = Control<QComboBox>(&dlg, "1983");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"100", "50 ", "25", "10", "5 ", "1 "}));
    // The field first shows the setting with a blank behind it, which the list entry "10" lacks.
    EXPECT_EQ(combo->currentText(), QStringLiteral("10 "));
    // Typing puts back the stored setting's item.
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("7"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("10"));
    // Counted from zero: "100", "50 ", "25", then "10".
    EXPECT_EQ(combo->currentIndex(), 3);
    // A list choice counts.
    combo->setCurrentIndex(1);
    // Choosing from the list is the way to change the value; index 1 is "50 ".
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.m_values.m_strPartialDrawing, "50 ");
}

TEST_F(GlobalOptionsDlgTest, NumberFieldsRefuseTextThatIsNoNumber)
{
    CGlobalOptionsDlg dlg;
    dlg.m_values = ReadGlobalOptions(CFrameSettingMembers{});
    dlg.UpdateData(false);
    Control<QLineEdit>(&dlg, "1931")->setText(QStringLiteral("bright"));
    MessageRecorder messages;
    // Taken after the bad text was entered: typing changes only the control, so this is still the
    // record as loaded.
    const CGlobalOptions before = dlg.m_values;
    EXPECT_FALSE(dlg.UpdateData(true));
    EXPECT_EQ(messages.LastText(), "\"bright\" is not a number. Please enter a number, with a point before the decimals (as in 2.5).");
    // A refusal must not leave the record half updated, so the whole of it is compared and not
    // just the field in question.
    EXPECT_EQ(dlg.m_values, before);
}

// The button clears the stored window rectangles directly instead of going through the record, so
// Cancel has nothing to hold back.
TEST_F(GlobalOptionsDlgTest, ResetPositionsActsAtOnceEvenBeforeCancel)
{
    g_TimeCourseWindowRect[2] = GyWindowRect{5, 6, 7, 8};
    g_PlotWindowRect = GyWindowRect{1, 2, 3, 4};
    CGlobalOptionsDlg dlg;
    dlg.m_values = ReadGlobalOptions(CFrameSettingMembers{});
    QTimer::singleShot(0, &dlg, [&dlg] {
        Control<QPushButton>(&dlg, "2446")->click();
        dlg.reject();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(g_TimeCourseWindowRect[2], GyWindowRect{});
    EXPECT_EQ(g_PlotWindowRect, GyWindowRect{});
}

TEST_F(GlobalOptionsDlgTest, BrowseButtonsFillTheirFields)
{
    QTemporaryDir dir;
    // Resolved first, since the temporary folder may lie behind a symbolic link and current_path()
    // reports the real path.
    const std::string folder = std::filesystem::canonical(dir.path().toStdString()).string();
    CGlobalOptionsDlg dlg;
    dlg.m_values = ReadGlobalOptions(CFrameSettingMembers{});
    dlg.UpdateData(false);

    // The working directory: the chosen folder, which becomes current at once.
    std::string asked, title;
    g_hookBrowseForFolder.Set([&](std::string& f, const std::string& t) {
        asked = f;
        title = t;
        f = folder;
        return true;
    });
    // The chooser must start from what stands in the field at that moment, even though it has not
    // reached the record yet.
    Control<QLineEdit>(&dlg, "1567")->setText(QStringLiteral("/typed/first"));
    Control<QPushButton>(&dlg, "1566")->click();
    EXPECT_EQ(asked, "/typed/first");
    EXPECT_EQ(title, "Specify working directory:");
    EXPECT_EQ(Control<QLineEdit>(&dlg, "1567")->text().toStdString(), folder);
    EXPECT_EQ(std::filesystem::current_path(), folder);
    // Cancel keeps the text and still enters it.
    std::filesystem::current_path(m_cwd);
    g_hookBrowseForFolder.Set([](std::string&, const std::string&) { return false; });
    Control<QPushButton>(&dlg, "1566")->click();
    EXPECT_EQ(Control<QLineEdit>(&dlg, "1567")->text().toStdString(), folder);
    // The directory was put back to m_cwd before this click, so it can equal the folder again only
    // because the cancelled browse entered the path in the field.
    EXPECT_EQ(std::filesystem::current_path(), folder);

    // The start-up script: the chosen file, its end in view.
    const std::string script = folder + "/my_startup_script.js";
    std::ofstream(script) << "// nothing\n";
    // The show hook below is a plain function pointer, so its lambda cannot capture; it can use a
    // static variable.
    static QString s_choose;
    s_choose = QString::fromStdString(script);
    CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook([](QFileDialog* d) {
        QTimer::singleShot(0, d, [d] {
            d->selectFile(s_choose);
            static_cast<QDialog*>(d)->accept();
        });
    });
    Control<QPushButton>(&dlg, "2381")->click();
    // Restored here because this fixture's TearDown does not know about the show hook.
    CFileDialogEx::SetShowHook(previous);
    QLineEdit* edit = Control<QLineEdit>(&dlg, "2382");
    EXPECT_EQ(edit->text().toStdString(), script);
    // The last character of ".js" is selected, which makes the edit scroll to the end of a path
    // too long for it.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("s"));
}

TEST_F(GlobalOptionsDlgTest, CommandAppliesOKToTheSettingsAndTheFrame)
{
    CFrameSettingMembers frame;
    int repaints = 0;
    // Stands in for the main frame: the command fetches the members through this hook and writes
    // the accepted options into them.
    g_hookFrameSettingMembers.Set([&frame]() -> CFrameSettingMembers* { return &frame; });
    g_hookGlobalOptionsApplied.Set([&repaints] { ++repaints; });
    g_nWorkerThreads = 1;

    // Cancel changes nothing.
    QTimer::singleShot(0, [] {
        // The command creates its dialog itself, so the test can reach it only as the active modal
        // widget. The timer is queued first, because the command does not return until the dialog
        // is closed.
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        Control<QCheckBox>(dlg, "2110")->click();
        Control<QCheckBox>(dlg, "2266")->click();
        Control<QPushButton>(dlg, "2")->click();
    });
    OnGlobalOptions();
    // The box for four threads was clicked, yet the count stays 1 because the record is applied
    // only after OK.
    EXPECT_EQ(g_nWorkerThreads, 1);
    EXPECT_EQ(g_bShowBackgroundBmp, 1);
    EXPECT_EQ(repaints, 0);

    // OK applies.
    QTimer::singleShot(0, [] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        Control<QCheckBox>(dlg, "2110")->click();
        Control<QCheckBox>(dlg, "2266")->click();
        Control<QLineEdit>(dlg, "1567")->setText(QStringLiteral("/new/working/dir"));
        Control<QPushButton>(dlg, "1")->click();
    });
    OnGlobalOptions();
    EXPECT_EQ(g_nWorkerThreads, 4);
    EXPECT_EQ(g_bShowBackgroundBmp, 0);
    // One option reaches two places, the global setting and the frame's copy, and both must agree.
    EXPECT_EQ(frame.m_nBackgroundMode, 0);
    EXPECT_EQ(frame.m_strWorkingDirectory, "/new/working/dir");
    // A typed directory is stored in the frame but not entered. Only the browse button makes its
    // folder current at once.
    EXPECT_EQ(std::filesystem::current_path(), m_cwd);
    EXPECT_EQ(repaints, 1);
}

TEST(SystemInfoDlg, ListShowsTheLinesOfThisMachine)
{
    CSystemInfoDlg dlg;
    EXPECT_EQ(dlg.objectName(), QStringLiteral("268"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("System Information"));
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.accept(); });
    // Returns as soon as the queued accept() has run. The dialog object lives on with its
    // children, so the list can be read afterwards.
    dlg.DoModal();
    QListWidget* list = dlg.findChild<QListWidget*>(QStringLiteral("2111"));
    ASSERT_NE(list, nullptr);
    // Fatal, because item() returns null past the end of a shorter list and the lines below would
    // dereference it.
    ASSERT_GE(list->count(), 16);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral(" CPU infos"));
    // Only the label is compared, since the value behind the last tab differs between machines.
    EXPECT_TRUE(list->item(2)->text().startsWith(QStringLiteral("\tNr of processors:\t")));
    QStringList all;
    for (int i = 0; i < list->count(); ++i)
        all << list->item(i)->text();
    EXPECT_TRUE(all.contains(QStringLiteral(" Memory infos")));
    // filter() keeps entries that contain the text, so this asks for the line exactly once,
    // whatever the name behind it.
    EXPECT_EQ(all.filter(QStringLiteral("\tComputer name:\t")).size(), 1);
}
