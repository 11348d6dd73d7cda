#pragma once
// CDefineVOIDlg: dialog 352 " Define VOI", the file, coordinate system and
// name of a new VOI. Its widgets are bound to a DefineVOIValues record;
// controls carry their resource ids as object names.

#include "statistics/roi/VoiDocument.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CDefineVOIDlg : public QDialog {
    Q_OBJECT

public:
    explicit CDefineVOIDlg(QWidget* pParent = nullptr);

    // IDOK (1) or IDCANCEL (2); on OK the record holds the dialog's values.
    int DoModal();
    void ToControls();
    void FromControls();
    void OnSelectVOIFile();

    DefineVOIValues m_values;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_pFile = nullptr;
    QCheckBox* m_pTalairach = nullptr;
    QCheckBox* m_pSystem = nullptr;
    QLineEdit* m_pName = nullptr;
};
