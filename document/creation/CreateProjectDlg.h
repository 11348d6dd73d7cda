#pragma once
// The Create Project dialog (129 " Create Project"): binds its widgets to the
// value record of document/creation/CreateProjectValues.h and forwards each button to
// the record's routine. Control object names are the resource ids.

#include "document/creation/CreateProjectValues.h"

#include <QDialog>

#include <map>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class CCreateProjectDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCreateProjectDlg(QWidget* pParent = nullptr);

    // Runs the dialog; IDOK (1) for Start, IDCANCEL (2).
    int DoModal();
    // Controls from the values (false) or values from the controls (true;
    // false after the refusal of a number field, every value kept).
    bool UpdateData(bool bSaveAndValidate);

    CreateProjectValues m_values;

private:
    void OnInitDialog();
    void OnProjectType(CreateProjectKind kind);
    void OnSchema(int scheme);
    void OnMosaicSequence();
    void OnFileTypeChanged(int index);
    void OnSelectFirstSourceFile();
    void OnBrowseTargetDirectory();
    void OnAdvanced();
    void accept() override;
    // Enabled states and caption from the values.
    void UpdateControls();
    // The check boxes and lists from the values, the edits left as typed.
    void ShowChoices();
    // The values from the controls; a refused number undoes the click or
    // choice that asked for them (false).
    bool TakeControls();

    QLineEdit* Number(int id);
    QLineEdit* Text(int id);
    QCheckBox* Check(int id, const QString& text);

    std::map<int, QLineEdit*> m_numbers;
    std::map<int, QLineEdit*> m_texts;
    std::map<int, QCheckBox*> m_checks;
    QCheckBox* m_pFMR = nullptr;
    QCheckBox* m_pAMR = nullptr;
    QCheckBox* m_pVMR = nullptr;
    QComboBox* m_pFileType = nullptr;
    QComboBox* m_pVolsInIma = nullptr;
    QPushButton* m_pAdvanced = nullptr;
    QWidget* m_pAdvancedPart = nullptr;
    bool m_bUpdating = false;
};
