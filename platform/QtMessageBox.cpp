/*
 * Translates message box requests with MB_ flags into QMessageBox and the pressed button back into
 * an ID. The installed handler runs on the asking thread and passes the request to the
 * application's thread when they differ, waiting there for the answer. PrepareMessageBox does the
 * set-up apart from showing the box, and takes its picture from MessageBoxIconPixmap.
 */
#include "platform/QtMessageBox.h"

#include "platform/DrawnPicture.h"
#include "platform/MessageBox.h"
#include "platform/QtUnansweredDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QThread>

#include <algorithm>

namespace {

// A QPointer turns null when the window is destroyed, so a later box simply has no parent.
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

QMessageBox::Icon ToQtIcon(unsigned icon)
{
    switch (icon) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QStyle::StandardPixmap StyleIcon(unsigned icon)
{
    switch (icon) {
    case MB_ICONSTOP: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONWARNING: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

int ShowOnThisThread(const std::string& text, unsigned type)
{
    QMessageBox box(g_parent);
    PrepareMessageBox(box, text, type);
    // Runs its own event loop, so other events are handled on this thread while the box is open.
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
    if (WindowsReachNobody())
        return;
    SetMessageBoxHandler([](const std::string& text, unsigned type) -> int {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return MessageBoxDefaultAnswer(type);
        // Shown directly here, because a blocking queued call to the caller's own thread would
        // deadlock.
        if (QThread::currentThread() == app->thread())
            return ShowOnThisThread(text, type);
        // Stays the answer if the queued call is never carried out.
        int answer = MessageBoxDefaultAnswer(type);
        // The lambda may hold references to this frame because the worker waits until it has run.
        // The worker must hold no lock that the user-interface thread needs meanwhile.
        QMetaObject::invokeMethod(
            app, [&answer, &text, type] { answer = ShowOnThisThread(text, type); }, Qt::BlockingQueuedConnection);
        return answer;
    });
}

QPixmap MessageBoxIconPixmap(unsigned type, const QStyle* style, int side, qreal ratio)
{
    const unsigned icon = type & MB_ICONMASK;
    if (ToQtIcon(icon) == QMessageBox::NoIcon || side < 1)
        return QPixmap();
    // A ratio below 1 is raised to 1, so the picture never has fewer device pixels than logical
    // ones.
    ratio = std::max<qreal>(1.0, ratio);
    if (style) {
        const QPixmap own = DenseIconForm(style->standardIcon(StyleIcon(icon)), side, ratio);
        if (!own.isNull())
            return own;
    }
    const qreal s = side;
    const QStyle::StandardPixmap picture = StyleIcon(icon);
    // Reached without a style or when its icon has no suitable form. The size stays in logical
    // pixels: a side of 32 at ratio 2 calls for 64 device pixels.
    return DrawnPixmap(QSize(side, side), ratio, [picture, s](QPainter& p) { DrawStandardPicture(p, picture, s); });
}

void PrepareMessageBox(QMessageBox& box, const std::string& text, unsigned type)
{
    box.setWindowTitle(QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Gyrolux")
                                                                        : QApplication::applicationDisplayName());
    box.setText(QString::fromStdString(text));
    const unsigned icon = type & MB_ICONMASK;
    // Must come before setIconPixmap, since setIcon puts the standard picture in its place.
    box.setIcon(ToQtIcon(icon));
    // The style's icons are often drawn for one density only (32 pixels):
    // the box shows one of the density of its screen.
    if (ToQtIcon(icon) != QMessageBox::NoIcon) {
        const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        box.setIconPixmap(MessageBoxIconPixmap(type, box.style(), side, PictureRatio(&box)));
    }
    QMessageBox::StandardButtons buttons;
    // An ID that ToStandard does not know maps to NoButton, which is 0 and adds nothing to the
    // set.
    for (int id : MessageBoxButtons(type))
        buttons |= ToStandard(id);
    box.setStandardButtons(buttons);
    // Set after the buttons, because QMessageBox looks the default up among those it already has.
    box.setDefaultButton(ToStandard(MessageBoxDefaultAnswer(type)));
}
