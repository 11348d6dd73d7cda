#include "document/scanner/RegisterFileFormatDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

GyHook<bool(QWidget* parent, int& volumes)> g_hookAskTimeAsInnerLoop;

CRegisterFileFormatDlg::CRegisterFileFormatDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("166"));
    setWindowTitle(QStringLiteral("Register New User File Format"));
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left);

    auto number = [this](int id) {
        auto* e = new QLineEdit(this);
        e->setObjectName(gyui::IdName(id));
        e->setValidator(new QIntValidator(-1000000000, 1000000000, e));
        m_numbers[id] = e;
        return e;
    };
    auto check = [this](int id, const QString& text) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(gyui::IdName(id));
        m_checks[id] = c;
        return c;
    };

    m_pList = new QListWidget(this);
    m_pList->setObjectName(gyui::IdName(IDC_UFF_LIST));
    left->addWidget(m_pList);
    auto* names = new QFormLayout;
    m_pNewName = new QLineEdit(this);
    m_pNewName->setObjectName(gyui::IdName(IDC_UFF_NEW_NAME));
    names->addRow(QStringLiteral("New UFF:"), m_pNewName);
    left->addLayout(names);
    auto* listButtons = new QHBoxLayout;
    QPushButton* define = gyui::MakeButton(this, IDC_UFF_DEFINE, QStringLiteral("Define UFF"));
    QPushButton* remove = gyui::MakeButton(this, IDC_UFF_REMOVE, QStringLiteral("Remove UFF"));
    listButtons->addWidget(define);
    listButtons->addWidget(remove);
    left->addLayout(listButtons);

    auto* layout = new QFormLayout;
    layout->addRow(QStringLiteral("Header size:"), number(IDC_UFF_HEADER_SIZE));
    layout->addRow(QStringLiteral("N cols:"), number(IDC_UFF_COLUMNS));
    layout->addRow(QStringLiteral("N rows:"), number(IDC_UFF_ROWS));
    layout->addRow(QStringLiteral("Sub header:"), number(IDC_UFF_SUB_HEADER));
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(check(IDC_UFF_MULTI_IMAGE, QStringLiteral("Image nr.:")));
    imageRow->addWidget(number(IDC_UFF_IMAGE_NUMBER));
    layout->addRow(imageRow);
    left->addLayout(layout);
    // The layout's switches stand in a column of their own, so that the
    // dialog fits a laptop screen.
    auto* middle = new QVBoxLayout;
    top->addLayout(middle);
    auto* formats = new QGroupBox(QStringLiteral("Pixel format"), this);
    auto* formatLayout = new QVBoxLayout(formats);
    auto* group = new QButtonGroup(this);
    const QString texts[4] = {QStringLiteral("1 byte"), QStringLiteral("2 byte (integer)"),
                              QStringLiteral("4 byte (integer)"), QStringLiteral("4 byte (real)")};
    const int ids[4] = {IDC_UFF_FORMAT_1, IDC_UFF_FORMAT_2, IDC_UFF_FORMAT_4I, IDC_UFF_FORMAT_4R};
    for (int i = 0; i < 4; ++i) {
        m_pFormat[i] = new QRadioButton(texts[i], formats);
        m_pFormat[i]->setObjectName(gyui::IdName(ids[i]));
        group->addButton(m_pFormat[i], i);
        formatLayout->addWidget(m_pFormat[i]);
    }
    middle->addWidget(formats);
    middle->addWidget(check(IDC_UFF_SWAP_BYTES, QStringLiteral("Byte swapping")));
    middle->addWidget(check(IDC_UFF_DICOM, QStringLiteral("Dicom file type")));
    middle->addWidget(check(IDC_UFF_EXPLICIT_VR, QStringLiteral("Explicit value representation")));
    auto* single = new QGroupBox(QStringLiteral("Single file contains func data"), this);
    auto* singleLayout = new QVBoxLayout(single);
    singleLayout->addWidget(check(IDC_UFF_SLICES_X_TIME, QStringLiteral("Slices x time")));
    singleLayout->addWidget(check(IDC_UFF_TIME_X_SLICES, QStringLiteral("Time x slices")));
    middle->addWidget(single);
    auto* files = new QGroupBox(QStringLiteral("N files of X func images"), this);
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->addWidget(check(IDC_UFF_N_SLICE_FILES, QStringLiteral("N slice files")));
    filesLayout->addWidget(check(IDC_UFF_N_VOL_FILES, QStringLiteral("N vol files")));
    middle->addWidget(files);
    middle->addWidget(check(IDC_UFF_TIME_FASTEST, QStringLiteral("Time runs fastest")));
    middle->addStretch(1);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    auto* testRow = new QHBoxLayout;
    m_pTestFile = new QLineEdit(this);
    m_pTestFile->setObjectName(gyui::IdName(IDC_UFF_TEST_FILE));
    testRow->addWidget(new QLabel(QStringLiteral("Test file:"), this));
    testRow->addWidget(m_pTestFile, 1);
    QPushButton* browse = gyui::MakeButton(this, IDC_UFF_BROWSE, QStringLiteral("Browse..."));
    testRow->addWidget(browse);
    right->addLayout(testRow);
    m_pTestImage = new QLabel(this);
    m_pTestImage->setObjectName(gyui::IdName(IDC_UFF_TEST_IMAGE));
    m_pTestImage->setFixedSize(256, 256);
    m_pTestImage->setFrameShape(QFrame::Box);
    right->addWidget(m_pTestImage);
    auto* buttons = new QHBoxLayout;
    QPushButton* tryReading = gyui::MakeButton(this, IDC_UFF_TRY, QStringLiteral("Try reading"));
    tryReading->setDefault(true);
    QPushButton* quit = gyui::MakeButton(this, IDC_UFF_QUIT, QStringLiteral("Quit"));
    buttons->addStretch(1);
    buttons->addWidget(tryReading);
    buttons->addWidget(quit);
    right->addLayout(buttons);
    right->addStretch(1);

    connect(define, &QPushButton::clicked, this, &CRegisterFileFormatDlg::OnDefineUFF);
    connect(remove, &QPushButton::clicked, this, &CRegisterFileFormatDlg::OnRemoveUFF);
    connect(browse, &QPushButton::clicked, this, &CRegisterFileFormatDlg::OnBrowseTestFile);
    connect(tryReading, &QPushButton::clicked, this, &CRegisterFileFormatDlg::OnTryReading);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] { OnSelChangeUFFList(); });
    for (int id : {IDC_UFF_DICOM, IDC_UFF_MULTI_IMAGE})
        connect(m_checks[id], &QCheckBox::clicked, this, [this] {
            if (!TakeControls())
                return;
            m_values.OnImageNumber();
            UpdateData(false);
        });
    const int sft[4] = {IDC_UFF_SLICES_X_TIME, IDC_UFF_TIME_X_SLICES, IDC_UFF_N_SLICE_FILES, IDC_UFF_N_VOL_FILES};
    for (int k = 0; k < 4; ++k)
        connect(m_checks[sft[k]], &QCheckBox::clicked, this, [this, k](bool on) {
            if (!TakeControls())
                return;
            m_values.SetSingleFuncType(on ? k + 1 : 0);
            UpdateData(false);
        });
}

namespace {

struct IntField {
    int id;
    int* value;
};

std::array<IntField, 9> ChecksOf(RegisterFileFormatValues& v)
{
    return {{{IDC_UFF_SWAP_BYTES, &v.m_bSwapBytes},
             {IDC_UFF_DICOM, &v.m_bDicom},
             {IDC_UFF_EXPLICIT_VR, &v.m_bExplicitVR},
             {IDC_UFF_MULTI_IMAGE, &v.m_bMultiImageFile},
             {IDC_UFF_SLICES_X_TIME, &v.m_bSlicesTimesTime},
             {IDC_UFF_TIME_X_SLICES, &v.m_bTimeTimesSlices},
             {IDC_UFF_N_SLICE_FILES, &v.m_bNSliceFiles},
             {IDC_UFF_N_VOL_FILES, &v.m_bNVolFiles},
             {IDC_UFF_TIME_FASTEST, &v.m_bTimeRunsFastest}}};
}

}  // namespace

bool CRegisterFileFormatDlg::UpdateData(bool bSave)
{
    RegisterFileFormatValues& v = m_values;
    const IntField numbers[] = {{IDC_UFF_HEADER_SIZE, &v.m_nHeaderSize},
                                {IDC_UFF_COLUMNS, &v.m_nColumns},
                                {IDC_UFF_ROWS, &v.m_nRows},
                                {IDC_UFF_SUB_HEADER, &v.m_nSubHeaderSize},
                                {IDC_UFF_IMAGE_NUMBER, &v.m_nImageNumber}};
    if (bSave) {
        // The numbers first, all or none: a refused one leaves every value as it was.
        int read[std::size(numbers)];
        for (std::size_t i = 0; i < std::size(numbers); ++i) {
            read[i] = *numbers[i].value;
            if (!gyui::ExchangeInt(m_numbers[numbers[i].id], read[i]))
                return false;
        }
        for (std::size_t i = 0; i < std::size(numbers); ++i)
            *numbers[i].value = read[i];
        for (const IntField& f : ChecksOf(v))
            *f.value = m_checks[f.id]->isChecked() ? 1 : 0;
        for (int i = 0; i < 4; ++i)
            if (m_pFormat[i]->isChecked())
                v.m_nPixelFormat = i;
        v.m_strNewName = m_pNewName->text().toStdString();
        v.m_strTestFile = m_pTestFile->text().toStdString();
        return true;
    }
    m_bUpdating = true;
    for (const IntField& f : numbers)
        m_numbers[f.id]->setText(QString::number(*f.value));
    m_pNewName->setText(QString::fromStdString(v.m_strNewName));
    m_pTestFile->setText(QString::fromStdString(v.m_strTestFile));
    QStringList entries;
    for (const std::string& e : v.m_astrList)
        entries << QString::fromStdString(e);
    QStringList shown;
    for (int i = 0; i < m_pList->count(); ++i)
        shown << m_pList->item(i)->text();
    if (shown != entries) {
        m_pList->clear();
        m_pList->addItems(entries);
    }
    m_bUpdating = false;
    ShowChoices();
    return true;
}

void CRegisterFileFormatDlg::ShowChoices()
{
    RegisterFileFormatValues& v = m_values;
    m_bUpdating = true;
    for (const IntField& f : ChecksOf(v))
        m_checks[f.id]->setChecked(*f.value != 0);
    m_pFormat[std::clamp(v.m_nPixelFormat, 0, 3)]->setChecked(true);
    const auto at = std::find(v.m_astrList.begin(), v.m_astrList.end(), v.m_strSelected);
    m_pList->setCurrentRow(at == v.m_astrList.end() ? -1 : static_cast<int>(at - v.m_astrList.begin()));
    m_bUpdating = false;
    UpdateControls();
}

bool CRegisterFileFormatDlg::TakeControls()
{
    if (UpdateData(true))
        return true;
    // The click or choice that asked for the fields is undone with them.
    ShowChoices();
    return false;
}

void CRegisterFileFormatDlg::UpdateControls()
{
    for (auto& [id, w] : m_numbers)
        w->setEnabled(m_values.IsEnabled(id));
    for (auto& [id, w] : m_checks)
        w->setEnabled(m_values.IsEnabled(id));
    for (QRadioButton* b : m_pFormat)
        b->setEnabled(m_values.IsEnabled(b->objectName().toInt()));
}

void CRegisterFileFormatDlg::OnInitDialog()
{
    m_values.OnInitDialog();
    UpdateData(false);
}

int CRegisterFileFormatDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CRegisterFileFormatDlg::OnSelChangeUFFList()
{
    if (m_bUpdating || !TakeControls())
        return;
    if (QListWidgetItem* item = m_pList->currentItem())
        m_values.SelectEntry(item->text().toStdString());
    UpdateData(false);
}

void CRegisterFileFormatDlg::OnDefineUFF()
{
    if (!TakeControls())
        return;
    std::string message;
    if (!m_values.DefineUFF(message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return;
    }
    OnTryReading();
}

void CRegisterFileFormatDlg::OnRemoveUFF()
{
    if (!TakeControls())
        return;
    std::string message;
    if (!m_values.RemoveUFF(message))
        GyMessageBox(message, MB_OK | MB_ICONERROR);
    UpdateData(false);
}

void CRegisterFileFormatDlg::OnBrowseTestFile()
{
    if (!TakeControls())
        return;
    CFileDialogEx dlg(true, std::string(), std::string(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                      "User format sample file (*.*)|*.*||", this);
    if (dlg.DoModal() != IDOK)
        return;
    m_values.m_strTestFile = dlg.GetPathName();
    UpdateData(false);
}

void CRegisterFileFormatDlg::OnTryReading()
{
    if (!TakeControls())
        return;
    int volumes = 0;
    if (!m_values.m_strTestFile.empty() && m_values.NeedsVolumeCount()) {
        volumes = 1;
        if (!g_hookAskTimeAsInnerLoop(this, volumes) || volumes < 1)
            return;
    }
    std::vector<std::uint8_t> preview;
    std::string message;
    if (!m_values.TryReading(volumes, preview, message)) {
        GyMessageBox(message, MB_OK | (m_values.m_strTestFile.empty() ? 0u : unsigned(MB_ICONERROR)));
        return;
    }
    QImage image(256, 256, QImage::Format_Indexed8);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    image.setColorTable(grey);
    for (int y = 0; y < 256; ++y)
        std::copy_n(preview.data() + static_cast<std::size_t>(y) * 256, 256, image.scanLine(y));
    m_preview = image;
    m_pTestImage->setPixmap(QPixmap::fromImage(image));
}

void CRegisterFileFormatDlg::accept()
{
    // Enter and the default button try reading; the dialog stays open.
    OnTryReading();
}

void OnRegisterFileFormat()
{
    CRegisterFileFormatDlg dlg(QApplication::activeWindow());
    dlg.DoModal();
}

#include "moc_RegisterFileFormatDlg.cpp"
