/*
 * Connects the DIB file prompt hook to Qt's file dialogs, with bSave choosing between saving and
 * opening. A cancelled dialog gives an empty path.
 */
#include "platform/QtDIBFilePrompt.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/DIBFilePrompt.h"

void InstallQtDIBFilePrompt()
{
    if (g_hookPromptForDIBFile.IsSet())
        return;
    g_hookPromptForDIBFile.Set([](bool bSave) -> std::string {
        // File dialogs are widgets, so without a QApplication the prompt answers as if it had been
        // cancelled.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return {};
        const QString filter = QStringLiteral("Image files (*.DIB, *.BMP) (*.DIB *.BMP *.dib *.bmp);;All files (*.*) (*)");
        QWidget* parent = QApplication::activeWindow();
        const QString path = bSave ? QFileDialog::getSaveFileName(parent, QString(), QString(), filter)
                                   : QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
        return path.toStdString();
    });
}
