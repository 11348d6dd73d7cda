/*
 * Lets the user build the G1 and G2 interval lists of two tests, one test's lists being in the
 * combo boxes at a time. m_values stands between the controls and the handlers, and UpdateData
 * copies in either direction, so handlers read the controls first and write them back after
 * changing a value. The document holds both tests' lists and thresholds; switching tests, or GO,
 * stores the shown ones there. Redrawing also passes the segment size, offset and shift to the
 * globals from which the next dialog starts.
 */
#include "statistics/maps/TTestDlg.h"

#include "app/DialogControls.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "statistics/maps/ProtocolWindowAccess.h"
#include "statistics/maps/TTestFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QComboBox* MakeTTestIntervalList(QWidget* parent, int id)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::number(id));
    c->setMinimumWidth(120);
    return c;
}

QPushButton* MakeTTestButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a dialog are auto-default otherwise, and Enter on a focused one would press it
    // instead of the dialog's default button.
    b->setAutoDefault(false);
    return b;
}

std::vector<std::string> TTestComboItems(const QComboBox* list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(list->itemText(i).toStdString());
    return items;
}

void FillTTestCombo(QComboBox* list, const std::vector<std::string>& items)
{
    list->clear();
    for (const std::string& s : items)
        list->addItem(QString::fromStdString(s));
}

}  // namespace

// Fills m_values from the globals and the document first, then builds the controls, and only at
// the end shows the values in them. The window title depends on the Kolmogorov-Smirnov flag, so
// that flag must be set in the document before the dialog is made.
CTTestDlg::CTTestDlg(CGyroluxDoc& doc, int timePoints, QWidget* pParent) : QDialog(pParent), m_doc(doc), m_link(doc)
{
    setObjectName(QStringLiteral("134"));
    m_values.nSegmentSize = g_nSegmentSize;
    m_values.nShiftSize = g_nHRFShift;
    m_values.nInitialOffset = g_nSegmentOffset;
    m_values.fConfidenceThreshold = doc.m_fTTestThreshold1;
    m_values.nIntensityThreshold = doc.m_nIntensityThreshold;
    m_values.bUseProtocol = doc.m_nConditions > 0 ? 1 : 0;
    m_values.bKolmogorovSmirnov = doc.m_bKSTest;
    setWindowTitle(m_values.bKolmogorovSmirnov ? QStringLiteral(" Kolmogorov-Smirnov test") : QStringLiteral(" t-Test"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* top = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load t-test..."));
    load->setObjectName(QString::number(ID_FILE_LOAD_TTEST));
    load->setStatusTip(QStringLiteral("Load t-test"));
    QAction* save = file->addAction(QStringLiteral("&Save t-test..."));
    save->setObjectName(QString::number(ID_FILE_SAVE_TTEST));
    save->setStatusTip(QStringLiteral("Save t-test"));
    connect(load, &QAction::triggered, this, [this] { OnLoadTTest(m_doc); });
    connect(save, &QAction::triggered, this, [this] { OnSaveTTest(m_doc); });
    top->setMenuBar(menuBar);

    // The plot is a member, not a heap object. It is destroyed before the QDialog base and takes
    // itself off the child list then, so Qt does not delete it a second time.
    m_plot.setParent(this);
    m_plot.setObjectName(QStringLiteral("1152"));
    m_plot.SetHost(this);
    m_plot.m_nPlotKind = 2;
    // Also the upper limit that AddInterval applies to both ends of an interval.
    m_plot.m_nTimePoints = timePoints;
    m_plot.setMinimumSize(640, 240);
    top->addWidget(&m_plot, 1);

    auto* row = new QHBoxLayout;
    top->addLayout(row);
    // The two interval lists with their buttons.
    auto* lists = new QGridLayout;
    row->addLayout(lists);
    m_pG1 = MakeTTestIntervalList(this, 1139);
    m_pG2 = MakeTTestIntervalList(this, 1141);
    lists->addWidget(gyui::MakeLabel(this, QStringLiteral("G1 (Stimulation):")), 0, 0);
    lists->addWidget(gyui::MakeLabel(this, QStringLiteral("G2 (Control):")), 0, 1);
    lists->addWidget(m_pG1, 1, 0);
    lists->addWidget(m_pG2, 1, 1);
    QPushButton* addG1 = MakeTTestButton(this, "AddIntervalG1", QStringLiteral("Add interval"));
    QPushButton* addG2 = MakeTTestButton(this, "AddIntervalG2", QStringLiteral("Add interval"));
    QPushButton* delG1 = MakeTTestButton(this, "DeleteIntervalG1", QStringLiteral("Delete interval"));
    QPushButton* delG2 = MakeTTestButton(this, "DeleteIntervalG2", QStringLiteral("Delete interval"));
    lists->addWidget(addG1, 2, 0);
    lists->addWidget(addG2, 2, 1);
    lists->addWidget(delG1, 3, 0);
    lists->addWidget(delG2, 3, 1);
    connect(addG1, &QPushButton::clicked, this, [this] { OnAddIntervalG1(); });
    connect(addG2, &QPushButton::clicked, this, [this] { OnAddIntervalG2(); });
    connect(delG1, &QPushButton::clicked, this, [this] { OnDeleteIntervalG1(); });
    connect(delG2, &QPushButton::clicked, this, [this] { OnDeleteIntervalG2(); });

    auto* interval = new QGroupBox(QStringLiteral("Interval"), this);
    auto* ig = new QHBoxLayout(interval);
    m_pFrom = gyui::MakeEdit(interval, 1146);
    m_pTo = gyui::MakeEdit(interval, 1147);
    ig->addWidget(m_pFrom);
    ig->addWidget(gyui::MakeLabel(interval, QStringLiteral("-")));
    ig->addWidget(m_pTo);
    row->addWidget(interval);

    auto* options = new QGridLayout;
    row->addLayout(options);
    m_pSegmentSize = gyui::MakeEdit(this, 1153);
    m_pShiftSize = gyui::MakeEdit(this, 1157);
    m_pOffset = gyui::MakeEdit(this, 1839);
    options->addWidget(gyui::MakeLabel(this, QStringLiteral("Segment size:")), 0, 0);
    options->addWidget(m_pSegmentSize, 0, 1);
    options->addWidget(gyui::MakeLabel(this, QStringLiteral("Shift size:")), 1, 0);
    options->addWidget(m_pShiftSize, 1, 1);
    options->addWidget(gyui::MakeLabel(this, QStringLiteral("Initial offset:")), 2, 0);
    options->addWidget(m_pOffset, 2, 1);
    auto* mode = new QGroupBox(QStringLiteral("Add interval mode"), this);
    auto* mg = new QVBoxLayout(mode);
    m_pClickAndFill = gyui::MakeCheck(mode, 1249, QStringLiteral("Click and fill"));
    mg->addWidget(m_pClickAndFill);
    options->addWidget(mode, 0, 2, 2, 1);
    m_pUseProtocol = gyui::MakeCheck(this, 1083, QStringLiteral("Use protocol"));
    options->addWidget(m_pUseProtocol, 2, 2);
    // clicked, unlike toggled, is not sent by setChecked, so writing values into the box does not
    // run the handler.
    connect(m_pUseProtocol, &QCheckBox::clicked, this, [this] { OnUseProtocol(); });

    // Hidden and disabled: the test selector, the confidence and intensity thresholds.
    m_pTest1 = gyui::MakeRadio(this, 1168, QStringLiteral("test 1"));
    m_pTest2 = gyui::MakeRadio(this, 1169, QStringLiteral("test 2"));
    m_pConfidence = gyui::MakeEdit(this, 1170);
    m_pIntensity = gyui::MakeEdit(this, 1319);
    for (QWidget* w : {static_cast<QWidget*>(m_pTest1), static_cast<QWidget*>(m_pTest2),
                       static_cast<QWidget*>(m_pConfidence), static_cast<QWidget*>(m_pIntensity)}) {
        // Hidden or not, these controls still take part in UpdateData: the thresholds are read
        // from their text and the test from the radio buttons.
        w->setVisible(false);
        w->setEnabled(false);
    }
    connect(m_pTest1, &QRadioButton::clicked, this, [this] { OnSelectTest1(); });
    connect(m_pTest2, &QRadioButton::clicked, this, [this] { OnSelectTest2(); });

    auto* buttons = new QGridLayout;
    row->addLayout(buttons);
    QPushButton* go = gyui::MakeButton(this, 1, QStringLiteral("&GO"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("&Cancel"));
    QPushButton* redraw = gyui::MakeButton(this, 1154, QStringLiteral("&Redraw"));
    QPushButton* protocol = gyui::MakeButton(this, 1199, QStringLiteral("&Protocol"));
    QPushButton* clearAll = gyui::MakeButton(this, 1838, QStringLiteral("C&lear all"));
    QPushButton* optionsButton = gyui::MakeButton(this, 1840, QStringLiteral("&Options"));
    // Enter in a number field thus redraws the plot and does not start the computation.
    redraw->setDefault(true);
    buttons->addWidget(protocol, 0, 0);
    buttons->addWidget(clearAll, 0, 1);
    buttons->addWidget(optionsButton, 1, 0);
    buttons->addWidget(redraw, 1, 1);
    buttons->addWidget(go, 2, 0);
    buttons->addWidget(cancel, 2, 1);
    connect(go, &QPushButton::clicked, this, [this] { OnGo(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(redraw, &QPushButton::clicked, this, [this] { OnRedraw(); });
    connect(protocol, &QPushButton::clicked, this, [this] { OnProtocol(); });
    connect(clearAll, &QPushButton::clicked, this, [this] { OnClearAll(); });
    // "&Options" has no action of its own.

    LoadListsFromDocument();
    // Has to follow the loading of the lists, which sets the threshold and the test selector shown
    // here.
    UpdateData(false);
}

CTTestDlg::~CTTestDlg() = default;

int CTTestDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

const gy::PlotProtocol& CTTestDlg::Protocol() const
{
    return m_link.Protocol();
}

gy::IPlotProtocolWindow* CTTestDlg::ProtocolWindow()
{
    return m_link.Window();
}

// Reading can fail on a number, writing cannot. Callers that changed m_values must write before
// the next read, or the old control contents replace their change.
bool CTTestDlg::UpdateData(bool bSaveAndValidate, bool bReport)
{
    if (bSaveAndValidate) {
        // The boxes first: a refused number does not hold them back.
        m_values.bClickAndFill = m_pClickAndFill->isChecked() ? 1 : 0;
        m_values.bUseProtocol = m_pUseProtocol->isChecked() ? 1 : 0;
        m_values.nTestSelector = m_pTest2->isChecked() ? 1 : 0;
        // The order of this list decides what a refused field leaves behind. With a report, a bad
        // shift size comes after from, to and segment size, which are already taken over, while
        // shift, offset and both thresholds keep their former values.
        return gyui::ExchangeNumbers({{m_pFrom, &m_values.nFrom},
                                      {m_pTo, &m_values.nTo},
                                      {m_pSegmentSize, &m_values.nSegmentSize},
                                      {m_pShiftSize, &m_values.nShiftSize},
                                      {m_pOffset, &m_values.nInitialOffset},
                                      {m_pConfidence, &m_values.fConfidenceThreshold},
                                      {m_pIntensity, &m_values.nIntensityThreshold}},
                                     bReport);
    }
    gyui::SetEditTextQuietly(m_pFrom, std::to_string(m_values.nFrom));
    gyui::SetEditTextQuietly(m_pTo, std::to_string(m_values.nTo));
    gyui::SetEditTextQuietly(m_pSegmentSize, std::to_string(m_values.nSegmentSize));
    gyui::SetEditTextQuietly(m_pShiftSize, std::to_string(m_values.nShiftSize));
    gyui::SetEditTextQuietly(m_pOffset, std::to_string(m_values.nInitialOffset));
    gyui::SetEditTextQuietly(m_pConfidence, gyui::NumberText(static_cast<double>(m_values.fConfidenceThreshold)).toStdString());
    gyui::SetEditTextQuietly(m_pIntensity, std::to_string(m_values.nIntensityThreshold));
    gyui::SetCheckQuietly(m_pClickAndFill, m_values.bClickAndFill != 0);
    gyui::SetCheckQuietly(m_pUseProtocol, m_values.bUseProtocol != 0);
    m_pTest1->setChecked(m_values.nTestSelector == 0);
    m_pTest2->setChecked(m_values.nTestSelector == 1);
    return true;
}

std::vector<std::string> CTTestDlg::GroupIntervals(int group) const
{
    // Any group number other than 1 gives G2's list.
    return TTestComboItems(group == 1 ? m_pG1 : m_pG2);
}

// Changes m_values only. The two fields show the interval after UpdateData(false); reading them
// before that would bring the old numbers back.
void CTTestDlg::SetInterval(int from, int to)
{
    m_values.nFrom = from;
    m_values.nTo = to;
}

// Takes the interval from the two number fields, not from m_values as it stood, and adds it as
// text to the given list. A refused field or an end outside the run leaves the list as it was.
void CTTestDlg::AddInterval(QComboBox* list)
{
    if (!UpdateData(true))
        return;
    // A t-test file holding such an interval could not be read back.
    const std::string outside = gy::TTestIntervalOutsideRun(m_values.nFrom, m_values.nTo, m_plot.m_nTimePoints);
    // An empty text means the interval is accepted. With 120 time points, 5 - 130 is refused and 5
    // - 12 passes; with no time points known nothing is refused.
    if (!outside.empty()) {
        GyErrorBox(outside);
        return;
    }
    char text[48];
    // Two ints of at most 11 characters, the separator and the closing zero need 26 bytes, so the
    // buffer cannot cut the text. From 5 and to 12 give "5 - 12", the form in which the lists are
    // also kept in the document.
    std::snprintf(text, sizeof text, "%i - %i", m_values.nFrom, m_values.nTo);
    list->addItem(QString::fromLatin1(text));
    // The new entry becomes the current one, so a following delete removes it.
    list->setCurrentIndex(list->count() - 1);
    UpdateData(false);
    OnRedraw();
}

void CTTestDlg::DeleteInterval(QComboBox* list)
{
    // The index is -1 for an empty list; then nothing is removed and only the redraw takes place.
    const int i = list->currentIndex();
    if (i >= 0)
        list->removeItem(i);
    OnRedraw();
}

void CTTestDlg::OnAddIntervalG1() { AddInterval(m_pG1); }
void CTTestDlg::OnAddIntervalG2() { AddInterval(m_pG2); }
void CTTestDlg::OnDeleteIntervalG1() { DeleteInterval(m_pG1); }
void CTTestDlg::OnDeleteIntervalG2() { DeleteInterval(m_pG2); }

void CTTestDlg::OnRedraw()
{
    // A refused field leaves the globals alone, but the plot is still repainted, because the lists
    // may have changed.
    if (UpdateData(true)) {
        g_nSegmentSize = m_values.nSegmentSize;
        g_nSegmentOffset = m_values.nInitialOffset;
        g_nHRFShift = m_values.nShiftSize;
    }
    m_plot.update();
    update();
}

// Empties only the shown lists, which count as test 1's from here on. The document's own lists
// stay until the next store.
void CTTestDlg::OnClearAll()
{
    m_pG1->clear();
    m_pG2->clear();
    m_values.nTestSelector = 0;
    m_nShownTest = 0;
    m_pTest1->setChecked(true);
    OnRedraw();
}

void CTTestDlg::OnProtocol()
{
    m_link.Open(*this);
}

void CTTestDlg::OnUseProtocol()
{
    // The result is not needed: the check boxes are read ahead of the numbers, so the new setting
    // arrives even when a number field is refused.
    UpdateData(true);
    m_plot.update();
}

// Each test owns two neighbouring lists in the document: test 0 has 0 and 1, test 1 has 2 and 3,
// G1 first. The threshold comes from m_values, so the fields must have been read before.
void CTTestDlg::StoreShownLists(int test)
{
    m_doc.m_aTTestIntervals[2 * test] = TTestComboItems(m_pG1);
    m_doc.m_aTTestIntervals[2 * test + 1] = TTestComboItems(m_pG2);
    (test == 0 ? m_doc.m_fTTestThreshold1 : m_doc.m_fTTestThreshold2) = m_values.fConfidenceThreshold;
}

// The counterpart of StoreShownLists, replacing whatever the combo boxes hold. The threshold
// reaches m_values but not its field, and the radio buttons are left to the caller.
void CTTestDlg::ShowLists(int test)
{
    FillTTestCombo(m_pG1, m_doc.m_aTTestIntervals[2 * test]);
    FillTTestCombo(m_pG2, m_doc.m_aTTestIntervals[2 * test + 1]);
    m_values.fConfidenceThreshold = test == 0 ? m_doc.m_fTTestThreshold1 : m_doc.m_fTTestThreshold2;
    m_nShownTest = test;
}

// When a click arrives the radio button has already changed, so reading the controls gives the new
// test. m_nShownTest still tells whose lists are in the combo boxes, and it decides where they are
// stored.
void CTTestDlg::SelectTest(int test)
{
    // The shown threshold goes with the shown lists: a refused one keeps the
    // shown test selected.
    if (!UpdateData(true)) {
        m_values.nTestSelector = m_nShownTest;
        (m_nShownTest == 0 ? m_pTest1 : m_pTest2)->setChecked(true);
        return;
    }
    // A click on the test already shown changes nothing.
    if (m_nShownTest == test)
        return;
    // Storing comes first because ShowLists overwrites the combo boxes, and entries not yet stored
    // would be lost.
    StoreShownLists(m_nShownTest);
    ShowLists(test);
    // Must precede the redraw, which reads the fields again and would otherwise give the newly
    // shown test the other one's threshold.
    UpdateData(false);
    OnRedraw();
}

void CTTestDlg::OnSelectTest1() { SelectTest(0); }
void CTTestDlg::OnSelectTest2() { SelectTest(1); }

bool CTTestDlg::StoreListsInDocument()
{
    if (!UpdateData(true))
        return false;
    // Reading the controls has just refreshed the selector, so the lists go to the test whose
    // radio button is checked.
    StoreShownLists(m_values.nTestSelector == 1 ? 1 : 0);
    return true;
}

// Does not write the threshold field, so UpdateData(false) should follow before the fields are
// read again.
void CTTestDlg::LoadListsFromDocument()
{
    ShowLists(0);
    m_values.nTestSelector = 0;
    if (m_pTest1)
        m_pTest1->setChecked(true);
}

// Reads the fields, has the values validated, stores the lists and only then accepts. A refusal at
// either check keeps the dialog open with the lists intact.
void CTTestDlg::OnGo()
{
    if (!UpdateData(true))
        return;
    std::string message;
    if (!m_values.Validate(message)) {
        GyErrorBox(message);
        return;
    }
    // Comes before accept() so that the document already holds the lists when DoModal returns. The
    // same fields were read successfully just above.
    StoreListsInDocument();
    accept();
}

void CTTestDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The reopen flag has to be set before the first showing; changing it later has no effect.
    m_link.Shown(*this, m_values.bReopenProtocolWindow != 0);
}

// accept(), reject() and closing the dialog by its frame all arrive here, so the protocol window
// is returned on each of these ways. It must leave before the dialog is destroyed, since Qt
// deletes a parent's remaining children with it.
void CTTestDlg::done(int result)
{
    m_link.Closing(*this);
    QDialog::done(result);
}
