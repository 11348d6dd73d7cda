#pragma once
// CAxesOptionsDlg (dialog 242, "3D Axes Options"): the coordinate axes, their
// length and the Talairach grid of the surface window, bound to
// AxesOptionsValues. A length outside 1 .. 1000 is refused with a message.

#include "surface/window/AxesOptionValues.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;

class CAxesOptionsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 242,
        kShowOpenGLAxes = 1068,
        kShowTalAxes = 1497,
        kShowTalGrid = 1050,
        kLength = 1999,
        kUseDisplayLists = 1093,
    };

    explicit CAxesOptionsDlg(const AxesOptionsValues& values, QWidget* pParent = nullptr);
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);
    void OnOK();

    AxesOptionsValues m_values;
    // The window's further check of accepted values ("" or the refusal), run
    // before the dialog closes.
    std::function<std::string(const AxesOptionsValues&)> m_check;

private:
    QCheckBox* m_pOpenGLAxes = nullptr;
    QCheckBox* m_pTalAxes = nullptr;
    QCheckBox* m_pTalGrid = nullptr;
    QLineEdit* m_pLength = nullptr;
    QCheckBox* m_pDisplayLists = nullptr;
};
