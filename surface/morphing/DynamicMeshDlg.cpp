/*
 * Edits the mesh growth and decimation settings in a modal dialog. m_values holds the state:
 * UpdateData(false) copies it into the controls, UpdateData(true) reads the controls back. OK goes
 * through OnOK to the shared MorphAcceptIfValid, while Cancel rejects without reading the
 * controls, so m_values then keeps what it had.
 */
#include "surface/morphing/DynamicMeshDlg.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"
#include "surface/morphing/MorphDialogControls.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


CDynamicMeshDlg::CDynamicMeshDlg(const DynamicMeshDialogValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Dynamic Mesh"));
    auto* top = new QVBoxLayout(this);
    m_pGrowth = gyui::MakeCheck(this, kMeshGrowth, QStringLiteral("Mesh growth"));
    m_pDecimation = gyui::MakeCheck(this, kMeshDecimation, QStringLiteral("Mesh decimation"));
    m_pGrowThresh = gyui::MakeEdit(this, kGrowThresh, 64);
    m_pUpdateEvery = gyui::MakeEdit(this, kUpdateEvery, 64);
    top->addWidget(m_pGrowth);
    top->addWidget(m_pDecimation);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("GrowThresh:"), m_pGrowThresh);
    form->addRow(QStringLiteral("Update every:"), m_pUpdateEvery);
    top->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    top->addWidget(buttons);
    // The clicked signals are wired directly and the button box's own accepted signal is left
    // unconnected, so OK reaches OnOK instead of closing the dialog by itself.
    connect(ok, &QPushButton::clicked, this, &CDynamicMeshDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because UpdateData dereferences all four control pointers.
    UpdateData(false);
}

int CDynamicMeshDlg::DoModal()
{
    // Fills the controls again, so values put into m_values after construction are shown too.
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDynamicMeshDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_pGrowth->setChecked(m_values.meshGrowth);
        m_pDecimation->setChecked(m_values.meshDecimation);
        MorphSetEditFloat(m_pGrowThresh, m_values.growThresh);
        m_pUpdateEvery->setText(QString::number(m_values.dynamicMeshUpdate));
        return true;
    }
    // Reads into a copy, so a bad second entry does not leave m_values half updated.
    DynamicMeshDialogValues v = m_values;
    v.meshGrowth = m_pGrowth->isChecked();
    v.meshDecimation = m_pDecimation->isChecked();
    if (!gyui::ExchangeFloat(m_pGrowThresh, v.growThresh) || !gyui::ExchangeInt(m_pUpdateEvery, v.dynamicMeshUpdate))
        return false;
    m_values = v;
    return true;
}

void CDynamicMeshDlg::OnOK()
{
    MorphAcceptIfValid(*this);
}
