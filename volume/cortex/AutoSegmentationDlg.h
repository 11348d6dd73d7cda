#pragma once
// CAutoCortexSegmentationDlg: " Automatic Cortex Segmentation and
// Reconstruction" (dialog 286): the stages of the automatic segmentation to
// run and their numbers. The dialog binds its controls to m_values; "Start"
// needs at least one hemisphere.

#include <QDialog>

#include <vector>

#include "volume/cortex/AutoSegmentationValues.h"

class QCheckBox;
class QLineEdit;

class CAutoCortexSegmentationDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAutoCortexSegmentationDlg(QWidget* pParent = nullptr);

    // IDOK ("Start" with a hemisphere chosen) or IDCANCEL.
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);

    void OnPeakWidthMethod();
    void OnGMToWMMethod();
    void OnStart();

    gy::AutoSegmentationValues m_values;

private:
    // The check boxes from the values, the edits left as typed.
    void ShowChecks();
    // The values from the controls; a refused number undoes the click that
    // asked for them (false).
    bool TakeControls();

    struct CheckBinding {
        int id;
        bool gy::AutoSegmentationValues::*member;
        QCheckBox* box;
    };
    std::vector<CheckBinding> m_checks;
    QLineEdit* m_pSigmaPasses = nullptr;
    QLineEdit* m_pSigmaRange = nullptr;
    QLineEdit* m_pSmoothPasses = nullptr;
    QLineEdit* m_pRelativeCut = nullptr;
    QLineEdit* m_pHiddenCut = nullptr;
};
