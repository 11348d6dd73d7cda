#include "volume/vtc/CreateVTCDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/tools/VolumeToolsValues.h"

using namespace gy;
using namespace gyui;

namespace {

QPushButton* OkCancel(QDialog* dlg, QVBoxLayout* top, const QString& okText)
{
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = MakeButton(dlg, IDOK, okText);
    QPushButton* cancel = MakeButton(dlg, IDCANCEL, QStringLiteral("&Cancel"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    return ok;
}

std::string PromptVtcFile(QWidget* parent, const char* defExt, const char* filter)
{
    CFileDialogEx dlg(true, defExt, std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, parent);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- dialog 357 ----------------------------------------------------------------------

CCreateVTCOptionsDlg::CCreateVTCOptionsDlg(QWidget* pParent) : QDialog(pParent)
{
    using namespace CreateVTCOptionsDlgId;
    setObjectName(IdName(kDialog));
    setWindowTitle(QStringLiteral(" Create VTC Options"));
    auto* top = new QVBoxLayout(this);
    auto* res = new QGroupBox(QStringLiteral("Target resolution [in VMR voxels]:"), this);
    auto* resLayout = new QHBoxLayout(res);
    m_pRes[0] = MakeCheck(res, kRes1, QStringLiteral("1x1x1"));
    m_pRes[1] = MakeCheck(res, kRes2, QStringLiteral("2x2x2"));
    m_pRes[2] = MakeCheck(res, kRes3, QStringLiteral("3x3x3"));
    m_pRes[1]->setEnabled(false);
    for (QCheckBox* b : m_pRes)
        resLayout->addWidget(b);
    top->addWidget(res);
    connect(m_pRes[0], &QCheckBox::clicked, this, [this] {
        GyMessageBox(" WARNING: This option will produce a HUGE VTC.\n\n You should use it only for one (or a few) "
                     "functional volumes or with a limited target bounding box. ");
        if (!TakeControls())
            return;
        m_values.ChooseResolution(1);
        UpdateData(false);
    });
    connect(m_pRes[2], &QCheckBox::clicked, this, [this] {
        if (!TakeControls())
            return;
        m_values.ChooseResolution(3);
        UpdateData(false);
    });

    auto* thr = new QHBoxLayout;
    m_pThresholdCheck = MakeCheck(this, kThresholdCheck, QStringLiteral("Func value threshold:"));
    m_pThreshold = MakeEdit(this, kThreshold, 64);
    thr->addWidget(m_pThresholdCheck);
    thr->addWidget(m_pThreshold);
    top->addLayout(thr);
    m_pFixedBox = MakeCheck(this, kFixedBox, QStringLiteral("Use fixed bounding box for target"));
    top->addWidget(m_pFixedBox);
    auto* grid = new QGridLayout;
    const int ids[6] = {kXStart, kXEnd, kYStart, kYEnd, kZStart, kZEnd};
    const char* axes[3] = {"X:", "Y:", "Z:"};
    for (int a = 0; a < 3; ++a) {
        grid->addWidget(MakeLabel(this, QString::fromLatin1(axes[a])), 0, a);
        for (int k = 0; k < 2; ++k) {
            m_pBox[2 * a + k] = MakeEdit(this, ids[2 * a + k], 48);
            m_pBox[2 * a + k]->setAccessibleName(QString::fromLatin1(axes[a]).chopped(1) +
                                                 (k == 0 ? QStringLiteral(" start") : QStringLiteral(" end")));
            grid->addWidget(m_pBox[2 * a + k], 1 + k, a);
        }
    }
    top->addLayout(grid);
    QPushButton* tal = MakeButton(this, kShowTalBox, QStringLiteral("Show TAL box"));
    top->addWidget(tal);
    connect(m_pThresholdCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (!TakeControls())
            return;
        m_values.SetThreshold(on);
        UpdateData(false);
    });
    connect(m_pFixedBox, &QCheckBox::clicked, this, [this](bool on) {
        if (!TakeControls())
            return;
        m_values.SetFixedBox(on);
        UpdateData(false);
    });
    connect(tal, &QPushButton::clicked, this, [this] {
        if (!TakeControls())
            return;
        m_values.ShowTalBox();
        UpdateData(false);
    });
    OkCancel(this, top, QStringLiteral("OK"));
}

int CCreateVTCOptionsDlg::DoModal()
{
    UpdateData(false);
    // OK has taken the fields.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CCreateVTCOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    CreateVTCOptionsValues& v = m_values;
    int* box[6] = {&v.nXStart, &v.nXEnd, &v.nYStart, &v.nYEnd, &v.nZStart, &v.nZEnd};
    if (bSaveAndValidate) {
        // The numbers first, all or none: a refused one leaves every value as it was.
        float threshold = v.fThreshold;
        int read[6];
        if (!ExchangeFloat(m_pThreshold, threshold))
            return false;
        for (int k = 0; k < 6; ++k) {
            read[k] = *box[k];
            if (!ExchangeInt(m_pBox[k], read[k]))
                return false;
        }
        v.fThreshold = threshold;
        for (int k = 0; k < 6; ++k)
            *box[k] = read[k];
        v.bRes1 = m_pRes[0]->isChecked();
        v.bRes2 = m_pRes[1]->isChecked();
        v.bRes3 = m_pRes[2]->isChecked();
        v.bThreshold = m_pThresholdCheck->isChecked();
        v.bFixedBox = m_pFixedBox->isChecked();
        return true;
    }
    ShowChecks();
    m_pThreshold->setText(QString::fromStdString(FloatText(v.fThreshold)));
    for (int k = 0; k < 6; ++k)
        m_pBox[k]->setText(QString::number(*box[k]));
    UpdateEnabling();
    return true;
}

void CCreateVTCOptionsDlg::ShowChecks()
{
    m_pRes[0]->setChecked(m_values.bRes1);
    m_pRes[1]->setChecked(m_values.bRes2);
    m_pRes[2]->setChecked(m_values.bRes3);
    m_pThresholdCheck->setChecked(m_values.bThreshold);
    m_pFixedBox->setChecked(m_values.bFixedBox);
}

bool CCreateVTCOptionsDlg::TakeControls()
{
    if (UpdateData(true))
        return true;
    // The click that asked for the fields is undone with them.
    ShowChecks();
    return false;
}

void CCreateVTCOptionsDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

void CCreateVTCOptionsDlg::UpdateEnabling()
{
    m_pThreshold->setEnabled(m_values.bThreshold);
    for (QLineEdit* e : m_pBox)
        e->setEnabled(m_values.bFixedBox);
}

// ---- dialog 218 ----------------------------------------------------------------------

CCreateVTCDlg::CCreateVTCDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    using namespace CreateVTCDlgId;
    setObjectName(IdName(kDialog));
    setWindowTitle(QStringLiteral("Creation of 3D VTC File"));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto row = [&](int r, const char* caption, int editId, int buttonId, const char* buttonText, QLineEdit*& edit) {
        QLabel* label = MakeLabel(this, QString::fromLatin1(caption));
        grid->addWidget(label, r, 0);
        edit = MakeEdit(this, editId, 240);
        label->setBuddy(edit);  // the field is spoken by its caption
        grid->addWidget(edit, r, 1);
        if (buttonId) {
            QPushButton* b = MakeButton(this, buttonId, QString::fromLatin1(buttonText));
            // The four "Browse..." buttons told apart by the file each picks.
            const QString file = QString::fromLatin1(caption).section(QLatin1Char(':'), 0, 0).simplified();
            b->setAccessibleName(QStringLiteral("Browse for ") + file);
            b->setToolTip(QStringLiteral("Browse for the ") + file);
            grid->addWidget(b, r, 2);
            return b;
        }
        return static_cast<QPushButton*>(nullptr);
    };
    QPushButton* bFMR = row(0, "Functional slice-based data file (FMR):", kFMR, kBrowseFMR, "&Browse...", m_pFMR);
    QPushButton* bTrf = row(1, "FMR to VMR coregistration TRF file:", kTrf, kBrowseTrf, "B&rowse...", m_pTrf);
    QPushButton* bACPC = row(2, "AC_PC translation/rotation TRF file (Talairach., step 1):", kACPCTrf,
                             kBrowseACPCTrf, "Br&owse...", m_pACPCTrf);
    QPushButton* bTal =
        row(3, "Cerebrum border scaling (TAL) file   (Talairach, step 2):", kTal, kBrowseTal, "Bro&wse...", m_pTal);
    row(4, "Resulting VTC file:", kVTC, 0, nullptr, m_pVTC);
    m_pACPCTrf->setEnabled(false);
    m_pTal->setEnabled(false);
    top->addLayout(grid);
    QPushButton* options = MakeButton(this, kOptions, QStringLiteral("O&ptions.."));
    top->addWidget(options);
    OkCancel(this, top, QStringLiteral("&Go"));

    connect(bFMR, &QPushButton::clicked, this, [this] { OnBrowseFMR(); });
    connect(bTrf, &QPushButton::clicked, this, [this] { OnBrowseTrf(); });
    connect(bACPC, &QPushButton::clicked, this, [this] { OnBrowseACPCTrf(); });
    connect(bTal, &QPushButton::clicked, this, [this] { OnBrowseTal(); });
    connect(options, &QPushButton::clicked, this, [this] { OnOptions(); });
    const std::pair<QLineEdit*, int> fields[] = {{m_pFMR, kFMR}, {m_pTrf, kTrf}, {m_pACPCTrf, kACPCTrf}, {m_pTal, kTal}};
    for (const auto& [edit, id] : fields)
        connect(edit, &QLineEdit::textEdited, this, [this, id = id] { OnFileFieldEdited(id); });

    // Opening: the project already referenced by the document.
    if (m_pDoc && !m_pDoc->m_strSecondaryFMRPath.empty()) {
        m_values.SetFMRPath(m_pDoc->m_strSecondaryFMRPath);
        m_values.strFMRPath = m_pDoc->m_strSecondaryFMRPath;
    }
}

int CCreateVTCDlg::DoModal()
{
    UpdateData(false);
    if (exec() != QDialog::Accepted)
        return IDCANCEL;
    UpdateData(true);
    return IDOK;
}

bool CCreateVTCDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        // Only the VTC name takes typed text.
        m_values.strVTCName = EditText(m_pVTC);
        return true;
    }
    SetEditTextQuietly(m_pFMR, m_values.strFMRName);
    SetEditTextQuietly(m_pTrf, m_values.strTrfName);
    SetEditTextQuietly(m_pACPCTrf, m_values.strACPCTrfName);
    SetEditTextQuietly(m_pTal, m_values.strTalName);
    SetEditTextQuietly(m_pVTC, m_values.strVTCName);
    return true;
}

void CCreateVTCDlg::OnBrowseFMR()
{
    const std::string path = PromptVtcFile(this, "fmr", "Slice-based functional data (*.fmr)|*.fmr||");
    if (path.empty())
        return;
    UpdateData(true);
    m_values.SetFMRPath(path);
    if (m_pDoc) {
        m_pDoc->m_strSecondaryFMRPath = path;
        m_pDoc->m_strSecondaryFMRFolder = m_values.strFMRFolder;
    }
    UpdateData(false);
}

void CCreateVTCDlg::OnBrowseTrf()
{
    const std::string path = PromptVtcFile(this, "trf", "Spatial transformation files (*.trf)|*.trf||");
    if (path.empty())
        return;
    UpdateData(true);
    m_values.strTrfPath = path;
    m_values.strTrfName = NameOf(path);
    UpdateData(false);
}

void CCreateVTCDlg::OnBrowseACPCTrf()
{
    const std::string path = PromptVtcFile(this, "trf", "Spatial transformation files (*.trf)|*.trf||");
    if (path.empty())
        return;
    UpdateData(true);
    m_values.strACPCTrfPath = path;
    m_values.strACPCTrfName = NameOf(path);
    m_pACPCTrf->setEnabled(true);
    UpdateData(false);
}

void CCreateVTCDlg::OnBrowseTal()
{
    if (m_values.strACPCTrfName.empty()) {
        GyMessageBox("INFO: You must first specify a ACPC transformation (TRF) file. ");
        return;
    }
    const std::string path = PromptVtcFile(this, "tal", "Talairach data (*.tal)|*.tal||");
    if (path.empty())
        return;
    UpdateData(true);
    m_values.strTalPath = path;
    m_values.strTalName = NameOf(path);
    m_pTal->setEnabled(true);
    UpdateData(false);
}

void CCreateVTCDlg::OnOptions()
{
    UpdateData(true);
    CCreateVTCOptionsDlg dlg(this);
    dlg.m_values = CreateVTCOptionsValues::Open(m_values, m_pDoc ? m_pDoc->m_nDimX : 256,
                                                m_pDoc ? m_pDoc->m_nDimY : 256, m_pDoc ? m_pDoc->m_nDimZ : 256);
    if (dlg.DoModal() == IDOK)
        dlg.m_values.ApplyTo(m_values);
}

void CCreateVTCDlg::OnFileFieldEdited(int id)
{
    using namespace CreateVTCDlgId;
    UpdateData(true);
    UpdateData(false);
    const char* what = id == kFMR ? "FMR" : id == kTal ? "TAL" : "TRF";
    GyMessageBox(std::string("INFO: Use the \"Browse..\" button on the right to select a") +
                 (id == kFMR ? "n " : " ") + what + " file. ");
}

#include "moc_CreateVTCDlg.cpp"
