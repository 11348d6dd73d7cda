#include "document/formats/VTCFilesDlg.h"

#include "app/FileDialogEx.h"
#include "app/core/FileHelpers.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CVTCFilesDlg::CVTCFilesDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("219"));
    setWindowTitle(QStringLiteral("3D Volume Time Course Files"));

    auto* grid = new QGridLayout;
    m_pFile = new QLineEdit(this);
    m_pFile->setObjectName(QStringLiteral("1690"));
    // The name changes only through "Browse...": the field looks read-only
    // (the dialog's background, no text cursor), so that nobody types a path
    // that would not be taken.
    m_pFile->setReadOnly(true);
    m_pFile->setFocusPolicy(Qt::NoFocus);
    QPalette readOnly = m_pFile->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    m_pFile->setPalette(readOnly);
    m_pFile->setToolTip(QStringLiteral("Choose the file with \"Browse...\""));
    m_pFile->setMinimumWidth(280);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("1686"));
    grid->addWidget(new QLabel(QStringLiteral("3D time course file:"), this), 0, 0);
    grid->addWidget(m_pFile, 0, 1);
    grid->addWidget(browse, 0, 2);
    m_pLoadIntoMemory = new QCheckBox(QStringLiteral("Load .VTC into working memory"), this);
    m_pLoadIntoMemory->setObjectName(QStringLiteral("1688"));
    m_pReference = new QCheckBox(QStringLiteral("Reference .VTC file"), this);
    m_pReference->setObjectName(QStringLiteral("1074"));
    grid->addWidget(m_pLoadIntoMemory, 1, 1);
    grid->addWidget(m_pReference, 2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    auto* detach = buttons->addButton(QStringLiteral("Detach .VTC"), QDialogButtonBox::ActionRole);
    detach->setObjectName(QStringLiteral("2263"));

    connect(m_pLoadIntoMemory, &QCheckBox::clicked, this, [this](bool on) {
        m_values.SetLoadIntoMemory(on);
        ToControls();
    });
    connect(m_pReference, &QCheckBox::clicked, this, [this](bool on) {
        m_values.SetReference(on);
        ToControls();
    });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(detach, &QPushButton::clicked, this, [this] { OnDetach(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

void CVTCFilesDlg::ToControls()
{
    m_pFile->setText(QString::fromStdString(m_values.strShortName));
    m_pLoadIntoMemory->setChecked(m_values.bLoadIntoMemory != 0);
    m_pReference->setChecked(m_values.bReference != 0);
}

void CVTCFilesDlg::OnBrowse()
{
    CFileDialogEx prompt(true, "vtc", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         "3D Talairach volume time course files (*.vtc)|*.vtc||", this);
    if (prompt.DoModal() != IDOK)
        return;
    const std::string path = prompt.GetPathName();
    m_values.Browse(path, StripCurrentDirectory(path));
    ToControls();
}

void CVTCFilesDlg::OnDetach()
{
    m_values.Detach();
    ToControls();
    accept();
}

int CVTCFilesDlg::DoModal()
{
    m_values.bDetachChosen = false;
    ToControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

#include "moc_VTCFilesDlg.cpp"
