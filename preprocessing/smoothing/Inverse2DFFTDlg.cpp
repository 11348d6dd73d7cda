/*
 * Builds and runs a modal dialog that edits one set of inverse FFT values. DoModal shows m_values,
 * and accept reads the controls into a copy, validates it and stores it only when it passes. After
 * IDCANCEL the caller therefore finds m_values as they were before the dialog ran.
 */
#include "preprocessing/smoothing/Inverse2DFFTDlg.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CInverse2DFFTDlg::CInverse2DFFTDlg(bool b3D, QWidget* pParent) : QDialog(pParent), m_b3D(b3D)
{
    setObjectName(QStringLiteral("197"));
    setWindowTitle(QStringLiteral("Inverse 2D-FFT"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* top = new QVBoxLayout(this);
    auto* limits = new QHBoxLayout;
    m_pLower = gyui::MakeEdit(this, 1578);
    m_pUpper = gyui::MakeEdit(this, 1579);
    limits->addWidget(gyui::MakeLabel(this, QStringLiteral("Filter:")));
    limits->addWidget(m_pLower);
    limits->addWidget(gyui::MakeLabel(this, QStringLiteral("_")));
    limits->addWidget(m_pUpper);
    limits->addStretch(1);
    top->addLayout(limits);

    m_pGaussian = gyui::MakeCheck(this, 1581, QStringLiteral("Gaussian (f), Gaussian (x)"));
    m_pBox = gyui::MakeCheck(this, 1580, QStringLiteral("Box (f), Sinc (x)"));
    top->addWidget(m_pGaussian);
    top->addWidget(m_pBox);
    // The clicked signal comes from the user and not from setting a box in code, so the two
    // handlers do not call each other in turn. A click that turns one box off turns the other on.
    connect(m_pGaussian, &QCheckBox::clicked, this, [this](bool on) { gyui::SetCheckQuietly(m_pBox, !on); });
    connect(m_pBox, &QCheckBox::clicked, this, [this](bool on) { gyui::SetCheckQuietly(m_pGaussian, !on); });

    auto* buttons = new QHBoxLayout;
    QPushButton* inverse = gyui::MakeButton(this, 1, QStringLiteral("Inverse FFT"));
    inverse->setDefault(true);
    QPushButton* quit = gyui::MakeButton(this, 2, QStringLiteral("Quit"));
    // accept is virtual, so this connection reaches the override below with its checks, not just
    // the base version.
    connect(inverse, &QPushButton::clicked, this, &QDialog::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(inverse);
    buttons->addWidget(quit);
    top->addLayout(buttons);
    ShowValues();
}

void CInverse2DFFTDlg::ShowValues()
{
    gyui::SetEditTextQuietly(m_pLower, std::to_string(m_values.nLowerLimit));
    gyui::SetEditTextQuietly(m_pUpper, std::to_string(m_values.nUpperLimit));
    gyui::SetCheckQuietly(m_pGaussian, m_values.bGaussian != 0);
    gyui::SetCheckQuietly(m_pBox, m_values.bBox != 0);
}

int CInverse2DFFTDlg::DoModal()
{
    // Shown again on each run, since the caller may set m_values after the constructor has filled
    // the controls.
    ShowValues();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CInverse2DFFTDlg::accept()
{
    // Edits go into a copy, so a limit that cannot be read or a failed validation leaves m_values
    // unchanged and the dialog open.
    gy::InverseFFTValues v = m_values;
    for (auto [edit, field] : {std::pair{m_pLower, &v.nLowerLimit}, std::pair{m_pUpper, &v.nUpperLimit}})
        if (!gyui::ExchangeInt(edit, *field))
            return;
    v.bGaussian = m_pGaussian->isChecked() ? 1 : 0;
    v.bBox = m_pBox->isChecked() ? 1 : 0;
    const std::string problem = m_b3D ? v.Validate3D() : v.Validate2D();
    if (!problem.empty()) {
        GyErrorBox(problem);
        // The upper limit gets the focus whichever value the validation objects to.
        m_pUpper->setFocus();
        m_pUpper->selectAll();
        return;
    }
    m_values = v;
    QDialog::accept();
}
