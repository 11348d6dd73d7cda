#include "scripting/editor/ScriptEdit.h"

#include "scripting/editor/ScriptEditIds.h"

#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

CHHScriptEdit::CHHScriptEdit(QWidget* parent) : CHHSyntaxEdit(parent)
{
    m_nMenuId = IDR_SCRIPTEDIT_MENU;
}

void CHHScriptEdit::SetEditableRange(int head, int tail)
{
    m_nProtectedHead = head;
    m_nProtectedTail = tail;
}

void CHHScriptEdit::SetBookmark(int line)
{
    if (line >= 0 && line < document()->blockCount())
        m_bookmarkLines.insert(line);
}

std::pair<int, int> CHHScriptEdit::GetEditableRange() const
{
    return ScriptEditableRange(m_nProtectedHead, m_nProtectedTail, TextLength());
}

bool CHHScriptEdit::IsProtectedEdit(ScriptEditAction action, int a, int b)
{
    ScriptProtectedEditQuery q;
    std::tie(q.editableStart, q.editableEnd) = GetEditableRange();
    if (q.editableStart < 0)
        return false;
    q.a = a;
    q.b = b;
    q.action = action;
    q.lineStart = document()->findBlock(a).position();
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

#include "moc_ScriptEdit.cpp"
