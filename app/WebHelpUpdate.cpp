#include "app/WebHelpUpdate.h"

#include "app/HttpDownloadDlg.h"
#include "app/core/ProgramVersion.h"
#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

GyHook<void()> g_hookOpenUsersGuide;

std::string HelpUpdateFolder(const std::string& programFolder)
{
    // The guide's pages lie in GYUsersGuide/ beside the program or in the
    // installed share/gyrolux/ (as the "User's Guide..." command looks them up).
    const std::string beside = programFolder + "GYUsersGuide/";
    const std::string installed = programFolder + "../share/gyrolux/GYUsersGuide/";
    std::error_code ec;
    if (std::filesystem::is_directory(beside, ec))
        return beside;
    if (std::filesystem::is_directory(installed, ec))
        return installed;
    return beside;
}

CHelpDownload DownloadFile(const std::string& localPath, const std::string& url, std::int64_t expectedBytes,
                           std::int64_t maxBytes)
{
    CHttpDownloadDlg dlg(QApplication::activeWindow());
    dlg.m_sURLToDownload = QString::fromStdString(url);
    dlg.m_sFileToDownloadInto = QString::fromStdString(localPath);
    dlg.m_nExpectedBytes = expectedBytes;
    dlg.m_nMaxBytes = maxBytes;
    CHelpDownload result;
    if (dlg.DoModal() == IDOK)
        result.status = HelpDownloadStatus::Ok;
    else if (dlg.m_bCancelled)
        result.status = HelpDownloadStatus::Cancelled;
    else
        result.error = dlg.m_strError.toStdString();
    return result;
}

CHelpUpdateResult RunWebHelpUpdate(const std::string& server, const std::string& helpFolder)
{
    CHelpUpdateRequest request;
    request.server = server;
    request.helpFolder = helpFolder;
    request.programVersion = GetProgramVersion(request.programVersionString);
    request.openUsersGuide = [] { g_hookOpenUsersGuide(); };
    return RunHelpUpdate(request, [](const std::string& url, const std::string& localPath, std::int64_t expectedBytes,
                                     std::int64_t maxBytes) {
        return DownloadFile(localPath, url, expectedBytes, maxBytes);
    });
}

void OnWebHelpUpdate()
{
    if (GyMessageBox(HelpUpdateQuestion(), MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    RunWebHelpUpdate(g_strWebHelpUpdateServer, HelpUpdateFolder(GetProgramFolder()));
}
