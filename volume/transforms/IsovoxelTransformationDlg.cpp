#include "volume/transforms/IsovoxelTransformationDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/tools/VolumeToolsValues.h"

using namespace gy;
using namespace gyui;

CIsovoxelTransformationDlg::CIsovoxelTransformationDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(IdName(IsoVoxelDlgId::kDialog));
    setWindowTitle(QStringLiteral("Isovoxel Transformation"));
    auto* top = new QVBoxLayout(this);

    auto* sizes = new QGridLayout;
    const int ids[3] = {IsoVoxelDlgId::kVoxelX, IsoVoxelDlgId::kVoxelY, IsoVoxelDlgId::kVoxelZ};
    const char* captions[3] = {"X", "Y", "Z"};
    sizes->addWidget(MakeLabel(this, QStringLiteral("Voxel size (mm):")), 1, 0);
    for (int i = 0; i < 3; ++i) {
        m_pVoxel[i] = MakeEdit(this, ids[i], 56);
        sizes->addWidget(MakeLabel(this, QString::fromLatin1(captions[i])), 0, i + 1);
        sizes->addWidget(m_pVoxel[i], 1, i + 1);
    }
    top->addLayout(sizes);

    auto* sinc = new QHBoxLayout;
    m_pSinc = MakeCheck(this, IsoVoxelDlgId::kSinc, QStringLiteral("Sinc interpolation"));
    sinc->addWidget(m_pSinc);
    sinc->addWidget(MakeLabel(this, QStringLiteral("(slow, takes minutes)")));
    sinc->addWidget(MakeLabel(this, QStringLiteral("Radius:")));
    m_pSincRadius = MakeEdit(this, IsoVoxelDlgId::kSincRadius, 40);
    sinc->addWidget(m_pSincRadius);
    top->addLayout(sinc);
    m_pTrilinear = MakeCheck(this, IsoVoxelDlgId::kTrilinear, QStringLiteral("Trilinear interpolation"));
    top->addWidget(m_pTrilinear);
    connect(m_pSinc, &QCheckBox::clicked, this, [this] { OnSinc(); });
    connect(m_pTrilinear, &QCheckBox::clicked, this, [this] { OnTrilinear(); });

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = MakeButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CIsovoxelTransformationDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CIsovoxelTransformationDlg::UpdateData(bool bSaveAndValidate)
{
    float* sizes[3] = {&m_values.voxelX, &m_values.voxelY, &m_values.voxelZ};
    if (bSaveAndValidate) {
        m_values.sinc = m_pSinc->isChecked();
        m_values.trilinear = m_pTrilinear->isChecked();
        for (int i = 0; i < 3; ++i)
            if (!ExchangeFloat(m_pVoxel[i], *sizes[i]))
                return false;
        return ExchangeInt(m_pSincRadius, m_values.sincRadius);
    }
    for (int i = 0; i < 3; ++i)
        m_pVoxel[i]->setText(QString::fromStdString(FloatText(*sizes[i])));
    m_pSinc->setChecked(m_values.sinc);
    m_pTrilinear->setChecked(m_values.trilinear);
    m_pSincRadius->setText(QString::number(m_values.sincRadius));
    return true;
}

void CIsovoxelTransformationDlg::OnSinc()
{
    SetIsoVoxelSinc(m_values, m_pSinc->isChecked());
    m_pTrilinear->setChecked(m_values.trilinear);
}

void CIsovoxelTransformationDlg::OnTrilinear()
{
    SetIsoVoxelTrilinear(m_values, m_pTrilinear->isChecked());
    m_pSinc->setChecked(m_values.sinc);
}

void CIsovoxelTransformationDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

#include "moc_IsovoxelTransformationDlg.cpp"
