#pragma once
// "Change document layout" (dialog 131): the slice layout of a document. The
// caller (the document's "Layout..." command) fills the members, runs
// DoModal() and reads them after IDOK.

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CDocumentLayoutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CDocumentLayoutDlg(QWidget* parent = nullptr);

    int DoModal();

    int m_nZoom = 1;       // edit 1012 "Zoom:"
    int m_nColumns = 0;    // edit 1000 "NrOfColumns:"
    int m_nRows = 0;       // edit 1010 "NrOfRows:"
    int m_nStep = 0;       // edit 1123 "Step:"
    bool m_bShowBorder = false; // check 1107 "Show &Border"
    bool m_bShowColBar = false; // check 1103 "Show ColBar"

protected:
    void accept() override;

private:
    // Members to controls, or (save) controls to members; false when a field
    // does not hold an integer (the field then has the focus).
    bool UpdateData(bool save);

    QLineEdit* m_pZoom = nullptr;
    QLineEdit* m_pColumns = nullptr;
    QLineEdit* m_pRows = nullptr;
    QLineEdit* m_pStep = nullptr;
    QCheckBox* m_pShowBorder = nullptr;
    QCheckBox* m_pShowColBar = nullptr;
};
