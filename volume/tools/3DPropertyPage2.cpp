#include "volume/tools/3DPropertyPage2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/tools/VolumeToolsControls.h"

using namespace gy;
using namespace gyui;

C3DPropertyPage2::C3DPropertyPage2(C3DPropertySheet* pSheet) : C3DPropertyPage(pSheet, ReslicingPageId::kDialog)
{
    auto* top = new QVBoxLayout(this);

    auto* modeBox = new QGroupBox(QStringLiteral("Slicing Mode"), this);
    auto* modeLayout = new QHBoxLayout(modeBox);
    auto* group = new QButtonGroup(this);
    m_pMode[0] = MakeRadio(modeBox, ReslicingPageId::kOrthogonal, QStringLiteral("Orthogonal"));
    m_pMode[1] = MakeRadio(modeBox, ReslicingPageId::kOblique2D, QStringLiteral("Oblique 2D"));
    m_pMode[2] = MakeRadio(modeBox, ReslicingPageId::kOblique3D, QStringLiteral("Oblique 3D"));
    for (QRadioButton* r : m_pMode) {
        group->addButton(r);
        modeLayout->addWidget(r);
    }
    connect(m_pMode[0], &QRadioButton::clicked, this, [this] { OnOrthogonal(); });
    connect(m_pMode[1], &QRadioButton::clicked, this, [this] { OnOblique(); });
    connect(m_pMode[2], &QRadioButton::clicked, this, [this] { OnOblique(); });
    top->addWidget(modeBox);

    auto* row = new QHBoxLayout;
    auto* angles = new QGroupBox(QStringLiteral("Angles"), this);
    auto* angleGrid = new QGridLayout(angles);
    const int angleIds[3] = {ReslicingPageId::kAngleTraCor, ReslicingPageId::kAngleTraSag,
                             ReslicingPageId::kAngleSagCor};
    const int angleUpDowns[3] = {ReslicingPageId::kAngleTraCorUpDown, ReslicingPageId::kAngleTraSagUpDown,
                                 ReslicingPageId::kAngleSagCorUpDown};
    const char* angleLabels[3] = {"Tra->Cor:", "Tra->Sag:", "Sag->Cor:"};
    float* angleFields[3] = {&V().fAngleTraCor, &V().fAngleTraSag, &V().fAngleSagCor};
    for (int i = 0; i < 3; ++i) {
        m_pAngle[i] = MakeEdit(angles, angleIds[i], 52);
        m_pAngleUpDown[i] = new CUpDown(angleUpDowns[i], m_pAngle[i], angles);
        angleGrid->addWidget(MakeLabel(angles, QString::fromLatin1(angleLabels[i])), i, 0);
        angleGrid->addWidget(m_pAngle[i], i, 1);
        angleGrid->addWidget(m_pAngleUpDown[i], i, 2);
        float* field = angleFields[i];
        QLineEdit* edit = m_pAngle[i];
        connect(edit, &QLineEdit::textChanged, this, [this, field, edit] { OnAngleOrFOV(field, edit); });
    }
    row->addWidget(angles);

    auto* scale = new QGroupBox(QStringLiteral("Scale"), this);
    auto* scaleGrid = new QGridLayout(scale);
    const int fovIds[3] = {ReslicingPageId::kFOVX, ReslicingPageId::kFOVY, ReslicingPageId::kFOVZ};
    const int fovUpDowns[3] = {ReslicingPageId::kFOVXUpDown, ReslicingPageId::kFOVYUpDown,
                               ReslicingPageId::kFOVZUpDown};
    const char* fovLabels[3] = {"xFOV:", "yFOV:", "zFOV:"};
    float* fovFields[3] = {&V().fFOVX, &V().fFOVY, &V().fFOVZ};
    for (int i = 0; i < 3; ++i) {
        m_pFOV[i] = MakeEdit(scale, fovIds[i], 52);
        m_pFOVUpDown[i] = new CUpDown(fovUpDowns[i], m_pFOV[i], scale);
        scaleGrid->addWidget(MakeLabel(scale, QString::fromLatin1(fovLabels[i])), i, 0);
        scaleGrid->addWidget(m_pFOV[i], i, 1);
        scaleGrid->addWidget(m_pFOVUpDown[i], i, 2);
        float* field = fovFields[i];
        QLineEdit* edit = m_pFOV[i];
        connect(edit, &QLineEdit::textChanged, this, [this, field, edit] { OnAngleOrFOV(field, edit); });
    }
    row->addWidget(scale);
    top->addLayout(row);

    auto* slab = new QGroupBox(QStringLiteral("2D-3D Alignment"), this);
    auto* slabGrid = new QGridLayout(slab);
    m_pSlabSlices = MakeEdit(slab, ReslicingPageId::kSlabSlices, 40);
    m_pShownSlice = MakeEdit(slab, ReslicingPageId::kShownSlice, 40);
    m_pShownSliceUpDown = new CUpDown(ReslicingPageId::kShownSliceUpDown, m_pShownSlice, slab);
    m_pSlabThickness = MakeEdit(slab, ReslicingPageId::kSlabThickness, 48);
    m_pSlabGap = MakeEdit(slab, ReslicingPageId::kSlabGap, 48);
    slabGrid->addWidget(MakeLabel(slab, QStringLiteral("N slices:")), 0, 0);
    slabGrid->addWidget(m_pSlabSlices, 0, 1);
    slabGrid->addWidget(MakeLabel(slab, QStringLiteral("Show slice:")), 0, 2);
    slabGrid->addWidget(m_pShownSlice, 0, 3);
    slabGrid->addWidget(m_pShownSliceUpDown, 0, 4);
    slabGrid->addWidget(MakeLabel(slab, QStringLiteral("Slice thickness:")), 1, 0);
    slabGrid->addWidget(m_pSlabThickness, 1, 1);
    slabGrid->addWidget(MakeLabel(slab, QStringLiteral("Gap thickness:")), 1, 2);
    slabGrid->addWidget(m_pSlabGap, 1, 3);
    m_pAverageSlab = MakeCheck(slab, ReslicingPageId::kAverageSlab, QStringLiteral("Average slice thickness"));
    m_pShowFMRSlice = MakeCheck(slab, ReslicingPageId::kShowFMRSlice, QStringLiteral("Show .FMR (.AMR) slice"));
    slabGrid->addWidget(m_pAverageSlab, 2, 0, 1, 2);
    slabGrid->addWidget(m_pShowFMRSlice, 2, 2, 1, 3);
    top->addWidget(slab);
    connect(m_pSlabSlices, &QLineEdit::textChanged, this, [this] { OnSlabSlices(); });
    connect(m_pShownSlice, &QLineEdit::textChanged, this, [this] { OnShownSlice(); });
    connect(m_pSlabThickness, &QLineEdit::textChanged, this, [this] { OnSlabThickness(); });
    connect(m_pSlabGap, &QLineEdit::textChanged, this, [this] { OnSlabGap(); });
    connect(m_pAverageSlab, &QCheckBox::clicked, this, [this] { OnSlabBox(); });
    connect(m_pShowFMRSlice, &QCheckBox::clicked, this, [this] { OnSlabBox(); });

    auto* interp = new QHBoxLayout;
    m_pTrilinear = MakeCheck(this, ReslicingPageId::kTrilinear, QStringLiteral("&Trilinear interpolation"));
    m_pSinc = MakeCheck(this, ReslicingPageId::kSinc, QStringLiteral("Sinc interpolation"));
    m_pSincRadius = MakeEdit(this, ReslicingPageId::kSincRadius, 32);
    m_pSincRadiusUpDown = new CUpDown(ReslicingPageId::kSincRadiusUpDown, m_pSincRadius, this);
    interp->addWidget(m_pTrilinear);
    interp->addWidget(m_pSinc);
    interp->addWidget(m_pSincRadius);
    interp->addWidget(m_pSincRadiusUpDown);
    interp->addStretch(1);
    top->addLayout(interp);
    connect(m_pTrilinear, &QCheckBox::clicked, this, [this] { OnTrilinear(); });
    connect(m_pSinc, &QCheckBox::clicked, this, [this] { OnSinc(); });
    connect(m_pSincRadius, &QLineEdit::textChanged, this, [this] { OnSincRadius(); });
    top->addStretch(1);
}

ReslicingPageValues& C3DPropertyPage2::V() { return m_pSheet->m_values.reslicing; }

bool C3DPropertyPage2::ApplyingImmediately() const { return m_pSheet->m_values.coords.bApplyImmediately == 1; }

void C3DPropertyPage2::OnInitDialog()
{
    for (CUpDown* u : m_pAngleUpDown)
        u->SetRange(-360, 360);
    for (CUpDown* u : m_pFOVUpDown)
        u->SetRange(16, 2048);
    m_pShownSliceUpDown->SetRange(1, 300);
    m_pSincRadiusUpDown->SetRange(1, 64);
    V().fFOVX = V().fFOVY = V().fFOVZ = 256.0f;
    UpdateData(false);
    EnableObliqueEdits(false);
}

bool C3DPropertyPage2::UpdateData(bool bSaveAndValidate)
{
    ReslicingPageValues& v = V();
    if (bSaveAndValidate) {
        const int slices = ParseIntText(EditText(m_pSlabSlices));
        const int shown = ParseIntText(EditText(m_pShownSlice));
        const std::string error = ReslicingExchangeError(slices, shown);
        if (!error.empty()) {
            GyMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        v.nSlicingMode = m_pMode[2]->isChecked() ? 2 : m_pMode[1]->isChecked() ? 1 : 0;
        v.fAngleTraCor = ParseFloatText(EditText(m_pAngle[0]));
        v.fAngleTraSag = ParseFloatText(EditText(m_pAngle[1]));
        v.fAngleSagCor = ParseFloatText(EditText(m_pAngle[2]));
        v.fFOVX = ParseFloatText(EditText(m_pFOV[0]));
        v.fFOVY = ParseFloatText(EditText(m_pFOV[1]));
        v.fFOVZ = ParseFloatText(EditText(m_pFOV[2]));
        v.nSlabSlices = slices;
        v.nShownSlice = shown;
        v.fSlabThickness = ParseFloatText(EditText(m_pSlabThickness));
        v.fSlabGap = ParseFloatText(EditText(m_pSlabGap));
        v.bTrilinear = m_pTrilinear->isChecked() ? 1 : 0;
        v.bSinc = m_pSinc->isChecked() ? 1 : 0;
        v.nSincRadius = ParseIntText(EditText(m_pSincRadius));
        v.bAverageSlab = m_pAverageSlab->isChecked() ? 1 : 0;
        v.bShowFMRSlice = m_pShowFMRSlice->isChecked() ? 1 : 0;
        return true;
    }
    const WritingScope writing(this);
    m_pMode[std::clamp(v.nSlicingMode, 0, 2)]->setChecked(true);
    m_pAngle[0]->setText(QString::fromStdString(FloatText(v.fAngleTraCor)));
    m_pAngle[1]->setText(QString::fromStdString(FloatText(v.fAngleTraSag)));
    m_pAngle[2]->setText(QString::fromStdString(FloatText(v.fAngleSagCor)));
    m_pFOV[0]->setText(QString::fromStdString(FloatText(v.fFOVX)));
    m_pFOV[1]->setText(QString::fromStdString(FloatText(v.fFOVY)));
    m_pFOV[2]->setText(QString::fromStdString(FloatText(v.fFOVZ)));
    m_pSlabSlices->setText(QString::number(v.nSlabSlices));
    m_pShownSlice->setText(QString::number(v.nShownSlice));
    m_pSlabThickness->setText(QString::fromStdString(FloatText(v.fSlabThickness)));
    m_pSlabGap->setText(QString::fromStdString(FloatText(v.fSlabGap)));
    m_pTrilinear->setChecked(v.bTrilinear != 0);
    m_pSinc->setChecked(v.bSinc != 0);
    m_pSincRadius->setText(QString::number(v.nSincRadius));
    m_pAverageSlab->setChecked(v.bAverageSlab != 0);
    m_pShowFMRSlice->setChecked(v.bShowFMRSlice != 0);
    return true;
}

void C3DPropertyPage2::EnableObliqueEdits(bool bEnable)
{
    for (QLineEdit* e : m_pAngle)
        e->setEnabled(bEnable);
    for (QLineEdit* e : m_pFOV)
        e->setEnabled(bEnable);
}

void C3DPropertyPage2::ShowAngles(float traCor, float traSag, float sagCor)
{
    const WritingScope writing(this);
    V().fAngleTraCor = traCor;
    V().fAngleTraSag = traSag;
    V().fAngleSagCor = sagCor;
    const float a[3] = {traCor, traSag, sagCor};
    for (int i = 0; i < 3; ++i) {
        const int shown = RoundHalfUp(a[i]);
        m_pAngle[i]->setText(QString::number(shown));
        m_pAngleUpDown[i]->SetPos(shown);
    }
}

void C3DPropertyPage2::OnOrthogonal()
{
    if (Writing())
        return;
    UpdateData(true);
    if (V().nSlicingMode == 0)
        EnableObliqueEdits(false);
    UpdateData(false);
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::SelectOblique2D()
{
    EnsureInitialised();
    UpdateData(true);
    V().nSlicingMode = 1;
    UpdateData(false);
    EnableObliqueEdits(true);
}

void C3DPropertyPage2::OnOblique()
{
    if (Writing())
        return;
    UpdateData(true);
    EnableObliqueEdits(true);
    UpdateData(false);
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnAngleOrFOV(float* field, QLineEdit* edit)
{
    if (Writing() || !ApplyingImmediately())
        return;
    *field = ParseFloatText(EditText(edit));
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnSlabSlices()
{
    if (Writing())
        return;
    V().nSlabSlices = SlabSlicesFromText(EditText(m_pSlabSlices));
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnSlabThickness()
{
    if (Writing())
        return;
    V().fSlabThickness = SlabThicknessFromText(EditText(m_pSlabThickness));
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnSlabGap()
{
    if (Writing())
        return;
    V().fSlabGap = SlabGapFromText(EditText(m_pSlabGap));
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnShownSlice()
{
    if (Writing() || !ApplyingImmediately())
        return;
    int shown = 0;
    bool showInEdit = false;
    if (!ShownSliceFromText(EditText(m_pShownSlice), V().nSlabSlices, &shown, &showInEdit))
        return;
    V().nShownSlice = shown;
    if (showInEdit)
        SetEditTextQuietly(m_pShownSlice, std::to_string(shown));
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnTrilinear()
{
    if (Writing())
        return;
    UpdateData(true);
    V().SetTrilinear(m_pTrilinear->isChecked());
    UpdateData(false);
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnSinc()
{
    if (Writing())
        return;
    UpdateData(true);
    V().SetSinc(m_pSinc->isChecked());
    UpdateData(false);
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnSincRadius()
{
    if (Writing())
        return;
    int radius = V().nSincRadius;
    bool showOne = false;
    if (SincRadiusFromText(EditText(m_pSincRadius), V().bSinc != 0, &radius, &showOne)) {
        V().nSincRadius = radius;
        if (showOne)
            SetEditTextQuietly(m_pSincRadius, "1");
    }
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage2::OnSlabBox()
{
    if (Writing())
        return;
    UpdateData(true);
    m_pSheet->ApplyToDocument(true);
}

#include "moc_3DPropertyPage2.cpp"
