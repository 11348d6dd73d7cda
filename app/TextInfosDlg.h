#pragma once
// CTextInfosDlg: the modeless, resizable "Text Infos" window (354) in which
// analyses show the HTML page they wrote (the predictor correlation matrix of
// a GLM design, the ROI GLM report, script output). A thin shell around a
// text browser: the caller writes the file, creates the window, captions it,
// lets it navigate to the file and places it. Each report opens a window of
// its own, which deletes itself when it is closed.

#include <QDialog>
#include <QTextBrowser>

#include <string>

// The window's browser (control 2479): shows one local HTML file.
class CWebBrowserInfo : public QTextBrowser {
    Q_OBJECT

public:
    explicit CWebBrowserInfo(QWidget* pParent = nullptr);

    // Shows the HTML file at path; false, with a message in its place, when
    // the file cannot be read.
    bool Navigate(const std::string& path);
};

class CTextInfosDlg : public QDialog {
    Q_OBJECT

public:
    // A top-level window over `pParent` (the caller's window), deleted on close.
    explicit CTextInfosDlg(QWidget* pParent = nullptr);
    ~CTextInfosDlg() override;

    // Shows the local HTML file in the browser (CWebBrowserInfo::Navigate).
    bool Navigate(const std::string& path) { return m_pBrowser->Navigate(path); }

    CWebBrowserInfo* Browser() const { return m_pBrowser; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    CWebBrowserInfo* m_pBrowser = nullptr;
};

// Opens a new window captioned with the file's path, showing the file (or,
// when it cannot be read, a message saying so), at (x, y) with the given size.
CTextInfosDlg* ShowTextInfos(const std::string& path, QWidget* pParent, int x = 50, int y = 50, int width = 680,
                             int height = 600);

// The Text Infos windows opened over a modal dialog (they must be its windows
// to take input while it runs) go over to the dialog's own parent when the
// dialog closes, so that they outlive it.
void HandOverTextInfos(QWidget* pDialog);
