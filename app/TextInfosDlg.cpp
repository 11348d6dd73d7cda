#include "app/TextInfosDlg.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QResizeEvent>
#include <QUrl>

CTextInfosDlg::CTextInfosDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("354"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Text Infos"));
    m_pBrowser = new CWebBrowserInfo(this);
    resize(519, 353);
    m_pBrowser->setGeometry(10, 10, width() - 20, height() - 20);
}

CTextInfosDlg::~CTextInfosDlg() = default;

CWebBrowserInfo::CWebBrowserInfo(QWidget* pParent) : QTextBrowser(pParent)
{
    setObjectName(QStringLiteral("2479"));
    setOpenExternalLinks(true);
}

bool CWebBrowserInfo::Navigate(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        // The window says what is missing instead of staying blank.
        setPlainText(QStringLiteral("ERROR: Could not open the file\n%1").arg(file));
        return false;
    }
    setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    return true;
}

void CTextInfosDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const QSize s = event->size();
    m_pBrowser->setGeometry(10, 10, std::max(0, s.width() - 20), std::max(0, s.height() - 20));
}

void CTextInfosDlg::reject()
{
    // Escape closes (and so deletes) the window like its close box.
    close();
}

void CTextInfosDlg::closeEvent(QCloseEvent* event)
{
    // Closing always succeeds (the dialog's own close handling would reject
    // again).
    event->accept();
}

CTextInfosDlg* ShowTextInfos(const std::string& path, QWidget* pParent, int x, int y, int width, int height)
{
    auto* window = new CTextInfosDlg(pParent);
    window->Navigate(path);
    window->setWindowTitle(QString::fromStdString(path));
    window->setGeometry(x, y, width, height);
    window->show();
    return window;
}

void HandOverTextInfos(QWidget* pDialog)
{
    if (!pDialog)
        return;
    for (CTextInfosDlg* window : pDialog->findChildren<CTextInfosDlg*>(Qt::FindDirectChildrenOnly)) {
        const QRect placed = window->geometry();
        const bool shown = window->isVisible();
        window->setParent(pDialog->parentWidget(), window->windowFlags());
        window->setGeometry(placed);
        if (shown)
            window->show();
    }
}
