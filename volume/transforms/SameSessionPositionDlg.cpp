#include "volume/transforms/SameSessionPositionDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/tools/VolumeToolsValues.h"

using namespace gy;
using namespace gyui;

namespace {

float* Field(SameSessionPositionValues& v, int i)
{
    float* fields[6] = {&v.fShift3D, &v.fOffRead3D, &v.fOffPhase3D, &v.fShift2D, &v.fOffRead2D, &v.fOffPhase2D};
    return fields[i];
}

}  // namespace

CSameSessionPositionDlg::CSameSessionPositionDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(IdName(SameSessionPositionId::kDialog));
    setWindowTitle(QStringLiteral("3D-2D same-session position parameters"));
    auto* top = new QVBoxLayout(this);
    const int ids[6] = {SameSessionPositionId::kShift3D, SameSessionPositionId::kOffRead3D,
                        SameSessionPositionId::kOffPhase3D, SameSessionPositionId::kShift2D,
                        SameSessionPositionId::kOffRead2D, SameSessionPositionId::kOffPhase2D};
    const char* captions[3] = {"Shift mean:", "Offcenter read:", "Offcenter phase:"};
    const char* groups[2] = {"3D position parameters (sagittal recording)", "2D position parameters (axial recording)"};
    for (int g = 0; g < 2; ++g) {
        auto* box = new QGroupBox(QString::fromLatin1(groups[g]), this);
        auto* grid = new QGridLayout(box);
        for (int k = 0; k < 3; ++k) {
            const int i = 3 * g + k;
            m_pEdits[i] = MakeEdit(box, ids[i], 64);
            m_pUpDowns[i] = new CUpDown(SameSessionPositionId::kUpDowns[i], m_pEdits[i], box);
            m_pUpDowns[i]->SetRange(-256, 256);
            grid->addWidget(MakeLabel(box, QString::fromLatin1(captions[k])), k, 0);
            grid->addWidget(m_pEdits[i], k, 1);
            grid->addWidget(m_pUpDowns[i], k, 2);
            grid->addWidget(MakeLabel(box, QStringLiteral("mm")), k, 3);
            connect(m_pEdits[i], &QLineEdit::textChanged, this, [this] { OnValueEdited(); });
        }
        top->addWidget(box);
    }
    m_pApplyImmediately = MakeCheck(this, SameSessionPositionId::kApplyImmediately, QStringLiteral("Apply immediately"));
    m_pShowRefAMR = MakeCheck(this, SameSessionPositionId::kShowRefAMR, QStringLiteral("Show ref .amr"));
    top->addWidget(m_pApplyImmediately);
    top->addWidget(m_pShowRefAMR);
    connect(m_pShowRefAMR, &QCheckBox::clicked, this, [this] { OnShowRefAMR(); });

    auto* buttons = new QHBoxLayout;
    QPushButton* set = MakeButton(this, SameSessionPositionId::kSetResliceValues, QStringLiteral("&Set reslice values"));
    QPushButton* quit = MakeButton(this, SameSessionPositionId::kQuit, QStringLiteral("&Quit"));
    set->setDefault(true);
    buttons->addWidget(set);
    buttons->addWidget(quit);
    top->addLayout(buttons);
    connect(set, &QPushButton::clicked, this, [this] { OnSetResliceValues(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

int CSameSessionPositionDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CSameSessionPositionDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        for (int i = 0; i < 6; ++i)
            if (!ExchangeFloat(m_pEdits[i], *Field(m_values, i)))
                return false;
        return true;
    }
    m_bWriting = true;
    for (int i = 0; i < 6; ++i)
        m_pEdits[i]->setText(QString::fromStdString(FloatText(*Field(m_values, i))));
    m_bWriting = false;
    return true;
}

void CSameSessionPositionDlg::OnSetResliceValues()
{
    if (!UpdateData(true))
        return;
    if (m_onSetResliceValues)
        m_onSetResliceValues(m_values);
}

void CSameSessionPositionDlg::OnValueEdited()
{
    if (m_bWriting || !m_pApplyImmediately->isChecked())
        return;
    // A value being typed ("-" on the way to "-2.5") is applied once every
    // field reads as a number; the button and closing refuse one that does not.
    float value = 0.0f;
    for (QLineEdit* edit : m_pEdits)
        if (!ReadEditFloat(edit, value))
            return;
    OnSetResliceValues();
}

void CSameSessionPositionDlg::OnShowRefAMR()
{
    if (m_onShowRefAMR)
        m_onShowRefAMR(m_pShowRefAMR->isChecked());
}

void CSameSessionPositionDlg::done(int result)
{
    // The values go back to the page whatever button closed the dialog; one
    // that is no number is refused and the dialog stays open.
    if (!UpdateData(true))
        return;
    QDialog::done(result);
}

#include "moc_SameSessionPositionDlg.cpp"
