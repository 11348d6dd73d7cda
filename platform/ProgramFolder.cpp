/*
 * Finds the executable and its folder, through Qt when an application object exists and through
 * Linux's /proc/self/exe otherwise. An override set by SetProgramFolderOverride changes the folder
 * but not GetProgramPath.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

std::string GetProgramPath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? self.canonicalFilePath().toStdString() : std::string();
}

namespace {
std::string g_programFolderOverride;
}

void SetProgramFolderOverride(const std::string& folder)
{
    g_programFolderOverride = folder;
    // An empty folder must stay empty, since that is what ends the override.
    if (!g_programFolderOverride.empty() && g_programFolderOverride.back() != '/')
        g_programFolderOverride += '/';
}

std::string GetProgramFolder()
{
    if (!g_programFolderOverride.empty())
        return g_programFolderOverride;
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else {
        const std::string path = GetProgramPath();
        // The current directory serves only when the executable's path is unknown.
        dir = path.empty() ? QDir::currentPath() : QFileInfo(QString::fromStdString(path)).absolutePath();
    }
    std::string folder = dir.toStdString();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}
