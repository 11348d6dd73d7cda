/*
 * Connects the AVI file prompt hook to a Qt save dialog, which answers with the chosen path or an
 * empty string when cancelled.
 */
#include "platform/QtAviFilePrompt.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/AviFile.h"

void InstallQtAviFilePrompt()
{
    if (g_hookPromptForAviFile.IsSet())
        return;
    g_hookPromptForAviFile.Set([]() -> std::string {
        // Widgets need a QApplication; with a plain QCoreApplication or none, the answer is empty.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return {};
        QFileDialog dialog(QApplication::activeWindow(), QString(), QString(), QStringLiteral("AVI Files (*.avi)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("avi"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().front().toStdString();
    });
}
