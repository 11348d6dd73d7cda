#pragma once
// The two dialogs with which the volume tools' mesh export asks for its
// settings: "Export surface triangle mesh" (160) and "Export mesh: Rotation
// method" (188). They only collect values; OK takes them when they pass their
// checks (otherwise the message is shown and the dialog stays open).

#include "volume/tools/MeshExportValues.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CExportSurfaceMeshDlg : public QDialog {
    Q_OBJECT
public:
    enum Id {
        kDialog = 160,
        kResolution = 1360,
        kScaleSize = 1361,
        kOrigFile = 1362,
        kCubeDepth = 1363,
        kSubGridPrecision = 1364,
        kIsoValue = 1365,
        kSmoothTau = 1367,
        kSmoothIterations = 1368,
        kDecimate = 1433,
    };
    explicit CExportSurfaceMeshDlg(const gy::ExportSurfaceMeshValues& values, QWidget* pParent = nullptr);
    const gy::ExportSurfaceMeshValues& Values() const { return m_values; }
    void accept() override;

private:
    gy::ExportSurfaceMeshValues m_values;
    QLineEdit* m_pResolution = nullptr;
    QLineEdit* m_pScaleSize = nullptr;
    QLineEdit* m_pOrigFile = nullptr;
    QLineEdit* m_pCubeDepth = nullptr;
    QCheckBox* m_pSubGrid = nullptr;
    QLineEdit* m_pIsoValue = nullptr;
    QLineEdit* m_pIterations = nullptr;
    QLineEdit* m_pTau = nullptr;
    QCheckBox* m_pDecimate = nullptr;
};

class CExportMeshRotationDlg : public QDialog {
    Q_OBJECT
public:
    enum Id {
        kDialog = 188,
        kIterations = 1510,
        kTau = 1367,
        kAlpha1From = 1511,
        kAlpha1To = 1032,
        kAlpha2From = 1512,
        kAlpha2To = 1513,
    };
    explicit CExportMeshRotationDlg(const gy::ExportMeshRotationValues& values, QWidget* pParent = nullptr);
    const gy::ExportMeshRotationValues& Values() const { return m_values; }
    void accept() override;

private:
    gy::ExportMeshRotationValues m_values;
    QLineEdit* m_pIterations = nullptr;
    QLineEdit* m_pTau = nullptr;
    QLineEdit* m_pAlpha[4] = {};  // 1 from, 1 to, 2 from, 2 to
};

// Fills the volume tools' hooks with the two dialogs, on the document's view.
void RegisterMeshExportDialogs();
