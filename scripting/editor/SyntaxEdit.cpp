/*
 * Implements the script editor's text control: colouring per line, keyword recasing, snapshot
 * undo, block indent and comment, and page margins. Most edits are first announced through
 * AnnounceEdit, which asks whether the range is protected and notes the edit's kind; the document
 * then reports the change to OnContentsChange. That handler brings the shadow copy of the text up
 * to date, records undo where a new step begins, and recolours the touched lines. The flags
 * m_bLoading, m_bBusy and m_bFormatting tell it that a change comes from the control itself, so
 * they must be set around such changes. Selection changes finish a keyword that was waiting for
 * the caret to leave it, and feed the status text.
 */
#include "scripting/editor/SyntaxEdit.h"

#include "app/ApplicationPrinter.h"
#include "document/GyroluxDoc.h"
#include "platform/FixedPitchFont.h"
#include "platform/WaitCursor.h"
#include "scripting/editor/ScriptEditIds.h"
#include "scripting/languages/Formater.h"
#include "view2d/GyroluxView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// The colour entry a format was made for.
constexpr int kSyntaxEditEntryProperty = QTextFormat::UserProperty + 1;

// Block states: a block comment is open at the end of the line, or not.
constexpr int kSyntaxEditNoComment = 0;
// A block that was never coloured has Qt's state -1, which equals neither value, so ColourBlocks
// sees its first state as a change.
constexpr int kSyntaxEditInComment = 1;

// CR LF goes first: replacing single CRs before it would turn each pair into two line feeds and
// double the lines.
QString SyntaxEditLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The size is passed along, so a null character inside the text does not cut it short.
std::u16string SyntaxEditU16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

QString SyntaxEditQString(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// ---------------------------------------------------------------------------
// Undo steps

CHHTextSnapshotRecord::CHHTextSnapshotRecord(CHHSyntaxEdit* edit, QString textBefore, int selStart, int selEnd)
    : m_pEdit(edit), m_nSelBeforeStart(selStart), m_nSelBeforeEnd(selEnd), m_strTextBefore(std::move(textBefore))
{
}

// The text and selection after the edit are taken here, when the step is undone, and not when it
// is recorded. Until then a record holds just the text before, and one record can cover a whole
// run of typing.
bool CHHTextSnapshotRecord::Undo()
{
    const QTextCursor now = m_pEdit->textCursor();
    m_nSelAfterStart = now.selectionStart();
    m_nSelAfterEnd = now.selectionEnd();
    m_strTextAfter = m_pEdit->GetText();
    // The caret at the end of the selection before.
    Restore(m_strTextBefore, m_nSelBeforeStart, m_nSelBeforeEnd);
    return true;
}

// Relies on Undo having run first, since that is what fills m_strTextAfter and the selection
// after.
bool CHHTextSnapshotRecord::Redo()
{
    // The caret at the start of the selection after.
    Restore(m_strTextAfter, m_nSelAfterEnd, m_nSelAfterStart);
    return true;
}

// Goes through SetText, whose m_bLoading flag keeps the replacement from being recorded as a new
// edit. Both positions are clamped to the text, as setPosition does not accept one outside the
// document.
void CHHTextSnapshotRecord::Restore(const QString& text, int anchor, int position)
{
    m_pEdit->SetText(text);
    const int n = static_cast<int>(text.size());
    QTextCursor c = m_pEdit->textCursor();
    c.setPosition(std::clamp(anchor, 0, n));
    c.setPosition(std::clamp(position, 0, n), QTextCursor::KeepAnchor);
    m_pEdit->setTextCursor(c);
    m_pEdit->ensureCursorVisible();
}

// ---------------------------------------------------------------------------
// Construction and settings

CHHSyntaxEdit::CHHSyntaxEdit(QWidget* parent)
    : QPlainTextEdit(parent), m_colours(DefaultScriptColours()), m_margins(ScriptDefaultPageMargins())
{
    setObjectName(QStringLiteral("1001"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    // Undo is kept as snapshots in m_undo, so Qt's own undo history is switched off; with both
    // running, one edit would be held in two histories.
    document()->setUndoRedoEnabled(false);
    // The formats must exist before any text is coloured, as ColourBlocks copies them from
    // m_formats.
    RebuildFormats();
    connect(document(), &QTextDocument::contentsChange, this, &CHHSyntaxEdit::OnContentsChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CHHSyntaxEdit::OnSelectionChange);
    connect(this, &QPlainTextEdit::selectionChanged, this, &CHHSyntaxEdit::OnSelectionChange);

    // Shared by Cut, Copy and the four line commands, which all need a selection.
    const auto hasSelection = [this](CCmdUI& ui) { ui.Enable(textCursor().hasSelection()); };
    OnCommand(ID_SCRIPTEDIT_CUT, [this] { Cut(); });
    OnUpdate(ID_SCRIPTEDIT_CUT, hasSelection);
    OnCommand(ID_SCRIPTEDIT_COPY, [this] { CopySelection(); });
    OnUpdate(ID_SCRIPTEDIT_COPY, hasSelection);
    OnCommand(ID_SCRIPTEDIT_PASTE, [this] { Paste(); });
    OnUpdate(ID_SCRIPTEDIT_PASTE, [](CCmdUI& ui) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ui.Enable(data && data->hasText());
    });
    OnCommand(ID_SCRIPTEDIT_PAGE_SETUP, [this] { PageSetup(); });
    OnCommand(ID_SCRIPTEDIT_INDENT, [this] { IndentSelection(); });
    OnCommand(ID_SCRIPTEDIT_OUTDENT, [this] { OutdentSelection(); });
    OnCommand(ID_SCRIPTEDIT_COMMENT, [this] { CommentSelection(); });
    OnCommand(ID_SCRIPTEDIT_UNCOMMENT, [this] { UncommentSelection(); });
    // One handler serves the whole id range, so the ids of the indent, outdent, comment and
    // uncomment commands have to lie between these two, and an id put between them gets this rule
    // as well.
    OnUpdateRange(ID_SCRIPTEDIT_INDENT, ID_SCRIPTEDIT_UNCOMMENT, hasSelection);
    OnCommand(ID_SCRIPTEDIT_OPTIONS, [this] {
        if (OptionsDialog())
            SaveSettings(nullptr);
    });
}

CHHSyntaxEdit::~CHHSyntaxEdit()
{
    // The document still lives while the base class is torn down. Without this, a late
    // contentsChange could reach OnContentsChange after this class's members are gone.
    disconnect(document(), nullptr, this, nullptr);
}

bool CHHSyntaxEdit::Initialize(bool bLoadSettings)
{
    // The defaults first, so that saved settings lacking a value keep them.
    m_bAutoIndent = true;
    m_bKeywordCase = true;
    m_bSyntaxColoring = true;
    // Set before SetFont, which takes bold and italic from colour entry 0.
    m_colours = DefaultScriptColours();
    SetFont(QString(), -13);
    SetTabSize(4);
    if (bLoadSettings)
        LoadSettings(nullptr);
    return true;
}

// Only stores the entry, with bits above the low 24 dropped (0xFF112233 becomes 0x112233). The
// text keeps its look until RebuildFormats runs and the lines are coloured again, which SetText
// and so ReapplyText do. An index out of range is ignored.
void CHHSyntaxEdit::SetColor(int index, std::uint32_t rgb, bool bold, bool italic)
{
    if (index < 0 || index >= kScriptColourCount)
        return;
    m_colours[static_cast<std::size_t>(index)] = {rgb & 0xFFFFFF, bold ? 1 : 0, italic ? 1 : 0};
}

ScriptColourEntry CHHSyntaxEdit::GetColor(int index) const
{
    if (index < 0 || index >= kScriptColourCount)
        return {};
    return m_colours[static_cast<std::size_t>(index)];
}

void CHHSyntaxEdit::RebuildFormats()
{
    for (int i = 0; i < kScriptColourCount; ++i) {
        const ScriptColourEntry& e = m_colours[static_cast<std::size_t>(i)];
        QTextCharFormat f;
        f.setForeground(QColor(QRgb(0xFF000000u | e.rgb)));
        f.setFontWeight(e.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(e.italic != 0);
        // The entry's index travels with the format so that ColourIndexAt can read it back from a
        // laid range, even where two entries look the same.
        f.setProperty(kSyntaxEditEntryProperty, i);
        m_formats[static_cast<std::size_t>(i)] = f;
    }
    // Entry 0 is the base format of all text.
    QPalette p = palette();
    // ColourBlocks lays no range for entry 0, so plain text gets its colour from the palette.
    p.setColor(QPalette::Text, QColor(QRgb(0xFF000000u | m_colours[0].rgb)));
    setPalette(p);
}

// An empty face means Courier New and height 0 means -13. The members keep the face and the signed
// height as chosen, while the font is made from the absolute value, at least 1: -13 asks for 13.
// Bold and italic come from colour entry 0, so a change of that entry needs another call to show
// in plain text. m_bBusy keeps a change reported because of the font from being recorded as a
// user's edit.
void CHHSyntaxEdit::SetFont(const QString& face, int height)
{
    const QScopedValueRollback<bool> busy(m_bBusy, true);
    m_strFontFace = face.isEmpty() ? QStringLiteral("Courier New") : face;
    m_nFontHeight = height == 0 ? -13 : height;
    // The face as chosen (and saved); where the machine maps it onto a font
    // that is not fixed pitch, a fixed-pitch family stands in for it.
    QFont f = FixedPitchFont(std::max(1, std::abs(m_nFontHeight)), m_strFontFace);
    f.setBold(m_colours[0].bold != 0);
    f.setItalic(m_colours[0].italic != 0);
    setFont(f);
    document()->setDefaultFont(f);
    ApplyTabStops();
}

// Sizes outside 0 to 20 are ignored and the old one stays.
void CHHSyntaxEdit::SetTabSize(int n)
{
    if (n < 0 || n > 20 || n == m_nTabSize)
        return;
    m_nTabSize = n;
    ApplyTabStops();
}

void CHHSyntaxEdit::ApplyTabStops()
{
    const QFontMetricsF metrics(font());
    // The stop distance follows the current font, so SetFont calls this as well. With an average
    // width of 8 and tab size 4 the stops are 32 apart; tab size 0 would give 0 and is raised to
    // 1.
    setTabStopDistance(std::max(1.0, m_nTabSize * metrics.averageCharWidth()));
}

// ---------------------------------------------------------------------------
// Text

int CHHSyntaxEdit::TextLength() const
{
    // characterCount includes the final paragraph separator: for "ab" it is 3 and the length is 2.
    return std::max(0, document()->characterCount() - 1);
}

// The start is never after the end, whichever side the caret is on; an empty selection gives the
// caret position twice.
std::pair<int, int> CHHSyntaxEdit::Selection() const
{
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd()};
}

// Reads the shadow copy, which OnContentsChange brings up to date. Until it has done so for a
// change, this is the only source of the text that was just removed.
QString CHHSyntaxEdit::ShadowText(int start, int end) const
{
    return m_strShadow.mid(start, end - start);
}

// Replaces the whole text without making an undo step or setting the modified flag. The undo list
// is left alone, which matters because undo and redo themselves come through here.
void CHHSyntaxEdit::SetText(const QString& text)
{
    // With this set OnContentsChange returns at once, so the shadow text, the colours and the
    // remembered selection are all set by hand below.
    const QScopedValueRollback<bool> loading(m_bLoading, true);
    const GyWaitCursor wait;
    SuspendRedraw();
    // The waiting keyword is held as positions in the old text, which mean nothing in the new one.
    m_pending.reset();
    // The next typing must not be joined to a step made on the old text.
    m_lastUndo = ScriptUndoStep();
    const QString lines = SyntaxEditLines(text);
    {
        const QScopedValueRollback<bool> busy(m_bBusy, true);
        setPlainText(lines);
        document()->setUndoRedoEnabled(false);
    }
    m_strShadow = lines;
    RebuildFormats();
    const bool keywordCase = m_bKeywordCase;
    m_bKeywordCase = false;
    ColourBlocks(document()->firstBlock(), document()->lastBlock());
    m_bKeywordCase = keywordCase;
    // OnSelectionChange ignored the caret's move during the load, so the selections that the next
    // comparison and the next undo record use are renewed here.
    m_selectionBeforeEdit = m_lastSelection = Selection();
    ResumeRedraw();
}

// A negative end means the end of the text, and other positions are clamped into it. Qt marks line
// breaks in selected text with U+2029; each is replaced by one line feed, so offsets in the result
// match document positions.
QString CHHSyntaxEdit::GetText(int start, int end) const
{
    const int n = TextLength();
    start = std::clamp(start, 0, n);
    end = end < 0 ? n : std::clamp(end, start, n);
    QTextCursor c(document());
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return s;
}

// Lays the present text again so that changed colours or settings show. Anchor and caret are kept
// apart, so a selection made backwards stays backwards.
void CHHSyntaxEdit::ReapplyText()
{
    const QTextCursor c = textCursor();
    const int anchor = c.anchor(), position = c.position();
    SetText(GetText());
    QTextCursor restored(document());
    const int n = TextLength();
    restored.setPosition(std::min(anchor, n));
    restored.setPosition(std::min(position, n), QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

// Calls nest and painting returns with the last ResumeRedraw: after two suspends the first resume
// only lowers the count to 1, and the second repaints. With bCountOnly the call is counted but
// does not itself stop painting.
void CHHSyntaxEdit::SuspendRedraw(bool bCountOnly)
{
    ++m_nRedrawNesting;
    if (!bCountOnly && !m_bRedrawSuspended) {
        viewport()->setUpdatesEnabled(false);
        m_bRedrawSuspended = true;
    }
}

void CHHSyntaxEdit::ResumeRedraw()
{
    // A resume without a matching suspend is ignored, so the count cannot go below zero.
    if (m_nRedrawNesting <= 0)
        return;
    if (--m_nRedrawNesting == 0 && m_bRedrawSuspended) {
        m_bRedrawSuspended = false;
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
}

// Both numbers are 0-based. A negative line means the first, and a line past the end means the end
// of the text. The column is clamped to the whole text and not to the line: column 10 on a
// 4-character line lands in the lines below it, if there are any.
void CHHSyntaxEdit::GoTo(int line, int column)
{
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line));
    const int start = block.isValid() ? block.position() : TextLength();
    QTextCursor c(document());
    c.setPosition(std::clamp(start + column, 0, TextLength()));
    setTextCursor(c);
    ensureCursorVisible();
}

// ---------------------------------------------------------------------------
// Hooks of derived controls

QString CHHSyntaxEdit::GetCommentPrefix() const
{
    // Without a formatter the prefix is empty.
    return m_pFormatter ? SyntaxEditQString(m_pFormatter->GetLineComment1()) : QString();
}

bool CHHSyntaxEdit::ApplyKeywordCase(std::u16string& word, std::uint16_t wordClass) const
{
    return m_pFormatter && m_pFormatter->ApplyKeywordCase(word, wordClass);
}

void CHHSyntaxEdit::UpdateStatusPane()
{
    // Without focus an empty string goes out, which clears the pane when the control is left.
    emit StatusPaneText(hasFocus() ? QStringLiteral("Ln %1, Col %2").arg(m_nCaretLine).arg(m_nCaretColumn)
                                   : QString());
}

void CHHSyntaxEdit::OnLineChanged(int /*line*/, int /*position*/) {}

void CHHSyntaxEdit::OnTextChanged(bool /*isDelete*/, int start, int end)
{
    if (m_bLoading || start == end)
        return;
    m_bModified = true;
    NotifyModified(true);
}

void CHHSyntaxEdit::SetBookmark(int /*line*/) {}

// Stores the whole text before the edit with the selection of that time, so the range and kind are
// not needed here. It depends on m_strUndoBefore, which OnContentsChange fills just before the
// call and clears after it.
void CHHSyntaxEdit::RecordUndo(int /*start*/, int /*end*/, int /*kind*/)
{
    m_undo.AddRecord(std::make_unique<CHHTextSnapshotRecord>(this, m_strUndoBefore, m_selectionBeforeEdit.first,
                                                             m_selectionBeforeEdit.second));
}

// By default no edit is refused. An override that returns true makes AnnounceEdit beep and reject
// the edit before the text is touched.
bool CHHSyntaxEdit::IsProtectedEdit(ScriptEditAction /*action*/, int /*a*/, int /*b*/)
{
    return false;
}

void CHHSyntaxEdit::ClampSelectionToEditable(ScriptEditAction /*reason*/) {}

void CHHSyntaxEdit::CustomizeContextMenu(QMenu* /*menu*/) {}

// The search ends at the first view found, even if that view has no document. In a window without
// such a view only the signal goes out, and that only when the flag is being set.
void CHHSyntaxEdit::NotifyModified(bool bModified)
{
    // The document of the nearest view around the control takes the flag.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<CGyroluxView*>(w)) {
            if (CGyroluxDoc* doc = view->GetDocument())
                doc->SetModifiedFlag(bModified);
            break;
        }
    }
    if (bModified)
        emit ModifiedFlagSet();
}

// ---------------------------------------------------------------------------
// The edit pipeline

bool CHHSyntaxEdit::AnnounceEdit(int kind, ScriptEditAction action, int a, int b)
{
    // The control's own changes, made while busy or loading, are not asked about; only edits from
    // outside can be refused.
    if (!m_bBusy && !m_bLoading && IsProtectedEdit(action, a, b)) {
        QApplication::beep();
        return false;
    }
    // OnContentsChange reads the kind and resets it. Callers reset it too, because an edit that
    // changes nothing brings no notification and the kind would stick to the next, unrelated
    // change.
    m_nEditKind = kind;
    return true;
}

// Replaces, inserts (start equal to end) or deletes (empty text). insertText removes the selection
// and inserts in one edit, so OnContentsChange hears of one change. The caret ends after the new
// text. False means the edit was refused and nothing changed.
bool CHHSyntaxEdit::ReplaceRange(int start, int end, const QString& text, int kind, ScriptEditAction action)
{
    if (!AnnounceEdit(kind, action, start, end))
        return false;
    QTextCursor c = textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.insertText(SyntaxEditLines(text));
    setTextCursor(c);
    m_nEditKind = kScriptEditNone;
    return true;
}

void CHHSyntaxEdit::OnContentsChange(int position, int removed, int added)
{
    // Laying formats is no edit, and SetText renews the shadow text itself.
    if (m_bFormatting || m_bLoading)
        return;
    const int length = TextLength();
    // The change as the shadow text sees it (the document may count its final
    // paragraph separator).
    position = std::clamp(position, 0, static_cast<int>(m_strShadow.size()));
    removed = std::clamp(removed, 0, static_cast<int>(m_strShadow.size()) - position);
    added = std::clamp(added, 0, length - position);
    // The same characters in the same place mean that nothing was typed; going on would make an
    // undo step for a mere change of look.
    if (removed == added && !m_bBusy && GetText(position, position + added) == ShadowText(position, position + removed))
        return;  // formats only
    // The old text has to be saved before the next line overwrites it, as RecordUndo stores it.
    m_strUndoBefore = m_strShadow;
    m_strShadow.replace(position, removed, GetText(position, position + added));
    // If the piecewise update does not give the document's length, the whole text is read again;
    // later positions are used in both and must agree.
    if (m_strShadow.size() != length)
        m_strShadow = GetText();
    // A change made by the control itself, such as recasing a keyword, gets its colours but no
    // undo step and no modified flag.
    if (m_bBusy) {
        ColourBlocks(document()->findBlock(position), document()->findBlock(position + added));
        return;
    }

    const int kind = m_nEditKind;
    const int start = position, end = position + removed;
    // Set by a space, a tab or Enter. With the last kind cleared, the comparison below does not
    // see the typing that went before.
    if (m_bEndsUndoStep) {
        m_lastUndo.kind = kScriptEditNone;
        m_bEndsUndoStep = false;
    }
    const bool continues = ContinuesScriptUndoStep(m_lastUndo, kind, start, end);
    m_lastUndo = {kind, start, end};
    // Inside a group only the first change records a snapshot, which holds the text before the
    // whole operation. Outside one a snapshot is taken when the change does not continue the last
    // step.
    if (m_bInGroup ? !m_bGroupRecorded : !continues) {
        RecordUndo(start, end, kind);
        m_bGroupRecorded = m_bInGroup;
    }
    m_strUndoBefore.clear();

    // The pending word moves with the text; the caret may have left it.
    if (m_pending) {
        // A change wholly before the waiting word shifts it: for a word at 10 to 13, inserting 2
        // characters at 4 gives 12 to 15. A change that reaches into the word drops it, and one at
        // or after its end leaves it in place.
        if (position + removed <= m_pending->start) {
            m_pending->start += added - removed;
            m_pending->end += added - removed;
        } else if (position < m_pending->end) {
            m_pending.reset();
        }
    }
    SettlePendingWord();

    // Lines changed by an edit of the paste kind are coloured but keep the case of their keywords.
    RecolourLines(position, position + added, kind == kScriptEditPaste);
    // A join of lines: the line after the joined one was coloured from the
    // state of the line that is gone.
    if (removed > 0 && !m_bColouringOff) {
        const QTextBlock after = document()->findBlock(position + added).next();
        ColourBlocks(after, after);
    }
    if (added < removed)
        OnTextChanged(true, position, position + removed - added);
    else
        OnTextChanged(false, position, position + added - removed);
    m_nEditKind = kScriptEditNone;
    m_selectionBeforeEdit = Selection();
}

// The waiting word stays as long as an empty caret is inside it or at either edge. For a word at
// 10 to 13, caret 13 keeps it waiting; caret 14, or any selection, settles it. ColourRange then
// finds the caret outside and recases the word at once.
void CHHSyntaxEdit::SettlePendingWord()
{
    if (!m_pending)
        return;
    const auto [s, e] = Selection();
    if (s == e && m_pending->start <= s && s <= m_pending->end)
        return;
    const PendingWord word = *m_pending;
    m_pending.reset();
    ColourRange(word.start, word.end);
}

void CHHSyntaxEdit::OnSelectionChange()
{
    // The control moves the caret while it recases and puts it back; those moves are not the
    // user's.
    if (m_bBusy || m_bFormatting)
        return;
    const auto [s, e] = Selection();
    SettlePendingWord();
    const QTextCursor c = textCursor();
    if (!m_bLoading && s == e) {
        const int line = c.blockNumber();
        if (line != m_nCaretLineSeen) {
            m_nCaretLineSeen = line;
            OnLineChanged(line, s);
        }
    }
    // The position shown is that of the end that moved. From 5-5 to 5-9 the start is unchanged, so
    // 9 is shown; from 5-5 to 3-5 the start differs, so 3 is shown.
    const int moving = s != m_lastSelection.first ? s : e;
    const QTextBlock block = document()->findBlock(moving);
    const int column = ScriptCaretColumn(SyntaxEditU16(block.text()), moving - block.position(), m_nTabSize);
    const int line = block.blockNumber() + 1;
    if (column != m_nCaretColumn || line != m_nCaretLine) {
        m_nCaretColumn = column;
        m_nCaretLine = line;
        UpdateStatusPane();
    }
    m_lastSelection = {s, e};
    // The next undo record stores this as the selection to go back to.
    m_selectionBeforeEdit = {s, e};
}

// ---------------------------------------------------------------------------
// Colouring

void CHHSyntaxEdit::ColourBlocks(const QTextBlock& first, const QTextBlock& last)
{
    // Colours the lines from first to last and goes on below them while the comment state at the
    // line ends keeps changing. The state of the line before first is taken as correct, so lines
    // are to be coloured from the top down.
    if (!first.isValid())
        return;
    // Keeps OnContentsChange and OnSelectionChange from reacting while formats are laid.
    const QScopedValueRollback<bool> formatting(m_bFormatting, true);
    // Without a formatter or with colouring off, the loop still runs: it removes old ranges and
    // resets the comment states.
    const bool colour = m_pFormatter && m_bSyntaxColoring;
    QTextBlock previous = first.previous();
    bool inComment = previous.isValid() && previous.userState() == kSyntaxEditInComment;
    const int lastNumber = last.isValid() ? last.blockNumber() : first.blockNumber();
    int dirtyFrom = -1, dirtyTo = -1;
    std::vector<std::uint16_t> classes;
    QList<QTextLayout::FormatRange> ranges;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QString text = block.text();
        const int n = static_cast<int>(text.size());
        bool open = false;
        ranges.clear();
        if (colour) {
            classes.assign(static_cast<std::size_t>(n), 0);
            open = m_classifier.Classify(*m_pFormatter, reinterpret_cast<const char16_t*>(text.utf16()), n,
                                         inComment, classes.data());
            // Neighbouring characters of one class become one range. Classes 1 1 1 0 2 2 form runs
            // at 0 (length 3), 3 (length 1) and 4 (length 2); a run whose colour entry is 0 gets
            // no range.
            for (int i = 0; i < n;) {
                int j = i + 1;
                while (j < n && classes[static_cast<std::size_t>(j)] == classes[static_cast<std::size_t>(i)])
                    ++j;
                const int index = ScriptColourIndex(classes[static_cast<std::size_t>(i)]);
                if (index != 0)
                    ranges.push_back({i, j - i, m_formats[static_cast<std::size_t>(index)]});
                i = j;
            }
        }
        QTextLayout* layout = block.layout();
        // Lines whose ranges are unchanged are not laid again, so typing a character usually
        // repaints little. One span from the first changed line to the last is marked at the end.
        if (layout && layout->formats() != ranges) {
            layout->setFormats(ranges);
            if (dirtyFrom < 0)
                dirtyFrom = block.position();
            dirtyTo = block.position() + block.length();
        }
        const int state = open ? kSyntaxEditInComment : kSyntaxEditNoComment;
        const int oldState = block.userState();
        // A QTextBlock is a handle, so the state set through this copy is stored in the document.
        QTextBlock(block).setUserState(state);
        inComment = open;
        if (block.blockNumber() >= lastNumber && oldState == state)
            break;
    }
    // Formats set on a layout do not by themselves make the document lay out and paint the lines
    // again.
    if (dirtyFrom >= 0)
        document()->markContentsDirty(dirtyFrom, dirtyTo - dirtyFrom);
}

// Gives one class per character from start up to, but not including, end; line breaks stay 0.
// Whole lines are classified, since a character's class depends on what stands before it in its
// line. The stored comment states must be current, so ColourBlocks has to run first.
std::vector<std::uint16_t> CHHSyntaxEdit::ClassesOf(int start, int end)
{
    std::vector<std::uint16_t> out(static_cast<std::size_t>(std::max(0, end - start)), 0);
    if (!m_pFormatter || end <= start)
        return out;
    std::vector<std::uint16_t> line;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const QString text = block.text();
        const int n = static_cast<int>(text.size());
        line.assign(static_cast<std::size_t>(n), 0);
        const QTextBlock previous = block.previous();
        m_classifier.Classify(*m_pFormatter, reinterpret_cast<const char16_t*>(text.utf16()), n,
                              previous.isValid() && previous.userState() == kSyntaxEditInComment, line.data());
        for (int i = 0; i < n; ++i) {
            const int p = block.position() + i;
            if (p >= start && p < end)
                out[static_cast<std::size_t>(p - start)] = line[static_cast<std::size_t>(i)];
        }
    }
    return out;
}

// Widens the range to whole lines, leaving out the last line's separator.
void CHHSyntaxEdit::RecolourLines(int a, int b, bool bCheckParagraphs)
{
    const QTextBlock first = document()->findBlock(a);
    const QTextBlock last = document()->findBlock(std::max(a, b));
    if (!first.isValid())
        return;
    const int end = last.isValid() ? last.position() + last.length() - 1 : TextLength();
    // An empty line would give an empty range, which ColourRange ignores. An empty line at 20 is
    // therefore passed as 20 to 21, so that its old state is renewed.
    ColourRange(first.position(), std::max(end, first.position() + 1), bCheckParagraphs);
}

void CHHSyntaxEdit::ColourRange(int start, int end, bool bCheckParagraphs)
{
    // ChangeLineStarts switches colouring off while it works and lays all its lines once at the
    // end.
    if (start >= end || m_bColouringOff)
        return;
    // Recasing below changes the document; while busy this is not taken for a user's edit.
    const QScopedValueRollback<bool> busy(m_bBusy, true);
    m_pending.reset();
    const auto [s, e] = Selection();
    // The end is exclusive, so the last block is the one holding the character before it. This
    // comes before the recasing, which reads the comment states set here.
    ColourBlocks(document()->findBlock(start), document()->findBlock(std::max(start, end - 1)));
    if (m_bKeywordCase && !bCheckParagraphs && m_pFormatter && m_bSyntaxColoring)
        ApplyCaseCandidates(start, std::min(end, TextLength()), s, s == e);
}

// Splits the range into runs of equal class and looks at the keyword runs among them. A word that
// the caret touches may still be in the making, so it is only remembered; SettlePendingWord
// recases it later.
void CHHSyntaxEdit::ApplyCaseCandidates(int start, int end, int caret, bool caretIsEmpty)
{
    if (end <= start)
        return;
    const std::vector<std::uint16_t> classes = ClassesOf(start, end);
    const bool bulk = end - start >= 2;
    std::vector<PendingWord> runs;
    for (int i = 0; i < end - start;) {
        int j = i + 1;
        while (j < end - start && classes[static_cast<std::size_t>(j)] == classes[static_cast<std::size_t>(i)])
            ++j;
        runs.push_back({start + i, start + j, classes[static_cast<std::size_t>(i)]});
        i = j;
    }
    // Of several runs only the last is kept: runs 0-3, 3-4 and 4-7 leave 4-7.
    if (bulk && runs.size() > 1)
        runs.erase(runs.begin(), runs.end() - 1);
    for (const PendingWord& run : runs) {
        if (!IsScriptCaseClass(run.cls))
            continue;
        if (caretIsEmpty && run.start <= caret && caret <= run.end) {
            // The casing is tried on a copy, to learn whether there is anything to wait for.
            std::u16string word = SyntaxEditU16(ShadowText(run.start, run.end));
            if (ApplyKeywordCase(word, run.cls))
                m_pending = run;
        } else {
            ReplaceWithCase(run.start, run.end, run.cls);
        }
    }
}

// Writes the recased word into the document without an undo step. The word must keep its length,
// as the user's anchor and caret are put back by position. Outside a change notification
// OnContentsChange has already updated the shadow text, and replacing it here writes the same
// characters again.
void CHHSyntaxEdit::ReplaceWithCase(int start, int end, std::uint16_t cls)
{
    std::u16string word = SyntaxEditU16(ShadowText(start, end));
    if (!ApplyKeywordCase(word, cls))
        return;
    const QScopedValueRollback<bool> busy(m_bBusy, true);
    const QTextCursor user = textCursor();
    const int anchor = user.anchor(), position = user.position();
    QTextCursor c(document());
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    const QString cased = SyntaxEditQString(word);
    c.insertText(cased);
    // The recasing keeps the length; the shadow follows at once (inside a
    // change notification the document reports no second change).
    m_strShadow.replace(start, end - start, cased);
    QTextCursor restored(document());
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(restored);
    // The recased characters keep their class; their formats are laid again.
    ColourBlocks(document()->findBlock(start), document()->findBlock(end));
}

// 0 stands for plain text, for which ColourBlocks lays no range, and for a position without a
// block or layout.
int CHHSyntaxEdit::ColourIndexAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || !block.layout())
        return 0;
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (offset >= r.start && offset < r.start + r.length)
            return r.format.property(kSyntaxEditEntryProperty).toInt();
    return 0;
}

std::optional<std::pair<int, int>> CHHSyntaxEdit::PendingCaseWord() const
{
    if (!m_pending)
        return std::nullopt;
    return std::make_pair(m_pending->start, m_pending->end);
}

// ---------------------------------------------------------------------------
// Keys, clipboard, drops

void CHHSyntaxEdit::keyPressEvent(QKeyEvent* e)
{
    // The undo and clipboard keys are caught first: Qt's own handling would not go through
    // AnnounceEdit or the snapshot undo. Tab, Enter, deletion and printable text follow, and
    // whatever is left goes to Qt.
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int key = e->key();

    if (alt && !ctrl && key == Qt::Key_Backspace) {
        shift ? Redo() : Undo();
        return;
    }
    if (ctrl && !alt) {
        if (key == Qt::Key_Z && !shift) {
            Undo();
            return;
        }
        if (key == Qt::Key_Y) {
            Redo();
            return;
        }
        if (key == Qt::Key_V) {
            Paste();
            return;
        }
        if (key == Qt::Key_X) {
            Cut();
            return;
        }
        // With Ctrl, Qt would delete up to a word boundary; here one character goes, or the
        // selection.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            DeleteOne(key == Qt::Key_Delete);
            return;
        }
    }
    // Catches the platform's other key sequences for these commands, such as Shift+Insert for
    // paste on Windows.
    if (e->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    if (e->matches(QKeySequence::Cut)) {
        Cut();
        return;
    }
    if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) {
        e->matches(QKeySequence::Undo) ? Undo() : Redo();
        return;
    }
    const auto [s, end] = Selection();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !ctrl) {
        if (s != end) {
            key == Qt::Key_Backtab || shift ? OutdentSelection() : IndentSelection();
            return;
        }
        ClampSelectionToEditable(ScriptEditAction::Typing);
        // Read again, because the call above may have moved the selection.
        const auto [a, b] = Selection();
        m_bEndsUndoStep = true;
        ReplaceRange(a, b, QStringLiteral("\t"), kScriptEditTyping, ScriptEditAction::Typing);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        TypeEnter();
        return;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !alt) {
        ClampSelectionToEditable(key == Qt::Key_Delete ? ScriptEditAction::DeleteKey : ScriptEditAction::Backspace);
        auto [a, b] = Selection();
        // Works out what Qt is about to delete, so that the protection check sees the right range.
        // Backspace at position 0 and Delete at the end of the text give an empty range and end
        // here.
        if (a == b) {
            if (key == Qt::Key_Backspace)
                a = std::max(0, a - 1);
            else
                b = std::min(TextLength(), b + 1);
        }
        if (a == b)
            return;
        if (!AnnounceEdit(kScriptEditDelete,
                          key == Qt::Key_Delete ? ScriptEditAction::DeleteKey : ScriptEditAction::Backspace, a, b))
            return;
        QPlainTextEdit::keyPressEvent(e);
        m_nEditKind = kScriptEditNone;
        return;
    }
    const QString text = e->text();
    // Control characters and shortcuts are excluded, so only text that will really be inserted is
    // announced as typing.
    if (!text.isEmpty() && !ctrl && !alt && text.at(0).isPrint()) {
        ClampSelectionToEditable(ScriptEditAction::Typing);
        const auto [a, b] = Selection();
        // A space starts a new undo step.
        if (text == QStringLiteral(" "))
            m_bEndsUndoStep = true;
        if (!AnnounceEdit(kScriptEditTyping, ScriptEditAction::Typing, a, b))
            return;
        QPlainTextEdit::keyPressEvent(e);
        m_nEditKind = kScriptEditNone;
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void CHHSyntaxEdit::TypeEnter()
{
    ClampSelectionToEditable(ScriptEditAction::Typing);
    const auto [a, b] = Selection();
    QString indent;
    // The indent is read before the edit, while the line is still whole, from the line where the
    // selection starts. A line with a tab and two spaces before its text passes on all three
    // characters.
    if (m_bAutoIndent) {
        const QString line = document()->findBlock(a).text();
        int n = 0;
        while (n < line.size() && (line.at(n) == QLatin1Char(' ') || line.at(n) == QLatin1Char('\t')))
            ++n;
        indent = line.left(n);
    }
    m_bEndsUndoStep = true;
    // If the line break is refused, no indent is inserted either.
    if (!ReplaceRange(a, b, QStringLiteral("\n"), kScriptEditTyping, ScriptEditAction::Enter))
        return;
    if (!indent.isEmpty()) {
        // The caret now stands at the start of the new line, which is where the indent belongs.
        const int caret = textCursor().position();
        ReplaceRange(caret, caret, indent, kScriptEditReplace, ScriptEditAction::Typing);
    }
    ensureCursorVisible();
}

// At either end of the text the range stays empty and nothing happens.
void CHHSyntaxEdit::DeleteOne(bool forward)
{
    ClampSelectionToEditable(forward ? ScriptEditAction::DeleteKey : ScriptEditAction::Backspace);
    auto [a, b] = Selection();
    if (a == b) {
        if (forward)
            b = std::min(TextLength(), b + 1);
        else
            a = std::max(0, a - 1);
    }
    if (a != b)
        ReplaceRange(a, b, QString(), kScriptEditReplace,
                     forward ? ScriptEditAction::DeleteKey : ScriptEditAction::Backspace);
}

void CHHSyntaxEdit::inputMethodEvent(QInputMethodEvent* e)
{
    // Only committed text enters the document; the text still being composed is merely displayed,
    // so it needs no check.
    if (!e->commitString().isEmpty()) {
        ClampSelectionToEditable(ScriptEditAction::Typing);
        const auto [a, b] = Selection();
        if (!AnnounceEdit(kScriptEditTyping, ScriptEditAction::Typing, a, b)) {
            e->ignore();
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(e);
    m_nEditKind = kScriptEditNone;
}

bool CHHSyntaxEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void CHHSyntaxEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    // Text dropped by the mouse (or pasted by the window system's selection)
    // is inserted plainly; the clipboard's paste goes through Paste.
    if (m_nEditKind == kScriptEditNone) {
        const auto [a, b] = Selection();
        if (!AnnounceEdit(kScriptEditPaste, ScriptEditAction::Other, a, b))
            return;
    }
    textCursor().insertText(SyntaxEditLines(source->text()));
    m_nEditKind = kScriptEditNone;
}

void CHHSyntaxEdit::dropEvent(QDropEvent* e)
{
    // The drop position is what gets checked, as the text goes there and not to the caret.
    const int p = cursorForPosition(e->position().toPoint()).position();
    if (!AnnounceEdit(kScriptEditPaste, ScriptEditAction::Other, p, p)) {
        e->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(e);
    m_nEditKind = kScriptEditNone;
}

void CHHSyntaxEdit::Cut()
{
    ClampSelectionToEditable(ScriptEditAction::Other);
    const auto [a, b] = Selection();
    // Announced before the copy, so a refused cut leaves the clipboard as it was.
    if (a == b || !AnnounceEdit(kScriptEditCut, ScriptEditAction::Cut, a, b))
        return;
    CopySelection();
    textCursor().removeSelectedText();
    m_nEditKind = kScriptEditNone;
}

void CHHSyntaxEdit::CopySelection()
{
    const auto [a, b] = Selection();
    // GetText supplies line feeds, where the cursor's own selected text would put U+2029 on the
    // clipboard.
    if (a != b)
        QApplication::clipboard()->setText(GetText(a, b));
}

void CHHSyntaxEdit::Paste()
{
    ClampSelectionToEditable(ScriptEditAction::Typing);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    const GyWaitCursor wait;
    SuspendRedraw();
    // Pasted text keeps its keyword case. The old setting returns when the function ends, after
    // ReplaceRange has coloured the lines.
    const QScopedValueRollback<bool> keywordCase(m_bKeywordCase, false);
    const auto [a, b] = Selection();
    ReplaceRange(a, b, text, kScriptEditReplace, ScriptEditAction::Typing);
    ResumeRedraw();
    ensureCursorVisible();
}

bool CHHSyntaxEdit::Undo()
{
    // Typing after an undo must record a snapshot of its own and not continue the step that was
    // last open.
    m_lastUndo = ScriptUndoStep();
    return m_undo.Undo(true);
}

bool CHHSyntaxEdit::Redo()
{
    m_lastUndo = ScriptUndoStep();
    return m_undo.Redo(true);
}

// ---------------------------------------------------------------------------
// Block indent and comment

bool CHHSyntaxEdit::IndentSelection()
{
    return ChangeLineStarts(false, true);
}

bool CHHSyntaxEdit::OutdentSelection()
{
    return ChangeLineStarts(false, false);
}

bool CHHSyntaxEdit::CommentSelection()
{
    return ChangeLineStarts(true, true);
}

bool CHHSyntaxEdit::UncommentSelection()
{
    return ChangeLineStarts(true, false);
}

// Changes the start of each line the selection touches, one ReplaceRange per line, and then
// selects these lines in full. Returns false when nothing is selected.
bool CHHSyntaxEdit::ChangeLineStarts(bool bComment, bool bAdd)
{
    const auto [s, e] = Selection();
    if (s == e)
        return false;
    QTextBlock first = document()->findBlock(s);
    QTextBlock last = document()->findBlock(e);
    if (last.blockNumber() > first.blockNumber() && e == last.position())
        last = last.previous();
    const int firstNumber = first.blockNumber(), lastNumber = last.blockNumber();
    const ScriptLineStartOp op = bComment ? (bAdd ? ScriptLineStartOp::Comment : ScriptLineStartOp::Uncomment)
                                          : (bAdd ? ScriptLineStartOp::Indent : ScriptLineStartOp::Outdent);
    const QString prefix = GetCommentPrefix();
    const QString insert = bComment ? (bAdd ? prefix : QString()) : (bAdd ? QStringLiteral("\t") : QString());
    const std::u16string prefix16 = SyntaxEditU16(prefix);

    // One snapshot for the whole operation: one undo step whatever the count
    // of lines.
    m_undo.BeginGroup();
    m_bInGroup = true;
    m_bGroupRecorded = false;
    SuspendRedraw();
    // Each replacement would otherwise recolour its line, and might recase keywords, in the middle
    // of the operation.
    m_bColouringOff = true;
    // Runs by line number because positions shift with each replacement, while the number of lines
    // stays the same.
    for (int number = firstNumber; number <= lastNumber; ++number) {
        const QTextBlock block = document()->findBlockByNumber(number);
        // Only the first 2047 characters are looked at, which is enough to find a change at the
        // line's start.
        const std::u16string line = SyntaxEditU16(block.text().left(2047));
        const auto range = ScriptLineStartRange(op, line, prefix16, m_nTabSize);
        // A line without a range, for instance one with nothing to remove, is left as it is.
        if (range)
            ReplaceRange(block.position() + range->first, block.position() + range->second, insert,
                         kScriptEditReplace, ScriptEditAction::Other);
    }
    m_bColouringOff = false;
    const QTextBlock newFirst = document()->findBlockByNumber(firstNumber);
    const QTextBlock newLast = document()->findBlockByNumber(lastNumber);
    // Taken after the loop, as the old positions no longer fit the changed text.
    const int selStart = newFirst.position();
    const int selEnd = newLast.position() + newLast.length() - 1;
    // Colours sit on line positions: the changed lines are laid again.
    ColourBlocks(newFirst, newLast);
    QTextCursor c(document());
    c.setPosition(selStart);
    c.setPosition(selEnd, QTextCursor::KeepAnchor);
    setTextCursor(c);
    ResumeRedraw();
    m_bInGroup = false;
    m_bGroupRecorded = false;
    // Typing that follows starts its own undo step.
    m_lastUndo = ScriptUndoStep();
    m_undo.EndGroup();
    return true;
}

// ---------------------------------------------------------------------------
// Page setup

void CHHSyntaxEdit::PutPageMargins(QPrinter& printer) const
{
    // The margins are converted to thousandths of an inch and divided by 1000 for the printer: 750
    // becomes 0.75 inch.
    const QMarginsF inches(ScriptMarginToThousandths(m_margins.left) / 1000.0,
                           ScriptMarginToThousandths(m_margins.top) / 1000.0,
                           ScriptMarginToThousandths(m_margins.right) / 1000.0,
                           ScriptMarginToThousandths(m_margins.bottom) / 1000.0);
    printer.setPageMargins(inches, QPageLayout::Inch);
}

void CHHSyntaxEdit::TakePageMargins(const QPrinter& printer)
{
    const QMarginsF m = printer.pageLayout().margins(QPageLayout::Inch);
    // Rounded rather than cut off, so 749.9999 thousandths count as 750.
    const auto twips = [](double inches) { return ScriptMarginToTwips(static_cast<int>(std::lround(inches * 1000))); };
    m_margins = {twips(m.left()), twips(m.top()), twips(m.right()), twips(m.bottom())};
    // The constructor copies this shared default, so editors opened later start with the margins
    // chosen here.
    ScriptDefaultPageMargins() = m_margins;
}

void CHHSyntaxEdit::PageSetup()
{
    QPrinter* printer = g_hookApplicationPrinter();
    if (!printer)
        return;
    // The printer belongs to the application and may carry other margins, so the editor's own are
    // set before the dialog shows them. They are read back only if the dialog is accepted.
    PutPageMargins(*printer);
    QPageSetupDialog dlg(printer, this);
    if (dlg.exec() == QDialog::Accepted)
        TakePageMargins(*printer);
}

// ---------------------------------------------------------------------------
// Commands, context menu, focus

bool CHHSyntaxEdit::ExecuteCommand(int id)
{
    // Undo and redo sent as commands go straight to m_undo and bypass Undo and Redo, so the step
    // is closed here too.
    if (id == ID_SCRIPTEDIT_UNDO || id == ID_SCRIPTEDIT_REDO)
        m_lastUndo = ScriptUndoStep();
    // The undo list is asked first and the control's own command table second; UpdateCommand and
    // HasCommandHandler keep the same order.
    return m_undo.ExecuteCommand(id) || CCmdTarget::ExecuteCommand(id);
}

bool CHHSyntaxEdit::UpdateCommand(CCmdUI& ui)
{
    return m_undo.UpdateCommand(ui) || CCmdTarget::UpdateCommand(ui);
}

bool CHHSyntaxEdit::HasCommandHandler(int id) const
{
    return m_undo.HasCommandHandler(id) || CCmdTarget::HasCommandHandler(id);
}

QMenu* CHHSyntaxEdit::CreateContextMenu()
{
    // The menu is a child of the control; a caller that wants it gone sooner has to delete it.
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::number(m_nMenuId));
    const std::pair<int, const char*> items[] = {
        {ID_SCRIPTEDIT_CUT, "Cu&t\tCtrl-X"}, {ID_SCRIPTEDIT_COPY, "&Copy\tCtrl-C"}, {ID_SCRIPTEDIT_PASTE, "&Paste\tCtrl-V"}};
    for (const auto& [id, text] : items) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::number(id));
        // The binding is copied into a named capture, since C++ before C++20 does not allow
        // capturing a structured binding directly.
        connect(action, &QAction::triggered, this, [this, id = id] { ExecuteCommand(id); });
    }
    CustomizeContextMenu(menu);
    // Runs after CustomizeContextMenu so that added entries are covered as well, provided their
    // object name is the command id. Entries without a numeric name, such as separators, are left
    // alone. A command that has no update handler is enabled if something can execute it.
    for (QAction* action : menu->actions()) {
        bool ok = false;
        const int id = action->objectName().toInt(&ok);
        if (!ok)
            continue;
        CCmdUI ui(id);
        if (UpdateCommand(ui))
            action->setEnabled(ui.m_bEnabled);
        else
            action->setEnabled(HasCommandHandler(id));
    }
    return menu;
}

void CHHSyntaxEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QPoint at = e->pos();
    if (e->reason() == QContextMenuEvent::Mouse) {
        // A right click moves the caret to the mouse, but not while text is selected, as Cut and
        // Copy are to act on that selection.
        if (!textCursor().hasSelection())
            setTextCursor(cursorForPosition(at));
    } else {
        // Opened from the keyboard there is no mouse position to use, so the menu goes near the
        // top left corner.
        at = QPoint(5, 5);
    }
    QMenu* menu = CreateContextMenu();
    // popup returns at once while the menu is still open, so the menu has to delete itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(at));
}

void CHHSyntaxEdit::focusInEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusInEvent(e);
    UpdateStatusPane();
}

void CHHSyntaxEdit::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    // A kind left from an unfinished edit must not be applied to the first change after the focus
    // returns.
    m_nEditKind = kScriptEditNone;
    UpdateStatusPane();
}

#include "moc_SyntaxEdit.cpp"
