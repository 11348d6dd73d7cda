#pragma once
// The script editor's text area: a plain text control that colours its text
// through a language formatter, recolouring only the lines an edit touched
// (a line's colours depend on its text and on whether a block comment is open
// where it begins, which each line keeps as its state), recases keywords as
// they are typed once the caret has left the word, keeps auto-indent and tab
// stops, and records every edit in its own undo history of whole-text
// snapshots (the document's own undo is off). Consecutive typing and deleting
// continue one undo step; Tab, Enter and Space end it.
//
// Every change of the text arrives through QTextDocument::contentsChange
// (position, removed, added); the control keeps a copy of the text as it was
// before, which the undo snapshots take. Edits the user starts (keys, paste,
// cut, drop) are announced first: the announcement sets the edit kind and
// lets a derived control refuse edits outside its editable range.
//
// CHHScriptEdit (ScriptEdit.h) adds the editable range.

#include "platform/CmdTarget.h"
#include "scripting/editor/EditOptions.h"
#include "scripting/editor/ScriptEditRules.h"
#include "scripting/editor/UndoManager.h"

#include <QPlainTextEdit>
#include <QTextCharFormat>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class CHHFormater;
class CHHSyntaxEdit;
class QMenu;
class QPrinter;
class QTextBlock;

// One undo step: the whole text and selection before the edit; the text and
// selection after it are taken when the step is undone.
class CHHTextSnapshotRecord : public CHHUndoRecord {
public:
    CHHTextSnapshotRecord(CHHSyntaxEdit* edit, QString textBefore, int selStart, int selEnd);

    bool Do() override { return true; }
    bool Undo() override;
    bool Redo() override;

private:
    void Restore(const QString& text, int anchor, int position);

    CHHSyntaxEdit* m_pEdit;
    int m_nSelBeforeStart, m_nSelBeforeEnd;
    QString m_strTextBefore;
    int m_nSelAfterStart = 0, m_nSelAfterEnd = 0;
    QString m_strTextAfter;
};

class CHHSyntaxEdit : public QPlainTextEdit, public CCmdTarget {
    Q_OBJECT
public:
    explicit CHHSyntaxEdit(QWidget* parent = nullptr);
    ~CHHSyntaxEdit() override;

    // Applies the default settings (auto-indent, keyword case and colouring on,
    // the default colours, tab size 4, "Courier New" at 13 pixels). Saved
    // settings are the options' business.
    virtual bool Initialize(bool bLoadSettings);
    // The options dialog on the control's settings; after OK the control
    // takes them and true is returned (EditOptionsDlg.cpp).
    virtual bool OptionsDialog();
    // The settings in a section of the program's profile (nullptr:
    // "ScriptEditor"); LoadSettings is false, changing nothing, when none were
    // saved there (EditOptionsDlg.cpp).
    void SaveSettings(const char* section = nullptr);
    bool LoadSettings(const char* section = nullptr);
    ScriptEditSettings GetSettings() const;
    void ApplySettings(const ScriptEditSettings& settings);
    // Block operations on the selected lines, each one undo step; false when
    // the selection is empty.
    virtual bool IndentSelection();
    virtual bool OutdentSelection();
    virtual bool CommentSelection();
    virtual bool UncommentSelection();
    // The caret to the start of line (0-based) plus column characters.
    virtual void GoTo(int line, int column);
    // The formatter's first line-comment marker, "" without formatter.
    virtual QString GetCommentPrefix() const;
    virtual bool ApplyKeywordCase(std::u16string& word, std::uint16_t wordClass) const;
    // Announces the caret position (StatusPaneText).
    virtual void UpdateStatusPane();
    // The caret moved to another line (0-based line, character position).
    virtual void OnLineChanged(int line, int position);
    // A change of the text after loading: a deletion of start..end or an
    // insertion of end - start characters at start.
    virtual void OnTextChanged(bool isDelete, int start, int end);
    virtual void SetBookmark(int line);
    // Opens an undo step with the text and selection as they were before the
    // edit that is being recorded.
    virtual void RecordUndo(int start, int end, int kind);
    // Whether an announced edit of a..b is refused.
    virtual bool IsProtectedEdit(ScriptEditAction action, int a, int b);
    // Cuts the selection down to the editable text before an edit.
    virtual void ClampSelectionToEditable(ScriptEditAction reason);
    virtual void CustomizeContextMenu(QMenu* menu);
    virtual void NotifyModified(bool bModified);

    // The language formatter (not owned); nullptr: no colouring, no comment
    // prefix, no keyword case.
    void SetFormatter(CHHFormater* formatter) { m_pFormatter = formatter; }
    CHHFormater* GetFormatter() const { return m_pFormatter; }

    // Replaces the whole text (line ends CR LF, CR or LF) and colours it; no
    // undo step, no modified flag, no keyword casing.
    void SetText(const QString& text);
    // The text of start..end (end -1: to the end), lines ending in '\n'.
    QString GetText(int start = 0, int end = -1) const;
    // The whole text as GetText() gives it, without building it anew (the
    // copy the control keeps of its text).
    const QString& CurrentText() const { return m_strShadow; }
    // Sets the text again (recolouring it with the current settings) and
    // keeps the selection.
    void ReapplyText();

    // Colour entries 0..10; others are ignored. Applied by the next colouring.
    void SetColor(int index, std::uint32_t rgb, bool bold, bool italic);
    ScriptColourEntry GetColor(int index) const;
    // face "" means "Courier New"; height is a font height in pixels with the
    // sign of a LOGFONT height, 0 meaning -13.
    void SetFont(const QString& face, int height);
    // 0..20 characters; others (and the current size) are ignored.
    void SetTabSize(int n);
    int GetTabSize() const { return m_nTabSize; }
    void SetAutoIndent(bool on) { m_bAutoIndent = on; }
    bool GetAutoIndent() const { return m_bAutoIndent; }
    void SetKeywordCase(bool on) { m_bKeywordCase = on; }
    bool GetKeywordCase() const { return m_bKeywordCase; }
    void SetSyntaxColoring(bool on) { m_bSyntaxColoring = on; }
    bool GetSyntaxColoring() const { return m_bSyntaxColoring; }

    // (column, line), both 1-based, as last computed.
    std::pair<int, int> GetCaretPosition() const { return {m_nCaretColumn, m_nCaretLine}; }
    // Nested redraw suspension: drawing stops at the first call and resumes
    // (with a full repaint) when the last one is undone.
    void SuspendRedraw(bool bCountOnly = false);
    void ResumeRedraw();
    int RedrawNesting() const { return m_nRedrawNesting; }
    // Set by every accepted change of the text after loading.
    bool IsModified() const { return m_bModified; }

    CHHUndoManager& UndoHistory() { return m_undo; }
    bool Undo();
    bool Redo();
    void Cut();
    void CopySelection();
    void Paste();

    // Page Setup with the application's printer: the control's margins go into
    // it, and after OK come back as the control's and the process-wide margins.
    void PageSetup();
    ScriptPageMargins GetPageMargins() const { return m_margins; }
    void PutPageMargins(QPrinter& printer) const;
    void TakePageMargins(const QPrinter& printer);

    // Recolours the lines holding start..end-1 (and the lines after them while
    // their block-comment state changes); a keyword run the caret has left is
    // recased, one it is in becomes the pending case word.
    void ColourRange(int start, int end, bool bCheckParagraphs = false);
    void RecolourLines(int a, int b, bool bCheckParagraphs = false);
    // The colour entry the character at position is shown in.
    int ColourIndexAt(int position) const;
    // The word whose keyword casing waits for the caret to leave it.
    std::optional<std::pair<int, int>> PendingCaseWord() const;

    // The context menu with its items' states brought up to date.
    QMenu* CreateContextMenu();

    bool ExecuteCommand(int id) override;
    bool UpdateCommand(CCmdUI& ui) override;
    bool HasCommandHandler(int id) const override;

signals:
    // "Ln %d, Col %d" while the control has the focus, "" otherwise.
    void StatusPaneText(const QString& text);
    void ModifiedFlagSet();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    // Replaces start..end with text as an edit of the kind (announced first);
    // false when it was refused.
    bool ReplaceRange(int start, int end, const QString& text, int kind, ScriptEditAction action);
    // Announces an edit of a..b: false (with a beep) when it is refused.
    bool AnnounceEdit(int kind, ScriptEditAction action, int a, int b);
    std::pair<int, int> Selection() const;
    int TextLength() const;

    int m_nMenuId = 28165;

private:
    struct PendingWord {
        int start;
        int end;
        std::uint16_t cls;
    };

    void OnContentsChange(int position, int removed, int added);
    void OnSelectionChange();
    void SettlePendingWord();
    // Colours the blocks first..last and those after them whose state changes.
    void ColourBlocks(const QTextBlock& first, const QTextBlock& last);
    // The classes of the characters of start..end.
    std::vector<std::uint16_t> ClassesOf(int start, int end);
    void ApplyCaseCandidates(int start, int end, int caret, bool caretIsEmpty);
    void ReplaceWithCase(int start, int end, std::uint16_t cls);
    void RebuildFormats();
    void ApplyTabStops();
    bool ChangeLineStarts(bool bComment, bool bAdd);
    void DeleteOne(bool forward);
    void TypeEnter();
    QString ShadowText(int start, int end) const;

    CHHFormater* m_pFormatter = nullptr;
    ScriptLineClassifier m_classifier;
    bool m_bModified = false;
    int m_nTabSize = 0;
    bool m_bKeywordCase = true;
    bool m_bAutoIndent = true;
    bool m_bSyntaxColoring = true;
    ScriptColourTable m_colours;
    std::array<QTextCharFormat, kScriptColourCount> m_formats;
    QString m_strFontFace;
    int m_nFontHeight = -13;
    int m_nRedrawNesting = 0;
    bool m_bRedrawSuspended = false;
    bool m_bBusy = false;
    bool m_bFormatting = false;
    bool m_bLoading = false;
    bool m_bColouringOff = false;
    bool m_bGroupRecorded = false;
    bool m_bInGroup = false;
    int m_nEditKind = kScriptEditNone;
    bool m_bEndsUndoStep = false;
    std::optional<PendingWord> m_pending;
    int m_nCaretLineSeen = -1;
    int m_nCaretColumn = 1, m_nCaretLine = 1;
    std::pair<int, int> m_lastSelection{0, 0};
    std::pair<int, int> m_selectionBeforeEdit{0, 0};
    ScriptUndoStep m_lastUndo;
    CHHUndoManager m_undo;
    ScriptPageMargins m_margins;
    // The text as the control last saw it, lines ending in '\n'.
    QString m_strShadow;
    QString m_strUndoBefore;
};
