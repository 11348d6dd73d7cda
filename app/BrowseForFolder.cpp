#include "app/BrowseForFolder.h"
#include "platform/QtUnansweredDialogs.h"

#include <QFileDialog>

GyHook<bool(std::string& folder, const std::string& title)> g_hookBrowseForFolder;

bool BrowseForFolder(std::string& folder, QWidget* pOwner, int bFlags, const std::string& title)
{
    if (bFlags != 0)
        return false;
    if (g_hookBrowseForFolder.IsSet()) {
        std::string chosen = folder;
        if (!g_hookBrowseForFolder(chosen, title) || chosen.empty())
            return false;
        folder = chosen;
        return true;
    }
    if (WindowsReachNobody())
        return false;
    const QString chosen = QFileDialog::getExistingDirectory(pOwner, QString::fromStdString(title),
                                                             QString::fromStdString(folder),
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}
