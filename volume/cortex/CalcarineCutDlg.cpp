#include "volume/cortex/CalcarineCutDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "volume/tools/VolumeToolsControls.h"

using namespace gyui;
namespace calcId = gy::CalcarineCutId;

CCalcarineCutDlg::CCalcarineCutDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(IdName(calcId::kDialog));
    setWindowTitle(QStringLiteral("Specify Calcarine Cut"));
    auto* top = new QVBoxLayout(this);
    m_pUse = MakeCheck(this, calcId::kUseVertices, QStringLiteral("Use specified calcarine vertices"));
    top->addWidget(m_pUse);
    auto* row = new QHBoxLayout;
    auto* group = new QGroupBox(QStringLiteral("Vertex indices, values < 0 are not used"), this);
    auto* grid = new QGridLayout(group);
    for (int v = 0; v < 5; ++v) {
        grid->addWidget(MakeLabel(group, QStringLiteral("Vertex %1:").arg(v + 1)), v, 0);
        m_apVertices[v] = MakeEdit(group, calcId::kVertices[v], 80);
        grid->addWidget(m_apVertices[v], v, 1);
    }
    row->addWidget(group);
    auto* hint = new QLabel(QStringLiteral("The easiest way to fill the vertices is by clicking five times along the "
                                           "calcarine in \"Select vertex mode\". Begin at the occipital pole.\n\nThe "
                                           "last five selected vertices are automatically listed here."),
                            this);
    hint->setWordWrap(true);
    row->addWidget(hint);
    top->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCalcarineCutDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool CCalcarineCutDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        SetCheckQuietly(m_pUse, m_values.bUseCalcarineVertices != 0);
        for (int v = 0; v < 5; ++v)
            SetEditTextQuietly(m_apVertices[v], std::to_string(m_values.anCalcarineVertices[v]));
        return true;
    }
    gy::CalcarineCutValues values;
    values.bUseCalcarineVertices = m_pUse->isChecked() ? 1 : 0;
    for (int v = 0; v < 5; ++v)
        if (!ExchangeInt(m_apVertices[v], values.anCalcarineVertices[v]))
            return false;
    m_values = values;
    return true;
}

void CCalcarineCutDlg::showEvent(QShowEvent* event)
{
    UpdateData(false);
    QDialog::showEvent(event);
}

void CCalcarineCutDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

#include "moc_CalcarineCutDlg.cpp"
