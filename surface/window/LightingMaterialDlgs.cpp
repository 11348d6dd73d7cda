#include "surface/window/LightingMaterialDlgs.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"
#include "surface/window/RenderOptionDlgs.h"

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GyHook<bool(QColor& color)> g_hookChooseMeshColor;

const int CLightingOptionsDlg::kPositionIds[2][3] = {{1525, 1527, 1526}, {1534, 1536, 1535}};
const int CLightingOptionsDlg::kDiffuseIds[2][3] = {{1540, 1541, 1542}, {1543, 1033, 1544}};
const int CMeshMaterialDlg::kColorIds[2][3] = {{1586, 1587, 1588}, {1589, 1034, 1590}};

namespace {

QString LmdNumber(float v)
{
    return gyui::NumberText(static_cast<double>(v), 'g', 7);
}

// A group of two rows ("Light 1:", "Light 2:") of three edits under column titles.
QGroupBox* LmdEditGrid(QWidget* parent, const QString& title, const char* const columns[3], const int ids[2][3],
                       QLineEdit* edits[2][3])
{
    auto* box = new QGroupBox(title, parent);
    auto* g = new QGridLayout(box);
    for (int c = 0; c < 3; ++c)
        g->addWidget(gyui::MakeLabel(box, QString::fromLatin1(columns[c])), 0, c + 1, Qt::AlignHCenter);
    for (int r = 0; r < 2; ++r) {
        g->addWidget(gyui::MakeLabel(box, r == 0 ? QStringLiteral("Light 1:") : QStringLiteral("Light 2:")), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            edits[r][c] = gyui::MakeEdit(box, ids[r][c], 56);
            g->addWidget(edits[r][c], r + 1, c + 1);
        }
    }
    return box;
}

}  // namespace

// ---- Lighting Options ---------------------------------------------------------------------

CLightingOptionsDlg::CLightingOptionsDlg(const LightingValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Lighting Options"));
    auto* top = new QVBoxLayout(this);
    auto* on = new QGroupBox(QStringLiteral("On"), this);
    auto* og = new QHBoxLayout(on);
    m_pLight1 = gyui::MakeCheck(on, kLight1On, QStringLiteral("Light1"));
    m_pLight2 = gyui::MakeCheck(on, kLight2On, QStringLiteral("Light2"));
    og->addWidget(m_pLight1);
    og->addWidget(m_pLight2);
    top->addWidget(on);
    static const char* const xyz[3] = {"x", "y", "z"};
    static const char* const rgb[3] = {"r", "g", "b"};
    top->addWidget(LmdEditGrid(this, QStringLiteral("Position vector"), xyz, kPositionIds, m_pPosition));
    top->addWidget(LmdEditGrid(this, QStringLiteral("Color - diffuse"), rgb, kDiffuseIds, m_pDiffuse));
    m_pFollow = gyui::MakeCheck(this, kFollowCamera, QStringLiteral("Move lights with camera"));
    top->addWidget(m_pFollow);
    top->addLayout(MakeOptionButtons(this, [this] { AcceptOptionDialog(*this, UpdateData(true), {}); }));
    UpdateData(false);
}

int CLightingOptionsDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CLightingOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    float* positions[2] = {m_values.position1, m_values.position2};
    float* diffuse[2] = {m_values.diffuse1, m_values.diffuse2};
    if (!bSaveAndValidate) {
        m_pLight1->setChecked(m_values.light1On);
        m_pLight2->setChecked(m_values.light2On);
        m_pFollow->setChecked(m_values.followCamera);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                m_pPosition[r][c]->setText(LmdNumber(positions[r][c]));
                m_pDiffuse[r][c]->setText(LmdNumber(diffuse[r][c]));
            }
        return true;
    }
    LightingValues v = m_values;
    float* vp[2] = {v.position1, v.position2};
    float* vd[2] = {v.diffuse1, v.diffuse2};
    for (int r = 0; r < 2; ++r)
        if (!ReadOptionEdits({{m_pPosition[r][0], &vp[r][0]},
                              {m_pPosition[r][1], &vp[r][1]},
                              {m_pPosition[r][2], &vp[r][2]},
                              {m_pDiffuse[r][0], &vd[r][0]},
                              {m_pDiffuse[r][1], &vd[r][1]},
                              {m_pDiffuse[r][2], &vd[r][2]}}))
            return false;
    v.light1On = m_pLight1->isChecked();
    v.light2On = m_pLight2->isChecked();
    v.followCamera = m_pFollow->isChecked();
    m_values = v;
    return true;
}

// ---- Mesh Material Properties ------------------------------------------------------------

CMeshMaterialDlg::CMeshMaterialDlg(const MeshMaterialValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Mesh Material Properties"));
    auto* top = new QVBoxLayout(this);
    const char* titles[2] = {"Default mesh color and convex curvature color", "Concave curvature color"};
    const int buttons[2] = {kSetColor1, kSetColor2};
    for (int r = 0; r < 2; ++r) {
        auto* box = new QGroupBox(QString::fromLatin1(titles[r]), this);
        auto* g = new QGridLayout(box);
        const char* columns[3] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c) {
            g->addWidget(gyui::MakeLabel(box, QString::fromLatin1(columns[c])), 0, c, Qt::AlignHCenter);
            m_pColor[r][c] = gyui::MakeEdit(box, kColorIds[r][c], 56);
            g->addWidget(m_pColor[r][c], 1, c);
        }
        QPushButton* set = gyui::MakeButton(box, buttons[r], QStringLiteral("Set color"));
        g->addWidget(set, 1, 3);
        connect(set, &QPushButton::clicked, this, [this, r] { r == 0 ? OnSetColor1() : OnSetColor2(); });
        top->addWidget(box);
    }
    top->addLayout(MakeOptionButtons(this, [this] { AcceptOptionDialog(*this, UpdateData(true), {}); }));
    UpdateData(false);
}

int CMeshMaterialDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CMeshMaterialDlg::UpdateData(bool bSaveAndValidate)
{
    float* colors[2] = {m_values.color1, m_values.color2};
    if (!bSaveAndValidate) {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                m_pColor[r][c]->setText(LmdNumber(colors[r][c]));
        return true;
    }
    MeshMaterialValues v = m_values;
    float* vc[2] = {v.color1, v.color2};
    for (int r = 0; r < 2; ++r)
        if (!ReadOptionEdits({{m_pColor[r][0], &vc[r][0]}, {m_pColor[r][1], &vc[r][1]}, {m_pColor[r][2], &vc[r][2]}}))
            return false;
    m_values = v;
    return true;
}

void CMeshMaterialDlg::SetColor(float color[3])
{
    if (!UpdateData(true))
        return;
    // The chooser opens with the colour clamped to 0 .. 1; the clamped values
    // are kept (the edits still show what was typed).
    int bytes[3];
    for (int i = 0; i < 3; ++i) {
        bytes[i] = ChooserByteOfComponent(color[i]);
        color[i] = color[i] > 0.0f ? (color[i] < 1.0f ? color[i] : 1.0f) : 0.0f;
    }
    QColor chosen(bytes[0], bytes[1], bytes[2]);
    bool ok = false;
    if (g_hookChooseMeshColor.IsSet()) {
        ok = g_hookChooseMeshColor(chosen);
    } else {
        const QColor picked = QColorDialog::getColor(chosen, this, QStringLiteral("Color"));
        ok = picked.isValid();
        chosen = picked;
    }
    if (!ok)
        return;
    color[0] = ComponentOfChooserByte(chosen.red());
    color[1] = ComponentOfChooserByte(chosen.green());
    color[2] = ComponentOfChooserByte(chosen.blue());
    UpdateData(false);
}

void CMeshMaterialDlg::OnSetColor1()
{
    SetColor(m_values.color1);
}

void CMeshMaterialDlg::OnSetColor2()
{
    SetColor(m_values.color2);
}
