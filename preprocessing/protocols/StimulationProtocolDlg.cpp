#include "preprocessing/protocols/StimulationProtocolDlg.h"

#include "app/core/ReferencedFile.h"
#include "app/DialogControls.h"
#include "platform/ByteReader.h"
#include "platform/DrawnPicture.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "app/core/FileHelpers.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "preprocessing/protocols/ProtocolConditionDialogs.h"
#include "preprocessing/protocols/ProtocolEditing.h"
#include "preprocessing/protocols/ProtocolFiles.h"
#include "preprocessing/protocols/ProtocolNumberEdit.h"
#include "preprocessing/protocols/ProtocolOptionsDlg.h"
#include "preprocessing/protocols/ProtocolPlotDlg.h"
#include "preprocessing/protocols/ShiftProtocolTimeDlg.h"
#include "resources/CommandIds.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "platform/ScreenPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>


GyHook<bool(QColor& color)> g_hookChooseProtocolColor;

const char* const kPrtChooseError = "Can not open .prt file !";

namespace {

const char* const kProtocolWindowTitle = " Stimulation Protocol";
const char* const kPrtFilter = "Stimulation protocol files (*.prt)|*.prt||";
const char* const kConditionNameCutWarning =
    "WARNING: A condition name holds at most 255 characters; the name has been shortened.";

// The condition's swatch: white, with the rectangle (5, 2) .. (12, 14) in its colour.
QIcon ProtocolConditionSwatch(const int (&color)[3])
{
    const QColor c(color[0] & 0xFF, color[1] & 0xFF, color[2] & 0xFF);
    return DrawnIcon(QSize(16, 16), [c](QPainter& p) { p.fillRect(QRect(5, 2, 7, 12), c); }, Qt::white);
}

// A click into the condition list, after the list made its selection.
class ConditionListClickFilter : public QObject {
public:
    ConditionListClickFilter(QObject* parent, std::function<void(bool)> onClick)
        : QObject(parent), m_onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
                m_onClick(mouse->button() == Qt::RightButton);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> m_onClick;
};

int RunVolumesOf(const CGyroluxDoc& doc)
{
    return doc.IsFMR() ? doc.m_nVolumes : doc.m_nVTCVolumes;
}

} // namespace

// ---- the command and the files ---------------------------------------------------

bool ChooseProtocolColor(QWidget* parent, QColor& color)
{
    if (g_hookChooseProtocolColor.IsSet())
        return g_hookChooseProtocolColor(color);
    const QColor picked = QColorDialog::getColor(color, parent, QStringLiteral("Color"));
    if (!picked.isValid())
        return false;
    color = picked;
    return true;
}

bool CanOpenStimulationProtocol(const CGyroluxDoc& doc)
{
    return (doc.IsFMR() || (doc.IsVMR() && doc.m_nVTCVolumes > 0)) && !doc.m_pProtocolWindow;
}

CStimulationProtocolDlg* OnStimulationProtocol(CGyroluxDoc& doc)
{
    if (auto* open = dynamic_cast<CStimulationProtocolDlg*>(doc.m_pProtocolWindow.data())) {
        open->raise();
        open->activateWindow();
        return open;
    }
    QWidget* view = doc.GetViewWidget();
    QWidget* parent = view ? view->window() : nullptr;
    auto* window = new CStimulationProtocolDlg(doc, parent);
    doc.m_pProtocolWindow = window;
    window->show();
    // Centred on the parent, then 84 pixels higher (not above the screen).
    QRect frame = window->frameGeometry();
    const QRect around = parent ? parent->frameGeometry()
                                : (window->screen() ? window->screen()->availableGeometry() : frame);
    frame.moveCenter(around.center());
    MoveOntoScreen(window, QPoint(frame.left(), frame.top() - 84));
    return window;
}

std::string ProtocolDataFolder(const CGyroluxDoc& doc)
{
    if (doc.IsFMR())
        return doc.m_strProjectFolder.empty() ? ExtractFileDirectory(doc.m_strFMRPath) : doc.m_strProjectFolder;
    return ExtractFileDirectory(doc.m_strVTCFile);
}

bool LoadProtocolPrt(CGyroluxDoc& doc, const std::string& path)
{
    if (InspectReadableFile(path).kind == ReadableFileState::Missing) {
        GyErrorBox(kPrtChooseError);
        return false;
    }
    // The file chosen is the file read (one that is no regular file or too
    // large is refused with the reason).
    return LinkGivenProtocolFile(doc, path);
}

bool SaveProtocolPrt(CGyroluxDoc& doc, const std::string& path)
{
    {
        // Whether the folder takes the file (the target itself stays untouched).
        ReplacingFileWriter probe;
        if (path.empty() || !probe.Open(path)) {
            GyErrorBox(kPrtChooseError);
            return false;
        }
    }
    // A file that could not be written leaves the protocol linked as it was.
    const std::string previous = doc.m_strProtocolFile;
    doc.m_strProtocolFile = gy::StoredReference(doc.ProtocolReferrer(), path);
    if (!WriteProtocolFile(doc)) {
        doc.m_strProtocolFile = previous;
        return false;
    }
    return true;
}

void RegisterStimulationProtocolWindow()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_STIMULATION_PROTOCOL,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d); doc && CanOpenStimulationProtocol(*doc))
                OnStimulationProtocol(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && CanOpenStimulationProtocol(*doc));
        });
    r.AddMenuEntry(
        {"&Analysis", ID_ANALYSIS_STIMULATION_PROTOCOL, "&Stimulation protocol...", "", kMenuFMR | kMenuVMR, 20, ""});
}

// ---- the window ----------------------------------------------------------------

CStimulationProtocolDlg::CStimulationProtocolDlg(CGyroluxDoc& doc, QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("143"));
    setWindowTitle(QString::fromLatin1(kProtocolWindowTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("gyDocument", QVariant::fromValue(static_cast<QObject*>(&doc)));
    m_pDocument = &doc;
    BuildControls();

    m_values.m_nSelectedCondition = -1;
    m_values.m_nIntervalIndex = 1;
    UpdateControls();
    m_pPanel->setVisible(false);
    layout()->activate();
    resize(sizeHint());

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(1000);
    connect(m_pTimer, &QTimer::timeout, this, &CStimulationProtocolDlg::OnTimer);
    m_pTimer->start();
}

CStimulationProtocolDlg::~CStimulationProtocolDlg()
{
    ReleaseDocument();
}

CGyroluxDoc* CStimulationProtocolDlg::Document() const
{
    if (!m_pDocument)
        return nullptr;
    // The document clears the property before it closes the window.
    QObject* held = property("gyDocument").value<QObject*>();
    return held == static_cast<QObject*>(m_pDocument.data()) ? m_pDocument.data() : nullptr;
}

void CStimulationProtocolDlg::BuildControls()
{
    auto* top = new QVBoxLayout(this);

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("229"));
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    auto addItem = [this](QMenu* menu, int id, const char* text, void (CStimulationProtocolDlg::*handler)()) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::number(id));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    addItem(file, ID_PROTOCOL_LOAD, "&Load protocol...", &CStimulationProtocolDlg::OnLoadProtocol);
    addItem(file, ID_PROTOCOL_SAVE, "&Save protocol...", &CStimulationProtocolDlg::OnSaveProtocol);
    file->addSeparator();
    addItem(file, ID_PROTOCOL_IMPORT_TDAT, "Import IFIS TDAT file...", &CStimulationProtocolDlg::OnImportTdat);
    addItem(file, ID_PROTOCOL_IMPORT_TABLE, "Import table...", &CStimulationProtocolDlg::OnImportTable);
    QMenu* plot = menuBar->addMenu(QStringLiteral("&Plot"));
    QAction* plotWindow = plot->addAction(QStringLiteral("Time course plot window..."));
    plotWindow->setObjectName(QString::number(ID_PROTOCOL_PLOT_WINDOW));
    connect(plotWindow, &QAction::triggered, this, [this] { OnPlotWindow(); });
    top->setMenuBar(menuBar);

    // Experiment.
    auto* experimentRow = new QHBoxLayout;
    experimentRow->addWidget(gyui::MakeLabel(this, QStringLiteral("Experiment:")));
    m_pExperiment = new QLineEdit(this);
    m_pExperiment->setObjectName(QStringLiteral("1831"));
    connect(m_pExperiment, &QLineEdit::textEdited, this,
            [this](const QString& text) { OnExperimentChanged(text.toStdString()); });
    experimentRow->addWidget(m_pExperiment, 1);
    top->addLayout(experimentRow);

    // Conditions.
    auto* conditions = new QGroupBox(QStringLiteral("Conditions"), this);
    auto* conditionRow = new QHBoxLayout(conditions);
    m_pList = new QListWidget(conditions);
    m_pList->setObjectName(QStringLiteral("1797"));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setIconSize(QSize(16, 16));
    m_pList->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_pList->setMinimumSize(260, 150);
    connect(m_pList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_bFilling && row >= 0)
            OnSelectCondition(row);
    });
    connect(m_pList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_bFilling || !item)
            return;
        // The label edited is the selected condition's.
        const int row = m_pList->row(item);
        if (row != m_values.m_nSelectedCondition)
            OnSelectCondition(row);
        OnLabelEdited(item->text().toStdString());
    });
    m_pList->viewport()->installEventFilter(
        new ConditionListClickFilter(this, [this](bool right) { OnConditionClick(right); }));
    conditionRow->addWidget(m_pList, 1);
    auto* conditionButtons = new QVBoxLayout;
    auto addButton = [this](QBoxLayout* box, QWidget* parent, int id, const char* text,
                            void (CStimulationProtocolDlg::*handler)()) {
        QPushButton* b = gyui::MakeButton(parent, id, QString::fromLatin1(text));
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        box->addWidget(b);
        return b;
    };
    addButton(conditionButtons, conditions, 1193, "Add", &CStimulationProtocolDlg::OnAddCondition);
    addButton(conditionButtons, conditions, 1195, "Insert", &CStimulationProtocolDlg::OnInsertCondition);
    addButton(conditionButtons, conditions, 1194, "Delete", &CStimulationProtocolDlg::OnDeleteCondition);
    conditionButtons->addSpacing(8);
    addButton(conditionButtons, conditions, 1823, "Edit label", &CStimulationProtocolDlg::OnEditLabel);
    addButton(conditionButtons, conditions, 1824, "Edit color", &CStimulationProtocolDlg::OnEditColor);
    conditionButtons->addStretch(1);
    addButton(conditionButtons, conditions, 2446, "Options", &CStimulationProtocolDlg::OnOptions);
    conditionRow->addLayout(conditionButtons);
    top->addWidget(conditions, 1);

    // "Intervals >>" and "Quit".
    auto* bottomRow = new QHBoxLayout;
    m_pIntervalsButton =
        addButton(bottomRow, this, 1836, "Intervals >>", &CStimulationProtocolDlg::OnToggleIntervals);
    bottomRow->addStretch(1);
    QPushButton* quit = gyui::MakeButton(this, 1, QStringLiteral("Quit"));
    connect(quit, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    bottomRow->addWidget(quit);
    top->addLayout(bottomRow);

    // The interval panel.
    m_pPanel = new QWidget(this);
    m_pPanel->setObjectName(QStringLiteral("IntervalPanel"));
    auto* panel = new QVBoxLayout(m_pPanel);
    panel->setContentsMargins(0, 0, 0, 0);

    auto* intervals = new QGroupBox(QStringLiteral("Intervals of the selected condition"), m_pPanel);
    auto* grid = new QGridLayout(intervals);
    m_pIntervalCount = gyui::MakeEdit(intervals, 1798, 60);
    m_pIntervalCount->setReadOnly(true);
    m_pInterval = new CProtocolNumberEdit(intervals, 1799, 0, 32000);
    m_pFrom = new CProtocolNumberEdit(intervals, 1800, 0, 3200000);
    m_pTo = new CProtocolNumberEdit(intervals, 1801, 0, 3200000);
    grid->addWidget(gyui::MakeLabel(intervals, QStringLiteral("NrOfIntervals:")), 0, 0);
    grid->addWidget(m_pIntervalCount, 0, 1);
    grid->addWidget(gyui::MakeLabel(intervals, QStringLiteral("Interval:")), 0, 2);
    grid->addWidget(m_pInterval, 0, 3);
    grid->addWidget(gyui::MakeLabel(intervals, QStringLiteral("From:")), 1, 0);
    grid->addWidget(m_pFrom, 1, 1);
    grid->addWidget(gyui::MakeLabel(intervals, QStringLiteral("To:")), 1, 2);
    grid->addWidget(m_pTo, 1, 3);
    auto* intervalButtons = new QHBoxLayout;
    addButton(intervalButtons, intervals, 1832, "Add", &CStimulationProtocolDlg::OnAddInterval);
    addButton(intervalButtons, intervals, 1834, "Delete", &CStimulationProtocolDlg::OnDeleteInterval);
    addButton(intervalButtons, intervals, 1835, "Add set", &CStimulationProtocolDlg::OnAddSet);
    grid->addLayout(intervalButtons, 2, 0, 1, 4);
    connect(m_pInterval, &CProtocolNumberEdit::committed, this, &CStimulationProtocolDlg::OnIntervalNumberChanged);
    connect(m_pFrom, &CProtocolNumberEdit::committed, this, &CStimulationProtocolDlg::OnFromChanged);
    connect(m_pTo, &CProtocolNumberEdit::committed, this, &CStimulationProtocolDlg::OnToChanged);
    panel->addWidget(intervals);

    auto* split = new QGroupBox(QStringLiteral("Milliseconds as volumes (TR) and offset (ms)"), m_pPanel);
    auto* splitGrid = new QGridLayout(split);
    m_pFromVolume = new CProtocolNumberEdit(split, 2373, 0, 32000);
    m_pFromOffset = new CProtocolNumberEdit(split, 2374, 0, 32000);
    m_pToVolume = new CProtocolNumberEdit(split, 2375, 0, 32000);
    m_pToOffset = new CProtocolNumberEdit(split, 2372, 0, 32000);
    splitGrid->addWidget(gyui::MakeLabel(split, QStringLiteral("From volume:")), 0, 0);
    splitGrid->addWidget(m_pFromVolume, 0, 1);
    splitGrid->addWidget(gyui::MakeLabel(split, QStringLiteral("+ ms:")), 0, 2);
    splitGrid->addWidget(m_pFromOffset, 0, 3);
    splitGrid->addWidget(gyui::MakeLabel(split, QStringLiteral("To volume:")), 1, 0);
    splitGrid->addWidget(m_pToVolume, 1, 1);
    splitGrid->addWidget(gyui::MakeLabel(split, QStringLiteral("+ ms:")), 1, 2);
    splitGrid->addWidget(m_pToOffset, 1, 3);
    for (CProtocolNumberEdit* e : {m_pFromVolume, m_pFromOffset})
        connect(e, &CProtocolNumberEdit::committed, this, &CStimulationProtocolDlg::OnFromSplitChanged);
    for (CProtocolNumberEdit* e : {m_pToVolume, m_pToOffset})
        connect(e, &CProtocolNumberEdit::committed, this, &CStimulationProtocolDlg::OnToSplitChanged);
    panel->addWidget(split);

    auto* units = new QGroupBox(QStringLiteral("Time units"), m_pPanel);
    auto* unitRow = new QHBoxLayout(units);
    m_pVolumes = gyui::MakeCheck(units, 1073, QStringLiteral("Volumes"));
    m_pMsecs = gyui::MakeCheck(units, 2016, QStringLiteral("Msecs"));
    connect(m_pVolumes, &QCheckBox::clicked, this, [this] { OnVolumes(); });
    connect(m_pMsecs, &QCheckBox::clicked, this, [this] { OnMsecs(); });
    unitRow->addWidget(m_pVolumes);
    unitRow->addWidget(m_pMsecs);
    unitRow->addStretch(1);
    unitRow->addWidget(gyui::MakeLabel(units, QStringLiteral("TR:")));
    m_pTR = gyui::MakeEdit(units, 2371, 70);
    m_pTR->setReadOnly(true);
    unitRow->addWidget(m_pTR);
    unitRow->addWidget(gyui::MakeLabel(units, QStringLiteral("ms")));
    panel->addWidget(units);

    m_pNoSplit = new QLabel(QString::fromLatin1(gy::kNoMillisecondSplitText), m_pPanel);
    m_pNoSplit->setObjectName(QStringLiteral("NoMillisecondSplit"));
    m_pNoSplit->setWordWrap(true);
    panel->addWidget(m_pNoSplit);

    top->addWidget(m_pPanel);
}

void CStimulationProtocolDlg::FillConditionList()
{
    CGyroluxDoc* doc = Document();
    m_bFilling = true;
    m_pList->clear();
    if (doc) {
        for (const GyProtocolCondition& c : doc->m_aConditions) {
            auto* item = new QListWidgetItem(ProtocolConditionSwatch(c.color), QString::fromStdString(c.strName));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            m_pList->addItem(item);
        }
        if (m_values.HasValidSelection(*doc))
            m_pList->setCurrentRow(m_values.m_nSelectedCondition);
    }
    m_bFilling = false;
}

void CStimulationProtocolDlg::ShowFields()
{
    const gy::StimulationProtocolWindowValues& v = m_values;
    if (m_pExperiment->text().toStdString() != v.m_strExperiment)
        gyui::SetEditTextQuietly(m_pExperiment, v.m_strExperiment);
    m_pIntervalCount->setText(QString::number(v.m_nIntervalsShown));
    m_pInterval->SetValueQuietly(v.m_nIntervalIndex);
    m_pFrom->SetValueQuietly(v.m_nFrom);
    m_pTo->SetValueQuietly(v.m_nTo);
    const int split[4] = {v.m_nFromVolume, v.m_nFromOffset, v.m_nToVolume, v.m_nToOffset};
    CProtocolNumberEdit* splitEdits[4] = {m_pFromVolume, m_pFromOffset, m_pToVolume, m_pToOffset};
    for (int k = 0; k < 4; ++k) {
        if (v.m_bSplitShown)
            splitEdits[k]->SetValueQuietly(split[k]);
        else
            splitEdits[k]->ClearQuietly();
        splitEdits[k]->setEnabled(v.m_bSplitShown);
    }
    gyui::SetCheckQuietly(m_pVolumes, v.m_bVolumes != 0);
    gyui::SetCheckQuietly(m_pMsecs, v.m_bMsecs != 0);
    m_pVolumes->setEnabled(v.m_bUnitSwitchEnabled);
    m_pMsecs->setEnabled(v.m_bUnitSwitchEnabled);
    m_pTR->setText(QString::number(v.m_nTR));
    m_pNoSplit->setVisible(!v.m_bUnitSwitchEnabled);
}

void CStimulationProtocolDlg::TakeFields()
{
    gy::StimulationProtocolWindowValues& v = m_values;
    v.m_strExperiment = m_pExperiment->text().toStdString();
    m_pInterval->Value(v.m_nIntervalIndex);
    m_pFrom->Value(v.m_nFrom);
    m_pTo->Value(v.m_nTo);
    if (v.m_bSplitShown) {
        m_pFromVolume->Value(v.m_nFromVolume);
        m_pFromOffset->Value(v.m_nFromOffset);
        m_pToVolume->Value(v.m_nToVolume);
        m_pToOffset->Value(v.m_nToOffset);
    }
}

void CStimulationProtocolDlg::UpdateControls()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    gy::RefreshProtocolWindowValues(m_values, *doc, doc->m_fTR);
    FillConditionList();
    ShowFields();
}

void CStimulationProtocolDlg::Refresh()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    gy::RefreshProtocolWindowValues(m_values, *doc, doc->m_fTR);
    ShowFields();
}

void CStimulationProtocolDlg::RefreshAndUpdateViews()
{
    UpdateControls();
    UpdateViews();
}

void CStimulationProtocolDlg::RefreshRepaintAndUpdateViews()
{
    UpdateControls();
    update();
    UpdateViews();
}

void CStimulationProtocolDlg::UpdateViews()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    if (doc->IsFMR() || doc->IsVMR()) {
        for (const QPointer<QWidget>& w : doc->m_apTimeCourseWindows) {
            auto* roi = dynamic_cast<CROITimeCourseDlg*>(w.data());
            if (!roi || roi->m_strProtocolFile != doc->m_strProtocolFile)
                continue;
            roi->CopyProtocol();
            roi->m_plot.update();
            roi->update();
        }
    }
    RepaintConditionDialogs(*doc);
    if (m_pPlotWindow)
        m_pPlotWindow->OnRedraw();
}

int CStimulationProtocolDlg::CheckNoOverlap() const
{
    const CGyroluxDoc* doc = Document();
    return doc ? gy::CheckNoOverlap(*doc) : 1;
}

int CStimulationProtocolDlg::ShiftProtocol()
{
    CShiftProtocolTimeDlg dlg(nullptr);
    if (dlg.DoModal() == IDOK)
        ShiftProtocolBy(dlg.m_values.m_nVolumes);
    return 1;
}

void CStimulationProtocolDlg::ShiftProtocolBy(int volumes)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    gy::ShiftProtocolVolumes(*doc, volumes, RunVolumesOf(*doc));
    RefreshRepaintAndUpdateViews();
}

void CStimulationProtocolDlg::HighlightConditionInterval(int condition, int intervalNumber)
{
    CGyroluxDoc* doc = Document();
    if (!doc || !gy::IsValidCondition(*doc, condition))
        return;
    m_values.m_nIntervalIndex = intervalNumber;
    m_values.m_bResetIntervalOnSelection = false;
    gy::SelectProtocolCondition(m_values, *doc, condition);
    m_bFilling = true;
    m_pList->setCurrentRow(condition);
    m_pList->setFocus();
    m_bFilling = false;
    Refresh();
}

void CStimulationProtocolDlg::RunProtocolEdit(
    bool (*edit)(gy::StimulationProtocolWindowValues&, GyStimulationProtocol&), bool updateViews)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    if (!edit(m_values, *doc))
        return;
    if (updateViews)
        RefreshAndUpdateViews();
    else
        UpdateControls();
}

// ---- conditions --------------------------------------------------------------------

void CStimulationProtocolDlg::OnAddCondition()
{
    RunProtocolEdit(&gy::AddConditionToList, false);
}

void CStimulationProtocolDlg::OnInsertCondition()
{
    RunProtocolEdit(&gy::InsertConditionIntoList, false);
}

void CStimulationProtocolDlg::OnDeleteCondition()
{
    RunProtocolEdit(&gy::DeleteSelectedCondition, true);
}

void CStimulationProtocolDlg::OnEditLabel()
{
    CGyroluxDoc* doc = Document();
    if (!doc || m_pList->count() == 0 || !m_values.HasValidSelection(*doc))
        return;
    QListWidgetItem* item = m_pList->item(m_values.m_nSelectedCondition);
    m_pList->setFocus();
    m_pList->editItem(item);
}

void CStimulationProtocolDlg::OnLabelEdited(const std::string& text)
{
    CGyroluxDoc* doc = Document();
    if (!doc || !m_values.HasValidSelection(*doc))
        return;
    GyProtocolCondition& c = doc->m_aConditions[static_cast<std::size_t>(m_values.m_nSelectedCondition)];
    std::string name = c.strName;
    if (!text.empty()) {
        bool cut = false;
        name = gy::FitConditionName(text, cut);
        if (cut)
            GyMessageBox(kConditionNameCutWarning, MB_OK | MB_ICONWARNING);
        c.strName = name;
    }
    // The item shows the name kept (an empty edit changes nothing).
    if (QListWidgetItem* item = m_pList->item(m_values.m_nSelectedCondition)) {
        m_bFilling = true;
        item->setText(QString::fromStdString(name));
        m_bFilling = false;
    }
}

void CStimulationProtocolDlg::OnEditColor()
{
    CGyroluxDoc* doc = Document();
    if (!doc || m_pList->count() == 0 || !m_values.HasValidSelection(*doc))
        return;
    TakeFields();
    GyProtocolCondition& c = doc->m_aConditions[static_cast<std::size_t>(m_values.m_nSelectedCondition)];
    QColor color(c.color[0] & 0xFF, c.color[1] & 0xFF, c.color[2] & 0xFF);
    if (!ChooseProtocolColor(this, color))
        return;
    doc->SetProtocolConditionColor(m_values.m_nSelectedCondition, color.red(), color.green(), color.blue());
    RefreshAndUpdateViews();
}

void CStimulationProtocolDlg::OnSelectCondition(int condition)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    if (gy::SelectProtocolCondition(m_values, *doc, condition))
        Refresh();
}

void CStimulationProtocolDlg::OnConditionClick(bool rightButton)
{
    CGyroluxDoc* doc = Document();
    if (!doc || !m_values.HasValidSelection(*doc))
        return;
    FeedConditionClick(*doc, m_values.m_nSelectedCondition, rightButton);
}

void CStimulationProtocolDlg::OnExperimentChanged(const std::string& text)
{
    m_values.m_strExperiment = text;
    if (CGyroluxDoc* doc = Document())
        doc->m_strExperimentName = text;
}

// ---- intervals ---------------------------------------------------------------------

void CStimulationProtocolDlg::OnIntervalNumberChanged()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    int number = 0;
    if (m_pInterval->Value(number))
        gy::ShowProtocolInterval(m_values, *doc, number);
    Refresh();
}

void CStimulationProtocolDlg::OnFromChanged()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    int from = 0;
    if (m_pFrom->Value(from) && gy::StoreTypedIntervalStart(m_values, *doc, from))
        RefreshAndUpdateViews();
    else
        Refresh();
}

void CStimulationProtocolDlg::OnToChanged()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    int to = 0;
    if (m_pTo->Value(to) && gy::StoreTypedIntervalEnd(m_values, *doc, to))
        RefreshAndUpdateViews();
    else
        Refresh();
}

void CStimulationProtocolDlg::OnFromSplitChanged()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    int volume = 0, offset = 0;
    if (m_pFromVolume->Value(volume) && m_pFromOffset->Value(offset) &&
        gy::StoreSplitIntervalStart(m_values, *doc, volume, offset))
        RefreshAndUpdateViews();
}

void CStimulationProtocolDlg::OnToSplitChanged()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    int volume = 0, offset = 0;
    if (m_pToVolume->Value(volume) && m_pToOffset->Value(offset) &&
        gy::StoreSplitIntervalEnd(m_values, *doc, volume, offset))
        RefreshAndUpdateViews();
}

void CStimulationProtocolDlg::OnAddInterval()
{
    RunProtocolEdit(&gy::AddProtocolIntervalToSelection, true);
}

void CStimulationProtocolDlg::OnDeleteInterval()
{
    RunProtocolEdit(&gy::DeleteShownProtocolInterval, true);
}

void CStimulationProtocolDlg::OnAddSet()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    if (!m_values.HasValidSelection(*doc))
        return;
    if (m_pPlotWindow) {
        if (doc->m_nProtocolResolution == 2 && !gy::MillisecondSplitAvailable(m_values.m_nTR)) {
            GyMessageBox(std::string("WARNING: ") + gy::kNoMillisecondSplitText, MB_OK | MB_ICONWARNING);
            return;
        }
        gy::AddMarkedSetToSelection(m_values, *doc, m_pPlotWindow->Values());
        UpdateControls();
        UpdateViews();
        m_pPlotWindow->OnClear();
    }
    if (!CheckNoOverlap())
        GyMessageBox("WARNING: Overlapping conditions!", MB_OK | MB_ICONWARNING);
}

void CStimulationProtocolDlg::OnToggleIntervals()
{
    m_bIntervalsShown = !m_bIntervalsShown;
    m_pPanel->setVisible(m_bIntervalsShown);
    m_pIntervalsButton->setText(m_bIntervalsShown ? QStringLiteral("<<") : QStringLiteral("Intervals >>"));
    // The top edge stays; the height follows the panel.
    const QPoint topLeft = pos();
    layout()->activate();
    resize(width(), sizeHint().height());
    MoveOntoScreen(this, topLeft);
}

void CStimulationProtocolDlg::OnVolumes()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    if (m_pVolumes->isChecked() && gy::TickProtocolVolumes(m_values, *doc)) {
        RefreshAndUpdateViews();
        return;
    }
    UpdateControls();
}

void CStimulationProtocolDlg::OnMsecs()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    if (m_pMsecs->isChecked() && gy::TickProtocolMsecs(m_values, *doc)) {
        RefreshAndUpdateViews();
        return;
    }
    UpdateControls();
}

void CStimulationProtocolDlg::OnOptions()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TakeFields();
    CProtocolOptionsDlg dlg(*doc, *this, this);
    dlg.DoModal();
}

// ---- menu ------------------------------------------------------------------------------

void CStimulationProtocolDlg::OnLoadProtocol()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    CFileDialogEx dlg(true, "prt", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPrtFilter, this);
    if (dlg.DoModal() != IDOK)
        return;
    if (LoadProtocolPrt(*doc, dlg.GetPathName()))
        RefreshRepaintAndUpdateViews();
}

void CStimulationProtocolDlg::OnSaveProtocol()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    // A file linked by a relative name lies beside the project (or the
    // VTC): the prompt opens there.
    const std::string proposed = doc->m_strProtocolFile == "<none>"
                                     ? std::string()
                                     : gy::ReferenceTarget(doc->ProtocolReferrer(), doc->m_strProtocolFile);
    CFileDialogEx dlg(false, "prt", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPrtFilter, this);
    if (dlg.DoModal() != IDOK)
        return;
    SaveProtocolPrt(*doc, dlg.GetPathName());
}

void CStimulationProtocolDlg::OnImportTdat()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    CFileDialogEx dlg(true, "tdat", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Stimulation protocol files (*.tdat)|*.tdat||", this);
    if (dlg.DoModal() == IDOK && ImportIFISProtocol(*doc, dlg.GetPathName()))
        RefreshRepaintAndUpdateViews();
}

void CStimulationProtocolDlg::OnImportTable()
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    CFileDialogEx dlg(true, "txt", "", OFN_HIDEREADONLY, "Protocol tables (*.txt)|*.txt||", this);
    if (dlg.DoModal() == IDOK && ImportProtocolTable(*doc, dlg.GetPathName()))
        RefreshRepaintAndUpdateViews();
}

CProtocolPlotDlg* CStimulationProtocolDlg::OnPlotWindow()
{
    CGyroluxDoc* doc = Document();
    if (m_pPlotWindow) {
        m_pPlotWindow->raise();
        return m_pPlotWindow;
    }
    if (!doc)
        return nullptr;
    auto* plot = new CProtocolPlotDlg(*this, std::max(0, RunVolumesOf(*doc)));
    plot->m_plot.m_aCurveNames = {"Called from Stimulation Protocol"};
    plot->m_bUseProtocol = doc->m_nConditions > 0 ? 1 : 0;
    plot->UpdateHostData(false);
    plot->setWindowTitle(QStringLiteral("Time Course Plot [Stimulation Protocol]"));
    m_pPlotWindow = plot;
    plot->show();
    // Beside this window, as far as the screen lets it.
    const QRect frame = frameGeometry();
    MoveOntoScreen(plot, QPoint(frame.right() + 1, frame.top()));
    return plot;
}

CProtocolPlotDlg* CStimulationProtocolDlg::PlotWindow() const
{
    return m_pPlotWindow;
}

void CStimulationProtocolDlg::OnTimer()
{
    setWindowTitle(QString::fromLatin1(kProtocolWindowTitle) +
                   (CheckNoOverlap() ? QStringLiteral(" - OK") : QStringLiteral(" - NOT OK")));
}

// ---- closing -----------------------------------------------------------------------------

void CStimulationProtocolDlg::ReleaseDocument()
{
    if (m_pTimer)
        m_pTimer->stop();
    // The plot window closes with this window. Its deletion follows this
    // window's, which waits while a modal dialog runs (an analysis dialog that
    // takes the protocol window over closes it from its own loop).
    if (m_pPlotWindow)
        m_pPlotWindow->close();
    CGyroluxDoc* doc = Document();
    if (doc && doc->m_pProtocolWindow == this)
        doc->m_pProtocolWindow = nullptr;
}

void CStimulationProtocolDlg::closeEvent(QCloseEvent* event)
{
    ReleaseDocument();
    QDialog::closeEvent(event);
}

void CStimulationProtocolDlg::done(int result)
{
    ReleaseDocument();
    QDialog::done(result);
}
