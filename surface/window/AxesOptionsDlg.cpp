/*
 * Shows the axes values in a modal dialog and hands them back through m_values. UpdateData moves
 * data both ways: false fills the controls, true reads them. OnOK reads, checks and then lets the
 * shared option helper deal with the outcome.
 */
#include "surface/window/AxesOptionsDlg.h"

#include "app/DialogControls.h"
#include "surface/window/RenderOptionDlgs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CAxesOptionsDlg::CAxesOptionsDlg(const AxesOptionsValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("3D Axes Options"));
    auto* top = new QVBoxLayout(this);
    auto* axes = new QGroupBox(QStringLiteral("Coordinate axes"), this);
    auto* g = new QGridLayout(axes);
    m_pOpenGLAxes = gyui::MakeCheck(axes, kShowOpenGLAxes, QStringLiteral("Show OpenGL axes"));
    m_pTalAxes = gyui::MakeCheck(axes, kShowTalAxes, QStringLiteral("Show TAL axes"));
    m_pTalGrid = gyui::MakeCheck(axes, kShowTalGrid, QStringLiteral("Show TAL grid"));
    m_pLength = gyui::MakeEdit(axes, kLength, 56);
    m_pDisplayLists = gyui::MakeCheck(axes, kUseDisplayLists, QStringLiteral("Use display lists"));
    // The box is disabled, hidden and left out of the layout, yet it still carries the option
    // through UpdateData unchanged.
    m_pDisplayLists->setEnabled(false);
    m_pDisplayLists->hide();
    g->addWidget(m_pOpenGLAxes, 0, 0, 1, 2);
    g->addWidget(m_pTalAxes, 1, 0, 1, 2);
    g->addWidget(m_pTalGrid, 2, 0, 1, 2);
    g->addWidget(gyui::MakeLabel(axes, QStringLiteral("Length:")), 3, 0);
    g->addWidget(m_pLength, 3, 1);
    top->addWidget(axes);

    top->addLayout(MakeOptionButtons(this, [this] { OnOK(); }));
    UpdateData(false);
}

int CAxesOptionsDlg::DoModal()
{
    // Filling the controls again picks up values changed between construction and this call.
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CAxesOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_pOpenGLAxes->setChecked(m_values.showOpenGLAxes);
        m_pTalAxes->setChecked(m_values.showTalAxes);
        m_pTalGrid->setChecked(m_values.showTalGrid);
        m_pLength->setText(QString::number(m_values.length));
        m_pDisplayLists->setChecked(m_values.useDisplayLists);
        return true;
    }
    // Reading into a copy keeps m_values whole when the length is not a valid integer.
    AxesOptionsValues v = m_values;
    if (!gyui::ExchangeInt(m_pLength, v.length))
        return false;
    v.showOpenGLAxes = m_pOpenGLAxes->isChecked();
    v.showTalAxes = m_pTalAxes->isChecked();
    v.showTalGrid = m_pTalGrid->isChecked();
    v.useDisplayLists = m_pDisplayLists->isChecked();
    m_values = v;
    return true;
}

void CAxesOptionsDlg::OnOK()
{
    AcceptOptionDialog(*this, UpdateData(true), [this] {
        // The range check comes first, and the optional m_check runs only on a length that passed;
        // an empty text means accepted. By now m_values already holds the entries, so a refused
        // length such as 2000 stays stored there.
        const std::string refused = m_values.ValidateLength();
        return refused.empty() && m_check ? m_check(m_values) : refused;
    });
}
