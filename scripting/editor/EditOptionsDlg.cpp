/*
 * Lets the user edit the script editor's options and carries them between the dialog, the editor
 * control and the profile. The dialog works on its own copy of the settings: colours and font
 * change in it at once, while the tab width and the check boxes are collected in accept. The
 * control gathers its state with GetSettings and takes a record back with ApplySettings, and
 * loading, saving and OptionsDialog are built on those two. Cancelling drops the copy, so the
 * control keeps what it had.
 */
#include "scripting/editor/EditOptionsDlg.h"

#include "app/DialogControls.h"
#include "platform/DrawnPicture.h"
#include "platform/MessageBox.h"
#include "platform/QtProfile.h"
#include "scripting/editor/SyntaxEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A colour item of the combo box: the colour three pixels inside a framed
// swatch.
QIcon EditOptionsSwatch(std::uint32_t rgb)
{
    const QColor colour(QRgb(0xFF000000u | rgb));
    return DrawnIcon(QSize(64, 16), [colour](QPainter& painter) {
        // The fill covers columns 3 to 60 and rows 3 to 12. An outline drawn with a one-pixel pen
        // reaches one pixel beyond its stated size, so the frame runs from 2 to 61 and 2 to 13,
        // just around the fill.
        painter.fillRect(QRect(3, 3, 58, 10), colour);
        painter.setPen(QColor(Qt::darkGray));
        painter.drawRect(QRect(2, 2, 59, 11));
    });
}

} // namespace

CHHEditOptionsDlg::CHHEditOptionsDlg(const ScriptEditSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("28169"));
    setWindowTitle(QStringLiteral("Script Editor Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // Tab width: a numbers-only edit with its spin buttons (1..20).
    m_pTabWidth = gyui::MakeEdit(this, 28184, 40);
    // Nine digits fit an int, so typed text can not overflow it. Empty text, 0 and numbers above
    // 20 still get past the validator; accept deals with the range.
    m_pTabWidth->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_pTabWidth));
    auto* spin = new QWidget(this);
    spin->setObjectName(QStringLiteral("28185"));
    auto* spinLayout = new QVBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    // The up arrow comes first and so stands on top. Auto-repeat emits clicked again while a
    // button is held, which keeps stepping the width.
    for (const auto& [arrow, delta] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
        auto* b = new QToolButton(spin);
        b->setArrowType(arrow);
        b->setFixedSize(16, 11);
        b->setAutoRepeat(true);
        // delta is copied into the lambda, because the loop's variable is gone when the button is
        // clicked.
        connect(b, &QToolButton::clicked, this, [this, delta = delta] { StepTabWidth(delta); });
        spinLayout->addWidget(b);
    }
    auto* tabLabel = gyui::MakeLabel(this, QStringLiteral("&Tab Width:"));
    // The label's mnemonic moves the focus to its buddy, the edit field.
    tabLabel->setBuddy(m_pTabWidth);
    m_pAutoIndent = gyui::MakeCheck(this, 28186, QStringLiteral("&Auto Indent"));
    m_pSyntaxColoring = gyui::MakeCheck(this, 28188, QStringLiteral("&Syntax Coloring"));
    m_pKeywordCase = gyui::MakeCheck(this, 28187, QStringLiteral("&Keyword Case"));
    auto* fontButton = gyui::MakeButton(this, 28190, QStringLiteral("&Font..."));
    m_pFontLabel = new QLabel(this);
    m_pFontLabel->setObjectName(QStringLiteral("28208"));
    m_pFontLabel->setAlignment(Qt::AlignCenter);

    auto* colours = new QGroupBox(QStringLiteral("&Colors"), this);
    m_pNames = new QListWidget(colours);
    m_pNames->setObjectName(QStringLiteral("28191"));
    m_pColours = new QComboBox(colours);
    m_pColours->setObjectName(QStringLiteral("28192"));
    m_pColours->setIconSize(QSize(64, 16));
    m_pBold = gyui::MakeCheck(colours, 28193, QStringLiteral("&Bold"));
    m_pItalic = gyui::MakeCheck(colours, 28195, QStringLiteral("&Italic"));
    auto* colourLayout = new QGridLayout(colours);
    colourLayout->addWidget(m_pNames, 0, 0, 4, 1);
    colourLayout->addWidget(m_pColours, 0, 1);
    colourLayout->addWidget(m_pBold, 1, 1);
    colourLayout->addWidget(m_pItalic, 2, 1);
    colourLayout->setRowStretch(3, 1);

    auto* ok = gyui::MakeButton(this, 1, QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto* cancel = gyui::MakeButton(this, 2, QStringLiteral("Cancel"));

    auto* tabRow = new QHBoxLayout;
    tabRow->addWidget(tabLabel);
    tabRow->addWidget(m_pTabWidth);
    tabRow->addWidget(spin);
    tabRow->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(tabRow);
    left->addWidget(m_pAutoIndent);
    left->addWidget(m_pSyntaxColoring);
    left->addWidget(m_pKeywordCase);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(ok);
    right->addWidget(cancel);
    right->addStretch(1);
    right->addWidget(fontButton);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pFontLabel);
    layout->addWidget(colours, 1);

    // The palette's colours, each with its RGB as the item's data.
    for (std::uint32_t rgb : ScriptOptionsPalette())
        m_pColours->addItem(EditOptionsSwatch(rgb), QString(), QVariant::fromValue(rgb));
    // Row i must be colour entry i: SelectEntry uses the row directly as the index into the
    // settings' colours.
    for (int i = 0; i < kScriptColourCount; ++i)
        m_pNames->addItem(QString::fromUtf8(ScriptColourName(i)));

    // The controls are filled before the signals are connected, so this first filling does not run
    // the handlers.
    m_pTabWidth->setText(QString::number(m_settings.tabSize));
    m_pAutoIndent->setChecked(m_settings.autoIndent);
    m_pSyntaxColoring->setChecked(m_settings.syntaxColoring);
    m_pKeywordCase->setChecked(m_settings.keywordCase);
    m_pKeywordCase->setEnabled(m_settings.syntaxColoring);
    // Shows the first entry and sets m_nEntry, which the colour, bold and italic handlers use as
    // their index.
    SelectEntry(0);
    WriteFontLabel();

    connect(m_pNames, &QListWidget::currentRowChanged, this, &CHHEditOptionsDlg::SelectEntry);
    // activated reports choices made by the user, not setCurrentIndex. Showing an entry therefore
    // does not write the nearest palette colour back over its real one.
    connect(m_pColours, QOverload<int>::of(&QComboBox::activated), this, &CHHEditOptionsDlg::OnColourChosen);
    // m_nEntry is read when the click comes, so the flag goes to the entry selected at that
    // moment.
    connect(m_pBold, &QCheckBox::clicked, this,
            [this](bool on) { m_settings.colours[static_cast<std::size_t>(m_nEntry)].bold = on ? 1 : 0; });
    connect(m_pItalic, &QCheckBox::clicked, this,
            [this](bool on) { m_settings.colours[static_cast<std::size_t>(m_nEntry)].italic = on ? 1 : 0; });
    connect(m_pSyntaxColoring, &QCheckBox::clicked, this, &CHHEditOptionsDlg::OnSyntaxColoring);
    connect(fontButton, &QPushButton::clicked, this, &CHHEditOptionsDlg::OnFont);
    connect(ok, &QPushButton::clicked, this, &CHHEditOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CHHEditOptionsDlg::reject);
}

void CHHEditOptionsDlg::SelectEntry(int index)
{
    // A list reports row -1 when nothing is current; the last entry then stays selected.
    if (index < 0 || index >= kScriptColourCount)
        return;
    m_nEntry = index;
    if (m_pNames->currentRow() != index) {
        // Moving the row would emit currentRowChanged and enter this method again, so the list is
        // silenced for the move. When the user picked the row it already matches and this is
        // skipped.
        const QSignalBlocker block(m_pNames);
        m_pNames->setCurrentRow(index);
    }
    const ScriptColourEntry& e = m_settings.colours[static_cast<std::size_t>(index)];
    gyui::SetCheckQuietly(m_pBold, e.bold != 0);
    gyui::SetCheckQuietly(m_pItalic, e.italic != 0);
    // The box can show just palette colours. An entry of 0x700000 appears as 0x800000 but keeps
    // its own value until the user picks a colour.
    m_pColours->setCurrentIndex(NearestScriptPaletteIndex(e.rgb));
}

void CHHEditOptionsDlg::OnColourChosen(int item)
{
    if (item < 0)
        return;
    // Takes the RGB stored with the item, in the same 0xRRGGBB order as the entries, so no swap is
    // needed.
    m_settings.colours[static_cast<std::size_t>(m_nEntry)].rgb = m_pColours->itemData(item).toUInt() & 0xFFFFFF;
}

void CHHEditOptionsDlg::OnSyntaxColoring()
{
    // Just the enabled state changes. The box keeps its check mark, and accept stores it even
    // while it is disabled.
    m_pKeywordCase->setEnabled(m_pSyntaxColoring->isChecked());
}

void CHHEditOptionsDlg::StepTabWidth(int delta)
{
    int n = m_settings.tabSize;
    gyui::ReadEditInt(m_pTabWidth, n);
    // The limits apply after the step, so a typed 500 becomes 20 on either arrow. The result goes
    // to the edit field alone; m_settings.tabSize waits for accept.
    n = std::clamp(n + delta, kScriptTabWidthMin, kScriptTabWidthMax);
    m_pTabWidth->setText(QString::number(n));
}

void CHHEditOptionsDlg::WriteFontLabel()
{
    // The resolution is held at 1 or more because it is the divisor of the point size.
    m_pFontLabel->setText(QString::fromStdString(
        ScriptFontLabel(m_settings.fontFace, m_settings.fontHeight, std::max(1, logicalDpiY()))));
}

void CHHEditOptionsDlg::OnFont()
{
    QFont current(QString::fromStdString(m_settings.fontFace));
    // The stored height is negative, while a QFont needs a pixel size above 0.
    current.setPixelSize(std::max(1, std::abs(m_settings.fontHeight)));
    QFontDialog dlg(current, this);
    dlg.setObjectName(QStringLiteral("FontDialog"));
    dlg.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dlg.selectedFont();
    const int dpi = std::max(1, logicalDpiY());
    // pixelSize() is -1 for a font set in points, so the points are converted: 12 at 96 dpi gives
    // -16. A size of 10.5 is first rounded to 11 and gives -15.
    int height = chosen.pixelSize() > 0 ? -chosen.pixelSize()
                                        : ScriptFontHeightFromPoints(std::max(1, qRound(chosen.pointSizeF())), dpi);
    // Large choices can leave the accepted range: 200 points at 96 dpi is 267 pixels, and the
    // default height is used instead.
    if (!IsValidScriptFontHeight(height))
        height = ScriptEditSettings().fontHeight;
    m_settings.fontFace = chosen.family().toStdString();
    m_settings.fontHeight = height;
    WriteFontLabel();
}

void CHHEditOptionsDlg::accept()
{
    int tab = m_settings.tabSize;
    // Returning without QDialog::accept keeps the dialog open, and no setting has been changed
    // yet.
    if (!gyui::ExchangeInt(m_pTabWidth, tab))
        return;
    if (!IsValidScriptTabWidth(tab)) {
        GyMessageBox("Please enter an integer between 1 and 20.", MB_OK | MB_ICONEXCLAMATION);
        // Focus and selection let the user type the new number straight over the refused one.
        m_pTabWidth->setFocus();
        m_pTabWidth->selectAll();
        return;
    }
    // From here nothing can fail, so these four values are taken together. Font and colours are
    // already in m_settings.
    m_settings.tabSize = tab;
    m_settings.autoIndent = m_pAutoIndent->isChecked();
    m_settings.syntaxColoring = m_pSyntaxColoring->isChecked();
    m_settings.keywordCase = m_pKeywordCase->isChecked();
    QDialog::accept();
}

// The control's side of the options: its settings as one record, the dialog
// and the program's profile.

ScriptEditSettings CHHSyntaxEdit::GetSettings() const
{
    ScriptEditSettings s;
    s.fontFace = m_strFontFace.toStdString();
    s.fontHeight = m_nFontHeight;
    s.tabSize = m_nTabSize;
    s.autoIndent = m_bAutoIndent;
    s.keywordCase = m_bKeywordCase;
    s.syntaxColoring = m_bSyntaxColoring;
    s.colours = m_colours;
    return s;
}

void CHHSyntaxEdit::ApplySettings(const ScriptEditSettings& s)
{
    m_bAutoIndent = s.autoIndent;
    m_bKeywordCase = s.keywordCase;
    m_bSyntaxColoring = s.syntaxColoring;
    for (int i = 0; i < kScriptColourCount; ++i) {
        const ScriptColourEntry& e = s.colours[static_cast<std::size_t>(i)];
        SetColor(i, e.rgb, e.bold != 0, e.italic != 0);
    }
    // The tab size has to be set before SetFont is called; the other way round the stops would be
    // built for the old width.
    m_nTabSize = IsValidScriptTabWidth(s.tabSize) ? s.tabSize : ScriptEditSettings().tabSize;
    // SetFont rebuilds the tab stops for the tab size.
    SetFont(QString::fromStdString(s.fontFace), IsValidScriptFontHeight(s.fontHeight) ? s.fontHeight : -13);
}

void CHHSyntaxEdit::SaveSettings(const char* section)
{
    // A null section selects the standard one, here and in LoadSettings, so a save and a load
    // without a name meet in the same place.
    SaveScriptEditSettings(GetAppProfile(), section ? section : kScriptEditorSection, GetSettings());
}

bool CHHSyntaxEdit::LoadSettings(const char* section)
{
    // Starting from the current settings makes them the fallback for missing values: a section
    // without TabSize keeps the control's width. Without the marker the control is not touched at
    // all.
    ScriptEditSettings s = GetSettings();
    if (!LoadScriptEditSettings(GetAppProfile(), section ? section : kScriptEditorSection, s))
        return false;
    ApplySettings(s);
    return true;
}

bool CHHSyntaxEdit::OptionsDialog()
{
    CHHEditOptionsDlg dlg(GetSettings(), this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Drawing is held while the settings change and ReapplyText runs, so the intermediate states
    // are not shown. No return may come between this and ResumeRedraw. The profile is not written
    // here; that takes a call of SaveSettings.
    SuspendRedraw();
    ApplySettings(dlg.Settings());
    ReapplyText();
    ResumeRedraw();
    return true;
}

#include "moc_EditOptionsDlg.cpp"
