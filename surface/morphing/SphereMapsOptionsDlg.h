#pragma once
// CSphereMapsOptionsDlg (dialog 373, " SMP and Sphere Maps Options"), opened
// by the Surface Maps dialog's "Options" button: the window's five display
// options of surface and sphere maps (stored on OK), the sphere maps' fill,
// "SHM -> SMP", a map from the fill colours, and the .shm files in its menu.

#include "surface/morphing/SphereMaps.h"

#include <QDialog>

class COpenGLView;
class QCheckBox;
class QLineEdit;

class CSphereMapsOptionsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 373,
        kMenu = 374,
        kLoadSphereMaps = 3741,
        kSaveSphereMaps = 3742,
        kShowNegative = 3731,
        kOverdraw = 3732,
        kUseSphereMaps = 3733,
        kBlendSphereMaps = 3734,
        kBilinear = 3735,
        kFillSphereMaps = 3736,
        kShmToSmp = 3737,
        kColorIndex = 3738,
        kAllColors = 3739,
        kCreateSMP = 3740,
    };

    CSphereMapsOptionsDlg(COpenGLView& view, const SphereMapsOptionsValues& values, QWidget* pParent = nullptr);

    bool UpdateData(bool bSaveAndValidate);
    // The buttons: the fill keeps the dialog open; "SHM -> SMP" and "Create
    // SMP" run their command and close the dialog as Cancel.
    void OnFillSphereMaps();
    void OnShmToSmp();
    void OnCreateSMP();
    // The menu's file commands (the file asked for unless given).
    bool OnLoadSphereMaps(const std::string& path = {});
    bool OnSaveSphereMaps(const std::string& path = {});

    SphereMapsOptionsValues m_values;

private:
    COpenGLView& m_view;
    QCheckBox* m_pShowNegative = nullptr;
    QCheckBox* m_pOverdraw = nullptr;
    QCheckBox* m_pUseSphereMaps = nullptr;
    QCheckBox* m_pBlendSphereMaps = nullptr;
    QCheckBox* m_pBilinear = nullptr;
    QLineEdit* m_pColorIndex = nullptr;
};

// The dialog on the window: its options stored on OK (true then).
bool RunSphereMapsOptionsDialog(COpenGLView& view);
