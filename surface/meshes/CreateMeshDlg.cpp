#include "surface/meshes/CreateMeshDlg.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QComboBox* CmdCombo(QWidget* parent, int id, const char* const* items, int count)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(gyui::IdName(id));
    box->setEditable(true);
    for (int i = 0; i < count; ++i)
        box->addItem(QString::fromLatin1(items[i]));
    return box;
}

QString CmdFloatText(float v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return QString::fromLatin1(text);
}

}  // namespace

CCreateMeshDlg::CCreateMeshDlg(const CreateMeshDialogValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Create Mesh"));
    auto* top = new QVBoxLayout(this);

    auto* direct = new QGroupBox(QStringLiteral("Direct border reconstruction"), this);
    auto* dg = new QHBoxLayout(direct);
    m_pMaxTriangles = CmdCombo(direct, kMaxTriangles, kCreateMeshMaxTriangles, 4);
    QPushButton* reconstruct = gyui::MakeButton(direct, kReconstruct, QStringLiteral("Reconstruct"));
    dg->addWidget(gyui::MakeLabel(direct, QStringLiteral("MaxNrOfTriangles:")));
    dg->addWidget(m_pMaxTriangles);
    dg->addWidget(reconstruct);
    top->addWidget(direct);

    auto* iterative = new QGroupBox(QStringLiteral("Iterative morphing reconstruction"), this);
    auto* ig = new QVBoxLayout(iterative);
    auto* type = new QGroupBox(QStringLiteral("Mesh type"), iterative);
    auto* tg = new QHBoxLayout(type);
    m_pSphere = gyui::MakeRadio(type, kSphere, QStringLiteral("Sphere"));
    m_pRectangle = gyui::MakeRadio(type, kRectangle, QStringLiteral("Rectangle"));
    tg->addWidget(m_pSphere);
    tg->addWidget(m_pRectangle);
    ig->addWidget(type);

    auto* sphere = new QGroupBox(QStringLiteral("Sphere"), iterative);
    auto* sg = new QGridLayout(sphere);
    m_pNrOfTriangles = CmdCombo(sphere, kNrOfTriangles, kCreateMeshSphereSizes, 5);
    m_pRadius = gyui::MakeEdit(sphere, kRadius, 64);
    sg->addWidget(gyui::MakeLabel(sphere, QStringLiteral("NrOfTriangles:")), 0, 0);
    sg->addWidget(m_pNrOfTriangles, 0, 1);
    sg->addWidget(gyui::MakeLabel(sphere, QStringLiteral("Radius:")), 1, 0);
    sg->addWidget(m_pRadius, 1, 1);
    ig->addWidget(sphere);

    auto* grid = new QGroupBox(QStringLiteral("Rectangular grid"), iterative);
    auto* gg = new QGridLayout(grid);
    m_pXDim = gyui::MakeEdit(grid, kXDim, 64);
    m_pYDim = gyui::MakeEdit(grid, kYDim, 64);
    m_pStepSize = gyui::MakeEdit(grid, kStepSize, 64);
    m_pXStart = gyui::MakeEdit(grid, kXStart, 64);
    m_pYStart = gyui::MakeEdit(grid, kYStart, 64);
    gg->addWidget(gyui::MakeLabel(grid, QStringLiteral("XDim:")), 0, 0);
    gg->addWidget(m_pXDim, 0, 1);
    gg->addWidget(gyui::MakeLabel(grid, QStringLiteral("YDim:")), 0, 2);
    gg->addWidget(m_pYDim, 0, 3);
    gg->addWidget(gyui::MakeLabel(grid, QStringLiteral("Step Size:")), 1, 0);
    gg->addWidget(m_pStepSize, 1, 1);
    gg->addWidget(gyui::MakeLabel(grid, QStringLiteral("XStart:")), 2, 0);
    gg->addWidget(m_pXStart, 2, 1);
    gg->addWidget(gyui::MakeLabel(grid, QStringLiteral("YStart:")), 2, 2);
    gg->addWidget(m_pYStart, 2, 3);
    ig->addWidget(grid);
    top->addWidget(iterative);

    auto* buttons = new QHBoxLayout;
    QPushButton* create = gyui::MakeButton(this, IDOK, QStringLiteral("Create mesh"));
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    create->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(reconstruct, &QPushButton::clicked, this, [this] { OnReconstruct(); });
    connect(create, &QPushButton::clicked, this, [this] { OnCreateMesh(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateData(false);
}

int CCreateMeshDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CCreateMeshDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_pMaxTriangles->setEditText(QString::fromStdString(m_values.maxTriangles));
        m_pSphere->setChecked(m_values.meshType == 0);
        m_pRectangle->setChecked(m_values.meshType != 0);
        m_pNrOfTriangles->setEditText(QString::fromStdString(m_values.nrOfTriangles));
        m_pRadius->setText(CmdFloatText(m_values.radius));
        m_pXDim->setText(QString::number(m_values.xDim));
        m_pYDim->setText(QString::number(m_values.yDim));
        m_pStepSize->setText(CmdFloatText(m_values.stepSize));
        m_pXStart->setText(CmdFloatText(m_values.xStart));
        m_pYStart->setText(CmdFloatText(m_values.yStart));
        return true;
    }
    CreateMeshDialogValues v = m_values;
    v.maxTriangles = m_pMaxTriangles->currentText().toStdString();
    v.meshType = m_pRectangle->isChecked() ? 1 : 0;
    v.nrOfTriangles = m_pNrOfTriangles->currentText().toStdString();
    if (!gyui::ExchangeInt(m_pXDim, v.xDim) || !gyui::ExchangeInt(m_pYDim, v.yDim) ||
        !gyui::ExchangeFloat(m_pRadius, v.radius) || !gyui::ExchangeFloat(m_pStepSize, v.stepSize) ||
        !gyui::ExchangeFloat(m_pXStart, v.xStart) || !gyui::ExchangeFloat(m_pYStart, v.yStart))
        return false;
    m_values = v;
    return true;
}

void CCreateMeshDlg::Finish(bool reconstruct)
{
    if (!UpdateData(true))
        return;
    m_values.reconstruct = reconstruct;
    const std::string refused = m_values.Validate();
    if (!refused.empty()) {
        GyMessageBox(refused, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    accept();
}

void CCreateMeshDlg::OnCreateMesh()
{
    Finish(false);
}

void CCreateMeshDlg::OnReconstruct()
{
    Finish(true);
}
