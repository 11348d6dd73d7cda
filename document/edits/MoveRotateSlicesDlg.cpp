#include "document/edits/MoveRotateSlicesDlg.h"

#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

namespace {

// Object names of the fields, in the order of m_pFields.
const char* const kFieldNames[10] = {"TranslationX", "TranslationY", "TranslationZ", "RotationX",      "RotationY",
                                     "RotationZ",    "ResolutionX",  "ResolutionY",  "SliceThickness", "GapThickness"};

float* FieldValue(MoveRotateSlicesValues& v, int i)
{
    float* const values[10] = {&v.fTranslationX, &v.fTranslationY, &v.fTranslationZ, &v.fRotationX,
                               &v.fRotationY,    &v.fRotationZ,    &v.fResolutionX,   &v.fResolutionY,
                               &v.fSliceThickness, &v.fGapThickness};
    return values[i];
}

}  // namespace

CMoveRotateSlicesDlg::CMoveRotateSlicesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("207"));
    setWindowTitle(QStringLiteral("Move/rotate slices"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    for (int i = 0; i < 10; ++i) {
        m_pFields[i] = new QLineEdit(this);
        m_pFields[i]->setObjectName(QString::fromLatin1(kFieldNames[i]));
        m_pFields[i]->setMaximumWidth(70);
        m_pFields[i]->setValidator(new QDoubleValidator(m_pFields[i]));
    }
    auto* grid = new QGridLayout;
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString(QChar(u'X' + c)), this), 0, c + 1);
    grid->addWidget(new QLabel(QStringLiteral("Translation:"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Rotation:"), this), 2, 0);
    for (int i = 0; i < 6; ++i)
        grid->addWidget(m_pFields[i], 1 + i / 3, 1 + i % 3);

    auto* dimension = new QGroupBox(QStringLiteral("Dimension"), this);
    m_p2D = new QRadioButton(QStringLiteral("2D"), dimension);
    m_p2D->setObjectName(QStringLiteral("Dimension2D"));
    m_p3D = new QRadioButton(QStringLiteral("3D"), dimension);
    m_p3D->setObjectName(QStringLiteral("Dimension3D"));
    auto* dimLayout = new QHBoxLayout(dimension);
    dimLayout->addWidget(m_p2D);
    dimLayout->addWidget(m_p3D);

    auto* resolution = new QGroupBox(QStringLiteral("Resolution"), this);
    auto* resLayout = new QGridLayout(resolution);
    const char* const labels[4] = {"X:", "Y:", "Slice th.:", "Gap th.:"};
    for (int i = 0; i < 4; ++i) {
        resLayout->addWidget(new QLabel(QString::fromLatin1(labels[i]), resolution), i / 2, 2 * (i % 2));
        resLayout->addWidget(m_pFields[6 + i], i / 2, 2 * (i % 2) + 1);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(dimension);
    layout->addWidget(resolution);
    layout->addWidget(buttons);
}

int CMoveRotateSlicesDlg::DoModal()
{
    for (int i = 0; i < 10; ++i)
        m_pFields[i]->setText(gyui::NumberText(static_cast<double>(*FieldValue(m_values, i))));
    (m_values.b3D ? m_p3D : m_p2D)->setChecked(true);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CMoveRotateSlicesDlg::accept()
{
    MoveRotateSlicesValues v = m_values;
    for (int i = 0; i < 10; ++i)
        if (!gyui::ExchangeFloat(m_pFields[i], *FieldValue(v, i)))
            return;
    v.b3D = m_p3D->isChecked();
    m_values = v;
    QDialog::accept();
}

#include "moc_MoveRotateSlicesDlg.cpp"
