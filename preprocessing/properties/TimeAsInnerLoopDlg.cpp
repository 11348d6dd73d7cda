#include "preprocessing/properties/TimeAsInnerLoopDlg.h"

#include "app/DialogControls.h"
#include "document/scanner/RegisterFileFormatDlg.h"
#include "preprocessing/properties/PropertyDialogControls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CTimeAsInnerLoopDlg::CTimeAsInnerLoopDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("349"));
    setWindowTitle(QStringLiteral(" Time as Inner Loop"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Nr of data points per pixel"), this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(gyui::MakeLabel(this, QStringLiteral("NrOfVolumes:")));
    m_pVolumes = gyui::MakeEdit(this, 2370, 60);
    gyui::SetEditTextQuietly(m_pVolumes, std::to_string(m_values.m_nVolumes));
    row->addWidget(m_pVolumes);
    top->addWidget(group);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = gyui::MakeButton(this, 1, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("Cancel"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CTimeAsInnerLoopDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CTimeAsInnerLoopDlg::DoModal()
{
    gyui::SetEditTextQuietly(m_pVolumes, std::to_string(m_values.m_nVolumes));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CTimeAsInnerLoopDlg::accept()
{
    gy::TimeAsInnerLoopValues v = m_values;
    gy::FieldProblem problem;
    if (!gyui::ReadEditInt(m_pVolumes, v.m_nVolumes))
        problem = gy::FieldProblem{2370, gyui::NumberRefusal(m_pVolumes->text(), true)};
    else
        problem = gy::CheckTimeAsInnerLoopValues(v);
    if (RefusePropertyField(this, problem))
        return;
    m_values = v;
    QDialog::accept();
}

void RegisterTimeAsInnerLoopDialog()
{
    g_hookAskTimeAsInnerLoop.Set([](QWidget* parent, int& volumes) {
        CTimeAsInnerLoopDlg dlg(parent);
        dlg.m_values.m_nVolumes = volumes >= 1 ? volumes : 1;
        if (dlg.DoModal() != IDOK)
            return false;
        volumes = dlg.m_values.m_nVolumes;
        return true;
    });
}
