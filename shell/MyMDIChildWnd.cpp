#include "shell/MyMDIChildWnd.h"

#include "shell/Artwork.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <algorithm>

CMyMDIChildWnd::CMyMDIChildWnd(QWidget* view, int templateId, QWidget* parent)
    : QMdiSubWindow(parent), m_nTemplateId(templateId)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The program's icon, shared: a new one for each window would also fill
    // the pixmap cache with its scaled copies, one set per window.
    const QIcon programIcon = QGuiApplication::windowIcon();
    setWindowIcon(programIcon.isNull() ? MakeProgramIcon() : programIcon);
    if (view)
        setWidget(view);
    UpdateMinimumSize();
}

CMyMDIChildWnd::~CMyMDIChildWnd() = default;

CCmdTarget* CMyMDIChildWnd::GetActiveViewTarget() const
{
    return dynamic_cast<CCmdTarget*>(widget());
}

QSize CMyMDIChildWnd::ReadableMinimumSize() const
{
    QStyleOptionTitleBar option;
    option.initFrom(this);
    const int barHeight = std::max(16, style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this));
    const QString title = windowTitle().remove(QStringLiteral("[*]")).left(40);
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(title);
    // The icon and three buttons, each about as wide as the bar is high, and
    // some space around the title.
    const int width = std::max(200, titleWidth + 4 * barHeight + 24);
    const int height = barHeight + 120;
    return {width, height};
}

void CMyMDIChildWnd::UpdateMinimumSize()
{
    // A minimised or shaded frame is its title bar only.
    if (isMinimized() || isShaded())
        setMinimumSize(0, 0);
    else
        setMinimumSize(ReadableMinimumSize());
}

void CMyMDIChildWnd::changeEvent(QEvent* event)
{
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::WindowStateChange)
        UpdateMinimumSize();
}

void CMyMDIChildWnd::showEvent(QShowEvent* event)
{
    setMaximumHeight(QWIDGETSIZE_MAX);
    QMdiSubWindow::showEvent(event);
}

#include "moc_MyMDIChildWnd.cpp"
