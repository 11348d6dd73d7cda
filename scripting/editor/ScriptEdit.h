#pragma once
// The script editor's control: the syntax-colouring edit control with an
// optional editable range that protects a fixed head and tail of the text.
// Edits that reach into the head or tail are refused with a beep, and a
// selection that starts in the head (or ends in the tail) is cut down to the
// editable text before typing, deleting, pasting or cutting replaces it.

#include "scripting/editor/GutterMarks.h"
#include "scripting/editor/SyntaxEdit.h"

#include <QPointer>
#include <QRectF>

#include <vector>

class CHHScriptEdit : public CHHSyntaxEdit {
    Q_OBJECT
public:
    explicit CHHScriptEdit(QWidget* parent = nullptr);

    // Protects the first head and the last tail characters; values not above
    // 0 (the script editor passes -1, -1) mean no protection.
    void SetEditableRange(int head, int tail);
    // (head, length - tail), or (-1, 0) without protection.
    std::pair<int, int> GetEditableRange() const;

    bool IsProtectedEdit(ScriptEditAction action, int a, int b) override;
    void ClampSelectionToEditable(ScriptEditAction reason) override;

    // Line marks (kLineMarkBreakpoint, kLineMarkBookmark). Lines at or beyond
    // the line count are ignored; line -1 is the caret's line.
    std::uint8_t GetLineMarks(int line) const;
    bool HasBookmark(int line) const { return (GetLineMarks(line) & kLineMarkBookmark) != 0; }
    void SetLineMarks(int line, std::uint8_t bits, LineMarkOperation op);
    void ClearLineMarks(std::uint8_t bits);
    const CHHLineMarks& LineMarks() const { return m_marks; }
    // Operations of a disabled mark kind do nothing.
    void EnableBreakpoints(bool bEnable);
    void EnableBookmarks(bool bEnable);
    bool AreBreakpointsEnabled() const { return !(m_nDisabledMarks & kLineMarkBreakpoint); }
    bool AreBookmarksEnabled() const { return !(m_nDisabledMarks & kLineMarkBookmark); }
    void ToggleBreakpoint(int line);
    void ClearBreakpoints();
    void ToggleBookmark(int line);
    using CHHSyntaxEdit::SetBookmark;
    void SetBookmark(int line) override;
    // On sets the line's bookmark, off clears it.
    void SetBookmark(int line, bool bOn);
    // Bookmarks every line of the list at once (Mark All).
    void SetBookmarks(const std::vector<int>& lines);
    void ClearBookmarks();
    // The caret to the next bookmark after (or before) its line, wrapping.
    void GoToBookmark(bool bForward);
    int CaretLine() const;
    int LineCount() const;

    // The gutter beside the text (owned by the control once set); hidden
    // gutters give their room back to the text.
    void SetGutter(QWidget* gutter);
    QWidget* Gutter() const { return m_pGutter; }
    void ShowGutter(bool bShow);
    bool IsGutterShown() const { return m_bGutterShown; }
    // The first line shown, and where a line lies in viewport coordinates
    // (an empty rectangle for a line that is not laid out).
    int FirstVisibleLine() const;
    QRectF LineRect(int line) const;

    // Replaces the selection as an edit of its own (undo step, recolouring);
    // false when the editable range refuses it.
    bool ReplaceSelectionText(const QString& text);
    // A search found nothing: a beep.
    virtual void NotFound(const QString& findText);

    void OnTextChanged(bool isDelete, int start, int end) override;
    void CustomizeContextMenu(QMenu* menu) override;

signals:
    void LineMarksChanged();
    // Around the handling of a key that is no accelerator of the control
    // (typing aids watch the characters).
    void KeyAboutToBeHandled(QKeyEvent* e);
    void KeyHandled(QKeyEvent* e);
    void SearchNotFound(const QString& findText);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int LineStart(int line) const;
    // The line a request means (-1: the caret's), -1 when out of range.
    int ResolveLine(int line) const;

    int m_nProtectedHead = 0;
    int m_nProtectedTail = 0;
    CHHLineMarks m_marks;
    std::uint8_t m_nDisabledMarks = 0;
    QPointer<QWidget> m_pGutter;
    bool m_bGutterShown = false;
};
