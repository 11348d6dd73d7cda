#include "volume/transforms/StandardSAGTransformationDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/DrawnPicture.h"
#include "platform/MessageBox.h"
#include "volume/tools/VolumeToolsControls.h"

using namespace gy;
using namespace gyui;

namespace {

// The ids of the drawings (the places of the pictures of the arrangements).
constexpr int kPictureIds[12] = {251, 252, 253, 254, 255, 256, 257, 258, 261, 262, 263, 264};
const char* const kColumnTitles[3] = {"Tra", "Cor", "Sag"};

// A transversal section seen from above: the head, the nose at the top
// (anterior), the ears at the sides and the midline.
void DrawTransversal(QPainter& p, qreal s)
{
    p.drawEllipse(QRectF(0.22 * s, 0.14 * s, 0.56 * s, 0.74 * s));
    QPainterPath nose;
    nose.moveTo(0.44 * s, 0.16 * s);
    nose.lineTo(0.50 * s, 0.04 * s);
    nose.lineTo(0.56 * s, 0.16 * s);
    p.drawPath(nose);
    p.drawEllipse(QRectF(0.14 * s, 0.44 * s, 0.08 * s, 0.14 * s));
    p.drawEllipse(QRectF(0.78 * s, 0.44 * s, 0.08 * s, 0.14 * s));
    p.drawLine(QPointF(0.50 * s, 0.20 * s), QPointF(0.50 * s, 0.82 * s));
}

// A coronal section seen from the front: the head, the neck below, the two
// hemispheres and the eyes.
void DrawCoronal(QPainter& p, qreal s)
{
    p.drawEllipse(QRectF(0.20 * s, 0.08 * s, 0.60 * s, 0.66 * s));
    p.drawLine(QPointF(0.40 * s, 0.72 * s), QPointF(0.40 * s, 0.94 * s));
    p.drawLine(QPointF(0.60 * s, 0.72 * s), QPointF(0.60 * s, 0.94 * s));
    p.drawLine(QPointF(0.50 * s, 0.12 * s), QPointF(0.50 * s, 0.46 * s));
    p.drawEllipse(QRectF(0.32 * s, 0.50 * s, 0.10 * s, 0.08 * s));
    p.drawEllipse(QRectF(0.58 * s, 0.50 * s, 0.10 * s, 0.08 * s));
}

// A sagittal section seen from the side: the head, the nose and face to the
// left (anterior), the neck below and behind, the corpus callosum.
void DrawSagittal(QPainter& p, qreal s)
{
    p.drawEllipse(QRectF(0.18 * s, 0.08 * s, 0.66 * s, 0.62 * s));
    QPainterPath face;
    face.moveTo(0.22 * s, 0.50 * s);
    face.lineTo(0.10 * s, 0.60 * s);
    face.lineTo(0.20 * s, 0.66 * s);
    face.lineTo(0.30 * s, 0.80 * s);
    p.drawPath(face);
    p.drawLine(QPointF(0.52 * s, 0.68 * s), QPointF(0.50 * s, 0.94 * s));
    p.drawLine(QPointF(0.74 * s, 0.62 * s), QPointF(0.72 * s, 0.94 * s));
    p.drawArc(QRectF(0.36 * s, 0.30 * s, 0.30 * s, 0.16 * s), 0, 180 * 16);
}

}  // namespace

QPixmap StandardSagPicture(int column, int row, int side, qreal ratio)
{
    return DrawnPixmap(
        QSize(side, side), ratio, [column, row, side](QPainter& p) { DrawStandardSagPicture(p, column, row, side); },
        Qt::black);
}

void DrawStandardSagPicture(QPainter& p, int column, int row, int side)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 220, 220), side / 24.0 + 0.5));
    p.setBrush(Qt::NoBrush);
    const qreal s = side;
    p.translate(s / 2, s / 2);
    p.rotate(90.0 * (row & 3));
    p.translate(-s / 2, -s / 2);
    switch (column) {
    case 0:
        DrawTransversal(p, s);
        break;
    case 1:
        DrawCoronal(p, s);
        break;
    default:
        DrawSagittal(p, s);
        break;
    }
}

CStandardSAGTransformationDlg::CStandardSAGTransformationDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(IdName(StandardSagDlgId::kDialog));
    setWindowTitle(QStringLiteral("Transform to Standard SAG"));
    auto* top = new QVBoxLayout(this);

    auto* content = new QGroupBox(QStringLiteral("Content of SAG view"), this);
    auto* grid = new QGridLayout(content);
    for (int column = 0; column < 3; ++column)
        grid->addWidget(MakeLabel(content, QString::fromLatin1(kColumnTitles[column])), 0, 2 * column, 1, 2,
                        Qt::AlignHCenter);
    for (int i = 0; i < 12; ++i) {
        const int column = i / 4, row = i % 4;
        const int id = kStandardSagOrientations[i].controlId;
        m_pOrientation[i] = MakeCheck(content, id, QString());
        m_pPicture[i] = new QLabel(content);
        m_pPicture[i]->setObjectName(IdName(kPictureIds[i]));
        m_pPicture[i]->setPixmap(StandardSagPicture(column, row, 48, PictureRatio(m_pPicture[i])));
        grid->addWidget(m_pOrientation[i], row + 1, 2 * column);
        grid->addWidget(m_pPicture[i], row + 1, 2 * column + 1);
        connect(m_pOrientation[i], &QCheckBox::clicked, this, [this, id] { OnOrientation(id); });
    }
    top->addWidget(content);

    auto* lower = new QHBoxLayout;
    auto* mirror = new QGroupBox(QStringLiteral("Mirror data set"), this);
    auto* mirrorLayout = new QVBoxLayout(mirror);
    m_pFlipX = MakeCheck(mirror, StandardSagDlgId::kFlipX, QStringLiteral("Flip X-axis"));
    mirrorLayout->addWidget(m_pFlipX);
    lower->addWidget(mirror);
    auto* labels = new QGroupBox(QStringLiteral("Left / Right LABELS"), this);
    auto* labelsLayout = new QVBoxLayout(labels);
    m_pRadiological = MakeCheck(labels, StandardSagDlgId::kRadiological, QStringLiteral("Radiological convention"));
    m_pNeurological = MakeCheck(labels, StandardSagDlgId::kNeurological, QStringLiteral("Neurological convention"));
    labelsLayout->addWidget(m_pRadiological);
    labelsLayout->addWidget(m_pNeurological);
    lower->addWidget(labels);
    top->addLayout(lower);
    connect(m_pFlipX, &QCheckBox::clicked, this, [this] { OnFlip(); });
    connect(m_pRadiological, &QCheckBox::clicked, this, [this] { OnRadiological(); });
    connect(m_pNeurological, &QCheckBox::clicked, this, [this] { OnNeurological(); });

    auto* buttons = new QHBoxLayout;
    QPushButton* rearrange = MakeButton(this, StandardSagDlgId::kRearrange, QStringLiteral("Rearrange"));
    QPushButton* quit = MakeButton(this, StandardSagDlgId::kQuit, QStringLiteral("Quit"));
    rearrange->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(rearrange);
    buttons->addWidget(quit);
    top->addLayout(buttons);
    connect(rearrange, &QPushButton::clicked, this, &QDialog::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

int CStandardSAGTransformationDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CStandardSAGTransformationDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_values.nOrientation = 0;
        for (int i = 0; i < 12; ++i)
            if (m_pOrientation[i]->isChecked())
                m_values.nOrientation = kStandardSagOrientations[i].controlId;
        m_values.bFlipX = m_pFlipX->isChecked() ? 1 : 0;
        m_values.bRadiological = m_pRadiological->isChecked() ? 1 : 0;
        m_values.bNeurological = m_pNeurological->isChecked() ? 1 : 0;
        return true;
    }
    for (int i = 0; i < 12; ++i)
        m_pOrientation[i]->setChecked(m_values.nOrientation == kStandardSagOrientations[i].controlId);
    m_pFlipX->setChecked(m_values.bFlipX != 0);
    m_pRadiological->setChecked(m_values.bRadiological != 0);
    m_pNeurological->setChecked(m_values.bNeurological != 0);
    return true;
}

void CStandardSAGTransformationDlg::OnOrientation(int controlId)
{
    int column = 0, row = 0;
    if (!StandardSagBoxPlace(controlId, column, row))
        return;
    m_values.CheckOrientation(controlId, m_pOrientation[4 * column + row]->isChecked());
    UpdateData(false);
}

void CStandardSAGTransformationDlg::OnFlip()
{
    m_values.CheckFlip(m_pFlipX->isChecked());
    UpdateData(false);
}

void CStandardSAGTransformationDlg::OnRadiological()
{
    m_values.CheckRadiological(m_pRadiological->isChecked());
    UpdateData(false);
}

void CStandardSAGTransformationDlg::OnNeurological()
{
    m_values.CheckNeurological(m_pNeurological->isChecked());
    UpdateData(false);
}

void CStandardSAGTransformationDlg::accept()
{
    UpdateData(true);
    QDialog::accept();
}

#include "moc_StandardSAGTransformationDlg.cpp"
