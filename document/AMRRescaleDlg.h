#pragma once
// CRescaleAMRDlg (dialog 187 "Rescale/Transform .AMR Images"): collects the
// sizes, interpolation, threshold and inversion with which the document
// rescales its slice stack or converts functional slices into one; its flip
// buttons save mirrored copies of the stack at once.

#include <QDialog>

class CGyroluxDoc;
class QCheckBox;
class QSpinBox;

class CRescaleAMRDlg : public QDialog {
    Q_OBJECT

public:
    explicit CRescaleAMRDlg(CGyroluxDoc* pDoc, QWidget* pParent = nullptr);

    // Shows the dialog modally; IDOK (1) or IDCANCEL (2).
    int DoModal();

    int m_nOldWidth = 0;
    int m_nOldHeight = 0;
    int m_nNewWidth = 256;
    int m_nNewHeight = 256;
    int m_bInvert = 0;
    int m_bBilinear = 1;
    int m_nThreshold = 40;
    int m_bInvertBackground = 0;
    // Disables the new-size fields (conversion without a target file).
    int m_bFixedSize = 0;

private:
    void ToControls();
    void FromControls();
    void OnFlip(bool bHorizontally);

    CGyroluxDoc* m_pDocument;
    QSpinBox* m_pOldWidth;
    QSpinBox* m_pOldHeight;
    QSpinBox* m_pNewWidth;
    QSpinBox* m_pNewHeight;
    QCheckBox* m_pInvert;
    QCheckBox* m_pBilinear;
    QSpinBox* m_pThreshold;
    QCheckBox* m_pInvertBackground;
};
