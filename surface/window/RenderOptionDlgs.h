#pragma once
// The rendering option dialogs of the surface window: "Render Quality" (177),
// "Projection Type" (194) and "Triangle strip options" (282). Each binds its
// controls to its value record (surface/window/RenderOptionValues.h); the
// commands fill the record, run the dialog and store the record on OK.

#include "surface/window/RenderOptionValues.h"

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QRadioButton;

// The edits of the option dialogs read through the dialogs' number exchange;
// false after the refusal of the first that is no number.
bool ReadOptionEdits(std::initializer_list<std::pair<QLineEdit*, float*>> edits);
// OK (the default) and Cancel at the bottom right of an option dialog; OK runs onOK.
QHBoxLayout* MakeOptionButtons(QDialog* dialog, const std::function<void()>& onOK);
// OK of an option dialog: when the controls were read (else a message came
// already), the refusal of the values ("" accepts them and closes the dialog,
// anything else is shown and the dialog stays).
void AcceptOptionDialog(QDialog& dialog, bool controlsRead, const std::function<std::string()>& refusal);

class CRenderQualityDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 177,
        kWireframe = 1011,
        kGouraud = 1015,
        kFlat = 1013,
        kPoints = 1021,
        kCullBackFaces = 1529,
        kTransparency = 1555,
        kRedGreenStereo = 1556,
        kFog = 1629,
        kFogStart = 1630,
        kFogEnd = 1631,
        kDestOne = 1114,
        kDestOneMinusSrcAlpha = 1632,
        kTransparencyAlpha = 2622,
    };

    explicit CRenderQualityDlg(const RenderQualityValues& values, QWidget* pParent = nullptr);
    // IDOK with checked values, or IDCANCEL.
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);
    void OnOK();

    RenderQualityValues m_values;

private:
    QCheckBox* m_pQuality[4] = {};  // wireframe, Gouraud, flat, points
    QCheckBox* m_pCull = nullptr;
    QCheckBox* m_pTransparency = nullptr;
    QCheckBox* m_pStereo = nullptr;
    QCheckBox* m_pFog = nullptr;
    QLineEdit* m_pFogStart = nullptr;
    QLineEdit* m_pFogEnd = nullptr;
    QCheckBox* m_pDestOne = nullptr;
    QCheckBox* m_pDestOneMinusSrcAlpha = nullptr;
    QLineEdit* m_pAlpha = nullptr;
};

class CProjectionTypeDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 194,
        kPerspective = 1219,
        kOrthographic = 1545,
        kVolumeSize = 1547,
        kFieldOfView = 1546,
        kFar = 1549,
        kNear = 1548,
    };

    explicit CProjectionTypeDlg(const ProjectionTypeValues& values, QWidget* pParent = nullptr);
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);
    void OnOK();

    ProjectionTypeValues m_values;

private:
    QRadioButton* m_pPerspective = nullptr;
    QRadioButton* m_pOrthographic = nullptr;
    QLineEdit* m_pVolumeSize = nullptr;
    QLineEdit* m_pFieldOfView = nullptr;
    QLineEdit* m_pFar = nullptr;
    QLineEdit* m_pNear = nullptr;
};

// "Triangle strip options": "Create strip" and "Delete strip" run the
// window's strip routines at once; OK returns "Use triangle strip".
class CTriangleStripDlg : public QDialog {
    Q_OBJECT

public:
    enum Id { kDialog = 282, kUseStrips = 1104, kCreateStrip = 2163, kDeleteStrip = 2164 };

    CTriangleStripDlg(const TriangleStripValues& values, std::function<void()> buildStrips,
                      std::function<void()> deleteStrips, QWidget* pParent = nullptr);
    int DoModal();
    void UpdateData(bool bSaveAndValidate);
    void OnCreateStrip();
    void OnDeleteStrip();

    TriangleStripValues m_values;

private:
    std::function<void()> m_buildStrips;
    std::function<void()> m_deleteStrips;
    QCheckBox* m_pUseStrips = nullptr;
};
