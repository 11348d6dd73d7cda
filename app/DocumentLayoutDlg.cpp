#include "app/DocumentLayoutDlg.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* MakeLayoutEdit(QWidget* parent, const char* id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setMaximumWidth(80);
    return edit;
}

} // namespace

CDocumentLayoutDlg::CDocumentLayoutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("131"));
    setWindowTitle(QStringLiteral("Change document layout"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_pColumns = MakeLayoutEdit(this, "1000");
    m_pRows = MakeLayoutEdit(this, "1010");
    m_pZoom = MakeLayoutEdit(this, "1012");
    m_pStep = MakeLayoutEdit(this, "1123");
    m_pShowBorder = new QCheckBox(QStringLiteral("Show &Border"), this);
    m_pShowBorder->setObjectName(QStringLiteral("1107"));
    m_pShowColBar = new QCheckBox(QStringLiteral("Show ColBar"), this);
    m_pShowColBar->setObjectName(QStringLiteral("1103"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("NrOfColumns:"), m_pColumns);
    form->addRow(QStringLiteral("NrOfRows:"), m_pRows);
    form->addRow(QStringLiteral("Zoom:"), m_pZoom);
    form->addRow(QStringLiteral("Step:"), m_pStep);
    form->addRow(m_pShowBorder);
    form->addRow(m_pShowColBar);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

bool CDocumentLayoutDlg::UpdateData(bool save)
{
    const struct {
        QLineEdit* edit;
        int* value;
    } fields[] = {{m_pColumns, &m_values.nColumns},
                  {m_pRows, &m_values.nRows},
                  {m_pZoom, &m_values.nZoom},
                  {m_pStep, &m_values.nStep}};
    if (!save) {
        for (const auto& f : fields)
            f.edit->setText(QString::number(*f.value));
        m_pShowBorder->setChecked(m_values.bShowBorder);
        m_pShowColBar->setChecked(m_values.bShowColBar);
        return true;
    }
    int values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = *fields[i].value;
        if (!gyui::ExchangeInt(fields[i].edit, values[i]))
            return false;
    }
    DocumentLayoutValues v = m_values;
    v.nColumns = values[0];
    v.nRows = values[1];
    v.nZoom = values[2];
    v.nStep = values[3];
    v.bShowBorder = m_pShowBorder->isChecked();
    v.bShowColBar = m_pShowColBar->isChecked();
    const std::string problem = v.Validate();
    if (!problem.empty()) {
        GyMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_values = v;
    return true;
}

int CDocumentLayoutDlg::DoModal()
{
    UpdateData(false);
    m_pColumns->setFocus();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDocumentLayoutDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

#include "moc_DocumentLayoutDlg.cpp"
