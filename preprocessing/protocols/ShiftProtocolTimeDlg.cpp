#include "preprocessing/protocols/ShiftProtocolTimeDlg.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/ProtocolNumberEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CShiftProtocolTimeDlg::CShiftProtocolTimeDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("377"));
    setWindowTitle(QStringLiteral(" Shift Protocol Time"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_pVolumes = new CProtocolNumberEdit(this, 2638, -1000, 1000);
    m_pMsecs = new CProtocolNumberEdit(this, 2639, 0, 0);
    m_pVolumes->SetValueQuietly(m_values.m_nVolumes);
    m_pMsecs->SetValueQuietly(m_values.m_nMsecs);
    m_pMsecs->setEnabled(false);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Nr. of volumes:")), 0, 0);
    grid->addWidget(m_pVolumes, 0, 1);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Nr. of msecs:")), 1, 0);
    grid->addWidget(m_pMsecs, 1, 1);
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    QPushButton* shift = gyui::MakeButton(this, 1, QStringLiteral("SHIFT"));
    shift->setDefault(true);
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("Cancel"));
    connect(shift, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(shift);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
}

int CShiftProtocolTimeDlg::DoModal()
{
    m_pVolumes->SetValueQuietly(m_values.m_nVolumes);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CShiftProtocolTimeDlg::accept()
{
    if (m_pVolumes->Exchange(m_values.m_nVolumes))
        QDialog::accept();
}
