#include "platform/QtUnansweredDialogs.h"

#include "platform/UnansweredDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>

namespace {

// Sees each modal dialog as it is shown. The dialog's exec() shows it before
// it runs its own event loop, so the dialog is ended by a queued call, which
// that loop runs at once.
class UnansweredDialogFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !DialogsAreRefused())
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || !dialog->testAttribute(Qt::WA_ShowModal) ||
            dialog->property(kDialogNeedsNoAnswer).toBool())
            return false;
        const bool prompt = qobject_cast<QFileDialog*>(dialog) != nullptr;
        ReportRefusedDialog(RefusedDialogReason(prompt ? "file prompt" : "dialog",
                                                dialog->windowTitle().trimmed().toStdString(),
                                                QGuiApplication::platformName().toStdString()));
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
        return false;
    }
};

QPointer<UnansweredDialogFilter> g_filter;

} // namespace

bool WindowsReachNobody()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    // (The platform's name without the options after a colon.)
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void RefuseUnansweredDialogs()
{
    if (!g_filter && QCoreApplication::instance()) {
        g_filter = new UnansweredDialogFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_filter);
    }
    SetDialogsRefused(true);
}

void StopRefusingUnansweredDialogs()
{
    SetDialogsRefused(false);
    delete g_filter.data();
}
