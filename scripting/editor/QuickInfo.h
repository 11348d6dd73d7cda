#pragma once
// The quick-info tip of the script edit control: a small yellow window below
// a function name with the function's signature, taken from the control's
// language formatter (built-in functions and the program's own members).
// Typing a space or "(" after a name shows it, the next caret movement hides
// it; the Quick Info command (60716) finds the function whose argument list
// holds the caret. Pop-ups follow their owner when it moves (checked every
// 500 ms while shown).
//
// Wiring: AttachQuickInfo(edit) after the formatter is set (or at any time:
// the formatter is asked when a tip is wanted).

#include "scripting/languages/Formater.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class CHHScriptEdit;
class QKeyEvent;

// A window above the others that belongs to an owner widget and moves with
// it.
class CHHPopupWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFollowMilliseconds = 500;

    explicit CHHPopupWnd(QWidget* owner);

    QWidget* Owner() const { return m_pOwner; }
    // Compares the owner's position with the recorded one and follows it;
    // the timer calls it while the pop-up is shown.
    void CheckOwnerPosition();
    bool IsFollowing() const { return m_timer.isActive(); }

protected:
    // The owner moved by dx, dy (the pop-up moves by the same amount after).
    virtual void OnOwnerMoved(int dx, int dy);
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    QPoint OwnerPosition() const;

    QPointer<QWidget> m_pOwner;
    QPoint m_ownerPosition;
    QTimer m_timer;
};

class CHHTipWnd : public CHHPopupWnd {
    Q_OBJECT
public:
    explicit CHHTipWnd(QWidget* owner);

    // The point the tip hangs from (screen coordinates) and whether it stands
    // above it; lays the tip out.
    void SetAnchor(int x, int y, bool bAbove);
    // Sets the text, lays out and shows the tip without activating it.
    void ShowText(const QString& text);
    QString Text() const { return m_strText; }
    QPoint Anchor() const { return {m_nAnchorX, m_nAnchorY}; }
    bool IsAbove() const { return m_bAbove; }

protected:
    void OnOwnerMoved(int dx, int dy) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Layout();

    QString m_strText;
    bool m_bAbove = false;
    int m_nAnchorX = 0;
    int m_nAnchorY = 0;
};

// The quick-info behaviour of one edit control.
class CHHQuickInfo : public QObject {
    Q_OBJECT
public:
    explicit CHHQuickInfo(CHHScriptEdit& edit);

    // The reference at position (-1: the caret). With bInsertDot a "." is
    // taken as typed at the position. An explicit position first moves left
    // to the end of the previous identifier. lineStart receives the index of
    // the line's first character.
    bool ParseAt(FormaterReference& reference, bool bInsertDot, int position, int* lineStart = nullptr) const;
    // The signature of an objectless reference's member, "" otherwise.
    QString GetQuickInfoText(const FormaterReference& reference) const;
    // Shows the tip for the reference at the caret; the command (bAtCaret
    // false) also tries the identifiers to the left, so it finds the call
    // whose argument list holds the caret. Without a text the tip is hidden.
    void QuickInfo(bool bAtCaret);
    void HideTip();
    CHHTipWnd* Tip() const { return m_pTip; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnCaretMoved();
    void OnKey(QKeyEvent* e);
    void OnKeyHandled(QKeyEvent* e);
    static bool IsTipRequest(const QKeyEvent* e);

    CHHScriptEdit& m_edit;
    QPointer<CHHTipWnd> m_pTip;
    bool m_bTipRequested = false;
};

// Gives the control its quick-info tip and the Quick Info command.
CHHQuickInfo* AttachQuickInfo(CHHScriptEdit& edit);
