#include "surface/window/ViewpointSettingsDlg.h"

#include "app/DialogControls.h"
#include "platform/DrawnPicture.h"
#include "platform/MessageBox.h"
#include "surface/window/SurfaceModel.h"
#include "surface/window/ViewpointValues.h"
#include "platform/ScreenPlacement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <string>

CViewpointSettingsDlg::CViewpointSettingsDlg(SurfaceModel& model, std::function<void()> applyAndRedraw,
                                             QWidget* pParent)
    : QDialog(pParent), m_model(model), m_applyAndRedraw(std::move(applyAndRedraw))
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Viewpoint Settings"));
    auto* top = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    for (const char* title : {"Translation", "Rotation"}) {
        auto* box = new QGroupBox(QString::fromLatin1(title), this);
        auto* g = new QGridLayout(box);
        int column = 0;
        for (int row = 0; row < kViewpointRows; ++row) {
            const ViewpointRow& r = kViewpointRowTable[row];
            if (std::string(r.group) != title)
                continue;
            auto* slider = new QSlider(Qt::Vertical, box);
            slider->setObjectName(gyui::IdName(r.slider));
            slider->setRange(r.minimum, r.maximum);
            slider->setTickInterval(r.tickStep);
            slider->setPageStep(r.tickStep);
            slider->setTickPosition(QSlider::TicksBothSides);
            slider->setInvertedAppearance(false);
            slider->setMinimumHeight(140);
            m_pSliders[row] = slider;
            m_pEdits[row] = gyui::MakeEdit(box, r.edit, 56);
            g->addWidget(gyui::MakeLabel(box, QString::fromLatin1(r.label)), 0, column, Qt::AlignHCenter);
            g->addWidget(slider, 1, column, Qt::AlignHCenter);
            g->addWidget(m_pEdits[row], 2, column);
            connect(slider, &QSlider::valueChanged, this, [this, row](int position) { OnSliderMoved(row, position); });
            connect(m_pEdits[row], &QLineEdit::textEdited, this, [this, row] { OnEditChanged(row); });
            ++column;
        }
        groups->addWidget(box);
    }
    top->addLayout(groups);

    auto* presets = new QGroupBox(QStringLiteral("Views"), this);
    auto* pg = new QGridLayout(presets);
    for (int p = 0; p < kViewpointPresets; ++p) {
        const ViewpointPreset& preset = kViewpointPresetTable[p];
        auto* button = gyui::MakeButton(presets, preset.control, QString());
        button->setIcon(DrawnIcon(QSize(32, 32), [p](QPainter& painter) { DrawPresetPicture(painter, p); }));
        button->setIconSize(QSize(32, 32));
        button->setToolTip(QString::fromLatin1(preset.label));
        pg->addWidget(button, 0, p, Qt::AlignHCenter);
        pg->addWidget(gyui::MakeLabel(presets, QString::fromLatin1(preset.label)), 1, p, Qt::AlignHCenter);
        connect(button, &QPushButton::clicked, this, [this, p] { OnPreset(p); });
    }
    top->addWidget(presets);

    auto* bottom = new QHBoxLayout;
    m_pPerspective = new QCheckBox(QStringLiteral("Perspective projection"), this);
    m_pPerspective->setObjectName(QStringLiteral("PerspectiveProjection"));
    connect(m_pPerspective, &QCheckBox::clicked, this, [this] { OnPerspective(); });
    QPushButton* quit = gyui::MakeButton(this, IDOK, QStringLiteral("Quit"));
    quit->setDefault(true);
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(m_pPerspective);
    bottom->addStretch(1);
    bottom->addWidget(quit);
    top->addLayout(bottom);
    UpdateControls(true);
}

void CViewpointSettingsDlg::UpdateControls(bool withText)
{
    for (int row = 0; row < kViewpointRows; ++row) {
        m_afValues[row] = ViewpointShownValue(m_model, row);
        if (withText)
            gyui::SetEditTextQuietly(m_pEdits[row], ViewpointEditText(m_afValues[row]));
        const QSignalBlocker blocker(m_pSliders[row]);
        m_pSliders[row]->setValue(ViewpointSliderPosition(m_afValues[row]));
        m_pSliders[row]->update();
    }
    m_bPerspective = m_model.m_bPerspective;
    gyui::SetCheckQuietly(m_pPerspective, m_bPerspective != 0);
    update();
}

void CViewpointSettingsDlg::Apply()
{
    if (m_applyAndRedraw)
        m_applyAndRedraw();
}

void CViewpointSettingsDlg::OnPreset(int preset)
{
    ApplyViewpointPreset(m_model, preset);
    UpdateControls(true);
    Apply();
}

void CViewpointSettingsDlg::OnPerspective()
{
    m_model.m_bPerspective = m_model.m_bPerspective ? 0 : 1;
    m_bPerspective = m_model.m_bPerspective;
    gyui::SetCheckQuietly(m_pPerspective, m_bPerspective != 0);
    Apply();
}

void CViewpointSettingsDlg::OnSliderMoved(int row, int position)
{
    SetViewpointShownValue(m_model, row, static_cast<float>(position));
    UpdateControls(true);
    Apply();
}

void CViewpointSettingsDlg::OnEditChanged(int row)
{
    if (!ApplyViewpointEditText(m_model, row, gyui::EditText(m_pEdits[row])))
        return;
    UpdateControls(false);
    Apply();
}

void CViewpointSettingsDlg::accept()
{
    for (QLineEdit* edit : m_pEdits) {
        float typed = 0.0f;
        if (!gyui::ExchangeFloat(edit, typed))
            return;
    }
    QDialog::accept();
}

void CViewpointSettingsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_bPlaced)
        return;
    m_bPlaced = true;
    // The top-right corner 5 pixels left of and below the window's.
    if (QWidget* owner = parentWidget()) {
        const QPoint topRight = owner->mapToGlobal(QPoint(owner->width(), 0));
        MoveOntoScreen(this, QPoint(topRight.x() - 5 - frameGeometry().width(), topRight.y() + 5));
    }
}

QPixmap CViewpointSettingsDlg::PresetPicture(int preset, qreal ratio)
{
    return DrawnPixmap(QSize(32, 32), ratio, [preset](QPainter& p) { DrawPresetPicture(p, preset); });
}

void CViewpointSettingsDlg::DrawPresetPicture(QPainter& p, int preset)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor skin(214, 178, 140), outline(70, 60, 50), brain(200, 120, 120);
    p.setPen(QPen(outline, 1.2));
    p.setBrush(skin);
    switch (preset) {
    case 0:    // left: profile, nose to the left
    case 1: {  // right: profile, nose to the right
        const bool left = preset == 0;
        p.drawEllipse(QRectF(7, 5, 18, 22));
        QPainterPath nose;
        const double x = left ? 7.5 : 24.5, dx = left ? -4 : 4;
        nose.moveTo(x, 13);
        nose.lineTo(x + dx, 17);
        nose.lineTo(x, 19);
        p.drawPath(nose);
        p.setBrush(outline);
        p.drawEllipse(QPointF(left ? 11 : 21, 13), 1.2, 1.2);
        break;
    }
    case 2:    // top: seen from above, the nose at the top
    case 3: {  // bottom: seen from below, the chin at the top
        p.drawEllipse(QRectF(7, 6, 18, 22));
        QPainterPath nose;
        nose.moveTo(14, 6.5);
        nose.lineTo(16, 2);
        nose.lineTo(18, 6.5);
        p.drawPath(nose);
        p.setBrush(brain);
        if (preset == 2) {
            p.drawLine(QPointF(16, 9), QPointF(16, 26));
        } else {
            p.drawEllipse(QRectF(12, 10, 8, 6));
        }
        break;
    }
    case 4: {  // front: the face
        p.drawEllipse(QRectF(6, 4, 20, 24));
        p.setBrush(outline);
        p.drawEllipse(QPointF(12, 13), 1.4, 1.4);
        p.drawEllipse(QPointF(20, 13), 1.4, 1.4);
        p.drawLine(QPointF(16, 15), QPointF(16, 19));
        p.drawLine(QPointF(13, 22), QPointF(19, 22));
        break;
    }
    default: {  // back: the back of the head
        p.drawEllipse(QRectF(6, 4, 20, 24));
        p.setPen(QPen(outline, 1.0));
        for (int i = 0; i < 4; ++i)
            p.drawArc(QRectF(8 + i, 5 + i, 16 - 2 * i, 12), 0, 180 * 16);
        break;
    }
    }
}
