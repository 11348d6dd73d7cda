#pragma once
// CHttpDownloadDlg: downloads one file over HTTP or HTTPS into a local path,
// showing the progress, the time left and the transfer rate with Cancel. The
// transfer runs in the background (Qt Network) while the dialog is modal. The
// bytes go to a temporary file beside the target, which replaces the target
// only when the whole file came; a failed or cancelled download leaves the
// earlier file in place.

#include <QProgressDialog>
#include <QString>

class CHttpDownloadDlg : public QProgressDialog {
    Q_OBJECT
public:
    explicit CHttpDownloadDlg(QWidget* parent = nullptr);
    ~CHttpDownloadDlg() override;

    // Runs the transfer: IDOK when the whole file is stored; IDCANCEL when it
    // was cancelled (m_bCancelled) or failed (m_strError says what failed).
    int DoModal();

    QString m_sURLToDownload;
    QString m_sFileToDownloadInto;
    qint64 m_nExpectedBytes = -1;  // >= 0: the file must have exactly this size
    qint64 m_nMaxBytes = -1;       // >= 0: never accept more bytes
    int m_nTimeoutMs = 30000;      // a transfer that stalls this long fails

    QString m_strError;
    bool m_bCancelled = false;

private:
    void ShowProgress(qint64 received, qint64 total, qint64 elapsedMs);
};
