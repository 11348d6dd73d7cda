#pragma once
// "Register New User File Format" (dialog 166): binds its widgets to the value
// record of document/scanner/RegisterFileFormatValues.h and forwards each button to
// the record's routine. "Try reading" draws the preview into the "Test image"
// control and keeps the dialog open; "Quit" closes it.

#include "document/scanner/RegisterFileFormatValues.h"

#include "platform/Hook.h"

#include <QDialog>
#include <QImage>

#include <map>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

// "Try reading" of a multi-image file whose time runs fastest asks for the
// data points of each pixel (dialog 349 of preprocessing): true on OK with
// the number (at least 1) in volumes; false abandons the test read (also
// while the hook is empty).
extern GyHook<bool(QWidget* parent, int& volumes)> g_hookAskTimeAsInnerLoop;

class CRegisterFileFormatDlg : public QDialog {
    Q_OBJECT

public:
    explicit CRegisterFileFormatDlg(QWidget* pParent = nullptr);

    int DoModal();
    // Controls from the values (false) or values from the controls (true;
    // false after the refusal of a number field, every value kept).
    bool UpdateData(bool bSaveAndValidate);

    // The picture of the last test read (null before one).
    const QImage& Preview() const { return m_preview; }

    RegisterFileFormatValues m_values;

public slots:
    void OnDefineUFF();
    void OnRemoveUFF();
    void OnTryReading();

private:
    void OnInitDialog();
    void OnBrowseTestFile();
    void OnSelChangeUFFList();
    void UpdateControls();
    // The check boxes, pixel format and list choice from the values, the
    // edits left as typed.
    void ShowChoices();
    // The values from the controls; a refused number undoes the click or
    // choice that asked for them (false).
    bool TakeControls();
    void accept() override;

    std::map<int, QLineEdit*> m_numbers;
    std::map<int, QCheckBox*> m_checks;
    QRadioButton* m_pFormat[4] = {};
    QListWidget* m_pList = nullptr;
    QLineEdit* m_pNewName = nullptr;
    QLineEdit* m_pTestFile = nullptr;
    QLabel* m_pTestImage = nullptr;
    QImage m_preview;
    bool m_bUpdating = false;
};

// File > Register new file format... (32975): the dialog, modal.
void OnRegisterFileFormat();
