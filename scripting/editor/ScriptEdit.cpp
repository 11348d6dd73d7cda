/*
 * Extends the syntax edit control with line marks, a gutter, a protected head and tail of the
 * text, accelerators and context menu entries. Keys and menu entries lead to numbered commands;
 * the constructor registers the handlers of those for marks. Mark changes go through m_marks, and
 * LineMarksChanged, which the gutter repaints on, follows when something changed. After a text
 * edit OnTextChanged moves the marks before the base class gets its turn.
 */
#include "scripting/editor/ScriptEdit.h"

#include "scripting/editor/ScriptEditIds.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

CHHScriptEdit::CHHScriptEdit(QWidget* parent) : CHHSyntaxEdit(parent)
{
    m_nMenuId = IDR_SCRIPTEDIT_MENU;

    OnCommand(ID_SCRIPTEDIT_TOGGLE_BREAKPOINT, [this] { ToggleBreakpoint(-1); });
    OnCommand(ID_SCRIPTEDIT_CLEAR_BREAKPOINTS, [this] { ClearBreakpoints(); });
    // One update handler serves the range of ids from toggle to clear, so an id placed between
    // them shares the breakpoints' enabled state. The bookmark range below works the same way.
    OnUpdateRange(ID_SCRIPTEDIT_TOGGLE_BREAKPOINT, ID_SCRIPTEDIT_CLEAR_BREAKPOINTS,
                  [this](CCmdUI& ui) { ui.Enable(AreBreakpointsEnabled()); });
    OnCommand(ID_SCRIPTEDIT_TOGGLE_BOOKMARK, [this] { ToggleBookmark(-1); });
    OnCommand(ID_SCRIPTEDIT_PREVIOUS_BOOKMARK, [this] { GoToBookmark(false); });
    OnCommand(ID_SCRIPTEDIT_NEXT_BOOKMARK, [this] { GoToBookmark(true); });
    OnCommand(ID_SCRIPTEDIT_CLEAR_BOOKMARKS, [this] { ClearBookmarks(); });
    OnUpdateRange(ID_SCRIPTEDIT_TOGGLE_BOOKMARK, ID_SCRIPTEDIT_CLEAR_BOOKMARKS,
                  [this](CCmdUI& ui) { ui.Enable(AreBookmarksEnabled()); });
}

void CHHScriptEdit::SetEditableRange(int head, int tail)
{
    m_nProtectedHead = head;
    m_nProtectedTail = tail;
}

std::pair<int, int> CHHScriptEdit::GetEditableRange() const
{
    // Worked out on each call from the present text length, so nothing has to be updated when the
    // text grows or shrinks.
    return ScriptEditableRange(m_nProtectedHead, m_nProtectedTail, TextLength());
}

bool CHHScriptEdit::IsProtectedEdit(ScriptEditAction action, int a, int b)
{
    ScriptProtectedEditQuery q;
    std::tie(q.editableStart, q.editableEnd) = GetEditableRange();
    // A negative start means that nothing is protected.
    if (q.editableStart < 0)
        return false;
    q.a = a;
    q.b = b;
    q.action = action;
    q.lineStart = document()->findBlock(a).position();
    // A block's length counts its line separator, so 1 is an empty line.
    q.lineOfBEmpty = document()->findBlock(b).length() <= 1;
    return IsProtectedScriptEdit(q);
}

void CHHScriptEdit::ClampSelectionToEditable(ScriptEditAction /*reason*/)
{
    const auto [start, end] = GetEditableRange();
    const auto [s, e] = Selection();
    const auto [cs, ce] = ClampScriptSelection(start, end, s, e);
    if (cs == s && ce == e)
        return;
    QTextCursor c = textCursor();
    c.setPosition(cs);
    c.setPosition(ce, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void CHHScriptEdit::mousePressEvent(QMouseEvent* e)
{
    ClampSelectionToEditable(ScriptEditAction::Other);
    CHHSyntaxEdit::mousePressEvent(e);
}

// ---------------------------------------------------------------------------
// Line marks

int CHHScriptEdit::LineCount() const
{
    return document()->blockCount();
}

int CHHScriptEdit::CaretLine() const
{
    return textCursor().blockNumber();
}

int CHHScriptEdit::LineStart(int line) const
{
    return document()->findBlockByNumber(line).position();
}

int CHHScriptEdit::ResolveLine(int line) const
{
    // In a text of 10 lines, -1 becomes the caret's line, 9 stays 9, and 10 or -2 come back as -1,
    // which SetLineMarks takes as nothing to do.
    if (line == -1)
        line = CaretLine();
    return line >= 0 && line < LineCount() ? line : -1;
}

std::uint8_t CHHScriptEdit::GetLineMarks(int line) const
{
    return m_marks.Get(line);
}

// Works whether or not the mark kind is enabled; that check is made by the breakpoint and bookmark
// methods that call it.
void CHHScriptEdit::SetLineMarks(int line, std::uint8_t bits, LineMarkOperation op)
{
    line = ResolveLine(line);
    if (line < 0)
        return;
    if (m_marks.Apply(line, LineStart(line), bits, op))
        emit LineMarksChanged();
}

void CHHScriptEdit::ClearLineMarks(std::uint8_t bits)
{
    if (m_marks.Clear(bits))
        emit LineMarksChanged();
}

// Disabling blocks the toggle, set and clear methods but keeps the existing marks. From 0,
// disabling breakpoints gives 1 and bookmarks then 3; enabling breakpoints again leaves 2.
void CHHScriptEdit::EnableBreakpoints(bool bEnable)
{
    m_nDisabledMarks = static_cast<std::uint8_t>(bEnable ? m_nDisabledMarks & ~kLineMarkBreakpoint
                                                         : m_nDisabledMarks | kLineMarkBreakpoint);
}

void CHHScriptEdit::EnableBookmarks(bool bEnable)
{
    m_nDisabledMarks = static_cast<std::uint8_t>(bEnable ? m_nDisabledMarks & ~kLineMarkBookmark
                                                         : m_nDisabledMarks | kLineMarkBookmark);
}

void CHHScriptEdit::ToggleBreakpoint(int line)
{
    if (AreBreakpointsEnabled())
        SetLineMarks(line, kLineMarkBreakpoint, LineMarkOperation::Toggle);
}

void CHHScriptEdit::ClearBreakpoints()
{
    if (AreBreakpointsEnabled())
        ClearLineMarks(kLineMarkBreakpoint);
}

void CHHScriptEdit::ToggleBookmark(int line)
{
    if (AreBookmarksEnabled())
        SetLineMarks(line, kLineMarkBookmark, LineMarkOperation::Toggle);
}

void CHHScriptEdit::SetBookmark(int line)
{
    SetBookmark(line, true);
}

void CHHScriptEdit::SetBookmark(int line, bool bOn)
{
    if (AreBookmarksEnabled())
        SetLineMarks(line, kLineMarkBookmark, bOn ? LineMarkOperation::Set : LineMarkOperation::Clear);
}

void CHHScriptEdit::SetBookmarks(const std::vector<int>& lines)
{
    if (!AreBookmarksEnabled())
        return;
    // Filled together, because SetMany pairs them by index. The whole list goes through one call,
    // so marking many lines sends a single signal.
    std::vector<int> valid, starts;
    valid.reserve(lines.size());
    starts.reserve(lines.size());
    const int count = LineCount();
    for (const int line : lines) {
        if (line >= 0 && line < count) {
            valid.push_back(line);
            starts.push_back(LineStart(line));
        }
    }
    if (m_marks.SetMany(valid, starts, kLineMarkBookmark))
        emit LineMarksChanged();
}

void CHHScriptEdit::ClearBookmarks()
{
    if (AreBookmarksEnabled())
        ClearLineMarks(kLineMarkBookmark);
}

void CHHScriptEdit::GoToBookmark(bool bForward)
{
    // The caret's own line is left out, so with a bookmark there and nowhere else the caret stays.
    const int line = m_marks.FindNext(CaretLine(), LineCount(), bForward, kLineMarkBookmark);
    if (line >= 0)
        GoTo(line, 0);
}

void CHHScriptEdit::OnTextChanged(bool isDelete, int start, int end)
{
    if (start != end && !m_marks.Empty()) {
        const QTextDocument* doc = document();
        // characterCount includes the closing block separator, so a text of 5 characters gives 6
        // and last is 5, the position after the last character. The clamp keeps the lookup on an
        // existing block.
        const int last = std::max(0, doc->characterCount() - 1);
        const bool changed = m_marks.FollowEdit(isDelete, start, end, [doc, last](int position) {
            return doc->findBlock(std::clamp(position, 0, last)).blockNumber();
        });
        if (changed || end - start > 1)
            emit LineMarksChanged();
    }
    CHHSyntaxEdit::OnTextChanged(isDelete, start, end);
}

// ---------------------------------------------------------------------------
// Gutter

void CHHScriptEdit::SetGutter(QWidget* gutter)
{
    // A replaced gutter is deleted here; passing the same one again keeps it. The new one becomes
    // a child of the control and is deleted with it.
    if (m_pGutter && m_pGutter != gutter)
        delete m_pGutter.data();
    m_pGutter = gutter;
    if (gutter)
        gutter->setParent(this);
}

void CHHScriptEdit::ShowGutter(bool bShow)
{
    // Asking for a gutter when none is set counts as hidden, so the margin goes back to 0. A
    // gutter 21 wide gives a margin of 22.
    m_bGutterShown = bShow && m_pGutter;
    // The text moves right of the gutter, 1 pixel apart.
    setViewportMargins(m_bGutterShown ? m_pGutter->width() + 1 : 0, 0, 0, 0);
    if (m_pGutter) {
        const QRect r = contentsRect();
        // Needed here because the gutter's own resize handling waits for the next resize of the
        // control.
        m_pGutter->setGeometry(r.left(), r.top(), m_pGutter->width(), r.height());
        m_pGutter->setVisible(m_bGutterShown);
    }
}

int CHHScriptEdit::FirstVisibleLine() const
{
    return firstVisibleBlock().blockNumber();
}

// The result is in viewport coordinates and so changes with scrolling. The empty rectangle for a
// missing or hidden line is what ends the gutter's loops.
QRectF CHHScriptEdit::LineRect(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid() || !block.isVisible())
        return {};
    return blockBoundingGeometry(block).translated(contentOffset());
}

// ---------------------------------------------------------------------------
// Searching, keys, context menu

bool CHHScriptEdit::ReplaceSelectionText(const QString& text)
{
    const auto [s, e] = Selection();
    return ReplaceRange(s, e, text, kScriptEditReplace, ScriptEditAction::Other);
}

void CHHScriptEdit::NotFound(const QString& findText)
{
    QApplication::beep();
    emit SearchNotFound(findText);
}

void CHHScriptEdit::keyPressEvent(QKeyEvent* e)
{
    // The control's accelerators.
    struct Accelerator {
        int key;
        Qt::KeyboardModifiers modifiers;
        int command;
    };
    static const Accelerator kAccelerators[] = {
        {Qt::Key_F, Qt::ControlModifier, ID_SCRIPTEDIT_FIND},
        // Replace has no key or menu entry of its own otherwise.
        {Qt::Key_H, Qt::ControlModifier, ID_SCRIPTEDIT_REPLACE},
        {Qt::Key_F2, Qt::NoModifier, ID_SCRIPTEDIT_NEXT_BOOKMARK},
        {Qt::Key_F2, Qt::ControlModifier, ID_SCRIPTEDIT_TOGGLE_BOOKMARK},
        {Qt::Key_F2, Qt::ShiftModifier, ID_SCRIPTEDIT_PREVIOUS_BOOKMARK},
        {Qt::Key_F3, Qt::NoModifier, ID_SCRIPTEDIT_REPEAT},
        {Qt::Key_F9, Qt::NoModifier, ID_SCRIPTEDIT_TOGGLE_BREAKPOINT},
        {Qt::Key_Space, Qt::ControlModifier, ID_SCRIPTEDIT_LIST_OBJECTS},
    };
    // Modifiers are compared exactly, so Ctrl+Shift+F2 matches no entry. Masking drops flags such
    // as the keypad one, which would otherwise spoil the match.
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Accelerator& a : kAccelerators) {
        if (a.key != e->key() || a.modifiers != mods)
            continue;
        // The key is used up even when its command has no handler or is disabled: nothing is typed
        // and the two key signals are not sent.
        CCmdUI ui(a.command);
        if (HasCommandHandler(a.command) && (!UpdateCommand(ui) || ui.m_bEnabled))
            ExecuteCommand(a.command);
        e->accept();
        return;
    }
    // The order matters: the quick info reads the text before the key changes it and updates its
    // flag once the caret has moved.
    emit KeyAboutToBeHandled(e);
    CHHSyntaxEdit::keyPressEvent(e);
    emit KeyHandled(e);
}

void CHHScriptEdit::CustomizeContextMenu(QMenu* menu)
{
    const std::pair<int, const char*> items[] = {
        {0, nullptr},
        {ID_SCRIPTEDIT_LIST_OBJECTS, "List &Objects"},
        {ID_SCRIPTEDIT_LIST_MEMBERS, "List Properties/Met&hods"},
        {ID_SCRIPTEDIT_LIST_FUNCTIONS, "List &Functions"},
        {ID_SCRIPTEDIT_QUICK_INFO, "Quick &Info"},
        {0, nullptr},
        {ID_SCRIPTEDIT_TOGGLE_BREAKPOINT, "Toggle Brea&kpoint\tF9"},
        {ID_SCRIPTEDIT_TOGGLE_BOOKMARK, "Toggle &Bookmark\tF2"},
    };
    for (const auto& [id, text] : items) {
        if (!text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::number(id));
        // The binding is copied under its own name because a C++17 lambda cannot capture a
        // structured binding directly. The choice then runs through ExecuteCommand, as the
        // accelerators do.
        connect(action, &QAction::triggered, this, [this, id = id] { ExecuteCommand(id); });
    }
}

#include "moc_ScriptEdit.cpp"
