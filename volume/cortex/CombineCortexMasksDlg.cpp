#include "volume/cortex/CombineCortexMasksDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "app/BrowseForFolder.h"
#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"
#include "volume/cortex/CortexMaskDocument.h"
#include "volume/tools/VolumeToolsControls.h"

using namespace gyui;

CCombineCortexMasksDlg::CCombineCortexMasksDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(IdName(kDialog));
    setWindowTitle(QStringLiteral(" Combine Cortex-Based Masks"));
    auto* top = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(IdName(kList));
    m_pList->setMinimumWidth(320);
    top->addWidget(m_pList);
    auto* listButtons = new QHBoxLayout;
    QPushButton* add = MakeButton(this, kAddMask, QStringLiteral("Add mask..."));
    QPushButton* clear = MakeButton(this, kDeleteAll, QStringLiteral("Delete all"));
    listButtons->addWidget(add);
    listButtons->addWidget(clear);
    listButtons->addStretch(1);
    top->addLayout(listButtons);
    auto* result = new QGridLayout;
    result->addWidget(MakeLabel(this, QStringLiteral("Resulting mask file:")), 0, 0);
    m_pResult = MakeEdit(this, kResultFile, 260);
    QPushButton* browse = MakeButton(this, kBrowse, QStringLiteral("Browse..."));
    result->addWidget(m_pResult, 1, 0);
    result->addWidget(browse, 1, 1);
    top->addLayout(result);
    auto* buttons = new QHBoxLayout;
    QPushButton* go = MakeButton(this, IDOK, QStringLiteral("GO"));
    QPushButton* cancel = MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    go->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(go);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { OnAddMask(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(go, &QPushButton::clicked, this, [this] { OnGo(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CCombineCortexMasksDlg::DoModal()
{
    UpdateData(false);
    ScrollResultToEnd();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CCombineCortexMasksDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_values.files.clear();
        for (int i = 0; i < m_pList->count(); ++i)
            m_values.files.push_back(m_pList->item(i)->text().toStdString());
        m_values.m_strResultFile = EditText(m_pResult);
        return true;
    }
    m_pList->clear();
    for (const std::string& f : m_values.files)
        m_pList->addItem(QString::fromStdString(f));
    m_pResult->setText(QString::fromStdString(m_values.m_strResultFile));
    return true;
}

void CCombineCortexMasksDlg::ScrollResultToEnd()
{
    if (m_pResult->text().size() > 15)
        m_pResult->setCursorPosition(int(m_pResult->text().size()));
}

void CCombineCortexMasksDlg::OnAddMask()
{
    CFileDialogEx dlg(true, "msk", std::string(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                      "Cortex-based stastics: mask files (*.msk)|*.msk||", this);
    if (dlg.DoModal() != IDOK)
        return;
    m_pList->addItem(QString::fromStdString(dlg.GetPathName()));
}

void CCombineCortexMasksDlg::OnDeleteAll()
{
    m_pList->clear();
}

void CCombineCortexMasksDlg::OnBrowse()
{
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    if (!BrowseForFolder(folder, this, 0, "Specify directory for resulting MSK file:"))
        return;
    m_pResult->setText(QString::fromStdString(gy::CombineCortexMasksValues::ResultInFolder(folder)));
    ScrollResultToEnd();
}

void CCombineCortexMasksDlg::OnGo()
{
    UpdateData(true);
    const std::string refused = m_values.ValidateGo();
    if (!refused.empty()) {
        GyMessageBox(refused);
        return;
    }
    // As a save prompt would: never over a mask it combines or a file the
    // document holds, and over another existing file only when the user agrees.
    if (m_pDoc) {
        const std::string over = CombinedMaskOverInputs(*m_pDoc, m_values.files, m_values.m_strResultFile);
        if (!over.empty()) {
            GyErrorBox(over);
            return;
        }
    }
    std::error_code ec;
    if (std::filesystem::exists(m_values.m_strResultFile, ec) &&
        GyMessageBox(m_values.m_strResultFile + " already exists.\nDo you want to replace it?",
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    QDialog::accept();
}

#include "moc_CombineCortexMasksDlg.cpp"
