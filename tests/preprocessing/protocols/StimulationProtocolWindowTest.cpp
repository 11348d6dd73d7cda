// The stimulation protocol window on a functional project opened from its
// files, driven through its widgets (found by their resource ids): the
// Analysis command, conditions and intervals edited, the overlap title, save,
// close, reopen and load; the marking plot and "Add set"; the options dialog
// with its pen widths, check and shift; the condition list dialog; refusals
// that keep the protocol; the condition clicks that reach the open analysis
// dialogs and the ROI windows that follow the protocol.
#include "PreprocessingTestSupport.h"
#include "ProtocolTestSupport.h"
#include "common/QtWait.h"

#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDoc.h"
#include "platform/CmdTarget.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/protocols/ProtocolConditionDialogs.h"
#include "preprocessing/protocols/ProtocolConditionListDlg.h"
#include "preprocessing/protocols/ProtocolNumberEdit.h"
#include "preprocessing/protocols/ProtocolPlotDlg.h"
#include "preprocessing/protocols/PrtFile.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "resources/CommandIds.h"
#include "view2d/plots/DocumentPlotProtocol.h"
#include "view2d/plots/PlotEditing.h"
#include "view2d/plots/TimeCoursePlot.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using prottest::TempFolder;

// Shared by the project written in SetUp, the plot axis and the fake dialogs. Their curves must
// have one value per volume of the document, so they are all sized from this constant.
constexpr int kWindowTestVolumes = 20;

// The file the next file prompt chooses ("" cancels it), and the folder the
// last prompt opened in.
std::string s_protocolPromptAnswer;
std::string s_protocolPromptFolder;

// Runs as the show hook of the file prompt. The folder is read at once; the answer waits for a
// zero timer, so it is given from the event loop once the prompt is up. With the dialog as its
// context, the timer lapses if the dialog is destroyed first.
void AnswerProtocolPrompt(QFileDialog* dialog)
{
    s_protocolPromptFolder = dialog->directory().absolutePath().toStdString();
    QTimer::singleShot(0, dialog, [dialog] {
        if (s_protocolPromptAnswer.empty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(QString::fromStdString(s_protocolPromptAnswer));
        // QFileDialog::accept() is protected, but QDialog::accept() is public and virtual, so the
        // call through the base still runs the file dialog's own handling.
        static_cast<QDialog*>(dialog)->accept();
        // A file dialog can decline the chosen name and stay open. Without this way out, the modal
        // loop would never end and the test would hang.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// What the window's tests compare of a protocol.
struct SpwProtocolShape {
    // One entry per condition in names, bounds and colors, in the same order, so index i speaks of
    // the same condition in all three.
    std::vector<std::string> names;
    std::vector<std::vector<int>> bounds;  // start, end, start, end, ...
    std::vector<std::vector<int>> colors;
    // 1 counts intervals in volumes, 2 in milliseconds. It is part of the comparison because equal
    // numbers mean different times in the two units.
    int unit = 1;
    bool operator==(const SpwProtocolShape&) const = default;
};

// Copies the protocol into plain vectors, so a shape taken earlier stays as it was while the
// document is edited. Intervals 3..5 and 9..9 of a condition become {3, 5, 9, 9}. The loop goes by
// nIntervals and not by the length of anStart, so entries beyond the count are left out.
SpwProtocolShape SpwShapeOf(const GyStimulationProtocol& p)
{
    SpwProtocolShape s;
    s.unit = p.m_nProtocolResolution;
    for (const GyProtocolCondition& c : p.m_aConditions) {
        s.names.push_back(c.strName);
        std::vector<int> b;
        for (int i = 0; i < c.nIntervals; ++i) {
            b.push_back(c.anStart[static_cast<std::size_t>(i)]);
            b.push_back(c.anEnd[static_cast<std::size_t>(i)]);
        }
        s.bounds.push_back(b);
        s.colors.push_back({c.color[0], c.color[1], c.color[2]});
    }
    return s;
}

// Replaces the text of a number field as the user types it.
void SpwTypeText(QWidget* field, const QString& text)
{
    // A failed ASSERT leaves just this helper, which is why it returns void. The calling test runs
    // on with the failure recorded.
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // The old text has to go first: typing "5" into a field that shows "1" would otherwise add a
    // digit to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The same, finished with Return.
void SpwTypeNumber(QWidget* field, const QString& text)
{
    SpwTypeText(field, text);
    // Return is what commits the number. SpwTypeText alone leaves it as typed text, which the
    // shift dialog's test uses on purpose.
    QTest::keyClick(field, Qt::Key_Return);
}

void SpwClickButton(QWidget* parent, const char* id)
{
    // The resource id is the widget's object name. The search starts at the given parent, so the
    // same id may stand for different buttons in the window and in a dialog.
    auto* b = parent->findChild<QPushButton*>(QString::fromLatin1(id));
    ASSERT_NE(b, nullptr) << id;
    QTest::mouseClick(b, Qt::LeftButton);
}

void SpwTriggerAction(QWidget* parent, int id)
{
    auto* a = parent->findChild<QAction*>(QString::number(id));
    ASSERT_NE(a, nullptr) << id;
    // trigger() goes through the action itself, so a disabled action does nothing, as in the menu.
    a->trigger();
}

void SpwClickConditionRow(QListWidget* list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    QListWidgetItem* item = list->item(row);
    ASSERT_NE(item, nullptr);
    // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and not
    // to the list. The button is a parameter because left and right clicks on a condition do
    // different things.
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(item).center());
}

// Waits until a window closed with a delayed deletion is really gone, and gives false if that does
// not happen in time. The QPointer turns null at the deletion, which a plain pointer would not
// show.
bool SpwWaitUntilDeleted(const QPointer<QWidget>& w)
{
    return gytest::WaitFor([&w] {
        // Deferred deletions are not carried out by merely processing events from inside a test,
        // so they are sent explicitly on each poll.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    });
}

// Each test gets a new document from a new project folder. The file prompt hook, the colour hook,
// the prompt strings and the segment settings are shared by the whole program, so SetUp and
// TearDown must put them in order around every test.
class StimulationProtocolWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPreprocessing();
        m_previousPrompt = CFileDialogEx::SetShowHook(&AnswerProtocolPrompt);
        // The plot's segment size and offset are global. The marking test sets the size to 1,
        // which would change how later tests mark volumes if it were not put back.
        m_savedSegmentSize = g_nSegmentSize;
        m_savedSegmentOffset = g_nSegmentOffset;
        // A functional project of 20 volumes at TR 2000 ms, without a protocol.
        doc = std::make_unique<CGyroluxDoc>();
        ASSERT_TRUE(doc->OnOpenDocument(prottest::WriteFmrProject(dir, "<none>", kWindowTestVolumes, 2000.0f)))
            << messages.LastText();
        ASSERT_TRUE(doc->IsFMR());
        ASSERT_EQ(doc->m_nVolumes, kWindowTestVolumes);
        ASSERT_EQ(doc->m_nConditions, 0);
    }
    void TearDown() override
    {
        // The document goes first and the deferred deletions it causes are sent right after, while
        // the prompt hook and the message recorder are still in place.
        doc.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CFileDialogEx::SetShowHook(m_previousPrompt);
        g_hookChooseProtocolColor.Reset();
        g_nSegmentSize = m_savedSegmentSize;
        g_nSegmentOffset = m_savedSegmentOffset;
        s_protocolPromptAnswer.clear();
        s_protocolPromptFolder.clear();
    }

    // Opens the window by routing the Analysis command, as the menu does, and finds it through the
    // document's pointer. The result is null if no window of this type came up. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    CStimulationProtocolDlg* OpenWindow()
    {
        EXPECT_TRUE(RouteCommand({doc.get()}, ID_ANALYSIS_STIMULATION_PROTOCOL));
        auto* w = dynamic_cast<CStimulationProtocolDlg*>(doc->m_pProtocolWindow.data());
        if (w)
            gytest::WaitForExposed(w);
        return w;
    }

    // Asks the command's update handler for its state and runs nothing, so it can be called
    // between other steps.
    bool CommandEnabled()
    {
        CCmdUI ui(ID_ANALYSIS_STIMULATION_PROTOCOL);
        RouteUpdate({doc.get()}, ui);
        return ui.m_bEnabled;
    }

    // A window with one condition "Task" selected, its intervals given.
    CStimulationProtocolDlg* OpenWindowWithTask(const std::vector<std::pair<int, int>>& intervals)
    {
        // The index is taken from the call and not assumed to be 0, since some tests add "Rest"
        // before. The condition and its intervals are in the document before the window opens.
        const int c = doc->AddProtocolCondition("Task");
        doc->SetProtocolConditionColor(c, 200, 40, 40);
        for (const auto& [start, end] : intervals)
            doc->AddProtocolInterval(c, start, end);
        CStimulationProtocolDlg* w = OpenWindow();
        // Row 0 is clicked whatever it holds. In tests that add "Rest" first, that condition is
        // selected and not "Task".
        if (w)
            SpwClickConditionRow(w->ConditionList(), 0);
        return w;
    }

    pptest::CurrentFolderKeeper keep;
    TempFolder dir;
    MessageRecorder messages;
    std::unique_ptr<CGyroluxDoc> doc;
    CFileDialogEx::ShowHook m_previousPrompt = nullptr;
    // These starting values are not used by the tests; SetUp overwrites them with the current
    // globals.
    int m_savedSegmentSize = 10;
    int m_savedSegmentOffset = 0;
};

TEST_F(StimulationProtocolWindow, TheAnalysisCommandIsOfferedForFunctionalProjectsAndLinkedVolumes)
{
    bool fmr = false, vmr = false;
    // The entry must be in the Analysis menu with this id. The text is compared for the functional
    // menu alone.
    for (const GyMenuEntry& e : GyRegistry().MenuEntries(kMenuFMR))
        fmr = fmr || (e.menu == "&Analysis" && e.id == ID_ANALYSIS_STIMULATION_PROTOCOL &&
                      e.text == "&Stimulation protocol...");
    for (const GyMenuEntry& e : GyRegistry().MenuEntries(kMenuVMR))
        vmr = vmr || (e.menu == "&Analysis" && e.id == ID_ANALYSIS_STIMULATION_PROTOCOL);
    EXPECT_TRUE(fmr);
    EXPECT_TRUE(vmr);

    EXPECT_TRUE(CommandEnabled());
    // The type is changed in place to walk through the rule: .vmr is refused while no VTC volumes
    // are linked and accepted once there are 12.
    doc->m_strDataType = ".vmr";
    EXPECT_FALSE(CommandEnabled());
    doc->m_nVTCVolumes = 12;
    EXPECT_TRUE(CommandEnabled());
    // The 12 VTC volumes are still set, so the refusal here comes from the type alone.
    doc->m_strDataType = ".amr";
    EXPECT_FALSE(CommandEnabled());
    doc->m_strDataType = ".fmr";
    // With the type back at .fmr the command would be offered again. That it is not rests on the
    // open window, so a document cannot be given a second one by the menu.
    ASSERT_NE(OpenWindow(), nullptr);
    EXPECT_FALSE(CommandEnabled());
}

TEST_F(StimulationProtocolWindow, EditSaveCloseReopenAndLoad)
{
    CStimulationProtocolDlg* w = OpenWindow();
    ASSERT_NE(w, nullptr);
    QListWidget* list = w->ConditionList();

    // Two conditions, the first renamed through the list's label editing.
    SpwClickButton(w, "1193");
    SpwClickButton(w, "1193");
    ASSERT_EQ(doc->m_nConditions, 2);
    EXPECT_EQ(list->count(), 2);
    SpwClickConditionRow(list, 0);
    // This opens the list's own editor on the current row, so row 0 has to be clicked first. The
    // editor exists as a child of the list only while the label is edited.
    SpwClickButton(w, "1823");
    auto* editor = list->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Faces"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The list takes the edit once the editor has closed.
    EXPECT_TRUE(gytest::WaitFor([this] { return doc->m_aConditions[0].strName == "Faces"; }));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Faces"));

    // Intervals 1..5 and 5..8 through the interval panel.
    SpwClickButton(w, "1836");
    EXPECT_TRUE(w->IntervalsShown());
    // Button 1832 adds an interval to the selected condition. Only the end is typed here, since
    // the new interval starts at volume 1.
    SpwClickButton(w, "1832");
    SpwTypeNumber(w->findChild<QWidget*>("1801"), "5");
    // The selection decides which condition the number fields write to; without this click the
    // next interval would go to "Faces".
    SpwClickConditionRow(list, 1);
    SpwClickButton(w, "1832");
    SpwTypeNumber(w->findChild<QWidget*>("1800"), "5");
    SpwTypeNumber(w->findChild<QWidget*>("1801"), "8");
    EXPECT_EQ(SpwShapeOf(*doc).bounds, (std::vector<std::vector<int>>{{1, 5}, {5, 8}}));
    // Bounds are inclusive, so 1..5 and 5..8 share volume 5, which counts as an overlap. The title
    // is polled because it need not have changed by the time the last edit returns.
    EXPECT_TRUE(gytest::WaitFor([w] { return w->windowTitle() == " Stimulation Protocol - NOT OK"; }, 4000));

    // Saved beside the project: linked by its bare name.
    s_protocolPromptAnswer = dir.File("two.prt");
    SpwTriggerAction(w, ID_PROTOCOL_SAVE);
    EXPECT_EQ(doc->m_strProtocolFile, "two.prt");
    ASSERT_TRUE(std::filesystem::exists(dir.File("two.prt")));
    // Taken after the save and before the clearing, as the state that the file must give back at
    // the end.
    const SpwProtocolShape saved = SpwShapeOf(*doc);
    EXPECT_EQ(saved.names, (std::vector<std::string>{"Faces", "<untitled>"}));
    // No step of this test sets a colour, so these are the ones given to the first and second
    // condition when they are added.
    EXPECT_EQ(saved.colors, (std::vector<std::vector<int>>{{195, 195, 195}, {75, 255, 165}}));

    // The window is deleted after it closes, so from here on w must not be used; the QPointer
    // follows it to its end.
    const QPointer<QWidget> closed(w);
    SpwClickButton(w, "1");
    ASSERT_TRUE(SpwWaitUntilDeleted(closed));
    EXPECT_EQ(doc->m_pProtocolWindow, nullptr);
    EXPECT_TRUE(CommandEnabled());

    // Empties the conditions while the document keeps its link to two.prt, which is why the
    // question further down can name that file.
    doc->ClearProtocol();
    CStimulationProtocolDlg* again = OpenWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ConditionList()->count(), 0);
    // The cleared protocol differs from its file: loading over it asks first
    // (No keeps the file as saved).
    messages.Answer(IDNO);
    s_protocolPromptAnswer = dir.File("two.prt");
    SpwTriggerAction(again, ID_PROTOCOL_LOAD);
    EXPECT_TRUE(messages.Has("Save changes to the stimulation protocol " + dir.File("two.prt") + "?"))
        << messages.LastText();
    // The whole shape is compared, so names, bounds, colours and unit must all survive the way
    // through the file.
    EXPECT_EQ(SpwShapeOf(*doc), saved);
    EXPECT_EQ(doc->m_strProtocolFile, "two.prt");
    EXPECT_EQ(again->ConditionList()->count(), 2);
    EXPECT_EQ(again->ConditionList()->item(0)->text(), QStringLiteral("Faces"));
}

TEST_F(StimulationProtocolWindow, AProtocolFromAnotherFolderIsLinkedByItsPath)
{
    TempFolder other;
    GyStimulationProtocol p;
    // The inner call adds "Rest" and returns its index, which the outer call uses as the condition
    // that gets the interval 1..4.
    p.AddProtocolInterval(p.AddProtocolCondition("Rest"), 1, 4);
    std::string error;
    ASSERT_TRUE(gy::WritePrtFile(other.File("elsewhere.prt"), p, error));
    ASSERT_NE(OpenWindow(), nullptr);
    // A file outside the project's folder keeps its full path as the link. Saving into the
    // project's folder afterwards shortens the link to the bare name.
    ASSERT_TRUE(LoadProtocolPrt(*doc, other.File("elsewhere.prt")));
    EXPECT_EQ(doc->m_strProtocolFile, other.File("elsewhere.prt"));
    ASSERT_TRUE(SaveProtocolPrt(*doc, dir.File("here.prt")));
    EXPECT_EQ(doc->m_strProtocolFile, "here.prt");

    // The save prompt proposes the linked file beside the project, wherever
    // the current folder is.
    std::filesystem::current_path(other.Path());
    // An empty answer cancels the prompt, but the folder it opened in has been recorded by then.
    // The link must be the same after the cancelled save.
    s_protocolPromptAnswer.clear();
    SpwTriggerAction(doc->m_pProtocolWindow, ID_PROTOCOL_SAVE);
    // Paths are compared element by element, so a trailing separator counts. parent_path() turns
    // "/tmp/a/" into "/tmp/a", the form that QDir::absolutePath() gives.
    EXPECT_EQ(std::filesystem::path(s_protocolPromptFolder), std::filesystem::path(dir.Path()).parent_path());
    EXPECT_EQ(doc->m_strProtocolFile, "here.prt");
}

TEST_F(StimulationProtocolWindow, AFileThatIsRefusedLeavesProtocolAndWindowAsTheyWere)
{
    CStimulationProtocolDlg* w = OpenWindowWithTask({{2, 6}});
    ASSERT_NE(w, nullptr);
    // The link is set by hand to a name that no step here would produce, so its survival is
    // visible.
    doc->m_strProtocolFile = "kept.prt";
    const SpwProtocolShape before = SpwShapeOf(*doc);

    // The header begins well and then breaks off after two of the three numbers of TextColor. The
    // failure therefore comes after several lines have been read, where a half-taken protocol
    // would show.
    s_protocolPromptAnswer = dir.Write("broken.prt", "\nFileVersion: 2\n\nResolutionOfTime: Volumes\n\nExperiment: x\n"
                                                     "BackgroundColor: 0 0 0\nTextColor: 1 1\n");
    // The protocol made here is asked about first (No), then the file is refused.
    messages.Answer(IDNO);
    SpwTriggerAction(w, ID_PROTOCOL_LOAD);
    // Two messages: the question about the present protocol, then the refusal of the file.
    // Answering No to the question must not discard the protocol before the new file has been
    // read.
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Entries()[0].text, "Save changes to the stimulation protocol (not saved yet)?");
    EXPECT_EQ(SpwShapeOf(*doc), before);
    EXPECT_EQ(doc->m_strProtocolFile, "kept.prt");
    EXPECT_EQ(w->ConditionList()->count(), 1);

    messages.Clear();
    EXPECT_FALSE(LoadProtocolPrt(*doc, dir.File("missing.prt")));
    EXPECT_EQ(messages.LastText(), kPrtChooseError);
    // The folder does not exist, so the file cannot be created. The failed save must not move the
    // link to x.prt.
    EXPECT_FALSE(SaveProtocolPrt(*doc, dir.File("no-folder/x.prt")));
    EXPECT_EQ(messages.LastText(), kPrtChooseError);
    EXPECT_EQ(doc->m_strProtocolFile, "kept.prt");
}

TEST_F(StimulationProtocolWindow, MarkVolumesInThePlotAndAddThemAsASet)
{
    // The condition starts without intervals, so whatever its bounds show later came from "Add
    // set".
    CStimulationProtocolDlg* w = OpenWindowWithTask({});
    ASSERT_NE(w, nullptr);
    SpwTriggerAction(w, ID_PROTOCOL_PLOT_WINDOW);
    CProtocolPlotDlg* plot = w->PlotWindow();
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(gytest::WaitForExposed(plot));
    EXPECT_EQ(plot->windowTitle(), QStringLiteral("Time Course Plot [Stimulation Protocol]"));
    EXPECT_TRUE(plot->UseProtocol());
    // Kind 7 is the plot of this window. The same number goes into PlotTimeAxisOf below, where
    // another kind could give other positions for the clicks.
    EXPECT_EQ(plot->m_plot.m_nPlotKind, 7);
    ASSERT_EQ(plot->Values().size(), static_cast<std::size_t>(kWindowTestVolumes));

    // Segments of one volume, so that each click marks the volume under it.
    SpwTypeNumber(plot->findChild<QWidget*>("2289"), "1");
    SpwClickButton(plot, "2293");
    EXPECT_EQ(g_nSegmentSize, 1);

    CTimeCoursePlot& control = plot->m_plot;
    // The axis is computed from the control's present size, so the clicks hit the right volumes
    // whatever size the window has.
    const gy::PlotTimeAxis axis = gy::PlotTimeAxisOf(7, control.width(), control.height(), kWindowTestVolumes);
    // Volumes count from 1, so volume v begins at a + (v - 1) * step, and half a step more is its
    // middle. Volume 3 is clicked at a + 2 * step + step / 2.
    for (int v : {3, 4, 5, 9})
        QTest::mouseClick(&control, Qt::LeftButton, {},
                          QPoint(axis.a + (v - 1) * axis.step + axis.step / 2, control.height() / 2));
    // A mark is the value 0.5 and an unmarked volume has no value at all, so zero would not pass
    // here.
    for (int v = 1; v <= kWindowTestVolumes; ++v) {
        const bool marked = v == 3 || v == 4 || v == 5 || v == 9;
        EXPECT_EQ(plot->Values()[static_cast<std::size_t>(v - 1)], marked ? std::optional<float>(0.5f) : std::nullopt)
            << v;
    }

    // Each run of neighbouring marks becomes one interval: 3, 4, 5 give 3..5 and the single 9
    // gives 9..9. The marks are used up by it, so a second click would not add them again.
    SpwClickButton(w, "1835");
    EXPECT_EQ(SpwShapeOf(*doc).bounds, (std::vector<std::vector<int>>{{3, 5, 9, 9}}));
    EXPECT_EQ(messages.Count(), 0u);
    for (const std::optional<float>& v : plot->Values())
        EXPECT_FALSE(v.has_value());
    // The interval index counts from 1 and stands on the last interval added.
    EXPECT_EQ(w->m_values.m_nIntervalIndex, 2);

    // A set over a volume the condition has already overlaps.
    plot->Values()[3] = 0.5f;
    SpwClickButton(w, "1835");
    EXPECT_EQ(messages.LastText(), "WARNING: Overlapping conditions!");

    // Clear, then "Add set" adds nothing.
    plot->Values()[10] = 0.5f;
    SpwClickButton(plot, "2292");
    SpwClickButton(w, "1835");
    // Six numbers are three intervals: the overlapping 4..4 was added in spite of the warning, and
    // the cleared mark on volume 11 added none.
    EXPECT_EQ(SpwShapeOf(*doc).bounds[0].size(), 6u);

    // "Use protocol" shows or hides the intervals at once.
    const int redraws = plot->RedrawCount();
    plot->findChild<QCheckBox*>("2291")->click();
    EXPECT_FALSE(plot->UseProtocol());
    EXPECT_EQ(plot->RedrawCount(), redraws + 1);
}

TEST_F(StimulationProtocolWindow, ThePlotWindowOpensOnTheScreenAndShowsTheProtocolOfALinkedVTC)
{
    // Why: the plot opens beside the protocol window; near the screen's
    // right edge it went off the screen with its Quit button. For a volume
    // with a linked VTC it must count the VTC's volumes and show the
    // protocol's intervals; the marks the user clicks are its curve.
    doc->m_strDataType = ".vmr";
    // 30 differs from the project's 20 volumes, so the length of the values tells which count the
    // plot used.
    doc->m_nVTCVolumes = 30;
    const int c = doc->AddProtocolCondition("Task");
    doc->SetProtocolConditionColor(c, 200, 40, 40);
    doc->AddProtocolInterval(c, 6, 10);
    doc->AddProtocolInterval(c, 16, 20);
    CStimulationProtocolDlg* w = OpenWindow();
    ASSERT_NE(w, nullptr);
    const QRect area = w->screen()->availableGeometry();
    // Leaves 20 pixels between the window and the right edge of the screen, too little for a plot
    // beside it.
    w->move(area.right() - w->frameGeometry().width() - 20, area.top() + 40);
    CProtocolPlotDlg* plot = w->OnPlotWindow();
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(gytest::WaitForExposed(plot));
    EXPECT_TRUE(area.contains(plot->frameGeometry()))
        << plot->frameGeometry().x() << "," << plot->frameGeometry().y() << " " << plot->frameGeometry().width()
        << "x" << plot->frameGeometry().height();
    auto* quit = plot->findChild<QPushButton*>(QStringLiteral("2"));
    ASSERT_NE(quit, nullptr);
    // A child's position is relative to its parent, so the button has to be mapped to screen
    // coordinates before it can be compared with the screen's area.
    EXPECT_TRUE(area.contains(QRect(quit->mapToGlobal(QPoint(0, 0)), quit->size())));

    // One value per volume of the VTC; the protocol's intervals are drawn.
    ASSERT_EQ(plot->Values().size(), std::size_t(30));
    EXPECT_TRUE(plot->UseProtocol());
    // Counts the drawn items of one kind and colour in a scene built anew at each call, so changes
    // to the marks or colours made in between are seen without a repaint.
    auto items = [plot](gy::PlotItem::Kind kind, gy::PlotRGB colour) {
        int n = 0;
        for (const gy::PlotItem& i : plot->m_plot.BuildScene(plot->m_plot.width(), plot->m_plot.height()).items)
            n += i.kind == kind && i.color == colour;
        return n;
    };
    // One filled rectangle per interval, 6..10 and 16..20, in the colour of the condition.
    EXPECT_EQ(items(gy::PlotItem::Kind::FillRect, (gy::PlotRGB{200, 40, 40})), 2);
    // Marked volumes are the curve (drawn in the time-course colour).
    doc->m_anTimeCourseColor[0] = 10;
    doc->m_anTimeCourseColor[1] = 220;
    doc->m_anTimeCourseColor[2] = 10;
    const gy::PlotRGB curve{10, 220, 10};
    // Without a mark there is no curve, which makes the lines found after marking the result of
    // the marks.
    EXPECT_EQ(items(gy::PlotItem::Kind::Line, curve), 0);
    for (int v = 6; v <= 10; ++v)
        plot->Values()[static_cast<std::size_t>(v - 1)] = 0.5f;
    EXPECT_GT(items(gy::PlotItem::Kind::Line, curve), 0);
}

TEST_F(StimulationProtocolWindow, TheOptionsPenWidthRepaintsThePlotWithIt)
{
    CStimulationProtocolDlg* w = OpenWindowWithTask({{1, 4}});
    ASSERT_NE(w, nullptr);
    CProtocolPlotDlg* plot = w->OnPlotWindow();
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(gytest::WaitForExposed(plot));
    // Several neighbouring volumes are marked so that there is a line to measure.
    for (int v = 2; v <= 6; ++v)
        plot->Values()[static_cast<std::size_t>(v - 1)] = 0.5f;
    const int redraws = plot->RedrawCount();

    // The marks are drawn in the time-course colour, set apart from the text's.
    doc->m_anTimeCourseColor[0] = 250;
    doc->m_anTimeCourseColor[1] = 10;
    doc->m_anTimeCourseColor[2] = 10;
    // Collects the pen widths of the lines in the curve's colour. The scene is rebuilt at each
    // call, so the same lambda serves before and after the options dialog.
    auto widthsOf = [plot] {
        std::vector<int> widths;
        for (const gy::PlotItem& i : plot->m_plot.BuildScene(plot->m_plot.width(), plot->m_plot.height()).items)
            if (i.kind == gy::PlotItem::Kind::Line && i.color == gy::PlotRGB{250, 10, 10})
                widths.push_back(i.width);
        return widths;
    };
    // front() on an empty vector is undefined, so the test must stop here if no line was found.
    ASSERT_FALSE(widthsOf().empty());
    EXPECT_EQ(widthsOf().front(), 3);

    // The answer has to be set up before the click: the click runs the modal dialog and returns
    // once the dialog has closed.
    gytest::OnModal("361", [](QWidget* dlg) {
        SpwTypeNumber(dlg->findChild<QWidget*>("1829"), "7");
        SpwClickButton(dlg, "1");
    });
    SpwClickButton(w, "2446");
    EXPECT_EQ(doc->m_nTimeCourseThick, 7);
    // The redraw count shows that the dialog itself caused a repaint; the scene alone would not,
    // since it is built on request.
    EXPECT_GT(plot->RedrawCount(), redraws);
    for (int width : widthsOf())
        EXPECT_EQ(width, 7);

    // 0 becomes 1; a colour chosen is applied at once, and Cancel keeps it.
    g_hookChooseProtocolColor.Set([](QColor& c) {
        c = QColor(10, 20, 30);
        return true;
    });
    // Return commits the width and the colour button applies its choice before button 2 cancels
    // the dialog, so both changes must outlast the Cancel.
    gytest::OnModal("361", [](QWidget* dlg) {
        SpwTypeNumber(dlg->findChild<QWidget*>("1830"), "0");
        SpwClickButton(dlg, "1828");
        SpwClickButton(dlg, "2");
    });
    SpwClickButton(w, "2446");
    EXPECT_EQ(doc->m_nReferenceFuncThick, 1);
    EXPECT_EQ((std::vector<int>{doc->m_anBackgroundColor[0], doc->m_anBackgroundColor[1], doc->m_anBackgroundColor[2]}),
              (std::vector<int>{10, 20, 30}));
}

TEST_F(StimulationProtocolWindow, TheOptionsCheckAndShiftTheProtocol)
{
    // The second interval ends on the last volume, so a shift to the right pushes it over the end.
    CStimulationProtocolDlg* w = OpenWindowWithTask({{1, 3}, {18, 20}});
    ASSERT_NE(w, nullptr);
    // The id 2446 occurs twice: in the protocol window it opens the options, and inside the
    // options it runs the overlap check.
    gytest::OnModal("361", [](QWidget* dlg) { SpwClickButton(dlg, "2446"); SpwClickButton(dlg, "1"); });
    SpwClickButton(w, "2446");
    EXPECT_EQ(messages.LastText(), "Protocol OK: No overlapping condition intervals.");

    // The shift dialog opens from within the options dialog, so the answers for both are set up
    // before the click that starts the chain. The number is typed without Return, so the OK button
    // itself must take it.
    gytest::OnModal("377", [](QWidget* dlg) {
        SpwTypeText(dlg->findChild<QWidget*>("2638"), "2");
        SpwClickButton(dlg, "1");
    });
    gytest::OnModal("361", [](QWidget* dlg) { SpwClickButton(dlg, "1255"); });
    SpwClickButton(w, "2446");
    // A shift by 2 turns 1..3 into 3..5. 18..20 would become 20..22 and is cut at the last volume,
    // which leaves 20..20.
    EXPECT_EQ(SpwShapeOf(*doc).bounds, (std::vector<std::vector<int>>{{3, 5, 20, 20}}));
    // The window's own fields must follow the shift too, not just the document.
    EXPECT_EQ(w->m_values.m_nFrom, 3);

    // Cancel shifts nothing.
    gytest::OnModal("377", [](QWidget* dlg) { SpwClickButton(dlg, "2"); });
    // Calling ShiftProtocol directly leaves out the options dialog. It returns 1 when the user
    // cancels.
    EXPECT_EQ(w->ShiftProtocol(), 1);
    EXPECT_EQ(SpwShapeOf(*doc).bounds, (std::vector<std::vector<int>>{{3, 5, 20, 20}}));
}

TEST_F(StimulationProtocolWindow, LabelsAndNumberFieldsRefuseWhatDoesNotFit)
{
    CStimulationProtocolDlg* w = OpenWindowWithTask({{2, 6}});
    ASSERT_NE(w, nullptr);
    // 300 characters are cut to 255 with a warning, while an empty label is turned down and the
    // name stays as it was.
    w->OnLabelEdited(std::string(300, 'x'));
    EXPECT_EQ(doc->m_aConditions[0].strName, std::string(255, 'x'));
    EXPECT_TRUE(messages.Has("WARNING:"));
    w->OnLabelEdited("");
    EXPECT_EQ(doc->m_aConditions[0].strName, std::string(255, 'x'));

    SpwClickButton(w, "1836");
    QWidget* from = w->findChild<QWidget*>("1800");
    from->setFocus();
    QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
    // The letters are dropped while typing, so "x7y" leaves "7" in the field.
    QTest::keyClicks(from, "x7y");
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(static_cast<CProtocolNumberEdit*>(from)->Text(), "7");
    // The interval was 2..6. A start of 7 lies behind its end, so the end is moved along and the
    // interval becomes 7..7.
    EXPECT_EQ(SpwShapeOf(*doc).bounds[0], (std::vector<int>{7, 7}));
    // A decimal comma or point is no whole number (neither 1 nor 10): it is
    // refused and the field shows its number again.
    messages.Clear();
    // Unlike letters, the comma stays in the field while typing and is refused at Return. The
    // interval must not change, not even for a moment's reading as 1 or 10.
    SpwTypeNumber(from, "1,0");
    EXPECT_EQ(messages.LastText(), "\"1,0\" is not an integer. Please enter an integer.");
    EXPECT_EQ(static_cast<CProtocolNumberEdit*>(from)->Text(), "7");
    EXPECT_EQ(SpwShapeOf(*doc).bounds[0], (std::vector<int>{7, 7}));
    SpwTypeNumber(from, "10");
    EXPECT_EQ(SpwShapeOf(*doc).bounds[0], (std::vector<int>{10, 10}));
}

TEST_F(StimulationProtocolWindow, AMillisecondProtocolShowsTheSplitAndSwitchesToVolumes)
{
    // The unit is set before the interval is added, so 5000 and 9000 are taken as milliseconds.
    doc->m_nProtocolResolution = 2;
    CStimulationProtocolDlg* w = OpenWindowWithTask({{5000, 9000}});
    ASSERT_NE(w, nullptr);
    SpwClickButton(w, "1836");
    auto text = [w](const char* id) { return static_cast<CProtocolNumberEdit*>(w->findChild<QWidget*>(id))->Text(); };
    // With a TR of 2000 ms each bound is shown as whole TRs and a rest: 5000 = 2 * 2000 + 1000 and
    // 9000 = 4 * 2000 + 1000.
    EXPECT_EQ(text("2373"), "2");
    EXPECT_EQ(text("2374"), "1000");
    EXPECT_EQ(text("2375"), "4");
    EXPECT_EQ(text("2372"), "1000");
    EXPECT_EQ(w->findChild<QLineEdit*>("2371")->text(), QStringLiteral("2000"));
    // Changing the TR part keeps the rest: 1 * 2000 + 1000 = 3000.
    SpwTypeNumber(w->findChild<QWidget*>("2373"), "1");
    EXPECT_EQ(SpwShapeOf(*doc).bounds[0], (std::vector<int>{3000, 9000}));
    // The switch converts the stored bounds as well as the unit. 3000 ms is 1.5 TRs and 9000 ms is
    // 4.5 TRs, and the expected volumes are 3 and 5.
    w->findChild<QCheckBox*>("1073")->click();
    EXPECT_EQ(doc->m_nProtocolResolution, 1);
    EXPECT_EQ(SpwShapeOf(*doc).bounds[0], (std::vector<int>{3, 5}));
    // The split has no meaning in volumes, so its fields are disabled and emptied instead of
    // showing old numbers.
    EXPECT_FALSE(w->findChild<QWidget*>("2373")->isEnabled());
    EXPECT_EQ(text("2373"), "");
}

TEST_F(StimulationProtocolWindow, ATRBelowOneMillisecondShowsVolumesOnlyAndSaysWhy)
{
    // Changed before the window opens, so the window is built with this TR from the start.
    doc->m_fTR = 0.3f;
    CStimulationProtocolDlg* w = OpenWindowWithTask({{1, 3}});
    ASSERT_NE(w, nullptr);
    SpwClickButton(w, "1836");
    auto* msecs = w->findChild<QCheckBox*>("2016");
    EXPECT_FALSE(msecs->isEnabled());
    EXPECT_FALSE(w->findChild<QCheckBox*>("1073")->isEnabled());
    // isVisible() is true only if the parents are shown too, so the interval panel has to be open
    // for this check.
    EXPECT_TRUE(w->findChild<QWidget*>("NoMillisecondSplit")->isVisible());
    // A disabled box cannot be clicked, so the handler is called directly: it must refuse by
    // itself and leave unit and bounds alone.
    w->OnMsecs();
    EXPECT_EQ(doc->m_nProtocolResolution, 1);
    EXPECT_EQ(SpwShapeOf(*doc).bounds[0], (std::vector<int>{1, 3}));
}

// An analysis dialog as the protocol window sees it: a plot of the kind's
// host over the document's protocol.
template <class Host>
class SpwFakeConditionDialog : public QWidget, public Host, public gy::IProtocolConditionDialog {
public:
    // The plot is both a member and a child widget. The member is destroyed before the QWidget
    // base, and takes itself off the parent's list of children, so it is not deleted twice.
    SpwFakeConditionDialog(CGyroluxDoc& doc, int kind) : m_doc(doc), plot(this)
    {
        plot.m_nPlotKind = kind;
        plot.m_nTimePoints = kWindowTestVolumes;
        plot.SetHost(this);
    }
    CTimeCoursePlot* ConditionPlot() override { return &plot; }
    // Returns a reference, so the protocol built from the document is kept in a mutable member.
    // Each call rebuilds it, which lets the plot see edits at once but also overwrites what an
    // earlier reference points to.
    const gy::PlotProtocol& Protocol() const override
    {
        m_protocol = gy::MakePlotProtocol(m_doc, m_doc.m_fTR);
        return m_protocol;
    }
    bool UseProtocol() const override { return true; }
    // Counts the two directions apart: true is a take, false a show. The tests can thus tell that
    // the dialog was asked for its data.
    void UpdateHostData(bool save) override { save ? ++takes : ++shows; }

    CGyroluxDoc& m_doc;
    CTimeCoursePlot plot;
    mutable gy::PlotProtocol m_protocol;
    int takes = 0;
    int shows = 0;
};

class SpwFakeCorrelationDialog : public SpwFakeConditionDialog<gy::ILinearCorrelationPlotHost> {
public:
    explicit SpwFakeCorrelationDialog(CGyroluxDoc& doc) : SpwFakeConditionDialog(doc, 4)
    {
        // The start value 0.5 is neither the 0 nor the 1 that condition clicks write, so untouched
        // volumes stay recognisable.
        plot.m_pReference.assign(kWindowTestVolumes, 0.5f);
    }
    void OnRedraw() override {}
};

class SpwFakeGLMDialog : public SpwFakeConditionDialog<gy::IGLMPlotHost> {
public:
    explicit SpwFakeGLMDialog(CGyroluxDoc& doc) : SpwFakeConditionDialog(doc, 5)
    {
        plot.m_ppPredictors.assign(2, std::vector<float>(kWindowTestVolumes, 0.0f));
        plot.m_nPredictors = 2;
    }
    // The number counts from 1, so the clicks must write to m_ppPredictors[1] and leave the first
    // predictor alone.
    int PredictorNumber() const override { return 2; }
    bool ShowAll() const override { return false; }
    void SetPredictorName(const std::string& n) override { name = n; }
    void OnRedraw() override {}
    std::string name;
};

class SpwFakeTTestDialog : public SpwFakeConditionDialog<gy::ITTestPlotHost> {
public:
    explicit SpwFakeTTestDialog(CGyroluxDoc& doc) : SpwFakeConditionDialog(doc, 2) {}
    std::vector<std::string> GroupIntervals(int group) const override { return group == 1 ? g1 : g2; }
    // Adding an interval takes two calls: SetInterval stores the bounds, then OnAddIntervalG1 or
    // OnAddIntervalG2 writes the stored pair as text such as "3 - 5". The order matters, since the
    // second call uses whatever was stored last.
    void SetInterval(int f, int t) override
    {
        from = f;
        to = t;
    }
    // A shift other than 0 shows that condition clicks hand over the bounds unshifted: the
    // interval 3..5 is expected as "3 - 5".
    int ShiftSize() const override { return -2; }
    bool ClickAndFill() const override { return true; }
    void OnAddIntervalG1() override { g1.push_back(std::to_string(from) + " - " + std::to_string(to)); }
    void OnAddIntervalG2() override { g2.push_back(std::to_string(from) + " - " + std::to_string(to)); }
    std::vector<std::string> g1, g2;
    int from = 0, to = 0;
};

// Builds the curve expected from a condition with the intervals 3..5 and 9..10, one value per
// volume. Volumes count from 1 and the vector from 0, hence t - 1.
std::vector<float> SpwConditionValues(float inside, float outside)
{
    std::vector<float> v(kWindowTestVolumes, outside);
    for (int t : {3, 4, 5, 9, 10})
        v[static_cast<std::size_t>(t - 1)] = inside;
    return v;
}

TEST_F(StimulationProtocolWindow, ConditionClicksReachTheOpenAnalysisDialogs)
{
    // "Rest" takes index 0, so "Task" is condition 1 and a mix-up with the first condition would
    // show.
    doc->AddProtocolCondition("Rest");
    CStimulationProtocolDlg* w = OpenWindowWithTask({});
    ASSERT_NE(w, nullptr);
    doc->AddProtocolInterval(1, 3, 5);
    doc->AddProtocolInterval(1, 9, 10);
    // The intervals were added straight to the document, so the window has to be told to read them
    // again.
    w->UpdateControls();
    SpwFakeCorrelationDialog correlation(*doc);
    SpwFakeGLMDialog glm(*doc);
    SpwFakeTTestDialog ttest(*doc);
    // The document now points to dialogs on the stack of this test. These pointers are set back to
    // null at the end, before the dialogs are destroyed and the document is closed in TearDown.
    doc->m_pCorrelationDlg = &correlation;
    doc->m_pGLMDlg = &glm;
    doc->m_pTTestDlg = &ttest;

    // A left click writes 0 into the condition's volumes of the reference and sends the intervals
    // to group 2. The right click below writes 1 and uses group 1. Volumes outside the condition
    // stay at 0.5 in both cases.
    SpwClickConditionRow(w->ConditionList(), 1, Qt::LeftButton);
    EXPECT_EQ(correlation.plot.m_pReference, gy::ReferenceOfValues(SpwConditionValues(0.0f, 0.5f)));
    EXPECT_EQ(ttest.g2, (std::vector<std::string>{"3 - 5", "9 - 10"}));
    EXPECT_TRUE(ttest.g1.empty());
    EXPECT_GE(correlation.takes, 1);

    SpwClickConditionRow(w->ConditionList(), 1, Qt::RightButton);
    EXPECT_EQ(correlation.plot.m_pReference, gy::ReferenceOfValues(SpwConditionValues(1.0f, 0.5f)));
    EXPECT_EQ(glm.plot.m_ppPredictors[1], SpwConditionValues(1.0f, 0.0f));
    EXPECT_EQ(glm.name, "Task");
    EXPECT_EQ(ttest.g1, (std::vector<std::string>{"3 - 5", "9 - 10"}));

    // No valid selection: nothing reaches them.
    w->m_values.m_nSelectedCondition = 7;
    w->OnConditionClick(true);
    EXPECT_EQ(ttest.g1.size(), 2u);
    doc->m_pCorrelationDlg = nullptr;
    doc->m_pGLMDlg = nullptr;
    doc->m_pTTestDlg = nullptr;
}

TEST_F(StimulationProtocolWindow, HoverHighlightSelectsTheConditionAndItsInterval)
{
    doc->AddProtocolCondition("Rest");
    doc->AddProtocolInterval(0, 1, 2);
    CStimulationProtocolDlg* w = OpenWindowWithTask({{3, 4}, {11, 14}});
    ASSERT_NE(w, nullptr);
    // The helper clicked row 0, which is "Rest" here, so the highlight below really has to change
    // the selection.
    EXPECT_EQ(w->m_values.m_nSelectedCondition, 0);
    gy::IPlotProtocolWindow* window = w;
    // The condition counts from 0 and the interval from 1: condition 1 is "Task" and its interval
    // 2 is 11..14.
    window->HighlightConditionInterval(1, 2);
    EXPECT_EQ(w->ConditionList()->currentRow(), 1);
    EXPECT_EQ(w->m_values.m_nSelectedCondition, 1);
    EXPECT_EQ(w->m_values.m_nIntervalIndex, 2);
    EXPECT_EQ(w->m_values.m_nFrom, 11);
    EXPECT_EQ(w->m_values.m_nTo, 14);
}

TEST_F(StimulationProtocolWindow, UpdateViewsRefreshesTheROIWindowsOfThisProtocolFile)
{
    CStimulationProtocolDlg* w = OpenWindowWithTask({{3, 4}});
    ASSERT_NE(w, nullptr);
    // The file name is what ties a ROI window to this protocol, so it is set before the windows
    // copy the protocol.
    doc->m_strProtocolFile = "run.prt";
    auto same = std::make_unique<CROITimeCourseDlg>();
    auto other = std::make_unique<CROITimeCourseDlg>();
    for (CROITimeCourseDlg* roi : {same.get(), other.get()}) {
        roi->m_pDoc = doc.get();
        roi->CopyProtocol();
        doc->m_apTimeCourseWindows.push_back(roi);
    }
    // Renamed after the copy, so the two windows differ in the file name alone and hold the same
    // condition in the same colour.
    other->m_strProtocolFile = "another.prt";
    g_hookChooseProtocolColor.Set([](QColor& c) {
        c = QColor(1, 2, 3);
        return true;
    });
    // Button 1824 changes the colour of the selected condition, and the hook answers the colour
    // prompt. Only the window with the same file name may take the new colour.
    SpwClickButton(w, "1824");
    EXPECT_EQ(same->m_Protocol.conditions[0].color, (gy::PlotRGB{1, 2, 3}));
    EXPECT_EQ(other->m_Protocol.conditions[0].color, (gy::PlotRGB{200, 40, 40}));
    // The windows hold a pointer to the document, so they are destroyed while it still exists.
    same.reset();
    other.reset();
}

TEST_F(StimulationProtocolWindow, ClosingTheDocumentClosesTheWindowAndItsPlot)
{
    CStimulationProtocolDlg* w = OpenWindowWithTask({{3, 4}});
    ASSERT_NE(w, nullptr);
    // Plain pointers would dangle once the document is gone; these turn null at the deletion.
    const QPointer<QWidget> window(w);
    const QPointer<QWidget> plot(w->OnPlotWindow());
    // TearDown resets the pointer again, which does nothing on an empty unique_ptr.
    doc.reset();
    EXPECT_TRUE(SpwWaitUntilDeleted(window));
    EXPECT_TRUE(SpwWaitUntilDeleted(plot));
}

// An analysis dialog closes the protocol window while its own modal loop runs,
// where the window's deletion waits: the plot goes out of sight at once, and
// the protocol window the dialog opens next gets a plot window of its own.
TEST_F(StimulationProtocolWindow, ClosingTheWindowHidesItsPlotAtOnce)
{
    // The window can end through QDialog::done() or through close(), and the plot has to vanish
    // either way.
    for (const bool byDone : {true, false}) {
        CStimulationProtocolDlg* w = OpenWindowWithTask({{3, 4}});
        ASSERT_NE(w, nullptr);
        const QPointer<QWidget> plot(w->OnPlotWindow());
        ASSERT_FALSE(plot.isNull());
        gytest::WaitForExposed(plot.data());
        if (byDone)
            static_cast<QDialog*>(w)->done(QDialog::Accepted);
        else
            w->close();
        // Checked without processing events first. A plot that is deleted already counts as
        // hidden.
        EXPECT_TRUE(plot.isNull() || !plot->isVisible()) << (byDone ? "done" : "close");
        EXPECT_EQ(doc->m_pProtocolWindow, nullptr);

        CStimulationProtocolDlg* next = OpenWindow();
        ASSERT_NE(next, nullptr);
        CProtocolPlotDlg* nextPlot = next->OnPlotWindow();
        ASSERT_NE(nextPlot, nullptr);
        // The old plot may still exist while it waits for its deletion, so the new window must not
        // pick it up again.
        EXPECT_NE(static_cast<QWidget*>(nextPlot), plot.data());
        EXPECT_TRUE(nextPlot->isVisible());
        next->close();
        EXPECT_TRUE(SpwWaitUntilDeleted(plot));
        // The second pass adds "Task" anew, so the protocol has to be empty again.
        doc->ClearProtocol();
    }
}

TEST_F(StimulationProtocolWindow, ThePlotWindowSavesAndLoadsItsMarksAsAReference)
{
    CStimulationProtocolDlg* w = OpenWindowWithTask({});
    ASSERT_NE(w, nullptr);
    CProtocolPlotDlg* plot = w->OnPlotWindow();
    ASSERT_NE(plot, nullptr);
    // Indices 4 and 5 are volumes 5 and 6; the other volumes have no value and must come back
    // without one.
    plot->Values()[4] = 0.5f;
    plot->Values()[5] = 0.5f;
    // A copy, because the plot's values are cleared before the file is loaded again.
    const gy::ReferenceCourse marks = plot->Values();
    ASSERT_TRUE(plot->SaveReference(dir.File("marks.rtc")));
    // The project's folder is the current one: the name stands without it.
    EXPECT_EQ(doc->m_strReferenceName, "marks.rtc");
    plot->OnClear();
    ASSERT_TRUE(plot->LoadReference(dir.File("marks.rtc")));
    EXPECT_EQ(plot->Values(), marks);
    // A file of another length is refused and changes nothing.
    dir.Write("short.rtc", "FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 3\n\n"
                           "\"<noname>\"\n1\n0\n1\n");
    EXPECT_FALSE(plot->LoadReference(dir.File("short.rtc")));
    EXPECT_EQ(plot->Values(), marks);
    EXPECT_EQ(messages.LastText(), "Error: Different number of time course values expected!");
}

TEST_F(StimulationProtocolWindow, ABurstOfSizeChangesRedrawsThePlotOnce)
{
    CStimulationProtocolDlg* w = OpenWindowWithTask({});
    ASSERT_NE(w, nullptr);
    CProtocolPlotDlg* plot = w->OnPlotWindow();
    ASSERT_TRUE(gytest::WaitForExposed(plot));
    // Opening the plot can leave a redraw waiting. It has to be over before the count is taken, or
    // it would be counted with the burst.
    gytest::WaitFor([plot] { return !plot->RedrawPending(); });
    const int before = plot->RedrawCount();
    const int plotWidth = plot->m_plot.width();
    for (int k = 1; k <= 4; ++k)
        plot->resize(plot->width() + 10 * k, plot->height() + 5 * k);
    // The resizes only put a redraw off, so after four of them one is waiting and none has run.
    EXPECT_TRUE(plot->RedrawPending());
    EXPECT_TRUE(gytest::WaitFor([plot] { return !plot->RedrawPending(); }, 3000));
    EXPECT_EQ(plot->RedrawCount(), before + 1);
    // The plot follows the window's size.
    EXPECT_EQ(plot->m_plot.width(), plotWidth + 100);
}

TEST_F(StimulationProtocolWindow, TheConditionListGivesTheChosenNameOrNone)
{
    // Added out of order, so "a" in the first row shows that the list sorts the names.
    for (const char* name : {"b", "a", "c"})
        doc->AddProtocolCondition(name);
    CProtocolConditionListDlg dlg;
    dlg.m_pDoc = doc.get();
    // OK without a selection still closes with IDOK, and the empty name is how the caller learns
    // that nothing was chosen.
    gytest::OnModal("364", [](QWidget* d) { SpwClickButton(d, "1"); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strChosen, "");
    ASSERT_EQ(dlg.List()->count(), 3);
    EXPECT_EQ(dlg.List()->item(0)->text(), QStringLiteral("a"));
    gytest::OnModal("364", [](QWidget* d) {
        auto* list = d->findChild<QListWidget*>("1163");
        list->setCurrentRow(2);
        SpwClickButton(d, "1");
    });
    // The same object is run a second time, so the list has to be filled anew and the choice must
    // replace the empty one from the first run.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strChosen, "c");
}

} // namespace
