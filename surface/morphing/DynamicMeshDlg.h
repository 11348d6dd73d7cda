#pragma once
// CDynamicMeshDlg (dialog 294, "Dynamic Mesh"): the settings of the mesh
// growth and decimation during morphing, bound to m_values; OK checks them.

#include "surface/morphing/DynamicMeshValues.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CDynamicMeshDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 294,
        kMeshGrowth = 1881,
        kMeshDecimation = 1882,
        kGrowThresh = 1883,
        kUpdateEvery = 1884,
    };

    explicit CDynamicMeshDlg(const DynamicMeshDialogValues& values, QWidget* pParent = nullptr);

    // IDOK with accepted values, or IDCANCEL.
    int DoModal();
    // Controls to values (false after a message when an entry is no number)
    // or values to controls.
    bool UpdateData(bool bSaveAndValidate);
    void OnOK();

    DynamicMeshDialogValues m_values;

private:
    QCheckBox* m_pGrowth = nullptr;
    QCheckBox* m_pDecimation = nullptr;
    QLineEdit* m_pGrowThresh = nullptr;
    QLineEdit* m_pUpdateEvery = nullptr;
};
