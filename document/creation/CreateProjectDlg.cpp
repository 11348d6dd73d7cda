/*
 * Builds the Create Project dialog in code and moves data between its widgets and one value
 * record, which holds the decisions. The constructor files each edit and check box in a map under
 * its resource id, and UpdateData walks tables of ids and value pointers to copy in either
 * direction. Nearly every handler takes the same path: TakeControls reads the widgets, a routine
 * of the record changes the values, and UpdateData(false) shows the result. DoModal has to fill
 * the widgets before the event loop starts. The record also answers which controls are enabled, so
 * no handler sets that state by itself.
 */
#include "document/creation/CreateProjectDlg.h"

#include "app/BrowseForFolder.h"
#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"
#include "platform/ScreenPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <filesystem>
#include <system_error>

// Creates a number field and files it under its id, which is how UpdateData and UpdateControls
// find it later. The validator's range of plus or minus 1000000000 fits an int, and the validator
// is a child of the edit, so it is deleted with it.
QLineEdit* CCreateProjectDlg::Number(int id)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(gyui::IdName(id));
    e->setValidator(new QIntValidator(-1000000000, 1000000000, e));
    m_numbers[id] = e;
    return e;
}

QLineEdit* CCreateProjectDlg::Text(int id)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(gyui::IdName(id));
    m_texts[id] = e;
    return e;
}

// The box starts as a child of the dialog. Adding it to the layout of a group box or of the
// advanced part makes it a child of that widget, so it is shown and hidden with it.
QCheckBox* CCreateProjectDlg::Check(int id, const QString& text)
{
    auto* c = new QCheckBox(text, this);
    c->setObjectName(gyui::IdName(id));
    m_checks[id] = c;
    return c;
}

CCreateProjectDlg::CCreateProjectDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("129"));
    setWindowTitle(QStringLiteral(" Create Project"));
    // Two columns, so that the dialog fits a laptop screen (768 pixels high
    // less a task bar): the project kind and the source files' names on the
    // left, the counts, resolutions and mosaic layout on the right; the
    // target folder and the buttons below both.
    auto* top = new QHBoxLayout(this);
    auto* main = new QGridLayout;
    top->addLayout(main);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    main->addLayout(left, 0, 0);
    main->addLayout(right, 0, 1);

    auto* kind = new QGroupBox(QStringLiteral("Project type"), this);
    auto* kindLayout = new QVBoxLayout(kind);
    m_pFMR = Check(IDC_CP_FMR, QStringLiteral("Functional MRI data set (FMR)"));
    m_pVMR = Check(IDC_CP_VMR, QStringLiteral("Anatomical 3D data set (VMR)"));
    m_pAMR = Check(IDC_CP_AMR, QStringLiteral("Anatomical inplane slices (AMR)"));
    kindLayout->addWidget(m_pFMR);
    kindLayout->addWidget(m_pVMR);
    kindLayout->addWidget(m_pAMR);
    left->addWidget(kind);

    auto* source = new QFormLayout;
    m_pFileType = new QComboBox(this);
    m_pFileType->setObjectName(gyui::IdName(IDC_CP_FILE_TYPE));
    m_pFileType->setEditable(true);
    source->addRow(QStringLiteral("File type:"), m_pFileType);
    QPushButton* select = gyui::MakeButton(this, IDC_CP_SELECT_FIRST, QStringLiteral("Select first source file..."));
    source->addRow(select);
    source->addRow(QStringLiteral("Prefix:"), Text(IDC_CP_PREFIX));
    source->addRow(QStringLiteral("Delimiter:"), Text(IDC_CP_DELIMITER));
    source->addRow(QStringLiteral("Extension:"), Text(IDC_CP_EXTENSION));
    left->addLayout(source);
    left->addWidget(Check(IDC_CP_BYTE_SWAPPING, QStringLiteral("Byte swapping")));
    left->addWidget(Check(IDC_CP_DELETE, QStringLiteral("Delete after reading")));
    left->addWidget(Check(IDC_CP_PSEUDO_AMR, QStringLiteral("Create pseudo AMR from first volume")));
    left->addStretch(1);
    // This box is in no layout and stays hidden, but it has to exist: CheckFieldsOf lists its id,
    // and UpdateData and ShowChoices dereference the map entry of each listed id. Without it the
    // lookup would insert a null pointer.
    QCheckBox* continuous = Check(IDC_CP_CONTINUOUS, QStringLiteral("Continuous mode"));
    continuous->setVisible(false);

    auto* counts = new QFormLayout;
    counts->addRow(QStringLiteral("NrOfSlices:"), Number(IDC_CP_SLICES));
    counts->addRow(QStringLiteral("NrOfFirstFile:"), Number(IDC_CP_FIRST_FILE));
    counts->addRow(QStringLiteral("NrOfVolumes:"), Number(IDC_CP_VOLUMES));
    counts->addRow(QStringLiteral("NrOfFirstVol:"), Number(IDC_CP_FIRST_VOL));
    counts->addRow(QStringLiteral("SkipNVols:"), Number(IDC_CP_SKIP_VOLUMES));
    counts->addRow(QStringLiteral("X resolution:"), Number(IDC_CP_RES_X));
    counts->addRow(QStringLiteral("Y resolution:"), Number(IDC_CP_RES_Y));
    right->addLayout(counts);

    auto* mosaic = new QGroupBox(QStringLiteral("Mosaic"), this);
    auto* mosaicLayout = new QFormLayout(mosaic);
    mosaicLayout->addRow(Check(IDC_CP_MOSAIC, QStringLiteral("Mosaic sequence")));
    mosaicLayout->addRow(QStringLiteral("Slice X res.:"), Number(IDC_CP_SLICE_RES_X));
    mosaicLayout->addRow(QStringLiteral("Slice Y res.:"), Number(IDC_CP_SLICE_RES_Y));
    m_pVolsInIma = new QComboBox(this);
    m_pVolsInIma->setObjectName(gyui::IdName(IDC_CP_VOLS_IN_IMA));
    m_pVolsInIma->setEditable(true);
    // VolsInImageFromText compares with exactly these spellings, single blanks included, and
    // ProbeMosaicProtocol writes them too. A changed entry here has to be changed in both places.
    m_pVolsInIma->addItems({QStringLiteral("1"), QStringLiteral("2 x 2"), QStringLiteral("3 x 3"),
                            QStringLiteral("4 x 4")});
    mosaicLayout->addRow(QStringLiteral("NrOfVolsInIma:"), m_pVolsInIma);
    right->addWidget(mosaic);
    right->addStretch(1);

    auto* target = new QGroupBox(QStringLiteral("Target directory"), this);
    auto* targetLayout = new QHBoxLayout(target);
    targetLayout->addWidget(Text(IDC_CP_TARGET), 1);
    QPushButton* browse = gyui::MakeButton(this, IDC_CP_BROWSE_TARGET, QStringLiteral("Browse..."));
    targetLayout->addWidget(browse);
    main->addWidget(target, 1, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    m_pAdvanced = gyui::MakeButton(this, IDC_CP_ADVANCED, QStringLiteral("Advanced >>"));
    buttons->addWidget(m_pAdvanced);
    buttons->addStretch(1);
    QPushButton* start = gyui::MakeButton(this, IDOK, QStringLiteral("Start"));
    start->setDefault(true);
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    main->addLayout(buttons, 2, 0, 1, 2);

    // The advanced part: file name schemes, the slice files' prefix and the
    // options of special series.
    m_pAdvancedPart = new QWidget(this);
    // The check boxes and the prefix edit below become descendants of m_pAdvancedPart through its
    // layouts, so one setVisible call on that widget shows or hides them together.
    auto* advanced = new QVBoxLayout(m_pAdvancedPart);
    auto* schema = new QGroupBox(QStringLiteral("File name schema"), m_pAdvancedPart);
    auto* schemaLayout = new QVBoxLayout(schema);
    schemaLayout->addWidget(Check(IDC_CP_SCHEMA_VOL_IMG_MN, QStringLiteral("v(1-M) - i(1-MxN)")));
    schemaLayout->addWidget(Check(IDC_CP_SCHEMA_VOL_IMG_N, QStringLiteral("v(1-M) - i(1-N)")));
    schemaLayout->addWidget(Check(IDC_CP_SCHEMA_FIX_VOL, QStringLiteral("v(Fix)  - i(1-MxN)")));
    schemaLayout->addWidget(Check(IDC_CP_ALPHANUM, QStringLiteral("Alphanum. sorting")));
    advanced->addWidget(schema);
    auto* prefix = new QGroupBox(QStringLiteral("Prefix of .stc files"), m_pAdvancedPart);
    auto* prefixLayout = new QHBoxLayout(prefix);
    prefixLayout->addWidget(Text(IDC_CP_STC_PREFIX));
    advanced->addWidget(prefix);
    advanced->addWidget(Check(IDC_CP_SLICES_X_TIME, QStringLiteral("Slices x time")));
    advanced->addWidget(Check(IDC_CP_ADJUST_AXES, QStringLiteral("Adjust axes to GY")));
    advanced->addStretch(1);
    top->addWidget(m_pAdvancedPart);
    m_pAdvancedPart->setVisible(false);

    // The signal is clicked and not toggled because ShowChoices calls setChecked on these boxes.
    // That emits toggled but not clicked, so showing the values does not run the handlers again.
    connect(m_pFMR, &QCheckBox::clicked, this, [this] { OnProjectType(CreateProjectKind::FMR); });
    connect(m_pAMR, &QCheckBox::clicked, this, [this] { OnProjectType(CreateProjectKind::AMR); });
    connect(m_pVMR, &QCheckBox::clicked, this, [this] { OnProjectType(CreateProjectKind::VMR); });
    connect(m_checks[IDC_CP_SCHEMA_VOL_IMG_MN], &QCheckBox::clicked, this, [this] { OnSchema(1); });
    connect(m_checks[IDC_CP_SCHEMA_VOL_IMG_N], &QCheckBox::clicked, this, [this] { OnSchema(2); });
    connect(m_checks[IDC_CP_SCHEMA_FIX_VOL], &QCheckBox::clicked, this, [this] { OnSchema(3); });
    connect(m_checks[IDC_CP_ALPHANUM], &QCheckBox::clicked, this, [this] { OnSchema(4); });
    connect(m_checks[IDC_CP_MOSAIC], &QCheckBox::clicked, this, &CCreateProjectDlg::OnMosaicSequence);
    connect(m_pFileType, QOverload<int>::of(&QComboBox::activated), this, &CCreateProjectDlg::OnFileTypeChanged);
    connect(select, &QPushButton::clicked, this, &CCreateProjectDlg::OnSelectFirstSourceFile);
    connect(browse, &QPushButton::clicked, this, &CCreateProjectDlg::OnBrowseTargetDirectory);
    connect(m_pAdvanced, &QPushButton::clicked, this, &CCreateProjectDlg::OnAdvanced);
    connect(start, &QPushButton::clicked, this, &CCreateProjectDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCreateProjectDlg::reject);
}

namespace {

struct CheckField {
    int id;
    int* value;
};

// The one table for both directions of the check boxes: UpdateData writes through the pointers and
// ShowChoices reads through them. The pointers lead into v, so the table may not outlive the
// record. A new entry needs a box made by Check in the constructor, and the array size has to grow
// with it.
std::array<CheckField, 14> CheckFieldsOf(CreateProjectValues& v)
{
    return {{
        {IDC_CP_AMR, &v.m_bAMR},
        {IDC_CP_VMR, &v.m_bVMR},
        {IDC_CP_FMR, &v.m_bFMR},
        {IDC_CP_DELETE, &v.m_bDeleteAfterReading},
        {IDC_CP_BYTE_SWAPPING, &v.m_bByteSwapping},
        {IDC_CP_CONTINUOUS, &v.m_bContinuousMode},
        {IDC_CP_SCHEMA_VOL_IMG_MN, &v.m_bSchemaVolImgMN},
        {IDC_CP_SCHEMA_VOL_IMG_N, &v.m_bSchemaVolImgN},
        {IDC_CP_SCHEMA_FIX_VOL, &v.m_bSchemaFixVolImgMN},
        {IDC_CP_ALPHANUM, &v.m_bAlphanumSorting},
        {IDC_CP_SLICES_X_TIME, &v.m_bSlicesXTime},
        {IDC_CP_ADJUST_AXES, &v.m_bAdjustAxes},
        {IDC_CP_PSEUDO_AMR, &v.m_bCreatePseudoAMR},
        {IDC_CP_MOSAIC, &v.m_bMosaic},
    }};
}

}  // namespace

// Saving runs in two stages: both number loops parse into local arrays and may return false, and
// the copying afterwards has no way to fail. Loading writes the edits first and leaves check
// boxes, combo texts and enabled states to ShowChoices.
bool CCreateProjectDlg::UpdateData(bool bSave)
{
    CreateProjectValues& v = m_values;
    struct UnsignedField {
        int id;
        unsigned* value;
    };
    struct IntField {
        int id;
        int* value;
    };
    struct TextField {
        int id;
        std::string* value;
    };
    const UnsignedField unsignedFields[] = {{IDC_CP_SLICES, &v.m_nSlices},         {IDC_CP_FIRST_FILE, &v.m_nFirstFile},
                                            {IDC_CP_VOLUMES, &v.m_nVolumes},       {IDC_CP_FIRST_VOL, &v.m_nFirstVol},
                                            {IDC_CP_SKIP_VOLUMES, &v.m_nSkipVolumes}};
    const IntField intFields[] = {{IDC_CP_RES_X, &v.m_nResX},
                                  {IDC_CP_RES_Y, &v.m_nResY},
                                  {IDC_CP_SLICE_RES_X, &v.m_nSliceResX},
                                  {IDC_CP_SLICE_RES_Y, &v.m_nSliceResY}};
    const TextField textFields[] = {{IDC_CP_PREFIX, &v.m_strPrefix},
                                    {IDC_CP_DELIMITER, &v.m_strDelimiter},
                                    {IDC_CP_EXTENSION, &v.m_strExtension},
                                    {IDC_CP_TARGET, &v.m_strTargetDirectory},
                                    {IDC_CP_STC_PREFIX, &v.m_strSTCPrefix}};
    if (bSave) {
        // The numbers first, all or none: a refused one leaves every value as it was.
        int unsignedValues[std::size(unsignedFields)];
        int intValues[std::size(intFields)];
        for (std::size_t i = 0; i < std::size(unsignedFields); ++i) {
            unsignedValues[i] = static_cast<int>(*unsignedFields[i].value);
            if (!gyui::ExchangeInt(m_numbers[unsignedFields[i].id], unsignedValues[i]))
                return false;
        }
        for (std::size_t i = 0; i < std::size(intFields); ++i) {
            intValues[i] = *intFields[i].value;
            if (!gyui::ExchangeInt(m_numbers[intFields[i].id], intValues[i]))
                return false;
        }
        // The edits accept a minus sign, but these members are unsigned. A typed -3 is stored as
        // 0; the cast alone would turn it into 4294967293.
        for (std::size_t i = 0; i < std::size(unsignedFields); ++i)
            *unsignedFields[i].value = static_cast<unsigned>(std::max(0, unsignedValues[i]));
        for (std::size_t i = 0; i < std::size(intFields); ++i)
            *intFields[i].value = intValues[i];
        for (const TextField& f : textFields)
            *f.value = m_texts[f.id]->text().toStdString();
        for (const CheckField& f : CheckFieldsOf(v))
            *f.value = m_checks[f.id]->isChecked() ? 1 : 0;
        v.m_strFileType = m_pFileType->currentText().toStdString();
        v.m_strVolsInIma = m_pVolsInIma->currentText().toStdString();
        return true;
    }
    m_bUpdating = true;
    for (const UnsignedField& f : unsignedFields)
        m_numbers[f.id]->setText(QString::number(*f.value));
    for (const IntField& f : intFields)
        m_numbers[f.id]->setText(QString::number(*f.value));
    for (const TextField& f : textFields)
        m_texts[f.id]->setText(QString::fromStdString(*f.value));
    // The list is built afresh from the record, since the user formats in it are known only after
    // the record's OnInitDialog has run.
    const QStringList types = [&] {
        QStringList list;
        for (const std::string& t : v.FileTypeList())
            list << QString::fromStdString(t);
        return list;
    }();
    // Clearing an editable combo box also drops its text. The list is therefore refilled only when
    // its length differs, and ShowChoices below puts the current type back into the edit field.
    if (m_pFileType->count() != types.size()) {
        m_pFileType->clear();
        m_pFileType->addItems(types);
    }
    m_bUpdating = false;
    ShowChoices();
    return true;
}

// Number and text edits are left alone here, so that after a refused number TakeControls can
// restore the clicked box or chosen entry while the user's typing stays in place to be corrected.
// While m_bUpdating is set, OnFileTypeChanged returns at once.
void CCreateProjectDlg::ShowChoices()
{
    m_bUpdating = true;
    for (const CheckField& f : CheckFieldsOf(m_values))
        m_checks[f.id]->setChecked(*f.value != 0);
    m_pFileType->setCurrentText(QString::fromStdString(m_values.m_strFileType));
    m_pVolsInIma->setCurrentText(QString::fromStdString(m_values.m_strVolsInIma));
    m_bUpdating = false;
    UpdateControls();
}

// Handlers call this before they change the record. Without it, the UpdateData(false) at their end
// would overwrite whatever was typed since the last exchange with the older values.
bool CCreateProjectDlg::TakeControls()
{
    if (UpdateData(true))
        return true;
    // The click or choice that asked for the fields is undone with them.
    ShowChoices();
    return false;
}

// Reads just m_values, not the widgets, so it has to run after the record was changed. For
// example, once a probe has set m_bProbed to 1, the prefix, delimiter and extension fields turn
// grey here.
void CCreateProjectDlg::UpdateControls()
{
    for (auto& [id, w] : m_numbers)
        w->setEnabled(m_values.IsEnabled(id));
    for (auto& [id, w] : m_texts)
        w->setEnabled(m_values.IsEnabled(id));
    for (auto& [id, w] : m_checks)
        w->setEnabled(m_values.IsEnabled(id));
    m_pVolsInIma->setEnabled(m_values.IsEnabled(IDC_CP_VOLS_IN_IMA));
    setWindowTitle(QString::fromStdString(m_values.Title()));
    m_pAdvanced->setText(m_values.m_bAdvancedShown ? QStringLiteral("Advanced <<") : QStringLiteral("Advanced >>"));
}

// The record goes first: it lists the user formats that UpdateData(false) then puts into the file
// type box.
void CCreateProjectDlg::OnInitDialog()
{
    m_values.OnInitDialog();
    UpdateData(false);
}

// The three boxes act as radio buttons. Right after a click two of them may be ticked, or none if
// the ticked one was clicked; SetProjectKind sets one flag and clears the others, and
// UpdateData(false) shows that.
void CCreateProjectDlg::OnProjectType(CreateProjectKind kind)
{
    if (!TakeControls())
        return;
    m_values.SetProjectKind(kind);
    UpdateData(false);
}

// Works like OnProjectType for the four naming boxes. Clicking the ticked box does not clear it,
// because SetSchema sets its flag again.
void CCreateProjectDlg::OnSchema(int scheme)
{
    if (!TakeControls())
        return;
    m_values.SetSchema(scheme);
    UpdateData(false);
}

void CCreateProjectDlg::OnMosaicSequence()
{
    if (!TakeControls())
        return;
    m_values.OnMosaicSequence();
    UpdateData(false);
}

// By the time activated arrives the combo box already shows the new entry, so TakeControls stores
// its text first and the record's routine then works out what follows from it. For the separator
// entry the record falls back to another type, and the final UpdateData(false) shows that type in
// the box.
void CCreateProjectDlg::OnFileTypeChanged(int index)
{
    if (m_bUpdating || !TakeControls())
        return;
    std::string message;
    if (!m_values.OnFileTypeChanged(m_pFileType->itemText(index).toStdString(), message))
        GyMessageBox(message, MB_OK);
    UpdateData(false);
}

void CCreateProjectDlg::OnSelectFirstSourceFile()
{
    if (!TakeControls())
        return;
    // The Shift key is read before the file dialog opens, because it belongs to the click on the
    // button; after the modal dialog it would no longer tell how the button was pressed.
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    const std::string& type = m_values.m_strFileType;
    // A functional GE_I project gets no filter; the other cases take the record's filter for the
    // type, which may be empty as well.
    const std::string filter = type == "GE_I" && m_values.m_bFMR ? std::string() : m_values.SourceFileFilter(type);
    CFileDialogEx dlg(true, std::string(), std::string(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, this);
    if (!m_values.m_strTargetDirectory.empty())
        dlg.m_strInitialDir = m_values.m_strTargetDirectory;
    if (dlg.DoModal() != IDOK)
        return;
    // The probe's result is not tested here: it shows most of its messages itself, and values it
    // changed before giving up still have to reach the widgets through UpdateData(false).
    m_values.ProbeFirstSourceFile(dlg.GetPathName(), shift);
    UpdateData(false);
}

void CCreateProjectDlg::OnBrowseTargetDirectory()
{
    if (!TakeControls())
        return;
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    if (!BrowseForFolder(folder, this, 0, "Specify folder for FMR time course files:"))
        folder = std::filesystem::current_path(ec).string();
    m_values.m_strTargetDirectory = folder;
    UpdateData(false);
}

// No fields are read or rewritten here, so a half-typed number neither blocks the button nor gets
// lost; UpdateControls is enough to change the button's caption.
void CCreateProjectDlg::OnAdvanced()
{
    m_values.m_bAdvancedShown = !m_values.m_bAdvancedShown;
    // adjustSize changes the size from a fixed top left corner. Moving the new rectangle back to
    // the old centre makes the dialog grow to both sides; KeepOnScreen comes last because this
    // move can push an edge off the screen.
    const QPoint centre = geometry().center();
    m_pAdvancedPart->setVisible(m_values.m_bAdvancedShown != 0);
    adjustSize();
    QRect r = geometry();
    r.moveCenter(centre);
    setGeometry(r);
    // The grown dialog keeps its buttons on the screen.
    KeepOnScreen(this);
    UpdateControls();
}

// Reached from the Start button. Both a refused number and any answer other than Yes return before
// QDialog::accept, which leaves the dialog open with its contents, so that the .stc prefix or the
// folder can be changed.
void CCreateProjectDlg::accept()
{
    if (!TakeControls())
        return;
    const std::string question = m_values.OverwriteQuestion();
    if (!question.empty() && GyMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    QDialog::accept();
}

// Cancel does not roll the record back: values taken over by earlier clicks remain in m_values. A
// caller that wants the old ones after IDCANCEL needs its own copy.
int CCreateProjectDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

#include "moc_CreateProjectDlg.cpp"
