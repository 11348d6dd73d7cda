#include "view2d/QtDIBFilePrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <atomic>

#include "view2d/DIBFilePrompt.h"

void InstallQtDIBFilePrompt()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    DIBFilePromptHandler previous = SetDIBFilePromptHandler(nullptr);
    if (previous) {
        SetDIBFilePromptHandler(std::move(previous));
        return;
    }
    SetDIBFilePromptHandler([](bool bSave) -> std::string {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return {};
        const QString filter = QStringLiteral("Image files (*.DIB, *.BMP) (*.DIB *.BMP *.dib *.bmp);;All files (*.*) (*)");
        QWidget* parent = QApplication::activeWindow();
        const QString path = bSave ? QFileDialog::getSaveFileName(parent, QString(), QString(), filter)
                                   : QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
        return path.toStdString();
    });
}
