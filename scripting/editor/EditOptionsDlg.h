#pragma once
// "Script Editor Options" (dialog 28169): the script edit control's font, tab
// width, auto-indent, keyword case, syntax colouring and colour entries. The
// dialog edits a copy of the settings; the control takes them only after OK
// (CHHSyntaxEdit::OptionsDialog).

#include "scripting/editor/EditOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CHHEditOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHHEditOptionsDlg(const ScriptEditSettings& settings, QWidget* parent = nullptr);

    // The settings as the dialog holds them (after OK: as the user left them).
    const ScriptEditSettings& Settings() const { return m_settings; }

    // The colour entry the list shows; its colour, bold and italic controls
    // follow the selection.
    void SelectEntry(int index);
    // The font dialog (object name "FontDialog", fixed-pitch fonts only).
    void OnFont();

    void accept() override;

private:
    void OnColourChosen(int item);
    void OnSyntaxColoring();
    void WriteFontLabel();
    void StepTabWidth(int delta);

    ScriptEditSettings m_settings;
    int m_nEntry = 0;
    QLineEdit* m_pTabWidth = nullptr;
    QCheckBox* m_pAutoIndent = nullptr;
    QCheckBox* m_pSyntaxColoring = nullptr;
    QCheckBox* m_pKeywordCase = nullptr;
    QLabel* m_pFontLabel = nullptr;
    QListWidget* m_pNames = nullptr;
    QComboBox* m_pColours = nullptr;
    QCheckBox* m_pBold = nullptr;
    QCheckBox* m_pItalic = nullptr;
};
