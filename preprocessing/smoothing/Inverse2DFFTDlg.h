#pragma once
// CInverse2DFFTDlg: the modal dialog 197 "Inverse 2D-FFT" of the 2D and 3D
// FFT tools: the filter's lower (1578) and upper (1579) limit and its shape,
// "Gaussian (f), Gaussian (x)" (1581) or "Box (f), Sinc (x)" (1580); a click
// on one shape sets the other to the opposite state. "Inverse FFT" (1)
// answers IDOK, "Quit" (2) IDCANCEL.

#include "preprocessing/smoothing/FFTTools.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CInverse2DFFTDlg : public QDialog {
    Q_OBJECT

public:
    // b3D: the values are checked for the 3D tool.
    explicit CInverse2DFFTDlg(bool b3D, QWidget* pParent = nullptr);

    // Runs the dialog with m_values; IDOK after "Inverse FFT", else IDCANCEL.
    int DoModal();

    gy::InverseFFTValues m_values;

protected:
    void accept() override;

private:
    void ShowValues();

    bool m_b3D;
    QLineEdit* m_pLower = nullptr;
    QLineEdit* m_pUpper = nullptr;
    QCheckBox* m_pGaussian = nullptr;
    QCheckBox* m_pBox = nullptr;
};
