/*
 * Lets the user assemble an averaging definition and writes it to an AVG file. The state lives in
 * m_values: UpdateData(true) copies the controls into it, UpdateData(false) shows it again, and
 * the handlers change the record between the two calls instead of the controls. Adding a
 * functional file extends the file and condition lists through its protocol; generating builds a
 * definition from the record, checks the output path against the inputs and writes it. The
 * prompting handlers only ask for a path and leave the work to AddFuncData and GenerateAVG, which
 * can also be called directly with one.
 */
#include "statistics/averaging/EventRelatedAveragingDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "statistics/averaging/AvgWriter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each id serves both as the object name of its control and as the key under which UpdateData
// finds it in m_edits or m_checks, so the enum, BuildControls and the tables in UpdateData have to
// agree.
enum : int {
    IDC_ERA_PRE = 2172,
    IDC_ERA_POST = 2173,
    IDC_ERA_STDDEV = 1051,
    IDC_ERA_STDERR = 2001,
    IDC_ERA_VOLUMES = 1050,
    IDC_ERA_SECONDS = 2000,
    IDC_ERA_FREE = 2413,
    IDC_ERA_FREE_MS = 2468,
    IDC_ERA_FROM = 2176,
    IDC_ERA_TO = 2177,
    IDC_ERA_EPOCH = 2410,
    IDC_ERA_FILE = 2423,
    IDC_ERA_CONDITION_FILE = 2419,
    IDC_ERA_PERCENT = 1106,
    IDC_ERA_FILES = 2168,
    IDC_ERA_CONDITIONS = 2170,
    IDC_ERA_ADD = 2171,
};

} // namespace

CEventRelatedAveragingDlg::CEventRelatedAveragingDlg(CGyroluxDoc& doc, QWidget* pParent)
    : QDialog(pParent), m_doc(doc)
{
    setObjectName(QStringLiteral("284"));
    setWindowTitle(QStringLiteral(" Event-Related Averaging - Creation of .AVG File"));
    // The controls must exist before UpdateData runs, since it goes through the maps and both list
    // pointers without testing them.
    BuildControls();
    // The lists start empty; the values are shown.
    UpdateData(false);
}

void CEventRelatedAveragingDlg::BuildControls()
{
    // Registers the field under its id. An edit made without this helper would not be in m_edits,
    // and UpdateData could not reach it.
    auto edit = [this](int id) {
        QLineEdit* e = gyui::MakeEdit(this, id, 56);
        m_edits[id] = e;
        return e;
    };
    // Does for check boxes what the helper above does for edits, with m_checks as the map.
    auto check = [this](int id, const char* text) {
        QCheckBox* c = gyui::MakeCheck(this, id, QString::fromLatin1(text));
        m_checks[id] = c;
        return c;
    };
    auto* root = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(gyui::MakeLabel(this, QStringLiteral("Functional data files")));
    m_pFiles = new QListWidget(this);
    m_pFiles->setObjectName(gyui::IdName(IDC_ERA_FILES));
    m_pFiles->setMinimumWidth(360);
    left->addWidget(m_pFiles);
    QPushButton* add = gyui::MakeButton(this, IDC_ERA_ADD, QStringLiteral("Add func data.."));
    left->addWidget(add);
    auto* right = new QVBoxLayout;
    right->addWidget(
        gyui::MakeLabel(this, QStringLiteral("Available conditions in referenced protocol files: - select at least one")));
    m_pConditions = new QListWidget(this);
    m_pConditions->setObjectName(gyui::IdName(IDC_ERA_CONDITIONS));
    // In this mode a click toggles one row and leaves the others as they are, so several
    // conditions can be chosen without a modifier key.
    m_pConditions->setSelectionMode(QAbstractItemView::MultiSelection);
    right->addWidget(m_pConditions);
    lists->addLayout(left, 3);
    lists->addLayout(right, 2);
    root->addLayout(lists);

    auto* groups = new QGridLayout;
    auto* resolution = new QGroupBox(QStringLiteral("Resolution of data points"), this);
    auto* gr = new QHBoxLayout(resolution);
    // These are check boxes, not radio buttons, so Qt does not make them exclude each other; the
    // click handlers do it through the record.
    gr->addWidget(check(IDC_ERA_VOLUMES, "Volumes"));
    gr->addWidget(check(IDC_ERA_SECONDS, "Seconds"));
    gr->addWidget(check(IDC_ERA_FREE, "Free:"));
    gr->addWidget(edit(IDC_ERA_FREE_MS));
    gr->addWidget(gyui::MakeLabel(resolution, QStringLiteral("ms")));
    auto* points = new QGroupBox(QStringLiteral("Number of data points before and after onset of event / condition"), this);
    auto* gp = new QHBoxLayout(points);
    gp->addWidget(gyui::MakeLabel(points, QStringLiteral("Pre:")));
    gp->addWidget(edit(IDC_ERA_PRE));
    gp->addWidget(gyui::MakeLabel(points, QStringLiteral("Post:")));
    gp->addWidget(edit(IDC_ERA_POST));
    gp->addStretch(1);
    auto* percent = new QGroupBox(QStringLiteral("Percent signal change, three types of baseline computation"), this);
    auto* gc = new QGridLayout(percent);
    gc->addWidget(check(IDC_ERA_PERCENT, "Enable % signal change"), 0, 0, 1, 4);
    gc->addWidget(check(IDC_ERA_EPOCH, "Epoch based"), 1, 0, 1, 2);
    gc->addWidget(check(IDC_ERA_FILE, "File based"), 1, 2, 1, 2);
    gc->addWidget(check(IDC_ERA_CONDITION_FILE, "Condition-per-file based"), 2, 0, 1, 4);
    gc->addWidget(gyui::MakeLabel(percent, QStringLiteral("Avg from:")), 3, 0);
    gc->addWidget(edit(IDC_ERA_FROM), 3, 1);
    gc->addWidget(gyui::MakeLabel(percent, QStringLiteral("To:")), 3, 2);
    gc->addWidget(edit(IDC_ERA_TO), 3, 3);
    auto* bars = new QGroupBox(QStringLiteral("Variation bars"), this);
    auto* gb = new QVBoxLayout(bars);
    gb->addWidget(check(IDC_ERA_STDDEV, "Standard deviation"));
    gb->addWidget(check(IDC_ERA_STDERR, "Standard errors"));
    groups->addWidget(resolution, 0, 0);
    groups->addWidget(points, 1, 0);
    // Spans both rows, beside the resolution group and the one for the data points.
    groups->addWidget(percent, 0, 1, 2, 1);
    groups->addWidget(bars, 0, 2, 2, 1);
    root->addLayout(groups);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* generate = gyui::MakeButton(this, IDOK, QStringLiteral("Generate AVG"));
    // Makes the Enter key in the dialog press this button.
    generate->setDefault(true);
    generate->setAutoDefault(true);
    QPushButton* quit = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Quit"));
    buttons->addWidget(generate);
    buttons->addWidget(quit);
    root->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { OnAddFuncData(); });
    connect(generate, &QPushButton::clicked, this, [this] { OnGenerateAVG(); });
    connect(quit, &QPushButton::clicked, this, [this] { reject(); });
    // Qt emits clicked for a user's click but not for setChecked, so showing the record again does
    // not start these handlers a second time.
    connect(m_checks[IDC_ERA_STDDEV], &QCheckBox::clicked, this, [this] { OnVariation(false); });
    connect(m_checks[IDC_ERA_STDERR], &QCheckBox::clicked, this, [this] { OnVariation(true); });
    connect(m_checks[IDC_ERA_VOLUMES], &QCheckBox::clicked, this, [this] { OnResolution(0); });
    connect(m_checks[IDC_ERA_SECONDS], &QCheckBox::clicked, this, [this] { OnResolution(1); });
    connect(m_checks[IDC_ERA_FREE], &QCheckBox::clicked, this, [this] { OnResolution(2); });
    // The numbers 0, 1 and 2 stand for epoch, file and condition-per-file here. They differ from
    // baselineMode in EventAveragingSettings, where file is 1, condition-per-file 2 and epoch 3,
    // so the two must not be mixed.
    connect(m_checks[IDC_ERA_EPOCH], &QCheckBox::clicked, this, [this] { OnBaseline(0); });
    connect(m_checks[IDC_ERA_FILE], &QCheckBox::clicked, this, [this] { OnBaseline(1); });
    connect(m_checks[IDC_ERA_CONDITION_FILE], &QCheckBox::clicked, this, [this] { OnBaseline(2); });
    connect(m_checks[IDC_ERA_PERCENT], &QCheckBox::clicked, this, [this] { OnPercentSignalChange(); });
}

int CEventRelatedAveragingDlg::DoModal()
{
    // Closing the dialog in any way other than accept(), which GenerateAVG calls after writing,
    // comes out as IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CEventRelatedAveragingDlg::UpdateData(bool bSaveAndValidate)
{
    struct IntField {
        int id;
        int* member;
    };
    // Ties each number field to its record member, so that reading and showing share one list. A
    // new field needs a row here and a control built under the same id, because looking up an
    // unknown id in m_edits yields a null pointer.
    const IntField ints[] = {
        {IDC_ERA_PRE, &m_values.nPreInterval},       {IDC_ERA_POST, &m_values.nPostInterval},
        {IDC_ERA_FREE_MS, &m_values.nFreeResolution}, {IDC_ERA_FROM, &m_values.nBaselineFrom},
        {IDC_ERA_TO, &m_values.nBaselineTo},
    };
    struct CheckField {
        int id;
        int* member;
    };
    // The same for the check boxes, whose members are ints holding 0 or 1.
    const CheckField checks[] = {
        {IDC_ERA_STDDEV, &m_values.bStdDev},      {IDC_ERA_STDERR, &m_values.bStdErr},
        {IDC_ERA_VOLUMES, &m_values.bVolumes},    {IDC_ERA_SECONDS, &m_values.bSeconds},
        {IDC_ERA_FREE, &m_values.bFree},          {IDC_ERA_EPOCH, &m_values.bEpochBased},
        {IDC_ERA_FILE, &m_values.bFileBased},     {IDC_ERA_CONDITION_FILE, &m_values.bConditionPerFile},
        {IDC_ERA_PERCENT, &m_values.bPercentSignalChange},
    };
    if (bSaveAndValidate) {
        // Numbers come first, and one that can't be read ends the call: the boxes and the
        // selection then keep what the record last held.
        for (const IntField& f : ints)
            if (!gyui::ExchangeInt(m_edits[f.id], *f.member))
                return false;
        for (const CheckField& c : checks)
            *c.member = m_checks[c.id]->isChecked() ? 1 : 0;
        // The selection is stored as row positions in ascending order. They index
        // m_values.conditions, whose order the rows follow.
        m_values.selected.clear();
        for (int i = 0; i < m_pConditions->count(); ++i)
            if (m_pConditions->item(i)->isSelected())
                m_values.selected.push_back(i);
        return true;
    }
    for (const IntField& f : ints)
        gyui::SetEditTextQuietly(m_edits[f.id], std::to_string(*f.member));
    for (const CheckField& c : checks)
        gyui::SetCheckQuietly(m_checks[c.id], *c.member != 0);
    // The lists follow the record (the selection kept by position).
    if (m_pFiles->count() != static_cast<int>(m_values.files.size())) {
        // Rows are rebuilt only when their number differs from the record's. Replacing an entry
        // without changing the count would leave the old text on show.
        m_pFiles->clear();
        for (const std::string& f : m_values.files)
            m_pFiles->addItem(QString::fromStdString(f));
    }
    if (m_pConditions->count() != static_cast<int>(m_values.conditions.size())) {
        m_pConditions->clear();
        for (const std::string& c : m_values.conditions)
            m_pConditions->addItem(QString::fromStdString(c));
    }
    // Rebuilding the rows drops their selection, so it is set again from the record, row by row.
    // This has to come after the refill.
    for (int i = 0; i < m_pConditions->count(); ++i)
        m_pConditions->item(i)->setSelected(std::find(m_values.selected.begin(), m_values.selected.end(), i) !=
                                            m_values.selected.end());
    // Follows the percent box as stored in the record, so it belongs with every showing of the
    // values.
    EnableBaselineControls();
    return true;
}

void CEventRelatedAveragingDlg::EnableBaselineControls()
{
    // Without percent signal change no baseline is used, so its type and its range are greyed out
    // together.
    const bool on = m_values.bPercentSignalChange != 0;
    for (const int id : {IDC_ERA_EPOCH, IDC_ERA_FILE, IDC_ERA_CONDITION_FILE})
        m_checks[id]->setEnabled(on);
    for (const int id : {IDC_ERA_FROM, IDC_ERA_TO})
        m_edits[id]->setEnabled(on);
}

void CEventRelatedAveragingDlg::OnVariation(bool standardErrors)
{
    // Reading first keeps what was typed into other fields; otherwise the showing at the end would
    // overwrite it with older values. The resolution and baseline handlers follow the same
    // pattern.
    UpdateData(true);
    m_values.SelectVariation(standardErrors);
    UpdateData(false);
}

void CEventRelatedAveragingDlg::OnResolution(int which)
{
    UpdateData(true);
    m_values.SelectResolution(which);
    UpdateData(false);
}

void CEventRelatedAveragingDlg::OnBaseline(int which)
{
    UpdateData(true);
    m_values.SelectBaseline(which);
    UpdateData(false);
}

void CEventRelatedAveragingDlg::OnPercentSignalChange()
{
    // There is nothing to select here. Reading stores the box and showing then enables or disables
    // the baseline controls.
    UpdateData(true);
    UpdateData(false);
}

void CEventRelatedAveragingDlg::OnAddFuncData()
{
    const bool vmr = m_doc.IsVMR();
    if (!vmr && !m_doc.IsFMR())
        return;
    // The document decides the file type: a volume takes VTC files, a functional project FMR
    // files.
    CFileDialogEx prompt(true, vmr ? "vtc" : "fmr", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         vmr ? "3D Talairach volume time course files (*.vtc)|*.vtc||"
                             : "2D functional project (*.fmr)|*.fmr||",
                         this);
    if (prompt.DoModal() != IDOK)
        return;
    AddFuncData(prompt.GetPathName());
}

bool CEventRelatedAveragingDlg::AddFuncData(const std::string& path)
{
    // Stores typed values and selected conditions before the lists are rebuilt, as the final
    // UpdateData(false) restores both from the record.
    UpdateData(true);
    std::string message;
    // AddFunctionalFile gets the protocol through this callback, which also passes m_strStatus so
    // that a note about the reading can reach the status line.
    const gy::AveragingProtocolReader read = [this](const std::string& file, GyStimulationProtocol& p,
                                                    std::string& error) {
        return gy::ReadProtocolOfFunctionalFile(file, p, error, &m_strStatus);
    };
    // Cleared for each file, so that a note from an earlier one is not shown again.
    m_strStatus.clear();
    if (!gy::AddFunctionalFile(m_values, path, read, message)) {
        GyErrorBox(message);
        return false;
    }
    if (!m_strStatus.empty())
        GySetStatusText(m_strStatus);
    UpdateData(false);
    return true;
}

void CEventRelatedAveragingDlg::OnGenerateAVG()
{
    if (!UpdateData(true))
        return;
    // Checked before the prompt, so that nobody picks a file name for a definition without
    // conditions.
    if (m_values.selected.empty()) {
        GyErrorBox(gy::kAvgNoConditionChosen);
        return;
    }
    CFileDialogEx prompt(false, "avg", std::string(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         "Event-related averaging file (*.avg)|*.avg||", this);
    if (prompt.DoModal() != IDOK)
        return;
    GenerateAVG(prompt.GetPathName());
}

bool CEventRelatedAveragingDlg::GenerateAVG(const std::string& path)
{
    // Read again here because the method can be called without OnGenerateAVG.
    if (!UpdateData(true))
        return false;
    // The protocols are read anew when the definition is built. Unlike in AddFuncData, no status
    // text is collected.
    const gy::AveragingProtocolReader read = [](const std::string& file, GyStimulationProtocol& p,
                                                std::string& error) {
        return gy::ReadProtocolOfFunctionalFile(file, p, error);
    };
    gy::AvgDefinition def;
    std::string message;
    if (!gy::BuildAvgDefinition(m_values, read, def, message)) {
        GyErrorBox(message);
        return false;
    }
    // The definition must not replace a file it averages or one the
    // document reads or holds.
    std::vector<InputFile> files;
    for (const std::vector<std::string>& curve : def.m_aCurveFiles)
        for (const std::string& file : curve)
            files.push_back({"averaged file", file});
    message = DocumentOutputOverInput(m_doc, path, "the averaging definition", files);
    // The writer runs only when the path check left the message empty. Either failure ends in the
    // same box, with the dialog still open and its values kept.
    if (!message.empty() || !gy::WriteAvgDefinition(path, def, message)) {
        GyErrorBox(message);
        return false;
    }
    // Reached only after the file was written, which is what makes DoModal return IDOK.
    accept();
    return true;
}
