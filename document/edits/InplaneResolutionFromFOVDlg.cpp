#include "document/edits/InplaneResolutionFromFOVDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

namespace {

QLineEdit* MakeField(QWidget* parent, const char* name, bool editable)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(!editable);
    edit->setMaximumWidth(90);
    if (editable)
        edit->setValidator(new QIntValidator(0, 100000, edit));
    return edit;
}

}  // namespace

CInplaneResolutionFromFOVDlg::CInplaneResolutionFromFOVDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("369"));
    setWindowTitle(QStringLiteral("Compute Inplane Resolution from FOV"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_pFOVX = MakeField(this, "FOVX", true);
    m_pFOVY = MakeField(this, "FOVY", true);
    m_pMatrixX = MakeField(this, "MatrixX", false);
    m_pMatrixY = MakeField(this, "MatrixY", false);
    m_pPixelX = MakeField(this, "PixelX", false);
    m_pPixelY = MakeField(this, "PixelY", false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("X"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y"), this), 0, 2);
    const struct {
        const char* label;
        QLineEdit* x;
        QLineEdit* y;
    } rows[] = {{"FOV (mm):", m_pFOVX, m_pFOVY},
                {"Matrix size:", m_pMatrixX, m_pMatrixY},
                {"Pixel size (mm):", m_pPixelX, m_pPixelY}};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r].label), this), r + 1, 0);
        grid->addWidget(rows[r].x, r + 1, 1);
        grid->addWidget(rows[r].y, r + 1, 2);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(m_pFOVX, &QLineEdit::textChanged, this, [this] { OnChangeFOVX(); });
    connect(m_pFOVY, &QLineEdit::textChanged, this, [this] { OnChangeFOVY(); });
}

int CInplaneResolutionFromFOVDlg::DoModal()
{
    m_values.ComputePixelSizes();
    {
        const QSignalBlocker bx(m_pFOVX), by(m_pFOVY);
        m_pFOVX->setText(QString::number(m_values.nFOVX));
        m_pFOVY->setText(QString::number(m_values.nFOVY));
    }
    m_pMatrixX->setText(QString::number(m_values.nMatrixX));
    m_pMatrixY->setText(QString::number(m_values.nMatrixY));
    ShowPixelSizes();
    m_pFOVX->setFocus();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CInplaneResolutionFromFOVDlg::OnChangeFOVX()
{
    if (!m_pFOVX->text().isEmpty()) {
        const QSignalBlocker block(m_pFOVY);
        m_pFOVY->setText(m_pFOVX->text());
    }
    ShowPixelSizes();
}

void CInplaneResolutionFromFOVDlg::OnChangeFOVY()
{
    ShowPixelSizes();
}

void CInplaneResolutionFromFOVDlg::ShowPixelSizes()
{
    if (m_pFOVX->text().isEmpty())
        return;
    m_pPixelX->setText(QString::fromStdString(FormatPixelSize(m_pFOVX->text().toInt(), m_values.nMatrixX)));
    if (!m_pFOVY->text().isEmpty())
        m_pPixelY->setText(QString::fromStdString(FormatPixelSize(m_pFOVY->text().toInt(), m_values.nMatrixY)));
}

void CInplaneResolutionFromFOVDlg::accept()
{
    int fovX = m_values.nFOVX, fovY = m_values.nFOVY;
    if (!gyui::ExchangeInt(m_pFOVX, fovX) || !gyui::ExchangeInt(m_pFOVY, fovY))
        return;
    if (fovX < 0 || fovY < 0) {
        GyMessageBox("Please enter the fields of view as whole millimetres.", MB_OK | MB_ICONEXCLAMATION);
        (fovX < 0 ? m_pFOVX : m_pFOVY)->setFocus();
        return;
    }
    m_values.nFOVX = fovX;
    m_values.nFOVY = fovY;
    m_values.ComputePixelSizes();
    QDialog::accept();
}

#include "moc_InplaneResolutionFromFOVDlg.cpp"
