#include "platform/QtMessageBox.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

namespace {

QPointer<QWidget> g_parent;

QMessageBox::StandardButton ToStandard(int id)
{
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

int FromStandard(int button)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

int ShowOnThisThread(const std::string& text, unsigned type)
{
    QMessageBox box(g_parent);
    box.setWindowTitle(QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Gyrolux")
                                                                        : QApplication::applicationDisplayName());
    box.setText(QString::fromStdString(text));
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    QMessageBox::StandardButtons buttons;
    for (int id : MessageBoxButtons(type))
        buttons |= ToStandard(id);
    box.setStandardButtons(buttons);
    box.setDefaultButton(ToStandard(MessageBoxDefaultAnswer(type)));
    const int result = box.exec();
    // Closing the box by its frame counts as its escape button.
    if (result == 0 || result == QMessageBox::NoButton)
        return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    return FromStandard(result);
}

} // namespace

void SetMessageBoxParent(QWidget* parent)
{
    g_parent = parent;
}

void InstallQtMessageBoxHandler()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    SetMessageBoxHandler([](const std::string& text, unsigned type) -> int {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return MessageBoxDefaultAnswer(type);
        if (QThread::currentThread() == app->thread())
            return ShowOnThisThread(text, type);
        int answer = MessageBoxDefaultAnswer(type);
        QMetaObject::invokeMethod(
            app, [&answer, &text, type] { answer = ShowOnThisThread(text, type); }, Qt::BlockingQueuedConnection);
        return answer;
    });
}
