/*
 * Shows a function's signature in a small pop-up near its name. A key signal or the Quick Info
 * command leads to QuickInfo, which has the formatter parse the line into a reference, asks it for
 * the signature and then anchors and shows the tip, or hides it when there is no text. The pop-up
 * follows its owner by polling, since moving a top-level window sends its child widgets no move
 * event. A flag updated after a key has been handled decides whether a caret movement hides the
 * tip.
 */
#include "scripting/editor/QuickInfo.h"

#include "scripting/editor/ScriptEdit.h"
#include "scripting/editor/ScriptEditIds.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>

namespace {

bool QuickInfoWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QFont QuickInfoFont()
{
    return QApplication::font("QToolTip");
}

std::u16string QuickInfoU16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Pop-up windows

CHHPopupWnd::CHHPopupWnd(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_pOwner(owner)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_timer.setInterval(kFollowMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &CHHPopupWnd::CheckOwnerPosition);
}

QPoint CHHPopupWnd::OwnerPosition() const
{
    return m_pOwner ? m_pOwner->mapToGlobal(QPoint(0, 0)) : QPoint();
}

// If the owner went from (100, 100) to (130, 90), the delta is (30, -10) and the pop-up shifts by
// the same amount. OnOwnerMoved runs first, so a derived class can adjust its own coordinates
// before the window moves.
void CHHPopupWnd::CheckOwnerPosition()
{
    const QPoint now = OwnerPosition();
    const QPoint delta = now - m_ownerPosition;
    if (delta.isNull())
        return;
    OnOwnerMoved(delta.x(), delta.y());
    move(pos() + delta);
    m_ownerPosition = now;
}

void CHHPopupWnd::OnOwnerMoved(int /*dx*/, int /*dy*/) {}

void CHHPopupWnd::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The timer is off while the pop-up is hidden, so the owner may have moved since; a stale
    // position would shift the pop-up on the first tick.
    m_ownerPosition = OwnerPosition();
    m_timer.start();
}

void CHHPopupWnd::hideEvent(QHideEvent* e)
{
    m_timer.stop();
    QWidget::hideEvent(e);
}

// A placement computed from the owner's current position must not be shifted again for a movement
// that happened before it, so a move takes a new reference position.
void CHHPopupWnd::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    m_ownerPosition = OwnerPosition();
}

// ---------------------------------------------------------------------------
// The tip

CHHTipWnd::CHHTipWnd(QWidget* owner) : CHHPopupWnd(owner)
{
    setObjectName(QStringLiteral("CHHTipWnd"));
    setFont(QuickInfoFont());
}

void CHHTipWnd::SetAnchor(int x, int y, bool bAbove)
{
    m_nAnchorX = x;
    m_nAnchorY = y;
    m_bAbove = bAbove;
    Layout();
}

void CHHTipWnd::ShowText(const QString& text)
{
    m_strText = text;
    Layout();
    update();
    show();
}

// Keeps the anchor in step, so that a later Layout does not put the tip back at the old place.
void CHHTipWnd::OnOwnerMoved(int dx, int dy)
{
    m_nAnchorX += dx;
    m_nAnchorY += dy;
}

void CHHTipWnd::Layout()
{
    const QWidget* owner = Owner();
    const int ownerWidth = owner ? owner->width() : 300;
    const QFontMetrics metrics(font());
    const QRect text = metrics.boundingRect(QRect(0, 0, std::max(10, ownerWidth - 30), 100000),
                                           Qt::TextWordWrap, m_strText);
    // The extra 7 and 4 pixels are the margins paintEvent leaves: 3 on the left and right and one
    // to spare, 2 above and below.
    const int w = text.width() + 7, h = text.height() + 4;
    int x = m_nAnchorX;
    if (owner) {
        const int ownerRight = owner->mapToGlobal(QPoint(owner->width(), 0)).x();
        if (x + w > ownerRight)
            x = ownerRight - w;
    }
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const int screenBottom = screen ? screen->geometry().bottom() : 100000;
    // For a text 15 high and a screen bottom of 1079, an anchor at 1065 gives 1081, so the tip
    // flips: it starts at 1065 - 15 - 4 = 1046 and ends at the anchor.
    if (m_nAnchorY + text.height() + 1 >= screenBottom)
        m_bAbove = true;
    const int y = m_bAbove ? m_nAnchorY - text.height() - 4 : m_nAnchorY;
    setGeometry(x, y, w, h);
}

void CHHTipWnd::paintEvent(QPaintEvent* /*e*/)
{
    QPainter p(this);
    const QPalette pal = QApplication::palette("QToolTip");
    const QRect r = rect();
    p.fillRect(r, pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::ToolTipText));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawText(r.adjusted(3, 2, -3, -2), Qt::TextWordWrap, m_strText);
}

// ---------------------------------------------------------------------------
// Quick info of the control

CHHQuickInfo::CHHQuickInfo(CHHScriptEdit& edit) : QObject(&edit), m_edit(edit)
{
    setObjectName(QStringLiteral("CHHQuickInfo"));
    m_pTip = new CHHTipWnd(&edit);
    edit.installEventFilter(this);
    connect(&edit, &CHHScriptEdit::KeyAboutToBeHandled, this, &CHHQuickInfo::OnKey);
    connect(&edit, &CHHScriptEdit::KeyHandled, this, &CHHQuickInfo::OnKeyHandled);
    connect(&edit, &QPlainTextEdit::cursorPositionChanged, this, &CHHQuickInfo::OnCaretMoved);
    connect(&edit, &QPlainTextEdit::selectionChanged, this, &CHHQuickInfo::OnCaretMoved);
    edit.OnCommand(ID_SCRIPTEDIT_QUICK_INFO, [this] { QuickInfo(false); });
}

bool CHHQuickInfo::ParseAt(FormaterReference& reference, bool bInsertDot, int position, int* lineStart) const
{
    CHHFormater* formatter = m_edit.GetFormatter();
    if (!formatter)
        return false;
    const bool explicitPosition = position >= 0;
    if (!explicitPosition)
        position = m_edit.textCursor().selectionStart();
    const QTextBlock block = m_edit.document()->findBlock(position);
    if (!block.isValid())
        return false;
    if (lineStart)
        *lineStart = block.position();
    QString line = block.text();
    int column = std::clamp(position - block.position(), 0, static_cast<int>(line.size()));
    if (bInsertDot) {
        // Works on a copy of the line: "abc" with the caret at 3 becomes "abc." with the column at
        // 4, and the document stays as it is.
        line.insert(column, QLatin1Char('.'));
        ++column;
    }
    // In "Left( s", position 5 steps back over the bracket to column 4, the end of "Left". The
    // caret's own position is parsed without this step.
    if (explicitPosition)
        while (column > 0 && !QuickInfoWordChar(line.at(column - 1)))
            --column;
    return formatter->ParseReference(QuickInfoU16(line), column, reference);
}

QString CHHQuickInfo::GetQuickInfoText(const FormaterReference& reference) const
{
    CHHFormater* formatter = m_edit.GetFormatter();
    // The signature is looked up by member name alone, so a member of a named object gets no text
    // here instead of that of a function with the same name.
    if (!formatter || !reference.object.empty() || reference.member.empty())
        return {};
    const std::u16string signature = formatter->GetFunctionSignature(reference.member);
    return QString::fromStdU16String(signature);
}

void CHHQuickInfo::QuickInfo(bool bAtCaret)
{
    FormaterReference reference;
    int lineStart = 0;
    QString text;
    bool parsed = ParseAt(reference, false, -1, &lineStart);
    if (parsed)
        text = GetQuickInfoText(reference);
    // The command looks further left: the function whose argument list
    // holds the caret.
    while (!bAtCaret && parsed && text.isEmpty() && reference.memberStart > 1) {
        // memberStart counts from the line's start, so requiring more than 1 keeps the new
        // position inside the same line and lineStart stays valid.
        parsed = ParseAt(reference, false, lineStart + reference.memberStart - 1);
        if (parsed)
            text = GetQuickInfoText(reference);
    }
    if (text.isEmpty() || !m_pTip) {
        HideTip();
        return;
    }
    QTextCursor at(m_edit.document());
    at.setPosition(lineStart + std::max(0, reference.memberStart));
    const QRect r = m_edit.cursorRect(at);
    const QPoint screen = m_edit.viewport()->mapToGlobal(r.topLeft());
    m_pTip->SetAnchor(screen.x(), screen.y() + r.height() + 1, false);
    m_pTip->ShowText(text);
}

void CHHQuickInfo::HideTip()
{
    if (m_pTip)
        m_pTip->hide();
}

// Typing "(" runs in this order: OnKey lowers the flag and shows the tip, the insertion moves the
// caret with the flag still down, and OnKeyHandled raises it, so the next movement is the one that
// hides the tip.
void CHHQuickInfo::OnCaretMoved()
{
    if (m_bTipRequested)
        HideTip();
}

bool CHHQuickInfo::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == &m_edit && e->type() == QEvent::FocusOut)
        HideTip();
    return QObject::eventFilter(watched, e);
}

bool CHHQuickInfo::IsTipRequest(const QKeyEvent* e)
{
    // Compares the typed text and not the key code, because the key that gives "(" differs between
    // keyboard layouts.
    return e->text() == QStringLiteral(" ") || e->text() == QStringLiteral("(");
}

void CHHQuickInfo::OnKey(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        HideTip();
        return;
    }
    // Space and "(" ask for the tip of the word before the caret before
    // they are typed; the caret movement of the next typed character hides
    // it.
    if (IsTipRequest(e)) {
        m_bTipRequested = false;
        QuickInfo(true);
    }
}

// Keys without text, such as the arrows or Shift alone, leave the flag as it is.
void CHHQuickInfo::OnKeyHandled(QKeyEvent* e)
{
    // Set for Space and "(", cleared by every other character.
    if (!e->text().isEmpty())
        m_bTipRequested = IsTipRequest(e);
}

CHHQuickInfo* AttachQuickInfo(CHHScriptEdit& edit)
{
    return new CHHQuickInfo(edit);
}

#include "moc_QuickInfo.cpp"
