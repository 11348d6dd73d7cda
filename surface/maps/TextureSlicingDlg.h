#pragma once
// CTextureSlicingDlg (dialog 204, "Texture Slicing"): per plane a switch, a
// position and a side, and "Enabled" for the mesh's slicing. The dialog
// binds its controls to m_values; the technique group, "Bmp file..." and
// "Cut surf" are kept hidden and disabled.

#include "surface/maps/SliceTexture.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CTextureSlicingDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 204,
        kBmpFile = 1605,
        kSagittal = 1606,
        kSagittalPosition = 1614,
        kSagittalA = 1613,
        kSagittalB = 1611,
        kTransversal = 1112,
        kTransversalPosition = 1615,
        kTransversalA = 1622,
        kTransversalB = 1623,
        kCoronal = 1607,
        kCoronalPosition = 1616,
        kCoronalA = 1624,
        kCoronalB = 1625,
        kEnabled = 1609,
        kClipPlanes = 1220,
        kDrawPartialMesh = 1608,
        kCutSurf = 1618,
    };

    explicit CTextureSlicingDlg(const TextureSlicingValues& values, QWidget* pParent = nullptr);

    int DoModal();
    // Controls to values (false after a message when a position is no
    // integer) or values to controls.
    bool UpdateData(bool bSaveAndValidate);
    void OnOK();

    TextureSlicingValues m_values;

private:
    struct Row {
        QCheckBox* on = nullptr;
        QLineEdit* position = nullptr;
        QRadioButton* a = nullptr;
        QRadioButton* b = nullptr;
    };
    Row m_rows[3];  // sagittal, transversal, coronal
    QCheckBox* m_pEnabled = nullptr;
    QRadioButton* m_pClipPlanes = nullptr;
    QRadioButton* m_pPartialMesh = nullptr;
    QCheckBox* m_pCutSurf = nullptr;
};
