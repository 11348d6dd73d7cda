#include "scripting/host/ScriptsDlg.h"

#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/editor/ScriptEditorDlg.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "scripting/host/ScriptHostRules.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

GyHook<ScriptEditorResult(QWidget* parent, const std::string& fileName, bool newFile)> g_hookRunScriptEditor;

ScriptEditorResult RunScriptEditor(QWidget* parent, const std::string& fileName, bool newFile)
{
    if (g_hookRunScriptEditor.IsSet())
        return g_hookRunScriptEditor(parent, fileName, newFile);
    CScriptEditorDlg editor(parent);
    editor.m_strFileToOpen = fileName;
    editor.m_bNewFile = newFile;
    const bool saveAndRun = editor.DoModal() == IDOK;
    return {saveAndRun, editor.FileName()};
}

CScriptsDlg::CScriptsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("290"));
    setWindowTitle(QStringLiteral(" Scripts"));
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("2201"));
    m_pRun = new QPushButton(QStringLiteral("&Run  "), this);
    m_pRun->setObjectName(QStringLiteral("1"));
    m_pRun->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("2"));
    m_pEdit = new QPushButton(QStringLiteral("&Edit..."), this);
    m_pEdit->setObjectName(QStringLiteral("3"));
    auto* newButton = new QPushButton(QStringLiteral("New..."), this);
    newButton->setObjectName(QStringLiteral("2205"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("2207"));
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QStringLiteral("2208"));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_pRun, m_pEdit, newButton, browse, remove})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);
    // About 253 x 188 dialog units.
    resize(380, 305);

    connect(m_pRun, &QPushButton::clicked, this, &CScriptsDlg::OnRun);
    connect(close, &QPushButton::clicked, this, &CScriptsDlg::reject);
    connect(m_pEdit, &QPushButton::clicked, this, &CScriptsDlg::OnEdit);
    connect(newButton, &QPushButton::clicked, this, &CScriptsDlg::OnNew);
    connect(browse, &QPushButton::clicked, this, &CScriptsDlg::OnBrowse);
    connect(remove, &QPushButton::clicked, this, &CScriptsDlg::OnDelete);
    connect(m_pList, &QListWidget::itemSelectionChanged, this, &CScriptsDlg::UpdateButtons);

    // A pending script error opens the editor at its line once the dialog
    // runs, in the failing script's folder: the script may have left another
    // folder current (a document it opened).
    const bool errorPending = g_nScriptErrorLine >= 0 && !g_strLastScript.empty();
    if (errorPending && !LastScriptFolder().empty()) {
        std::error_code ec;
        std::filesystem::current_path(LastScriptFolder(), ec);
    }
    FillScriptList();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CScriptsDlg::OnTimer);
    if (errorPending)
        m_timer.start(100);
}

std::string CScriptsDlg::SelectedEntry() const
{
    const QList<QListWidgetItem*> items = m_pList->selectedItems();
    return items.isEmpty() ? std::string() : items.front()->text().toStdString();
}

void CScriptsDlg::SelectEntry(const std::string& name)
{
    for (int i = 0; i < m_pList->count(); ++i) {
        if (m_pList->item(i)->text().toStdString() == name) {
            m_pList->setCurrentRow(i);
            return;
        }
    }
}

void CScriptsDlg::FillScriptList()
{
    m_pList->clear();
    std::vector<std::string> names = ListScriptFiles(".");
    std::stable_sort(names.begin(), names.end(), ScriptListLess);
    for (const std::string& name : names)
        m_pList->addItem(QString::fromStdString(name));
    if (m_pList->count() > 0) {
        m_pList->setCurrentRow(0);
        SelectEntry(g_strLastScript);
    }
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    setWindowTitle(QStringLiteral(" Scripts in  %1").arg(QString::fromStdString(folder)));
    UpdateButtons();
}

void CScriptsDlg::UpdateButtons()
{
    const bool selected = !m_pList->selectedItems().isEmpty();
    m_pRun->setEnabled(selected);
    m_pEdit->setEnabled(selected);
}

void CScriptsDlg::OnTimer()
{
    activateWindow();
    m_timer.stop();
    OnEdit();
}

void CScriptsDlg::OnRun()
{
    const std::string selected = SelectedEntry();
    if (selected.empty())
        return;
    m_strRunFile = selected;
    accept();
}

void CScriptsDlg::reject()
{
    g_strLastScript = SelectedEntry();
    QDialog::reject();
}

void CScriptsDlg::OnEdit()
{
    const std::string selected = SelectedEntry();
    if (selected.empty())
        return;
    const ScriptEditorResult result = RunScriptEditor(this, selected, false);
    FillScriptList();
    SelectEntry(result.fileName);
    UpdateButtons();
    if (result.saveAndRun)
        OnRun();
}

void CScriptsDlg::OnNew()
{
    RunScriptEditor(this, "Untitled.vbs", true);
    FillScriptList();
}

void CScriptsDlg::OnBrowse()
{
    CFileDialogEx dlg(true, "vbs", std::string(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                      "Script files (*.vbs;*.js;*.pl)|*.vbs;*.js;*.pl||", this);
    if (dlg.DoModal() != IDOK)
        return;
    // The chosen script's folder becomes the current one (the file dialog does
    // not change it itself).
    std::error_code ec;
    std::filesystem::current_path(dlg.GetFolderPath(), ec);
    FillScriptList();
    SelectEntry(dlg.GetFileName());
    UpdateButtons();
}

void CScriptsDlg::OnDelete()
{
    const std::string selected = SelectedEntry();
    if (!selected.empty()) {
        std::error_code ec;
        std::filesystem::remove(selected, ec);  // a file that cannot go stays; no message
    }
    FillScriptList();
}

void RunScriptsDialog(QWidget* parent)
{
    std::string file;
    {
        CScriptsDlg dlg(parent);
        if (dlg.exec() != QDialog::Accepted)
            return;
        file = dlg.FileToRun();
    }
    if (file.empty())
        return;
    // Nothing of the dialog stays on the screen while the script runs.
    if (QWidget* window = g_hookAutomationMainWindow())
        window->repaint();
    RunScriptLaunchedByProgram(file);
    g_strLastScript = file;
}

#include "moc_ScriptsDlg.cpp"
