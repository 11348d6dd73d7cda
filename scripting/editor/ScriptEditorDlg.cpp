/*
 * Runs the modal script editor: it loads a file into the edit control, shows the caret position
 * and writes the text back on request. The file to open and the new-file flag must be set before
 * DoModal, which initialises the dialog itself and enters the event loop only if loading succeeds.
 * Every save goes through Save, which compares the held file, writes, and then renews the saved
 * text that decides whether closing asks a question. A script error line left in a global is
 * marked once and then cleared.
 */
#include "scripting/editor/ScriptEditorDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "platform/AsciiCase.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "scripting/editor/FindReplace.h"
#include "scripting/editor/GutterWnd.h"
#include "scripting/editor/QuickInfo.h"
#include "scripting/editor/ScriptEdit.h"
#include "scripting/host/ScriptHostRules.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The dialog's size in dialog units.
constexpr int kScriptEditorWidthDlu = 522;
constexpr int kScriptEditorHeightDlu = 329;

// A read-only field of the caret position.
QLineEdit* MakeCaretField(QWidget* parent, int id)
{
    QLineEdit* field = gyui::MakeEdit(parent, id, 40);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setText(QStringLiteral("1"));
    return field;
}

// A QPointer turns null when the dialog is destroyed, so OpenEditor cannot hand out a dangling
// pointer.
QPointer<CScriptEditorDlg> g_openScriptEditor;

} // namespace

CScriptEditorDlg* CScriptEditorDlg::OpenEditor()
{
    return g_openScriptEditor.data();
}

CScriptEditorDlg::CScriptEditorDlg(QWidget* parent) : CResizableDialog(102, parent)
{
    setWindowTitle(QStringLiteral("EditDlg"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    m_pEdit = new CHHScriptEdit(this);
    m_pSaveRun = gyui::MakeButton(this, 1, QStringLiteral("&Save && Run"));
    // Enter presses this button when the focused control leaves the key to the dialog.
    m_pSaveRun->setDefault(true);
    m_pSave = gyui::MakeButton(this, 2296, QStringLiteral("&Save"));
    m_pSaveAs = gyui::MakeButton(this, 2206, QStringLiteral("  Save &As..."));
    m_pOptions = gyui::MakeButton(this, 1004, QStringLiteral(" &Options..."));
    m_pCancel = gyui::MakeButton(this, 2, QStringLiteral("&Cancel"));
    m_pCursorPos = new QGroupBox(QStringLiteral("CursorPos"), this);
    m_pCursorPos->setObjectName(QStringLiteral("2299"));
    m_pLineLabel = new QLabel(QStringLiteral("Line:"), this);
    m_pLineLabel->setObjectName(QStringLiteral("2300"));
    m_pColumnLabel = new QLabel(QStringLiteral("Col:"), this);
    m_pColumnLabel->setObjectName(QStringLiteral("2301"));
    m_pLineField = MakeCaretField(this, 2297);
    m_pColumnField = MakeCaretField(this, 2298);

    connect(m_pSaveRun, &QPushButton::clicked, this, &CScriptEditorDlg::OnSaveAndRun);
    connect(m_pSave, &QPushButton::clicked, this, &CScriptEditorDlg::OnSave);
    connect(m_pSaveAs, &QPushButton::clicked, this, &CScriptEditorDlg::OnSaveAs);
    connect(m_pOptions, &QPushButton::clicked, this, &CScriptEditorDlg::OnOptions);
    connect(m_pCancel, &QPushButton::clicked, this, &CScriptEditorDlg::reject);
    // The caret position is polled, five times a second, rather than signalled by the control. The
    // timer starts only once OnInitDialog has succeeded.
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &CScriptEditorDlg::OnTimer);
    PlaceControls();
}

CScriptEditorDlg::~CScriptEditorDlg()
{
    // The control holds a pointer to one of the formatters, which go first.
    m_pEdit->SetFormatter(nullptr);
}

void CScriptEditorDlg::PlaceControls()
{
    const QFontMetrics metrics(font());
    // A horizontal dialog unit is a quarter of the average character width and a vertical one an
    // eighth of the font height. With 6 and 16 pixels the factors are 1.5 and 2, and the dialog
    // becomes 783 by 658.
    const double baseX = metrics.averageCharWidth() / 4.0;
    const double baseY = metrics.height() / 8.0;
    const auto X = [baseX](double n) { return static_cast<int>(n * baseX); };
    const auto Y = [baseY](double n) { return static_cast<int>(n * baseY); };
    const int W = X(kScriptEditorWidthDlu);
    const int H = Y(kScriptEditorHeightDlu);
    resize(W, H);
    // The text fills the dialog but for a right-hand column of buttons and
    // the caret position.
    const int column = X(54);
    const int left = W - column - X(7);
    m_pEdit->setGeometry(X(7), Y(7), left - X(7) - X(7), H - Y(14));
    // The step is at least 4 pixels more than the button height, so the buttons cannot overlap at
    // any font size.
    const int step = std::max(X(16) + 1, Y(14) + 4);
    const int buttonHeight = Y(14);
    int row = 0;
    for (QPushButton* b : {m_pSaveRun, m_pSave, m_pSaveAs, m_pOptions, m_pCancel})
        b->setGeometry(left, Y(7) + row++ * step, column, buttonHeight);
    // The five buttons take rows 0 to 4, so 5.5 steps leave a gap before the caret group.
    const int groupTop = Y(7) + static_cast<int>(5.5 * step);
    const int fieldHeight = Y(12);
    m_pCursorPos->setGeometry(left, groupTop, column, Y(10) + 2 * (fieldHeight + 4) + Y(4));
    const int firstRow = groupTop + Y(10);
    m_pLineLabel->setGeometry(left + X(5), firstRow, X(18), fieldHeight);
    m_pLineField->setGeometry(left + X(26), firstRow, column - X(32), fieldHeight);
    m_pColumnLabel->setGeometry(left + X(5), firstRow + fieldHeight + 4, X(18), fieldHeight);
    m_pColumnField->setGeometry(left + X(26), firstRow + fieldHeight + 4, column - X(32), fieldHeight);
}

CHHFormater* CScriptEditorDlg::Formatter()
{
    // Both formatters are members of the dialog, and the edit control keeps the pointer it is
    // given, so it stays usable only as long as the dialog's members.
    if (m_bUseVBS)
        return &m_formaterVBS;
    return &m_formaterJS;
}

bool CScriptEditorDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    AddControl(m_pEdit, TOP_LEFT, BOTTOM_RIGHT);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pSaveRun, m_pSave, m_pSaveAs, m_pOptions, m_pCancel,
                                                      m_pCursorPos, m_pLineLabel, m_pColumnLabel, m_pLineField,
                                                      m_pColumnField})
        AddControl(w, TOP_RIGHT);

    // The colours of this editor, which saved settings replace.
    m_pEdit->Initialize(true);
    m_pEdit->SetColor(3, 0x00807F, false, true);
    m_pEdit->SetColor(4, 0x7F0000, false, false);
    m_pEdit->SetColor(1, 0xFF0000, false, false);
    m_pEdit->SetColor(7, 0x0000FF, false, false);
    m_pEdit->LoadSettings(kScriptEditorSection);

    // The formatter by the extension: VBScript for ".vbs", JScript otherwise.
    const std::size_t dot = m_strFileToOpen.rfind('.');
    // Only the part after the last dot counts, in any letter case: "a.b.VBS" is VBScript, and a
    // name without a dot is JScript.
    m_bUseVBS = dot != std::string::npos && gy::AsciiEqualsNoCase(m_strFileToOpen.substr(dot + 1), "vbs");
    m_pEdit->SetFormatter(Formatter());

    // From here on the two names can differ: Save As changes m_strFileName, and saving and the
    // caption follow that one.
    m_strFileName = m_strFileToOpen;
    UpdateCaption();

    QString text;
    if (!m_bNewFile) {
        std::string bytes;
        const ScriptReadStatus status = ReadScriptBytes(m_strFileToOpen, bytes);
        // An empty file is a valid script and opens as empty text. Any other failure leaves before
        // the timer starts, and DoModal then returns IDCANCEL without showing the dialog.
        if (status != ScriptReadStatus::Ok && status != ScriptReadStatus::Empty) {
            GyErrorBox("ERROR: Could not read the script file\n" + m_strFileToOpen);
            // The error cannot be shown in this file; it is no longer pending
            // (else the main window would bring the editor back at once).
            g_nScriptErrorLine = -1;
            return false;
        }
        const ScriptFileText file = ScriptTextFromBytes(bytes);
        m_encoding = file.encoding;
        text = QString::fromStdU16String(file.text);
    }
    m_pEdit->SetText(text);
    // The reference text is read back from the control instead of taken from the file, so a change
    // the control makes to the text on loading does not count as an edit.
    m_strSavedText = CurrentText();
    m_heldFile.Hold(m_bNewFile ? std::string() : m_strFileToOpen);
    // The gutter with bookmarks (breakpoints stay off in this editor), the
    // quick-info tip and Find/Replace.
    if (!m_pEdit->Gutter()) {
        // DoModal runs this initialisation each time, so the gutter serves as the sign that the
        // helpers are already attached.
        AttachGutter(*m_pEdit);
        AttachQuickInfo(*m_pEdit);
        AttachFindReplace(*m_pEdit);
    }
    m_pEdit->EnableBreakpoints(false);
    m_pEdit->EnableBookmarks(true);
    m_pEdit->show();
    m_pEdit->SetEditableRange(-1, -1);
    m_pEdit->GoTo(0, 0);

    if (g_nScriptErrorLine >= 0) {
        SetBookmarkAtLine(g_nScriptErrorLine);
        m_pEdit->GoTo(g_nScriptErrorLine, 0);
        // Clearing the global keeps the next opening from jumping to the same line again.
        g_nScriptErrorLine = -1;
    }
    m_timer.start();
    m_pEdit->setFocus();
    return true;
}

int CScriptEditorDlg::DoModal()
{
    // Initialisation is called by hand before exec, so a script that cannot be read never brings
    // up an empty window.
    if (!OnInitDialog())
        return IDCANCEL;
    g_openScriptEditor = this;
    const int result = exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    // The comparison keeps this dialog from wiping out the entry of another editor that registered
    // itself while exec was running.
    if (g_openScriptEditor == this)
        g_openScriptEditor = nullptr;
    return result;
}

QString CScriptEditorDlg::CurrentText() const
{
    QString text = m_pEdit->GetText(0, -1);
    // Dropping CR gives the saved and the current text the same line ends, so comparing them finds
    // only real differences.
    text.remove(QLatin1Char('\r'));
    return text;
}

bool CScriptEditorDlg::IsTextModified() const
{
    // The full texts are compared, so typing something and taking it back leaves the script
    // unmodified.
    return CurrentText() != m_strSavedText;
}

void CScriptEditorDlg::UpdateCaption()
{
    setWindowTitle(QStringLiteral(" Script Editor - %1").arg(QString::fromStdString(m_strFileName)));
}

void CScriptEditorDlg::SetBookmarkAtLine(int line)
{
    m_pEdit->SetBookmark(line);
}

void CScriptEditorDlg::OnTimer()
{
    // The pair comes as column then line, the reverse of the argument order of GoTo.
    const auto [column, line] = m_pEdit->GetCaretPosition();
    m_nLine = line;
    m_nColumn = column;
    const QString lineText = QString::number(line), columnText = QString::number(column);
    // The fields are set only when the number changes, which spares them an update on every tick.
    if (m_pLineField->text() != lineText)
        m_pLineField->setText(lineText);
    if (m_pColumnField->text() != columnText)
        m_pColumnField->setText(columnText);
}

bool CScriptEditorDlg::Save()
{
    const QString text = CurrentText();
    m_strTextBuffer = text;
    // A copy is passed because encoding may switch it from Latin-1 to UTF-8. The member takes the
    // new value only after the write succeeds, so a failed save leaves the file's known encoding
    // alone.
    ScriptTextEncoding encoding = m_encoding;
    const std::string bytes = ScriptBytesFromText(text.toStdU16String(), encoding, true);
    // Over the file read only while that is still the file read.
    if (!m_heldFile.MayReplace(m_strFileName, "the script " + m_strFileName))
        return false;
    std::string error;
    // On failure m_strSavedText keeps its old value, so the text still counts as modified and
    // closing asks again.
    if (!WriteFileReplacing(m_strFileName, bytes, error)) {
        GyErrorBox("ERROR: Could not save the script file\n" + m_strFileName + "\n" + error);
        return false;
    }
    m_encoding = encoding;
    m_strSavedText = text;
    // The file on disk is now the one just written, so it becomes the one the next save is checked
    // against.
    m_heldFile.Hold(m_strFileName);
    return true;
}

void CScriptEditorDlg::OnSaveAs()
{
    CFileDialogEx dlg(false, "vbs", m_strFileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "Visual Basic script file (*.vbs)|*.vbs||", this);
    if (dlg.DoModal() != IDOK)
        return;
    // The chosen folder becomes the current one (the Scripts dialog then
    // lists it), the chosen name the editor's file.
    std::error_code ec;
    // The current folder is set for the whole process, and before Save, since a name without a
    // folder is resolved against it. If the change fails, the editor keeps its old file name and
    // nothing is written.
    std::filesystem::current_path(dlg.GetFolderPath(), ec);
    if (ec) {
        GyErrorBox("ERROR: Could not change to the folder\n" + dlg.GetFolderPath());
        return;
    }
    m_strFileName = dlg.GetFileName();
    UpdateCaption();
    Save();
}

void CScriptEditorDlg::OnOptions()
{
    m_pEdit->OptionsDialog();
    // The settings are stored after the options dialog closes, whatever way it was left.
    m_pEdit->SaveSettings(kScriptEditorSection);
}

void CScriptEditorDlg::OnSaveAndRun()
{
    // A failed save keeps the editor open with its text and its timer running. On success accept
    // makes DoModal return IDOK; running the script is left to the caller.
    if (!Save())
        return;
    m_timer.stop();
    accept();
}

void CScriptEditorDlg::reject()
{
    // Cancel and the close button: typed text is not dropped without a question.
    if (IsTextModified()) {
        const int answer = GyMessageBox("Save changes to " + m_strFileName + "?",
                                        MB_YESNOCANCEL | MB_ICONEXCLAMATION);
        // Cancel keeps the editor open, and so does Yes when the save fails, because closing then
        // would lose the text. No closes and drops the changes.
        if (answer == IDCANCEL || (answer == IDYES && !Save()))
            return;
    }
    m_timer.stop();
    CResizableDialog::reject();
}

void CScriptEditorDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape typed in the text does not throw the script away.
    if (event->key() == Qt::Key_Escape && m_pEdit->hasFocus()) {
        event->accept();
        return;
    }
    CResizableDialog::keyPressEvent(event);
}

#include "moc_ScriptEditorDlg.cpp"
