#include "app/FileDialogEx.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <filesystem>

namespace {
CFileDialogEx::ShowHook s_showHook = nullptr;

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
}  // namespace

// The dialog itself: a name that exists as typed is accepted as it is, not
// turned into a missing name with the default suffix.
class CFileDialogEx::PromptDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QString suffix = defaultSuffix();
        if (suffix.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        // The names as chosen, without the suffix Qt would add.
        setDefaultSuffix(QString());
        const QStringList chosen = selectedFiles();
        bool allExist = !chosen.isEmpty();
        for (const QString& f : chosen)
            allExist = allExist && QFileInfo::exists(f);
        if (allExist) {
            // Accepted, the dialog keeps no suffix, so that its result is the
            // name as chosen; refused, it stays open with its suffix.
            QFileDialog::accept();
            if (isVisible())
                setDefaultSuffix(suffix);
            return;
        }
        setDefaultSuffix(suffix);
        QFileDialog::accept();
    }
};

CFileDialogEx::CFileDialogEx(bool bOpenFileDialog, const std::string& defExt, const std::string& fileName,
                             unsigned flags, const std::string& filter, QWidget* pParent)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(defExt),
      m_strFileName(fileName),
      m_nFlags(flags),
      m_strFilter(filter),
      m_pParentWnd(pParent)
{
}

CFileDialogEx::~CFileDialogEx() = default;

CFileDialogEx::ShowHook CFileDialogEx::SetShowHook(ShowHook hook)
{
    ShowHook previous = s_showHook;
    s_showHook = hook;
    return previous;
}

QStringList CFileDialogEx::ConvertFilter(const std::string& filter)
{
    QStringList result;
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    // Pairs end at the first empty description ("||").
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string desc = Trim(parts[i]);
        if (desc.empty())
            break;
        QStringList patterns;
        std::string pat;
        auto flush = [&] {
            std::string p = Trim(pat);
            pat.clear();
            if (p.empty())
                return;
            if (p == "*.*")
                p = "*";
            patterns << QString::fromStdString(p);
        };
        for (char c : parts[i + 1]) {
            if (c == ';' || c == ' ')
                flush();
            else
                pat += c;
        }
        flush();
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        // Qt reads the patterns from the last parenthesised group: drop the
        // description's own group and append the real patterns.
        if (!desc.empty() && desc.back() == ')') {
            const auto open = desc.rfind('(');
            if (open != std::string::npos)
                desc = Trim(desc.substr(0, open));
        }
        result << QString::fromStdString(desc) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

int CFileDialogEx::DoModal()
{
    m_aResults.clear();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return IDCANCEL;

    QWidget* owner = m_pParentWnd ? m_pParentWnd : QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();

    PromptDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_bOpenFileDialog) {
        if (m_nFlags & OFN_ALLOWMULTISELECT)
            dialog.setFileMode(QFileDialog::ExistingFiles);
        else if (m_nFlags & OFN_FILEMUSTEXIST)
            dialog.setFileMode(QFileDialog::ExistingFile);
        else
            dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!(m_nFlags & OFN_OVERWRITEPROMPT))
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    if (!m_strTitle.empty())
        dialog.setWindowTitle(QString::fromStdString(m_strTitle));
    if (!m_strDefExt.empty()) {
        std::string ext = m_strDefExt;
        if (ext.front() == '.')
            ext.erase(0, 1);
        dialog.setDefaultSuffix(QString::fromStdString(ext));
    }
    const QStringList filters = ConvertFilter(m_strFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = m_nFilterIndex >= 1 && m_nFilterIndex <= filters.size() ? m_nFilterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    QString dir = m_strInitialDir.empty() ? QDir::currentPath() : QString::fromStdString(m_strInitialDir);
    if (!m_strFileName.empty()) {
        QFileInfo fi(QString::fromStdString(m_strFileName));
        if (fi.isAbsolute())
            dir = fi.absolutePath();
        dialog.setDirectory(dir);
        dialog.selectFile(fi.fileName());
    } else {
        dialog.setDirectory(dir);
    }

    if (s_showHook)
        s_showHook(&dialog);
    const int rc = dialog.exec();
    if (focus)
        focus->setFocus();
    if (rc != QDialog::Accepted)
        return IDCANCEL;
    for (const QString& f : dialog.selectedFiles()) {
        m_aResults.push_back(ApplyDefaultExtension(QDir::cleanPath(f).toStdString(), m_strDefExt));
    }
    if (m_aResults.empty())
        return IDCANCEL;
    const int sel = filters.indexOf(dialog.selectedNameFilter());
    if (sel >= 0)
        m_nFilterIndex = sel + 1;
    return IDOK;
}

std::string CFileDialogEx::PathOrPrompt(const std::string& given, bool open, const std::string& defExt,
                                        const std::string& filter, QWidget* pParent)
{
    if (!given.empty())
        return given;
    CFileDialogEx dlg(open, defExt, "", OFN_HIDEREADONLY | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT), filter,
                      pParent);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

std::string CFileDialogEx::ApplyDefaultExtension(const std::string& path, const std::string& defExt)
{
    std::string ext = defExt;
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    if (ext.empty() || path.empty())
        return path;
    const QFileInfo info(QString::fromStdString(path));
    if (info.exists() || info.fileName().contains(QLatin1Char('.')))
        return path;
    return path + "." + ext;
}

std::string CFileDialogEx::GetPathName() const
{
    return m_aResults.empty() ? std::string() : m_aResults.front();
}

std::string CFileDialogEx::GetFileName() const
{
    return std::filesystem::path(GetPathName()).filename().string();
}

std::string CFileDialogEx::GetFileExt() const
{
    std::string ext = std::filesystem::path(GetPathName()).extension().string();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return ext;
}

std::string CFileDialogEx::GetFileTitle() const
{
    return std::filesystem::path(GetPathName()).stem().string();
}

std::string CFileDialogEx::GetFolderPath() const
{
    return std::filesystem::path(GetPathName()).parent_path().string();
}
