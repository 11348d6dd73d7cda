#include "shell/SplashWnd.h"

#include "platform/DrawnPicture.h"

#include "shell/Artwork.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

class SplashMessageFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CSplashWnd::FilterMessage(event);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool g_bSplashEnabled = false;
CSplashWnd* g_pSplashWnd = nullptr;
bool g_bStartedByCOM = false;

void CSplashWnd::EnableSplash(bool enable)
{
    g_bSplashEnabled = enable;
    g_bStartedByCOM = !enable;
}

bool CSplashWnd::IsEnabled()
{
    return g_bSplashEnabled;
}

CSplashWnd* CSplashWnd::Current()
{
    return g_pSplashWnd;
}

CSplashWnd::CSplashWnd(QWidget* parentFrame, unsigned durationMs)
    : QWidget(parentFrame, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_nDuration(durationMs), m_pTimer(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Splash"));
    setCursor(Qt::ArrowCursor);
    // The main frame reads the number of colours of the screen when it is
    // created: more than 256 gives the full picture, else the reduced one.
    const CMainFrame* frame = qobject_cast<const CMainFrame*>(parentFrame);
    const int colours = frame ? frame->GetScreenColours() : -1;
    m_bitmap = MakeSplashPicture(colours != -1, PictureRatio(this));
    setFixedSize(m_bitmap.deviceIndependentSize().toSize());
    if (parentFrame) {
        const QRect owner = parentFrame->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    }
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, [] { HideSplash(); });
    m_pTimer->start(static_cast<int>(m_nDuration));
}

CSplashWnd::~CSplashWnd()
{
    if (g_pSplashWnd == this)
        g_pSplashWnd = nullptr;
}

void CSplashWnd::ShowSplash(QWidget* parentFrame, unsigned durationMs)
{
    if (!g_bSplashEnabled || g_pSplashWnd)
        return;
    auto* splash = new CSplashWnd(parentFrame, durationMs);
    g_pSplashWnd = splash;
    splash->show();
    // Showing a window can run queued events; a short splash may have been
    // hidden (and its deletion posted) by then.
    if (g_pSplashWnd == splash)
        splash->repaint();
}

void CSplashWnd::FilterMessage(const QEvent* event)
{
    if (!g_pSplashWnd || !event || g_pSplashWnd->m_nDuration == 2000)
        return;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        HideSplash();
        break;
    default:
        break;
    }
}

void CSplashWnd::HideSplash()
{
    CSplashWnd* splash = g_pSplashWnd;
    if (!splash)
        return;
    g_pSplashWnd = nullptr;
    splash->m_pTimer->stop();
    splash->hide();
    splash->deleteLater();
    if (CMainFrame* frame = GetMainFrame())
        frame->repaint();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_bitmap);
}

void CSplashWnd::InstallMessageFilter()
{
    static SplashMessageFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new SplashMessageFilter(qApp);
    qApp->installEventFilter(filter);
}

#include "moc_SplashWnd.cpp"
