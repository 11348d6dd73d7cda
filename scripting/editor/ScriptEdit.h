#pragma once
// The script editor's control: the syntax-colouring edit control with an
// optional editable range that protects a fixed head and tail of the text.
// Edits that reach into the head or tail are refused with a beep, and a
// selection that starts in the head (or ends in the tail) is cut down to the
// editable text before typing, deleting, pasting or cutting replaces it.

#include "scripting/editor/SyntaxEdit.h"

#include <set>

class CHHScriptEdit : public CHHSyntaxEdit {
    Q_OBJECT
public:
    explicit CHHScriptEdit(QWidget* parent = nullptr);

    // Protects the first head and the last tail characters; values not above
    // 0 (the script editor passes -1, -1) mean no protection.
    void SetEditableRange(int head, int tail);
    // (head, length - tail), or (-1, 0) without protection.
    std::pair<int, int> GetEditableRange() const;

    // Marks the line (0-based) with a bookmark; HasBookmark tells whether a
    // line has one.
    void SetBookmark(int line) override;
    bool HasBookmark(int line) const { return m_bookmarkLines.count(line) != 0; }

    bool IsProtectedEdit(ScriptEditAction action, int a, int b) override;
    void ClampSelectionToEditable(ScriptEditAction reason) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    int m_nProtectedHead = 0;
    int m_nProtectedTail = 0;
    std::set<int> m_bookmarkLines;
};
