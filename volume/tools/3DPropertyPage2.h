#pragma once
// C3DPropertyPage2: the "Reslicing" page (dialog 104): slicing mode, the three
// oblique angles and fields of view, the interpolation of the oblique
// reslicers and the functional slice slab drawn into the volume.

#include "volume/tools/3DPropertyPage.h"

#include "volume/tools/VolumeToolsValues.h"

class CUpDown;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class C3DPropertyPage2 : public C3DPropertyPage {
    Q_OBJECT

public:
    explicit C3DPropertyPage2(C3DPropertySheet* pSheet);

    // Reading refuses "N slices:" and "Show slice:" outside 1 .. 300 (message shown).
    bool UpdateData(bool bSaveAndValidate) override;
    // The slicing mode becomes "Oblique 2D" (slice maps were loaded into a
    // volume with reference slices): the fields read, the mode set, the
    // fields shown again with the oblique edits enabled; nothing is applied.
    void SelectOblique2D();

    // The view's refresh: the angles shown rounded.
    void ShowAngles(float traCor, float traSag, float sagCor);

    // Handlers.
    void OnOrthogonal();
    void OnOblique();  // "Oblique 2D" and "Oblique 3D"
    void OnAngleOrFOV(float* field, QLineEdit* edit);
    void OnSlabSlices();
    void OnSlabThickness();
    void OnSlabGap();
    void OnShownSlice();
    void OnTrilinear();
    void OnSinc();
    void OnSincRadius();
    void OnSlabBox();  // "Average slice thickness", "Show .FMR (.AMR) slice"

    QRadioButton* m_pMode[3] = {};  // Orthogonal, Oblique 2D, Oblique 3D
    QLineEdit* m_pAngle[3] = {};    // Tra->Cor, Tra->Sag, Sag->Cor
    CUpDown* m_pAngleUpDown[3] = {};
    QLineEdit* m_pFOV[3] = {};      // x, y, z
    CUpDown* m_pFOVUpDown[3] = {};
    QLineEdit* m_pSlabSlices = nullptr;
    QLineEdit* m_pShownSlice = nullptr;
    CUpDown* m_pShownSliceUpDown = nullptr;
    QLineEdit* m_pSlabThickness = nullptr;
    QLineEdit* m_pSlabGap = nullptr;
    QCheckBox* m_pTrilinear = nullptr;
    QCheckBox* m_pSinc = nullptr;
    QLineEdit* m_pSincRadius = nullptr;
    CUpDown* m_pSincRadiusUpDown = nullptr;
    QCheckBox* m_pAverageSlab = nullptr;
    QCheckBox* m_pShowFMRSlice = nullptr;

protected:
    void OnInitDialog() override;

private:
    gy::ReslicingPageValues& V();
    bool ApplyingImmediately() const;
    void EnableObliqueEdits(bool bEnable);
};
