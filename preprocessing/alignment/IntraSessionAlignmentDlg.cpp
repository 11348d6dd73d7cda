/*
 * Collects the full paths of one target and a list of sources for an alignment, either of FMR runs
 * or of VTCs. The mode is set once in the constructor and decides the labels and the file type
 * offered. Browse and Add both ask for a file through PromptRun and pass it to SetTarget or
 * AddSource, which change m_values and the visible control together. The alignment itself is not
 * started here; the dialog reports how it was closed.
 */
#include "preprocessing/alignment/IntraSessionAlignmentDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// For display: the controls show short names, while m_values keeps the full paths. Runs of the
// same name from different folders therefore look alike in the list.
std::string IsaDialogFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CIntraSessionAlignmentDlg::CIntraSessionAlignmentDlg(bool fmrMode, QWidget* pParent) : QDialog(pParent)
{
    m_values.fmrMode = fmrMode;
    setObjectName(QStringLiteral("343"));
    setWindowTitle(QStringLiteral("Intra-Session VTC Alignment"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_pTargetLabel = gyui::MakeLabel(this, fmrMode ? QStringLiteral("Target FMR:") : QStringLiteral("Target VTC:"));
    m_pTargetLabel->setObjectName(QStringLiteral("2640"));
    m_pSourceLabel = gyui::MakeLabel(this, fmrMode ? QStringLiteral("Source FMRs:") : QStringLiteral("Source VTCs:"));
    m_pSourceLabel->setObjectName(QStringLiteral("2641"));
    m_pTarget = gyui::MakeEdit(this, 2339, 220);
    // Typing is blocked because the field shows a bare file name, from which the full path in
    // m_values.target could not be recovered.
    m_pTarget->setReadOnly(true);
    QPushButton* browse = gyui::MakeButton(this, 2340, QStringLiteral("Browse..."));
    QPushButton* add = gyui::MakeButton(this, 2341, QStringLiteral("    Add..."));
    m_pSources = new QListWidget(this);
    m_pSources->setObjectName(QStringLiteral("1165"));
    m_pSources->setMinimumHeight(120);
    grid->addWidget(m_pTargetLabel, 0, 0);
    grid->addWidget(m_pTarget, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(m_pSourceLabel, 1, 0, Qt::AlignTop);
    grid->addWidget(m_pSources, 1, 1);
    grid->addWidget(add, 1, 2, Qt::AlignTop);
    top->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* go = gyui::MakeButton(this, 1, QStringLiteral("GO"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("Cancel"));
    go->setDefault(true);
    buttons->addWidget(go);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(browse, &QPushButton::clicked, this, &CIntraSessionAlignmentDlg::OnBrowse);
    connect(add, &QPushButton::clicked, this, &CIntraSessionAlignmentDlg::OnAdd);
    // GO closes the dialog without testing the choice; Ready() of the values tells whether a
    // target and a source are present.
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The list and the vector are emptied together so that they stay in step. The target is kept from
// an earlier opening of the same object.
int CIntraSessionAlignmentDlg::DoModal()
{
    // Each opening starts with an empty source list.
    m_values.sources.clear();
    m_pSources->clear();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CIntraSessionAlignmentDlg::SetTarget(const std::string& path)
{
    m_values.target = path;
    gyui::SetEditTextQuietly(m_pTarget, IsaDialogFileName(path));
}

// Appends without looking for duplicates, so the order of adding is the order of alignment and a
// run added twice is listed twice.
void CIntraSessionAlignmentDlg::AddSource(const std::string& path)
{
    m_values.sources.push_back(path);
    m_pSources->addItem(QString::fromStdString(IsaDialogFileName(path)));
}

// An empty string means that the prompt was cancelled; OnBrowse and OnAdd then leave the values as
// they were.
std::string CIntraSessionAlignmentDlg::PromptRun()
{
    const bool fmr = m_values.fmrMode;
    CFileDialogEx prompt(true, fmr ? "fmr" : "vtc", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         fmr ? "Slice-based time course files (*.fmr)|*.fmr||"
                             : "Volume time course files (*.vtc)|*.vtc||",
                         this);
    return prompt.DoModal() == IDOK ? prompt.GetPathName() : std::string();
}

void CIntraSessionAlignmentDlg::OnBrowse()
{
    if (const std::string path = PromptRun(); !path.empty())
        SetTarget(path);
}

void CIntraSessionAlignmentDlg::OnAdd()
{
    if (const std::string path = PromptRun(); !path.empty())
        AddSource(path);
}
