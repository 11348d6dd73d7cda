#include "platform/QtUnansweredDialogs.h"

#include "platform/UnansweredDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>

#if defined(GY_HAVE_XCB) && QT_CONFIG(xcb)
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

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
                                                dialog->windowTitle().trimmed().toStdString(), NobodyAnswersWhy()));
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
        return false;
    }
};

QPointer<UnansweredDialogFilter> g_filter;

#if defined(GY_HAVE_XCB) && QT_CONFIG(xcb)
// The window that a property of type WINDOW on window w names, or none.
xcb_window_t UdWindowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1), &error);
    xcb_window_t named = XCB_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
    std::free(reply);
    std::free(error);
    return named;
}
#endif

} // namespace

bool WindowsReachNobody()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    // (The platform's name without the options after a colon.)
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool DisplayRunsNoWindowManager()
{
#if defined(GY_HAVE_XCB) && QT_CONFIG(xcb)
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    // A window manager that follows the desktop's conventions (every
    // desktop's does) names a window of its own on the root window, and that
    // window names itself: a name left behind by one that ended names a
    // window that is gone.
    static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kCheck - 1, kCheck), nullptr);
    const xcb_atom_t check = atom ? atom->atom : XCB_NONE;
    std::free(atom);
    if (check == XCB_NONE)
        return true;  // no window manager ever named itself on this display
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        const xcb_window_t wm = UdWindowProperty(c, it.data->root, check);
        if (wm != XCB_NONE && UdWindowProperty(c, wm, check) == wm)
            return false;
    }
    return true;
#else
    return false;
#endif
}

bool NobodyAnswersTheWindows()
{
    return WindowsReachNobody() || DisplayRunsNoWindowManager();
}

std::string NobodyAnswersWhy()
{
    if (WindowsReachNobody()) {
        const QString platform = QCoreApplication::instance() ? QGuiApplication::platformName() : QString();
        return "the program runs without a display (Qt's " +
               (platform.isEmpty() ? std::string("no") : platform.toStdString()) + " platform)";
    }
    if (DisplayRunsNoWindowManager())
        return "the program's display " + qEnvironmentVariable("DISPLAY").toStdString() +
               " runs no window manager (a virtual X server, as xvfb-run starts)";
    return std::string();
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
