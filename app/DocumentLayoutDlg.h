#pragma once
// "Change document layout" (dialog 131): the slice layout of a document. The
// caller (the document's "Layout..." command) fills m_values, runs DoModal()
// and reads them after IDOK; the dialog only binds its controls to the values
// and refuses OK while they do not validate.

#include <QDialog>

#include "app/core/DocumentLayoutValues.h"

class QCheckBox;
class QLineEdit;

class CDocumentLayoutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CDocumentLayoutDlg(QWidget* parent = nullptr);

    int DoModal();

    DocumentLayoutValues m_values;

protected:
    void accept() override;

private:
    // Values to controls, or (save) controls to values; false when a field
    // does not hold an integer or the values do not validate (the field then
    // has the focus).
    bool UpdateData(bool save);

    QLineEdit* m_pZoom = nullptr;
    QLineEdit* m_pColumns = nullptr;
    QLineEdit* m_pRows = nullptr;
    QLineEdit* m_pStep = nullptr;
    QCheckBox* m_pShowBorder = nullptr;
    QCheckBox* m_pShowColBar = nullptr;
};
