#pragma once
// CCreateVTCDlg: "Creation of 3D VTC File" (dialog 218): the functional
// project, the transformation files and the name of the VTC; its "O&ptions.."
// button opens CCreateVTCOptionsDlg, " Create VTC Options" (dialog 357), for
// the resolution, the threshold and the bounding box. Both bind their widgets
// to the value records of volume/vtc/CreateVTCValues.h.

#include <QDialog>

#include "volume/vtc/CreateVTCValues.h"

class CGyroluxDoc;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace CreateVTCDlgId {
constexpr int kDialog = 218;
constexpr int kFMR = 1700, kBrowseFMR = 2449;
constexpr int kTrf = 1701, kBrowseTrf = 1697;
constexpr int kACPCTrf = 1702, kBrowseACPCTrf = 1698;
constexpr int kTal = 1036, kBrowseTal = 1699;
constexpr int kVTC = 1703, kOptions = 2496;
}  // namespace CreateVTCDlgId

namespace CreateVTCOptionsDlgId {
constexpr int kDialog = 357;
constexpr int kRes1 = 2000, kRes2 = 2415, kRes3 = 2422;
constexpr int kThresholdCheck = 1050, kThreshold = 2502;
constexpr int kFixedBox = 2426;
constexpr int kXStart = 2504, kXEnd = 2505, kYStart = 2440, kYEnd = 1027, kZStart = 2503, kZEnd = 357;
constexpr int kShowTalBox = 2446;
}  // namespace CreateVTCOptionsDlgId

class CCreateVTCOptionsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCreateVTCOptionsDlg(QWidget* pParent = nullptr);
    int DoModal();  // IDOK or IDCANCEL
    // Controls from the values (false) or values from the controls (true;
    // false after the refusal of a number field, every value kept).
    bool UpdateData(bool bSaveAndValidate);
    void UpdateEnabling();
    // The check boxes from the values, the edits left as typed.
    void ShowChecks();
    // The values from the controls; a refused number undoes the click that
    // asked for them (false).
    bool TakeControls();
    // OK: takes the fields, or refuses one that is no number and stays open.
    void accept() override;

    gy::CreateVTCOptionsValues m_values;
    QCheckBox* m_pRes[3] = {};
    QCheckBox* m_pThresholdCheck = nullptr;
    QLineEdit* m_pThreshold = nullptr;
    QCheckBox* m_pFixedBox = nullptr;
    QLineEdit* m_pBox[6] = {};  // X start, X end, Y start, Y end, Z start, Z end
};

class CCreateVTCDlg : public QDialog {
    Q_OBJECT

public:
    CCreateVTCDlg(CGyroluxDoc* pDoc, QWidget* pParent = nullptr);
    int DoModal();  // IDOK ("&Go") or IDCANCEL
    bool UpdateData(bool bSaveAndValidate);

    void OnBrowseFMR();
    void OnBrowseTrf();
    void OnBrowseACPCTrf();
    void OnBrowseTal();
    void OnOptions();
    // A typed change of a file field: its stored text comes back, then the hint.
    void OnFileFieldEdited(int id);

    CGyroluxDoc* m_pDoc;
    gy::CreateVTCValues m_values;
    QLineEdit* m_pFMR = nullptr;
    QLineEdit* m_pTrf = nullptr;
    QLineEdit* m_pACPCTrf = nullptr;
    QLineEdit* m_pTal = nullptr;
    QLineEdit* m_pVTC = nullptr;
};
