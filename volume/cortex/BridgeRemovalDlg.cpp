#include "volume/cortex/BridgeRemovalDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"
#include "volume/cortex/BridgeRemovalDocument.h"
#include "volume/tools/VolumeToolsControls.h"

using namespace gyui;

CBridgeRemovalDlg::CBridgeRemovalDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(IdName(kDialog));
    setWindowTitle(QStringLiteral(" Bridge Removal"));
    auto* top = new QVBoxLayout(this);

    auto* files = new QGroupBox(QStringLiteral("Files"), this);
    auto* fg = new QGridLayout(files);
    m_pPresegmented = MakeEdit(files, kPresegmentedName, 220);
    m_pSource = MakeEdit(files, kSourceName, 220);
    QPushButton* browsePre = MakeButton(files, kBrowsePresegmented, QStringLiteral("Browse..."));
    QPushButton* browseSrc = MakeButton(files, kBrowseSource, QStringLiteral("Browse..."));
    fg->addWidget(MakeLabel(files, QStringLiteral("Presegmented file (containing only coloured voxels):")), 0, 0, 1, 2);
    fg->addWidget(m_pPresegmented, 1, 0);
    fg->addWidget(browsePre, 1, 1);
    fg->addWidget(MakeLabel(files, QStringLiteral("Source file (containing intensity values):")), 2, 0, 1, 2);
    fg->addWidget(m_pSource, 3, 0);
    fg->addWidget(browseSrc, 3, 1);
    top->addWidget(files);

    auto* values = new QGroupBox(QStringLiteral("Intensity values for cost function"), this);
    auto* vg = new QGridLayout(values);
    m_pGrey = MakeEdit(values, kGrey, 48);
    m_pWhite = MakeEdit(values, kWhite, 48);
    m_pThreshold = MakeEdit(values, kThreshold, 48);
    vg->addWidget(MakeLabel(values, QStringLiteral("Grey matter:")), 0, 0);
    vg->addWidget(m_pGrey, 0, 1);
    vg->addWidget(MakeLabel(values, QStringLiteral("White matter:")), 1, 0);
    vg->addWidget(m_pWhite, 1, 1);
    vg->addWidget(MakeLabel(values, QStringLiteral("Threshold:")), 2, 0);
    vg->addWidget(m_pThreshold, 2, 1);
    QPushButton* estimate = MakeButton(values, kEstimate, QStringLiteral("&Estimate"));
    vg->addWidget(estimate, 0, 2);
    m_pShowHistogram = MakeCheck(values, kShowHistogram, QStringLiteral("Show histogram"));
    vg->addWidget(m_pShowHistogram, 1, 2);
    top->addWidget(values);

    auto* buttons = new QHBoxLayout;
    QPushButton* go = MakeButton(this, IDOK, QStringLiteral("&GO"));
    QPushButton* cancel = MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    go->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(go);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(browsePre, &QPushButton::clicked, this, [this] { OnBrowsePresegmented(); });
    connect(browseSrc, &QPushButton::clicked, this, [this] { OnBrowseSource(); });
    connect(estimate, &QPushButton::clicked, this, [this] { OnEstimate(); });
    connect(go, &QPushButton::clicked, this, [this] { OnGo(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CBridgeRemovalDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CBridgeRemovalDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_values.m_strPresegmentedName = EditText(m_pPresegmented);
        m_values.m_strSourceName = EditText(m_pSource);
        m_values.m_strGrey = EditText(m_pGrey);
        m_values.m_strWhite = EditText(m_pWhite);
        m_values.m_strThreshold = EditText(m_pThreshold);
        m_values.m_bShowHistogram = m_pShowHistogram->isChecked();
        return true;
    }
    m_pPresegmented->setText(QString::fromStdString(m_values.m_strPresegmentedName));
    m_pSource->setText(QString::fromStdString(m_values.m_strSourceName));
    m_pGrey->setText(QString::fromStdString(m_values.m_strGrey));
    m_pWhite->setText(QString::fromStdString(m_values.m_strWhite));
    m_pThreshold->setText(QString::fromStdString(m_values.m_strThreshold));
    m_pShowHistogram->setChecked(m_values.m_bShowHistogram);
    return true;
}

std::string CBridgeRemovalDlg::PromptVolume()
{
    CFileDialogEx dlg(true, "vmr", std::string(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                      "3D MRI volumes (*.vmr)|*.vmr||", this);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

void CBridgeRemovalDlg::OnBrowsePresegmented()
{
    UpdateData(true);
    const std::string path = PromptVolume();
    if (path.empty())
        return;
    m_values.m_strPresegmentedPath = path;
    m_values.m_strPresegmentedName = gy::BridgeRemovalDlgValues::ShownName(path);
    UpdateData(false);
}

void CBridgeRemovalDlg::OnBrowseSource()
{
    UpdateData(true);
    const std::string path = PromptVolume();
    if (path.empty())
        return;
    m_values.m_strSourcePath = path;
    m_values.m_strSourceName = gy::BridgeRemovalDlgValues::ShownName(path);
    UpdateData(false);
}

void CBridgeRemovalDlg::OnEstimate()
{
    UpdateData(true);
    if (!m_pDoc) {
        GyMessageBox("ERROR: Both file names required!");
        return;
    }
    EstimateBridgeIntensities(*m_pDoc, m_values);
    UpdateData(false);
}

void CBridgeRemovalDlg::OnGo()
{
    UpdateData(true);
    // A value typed must be an integer: "2,5" or "2.5" is refused, never cut.
    // Empty ones are left to the check below.
    for (QLineEdit* edit : {m_pGrey, m_pWhite, m_pThreshold}) {
        int value = 0;
        if (!edit->text().trimmed().isEmpty() && !ExchangeInt(edit, value))
            return;
    }
    const std::string refused = m_values.ValidateGo();
    if (!refused.empty()) {
        GyMessageBox(refused);
        return;
    }
    QDialog::accept();
}

#include "moc_BridgeRemovalDlg.cpp"
