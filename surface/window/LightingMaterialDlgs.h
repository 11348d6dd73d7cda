#pragma once
// "Lighting Options" (192) and "Mesh Material Properties" (203) of the
// surface window, bound to their value records
// (surface/window/RenderOptionValues.h).

#include "platform/Hook.h"
#include "surface/window/RenderOptionValues.h"

#include <QDialog>

class QCheckBox;
class QColor;
class QLineEdit;

// Answers in place of the colour chooser of the material dialog (tests and
// scripts): the colour it opens with in, the chosen one out; false: cancelled.
extern GyHook<bool(QColor& color)> g_hookChooseMeshColor;

class CLightingOptionsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 192,
        kLight1On = 1538,
        kLight2On = 1537,
        kFollowCamera = 1079,
    };
    static const int kPositionIds[2][3];  // light 1 x, y, z; light 2 x, y, z
    static const int kDiffuseIds[2][3];   // light 1 r, g, b; light 2 r, g, b

    explicit CLightingOptionsDlg(const LightingValues& values, QWidget* pParent = nullptr);
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);

    LightingValues m_values;

private:
    QCheckBox* m_pLight1 = nullptr;
    QCheckBox* m_pLight2 = nullptr;
    QCheckBox* m_pFollow = nullptr;
    QLineEdit* m_pPosition[2][3] = {};
    QLineEdit* m_pDiffuse[2][3] = {};
};

class CMeshMaterialDlg : public QDialog {
    Q_OBJECT

public:
    enum Id { kDialog = 203, kSetColor1 = 1584, kSetColor2 = 1585 };
    static const int kColorIds[2][3];  // colour 1 r, g, b; colour 2 r, g, b

    explicit CMeshMaterialDlg(const MeshMaterialValues& values, QWidget* pParent = nullptr);
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);
    void OnSetColor1();
    void OnSetColor2();

    MeshMaterialValues m_values;

private:
    void SetColor(float color[3]);

    QLineEdit* m_pColor[2][3] = {};
};
