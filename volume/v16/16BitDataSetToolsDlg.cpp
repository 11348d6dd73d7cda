#include "volume/v16/16BitDataSetToolsDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "volume/transforms/IsovoxelTransformationDlg.h"
#include "volume/transforms/StandardSAGTransformationDlg.h"
#include "volume/talairach/TalairachDocument.h"
#include "volume/v16/V16DocumentTools.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/tools/VolumeToolsValues.h"

using namespace gyui;
namespace Id = gy::V16ToolsId;

namespace {

const char* const kV16Filter = "16 bit 3D MRI volumes (*.v16)|*.v16||";

QSlider* MakeWindowSlider(QWidget* parent, int id)
{
    auto* s = new QSlider(Qt::Vertical, parent);
    s->setObjectName(IdName(id));
    s->setRange(1, 99);
    s->setTickInterval(10);
    s->setTickPosition(QSlider::TicksBothSides);
    s->setInvertedAppearance(true);  // position 1 at the top, as the window values run upward
    s->setMinimumHeight(120);
    return s;
}

void SetSliderQuietly(QSlider* slider, int position)
{
    const QSignalBlocker block(slider);
    slider->setValue(position);
}

void SetEditInt(QLineEdit* edit, int value)
{
    SetEditTextQuietly(edit, std::to_string(value));
}

}  // namespace

C16BitDataSetToolsDlg::C16BitDataSetToolsDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(IdName(Id::kDialog));
    setWindowTitle(QStringLiteral(" 16 Bit 3D Data Set Tools"));
    auto* top = new QVBoxLayout(this);

    // Menu 260.
    auto* bar = new QMenuBar(this);
    bar->setObjectName(IdName(Id::kMenu));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    m_pLoadV16 = file->addAction(QStringLiteral("&Load .v16..."));
    m_pLoadV16->setObjectName(IdName(Id::kLoadV16));
    m_pSaveV16 = file->addAction(QStringLiteral("&Save .v16..."));
    m_pSaveV16->setObjectName(IdName(Id::kSaveV16));
    top->setMenuBar(bar);
    connect(file, &QMenu::aboutToShow, this, [this] { OnUpdateSaveV16(); });
    connect(m_pLoadV16, &QAction::triggered, this, [this] { OnLoadV16(); });
    connect(m_pSaveV16, &QAction::triggered, this, [this] { OnSaveV16(); });

    auto* columns = new QHBoxLayout;
    top->addLayout(columns);

    // The window of the conversion.
    auto* window = new QGroupBox(QStringLiteral("16 -> 8 bit"), this);
    auto* windowGrid = new QGridLayout(window);
    m_pContrastSlider = MakeWindowSlider(window, Id::kContrastSlider);
    m_pBrightnessSlider = MakeWindowSlider(window, Id::kBrightnessSlider);
    m_pContrast = MakeEdit(window, Id::kContrast, 40);
    m_pBrightness = MakeEdit(window, Id::kBrightness, 40);
    windowGrid->addWidget(MakeLabel(window, QStringLiteral("Contrast")), 0, 0);
    windowGrid->addWidget(MakeLabel(window, QStringLiteral("Brightness")), 0, 1);
    windowGrid->addWidget(m_pContrastSlider, 1, 0, Qt::AlignHCenter);
    windowGrid->addWidget(m_pBrightnessSlider, 1, 1, Qt::AlignHCenter);
    windowGrid->addWidget(m_pContrast, 2, 0, Qt::AlignHCenter);
    windowGrid->addWidget(m_pBrightness, 2, 1, Qt::AlignHCenter);
    m_pConvert = MakeButton(window, Id::kConvert, QStringLiteral("Convert 16 -> 8"));
    m_pConvert->setDefault(true);
    windowGrid->addWidget(m_pConvert, 3, 0, 1, 2);
    m_pInvert = MakeButton(window, Id::kInvert, QStringLiteral("Invert"));
    windowGrid->addWidget(m_pInvert, 4, 0, 1, 2);
    columns->addWidget(window);

    auto* right = new QVBoxLayout;
    columns->addLayout(right);

    // Inhomogeneity correction.
    auto* inh = new QGroupBox(QStringLiteral("Inhomogeneity correction"), this);
    auto* inhGrid = new QGridLayout(inh);
    m_pFitOrder = MakeEdit(inh, Id::kFitOrder, 40);
    inhGrid->addWidget(MakeLabel(inh, QStringLiteral("Order of fit polynom:")), 0, 0);
    inhGrid->addWidget(m_pFitOrder, 0, 1);
    m_pMultiplicative = MakeCheck(inh, Id::kMultiplicative, QStringLiteral("Multiplicative model"));
    m_pAdditive = MakeCheck(inh, Id::kAdditive, QStringLiteral("Additive model"));
    m_pVisualizeFit = MakeCheck(inh, Id::kVisualizeFit, QStringLiteral("Visualize fit in 2nd VMR (F8)"));
    inhGrid->addWidget(m_pMultiplicative, 1, 0, 1, 2);
    inhGrid->addWidget(m_pAdditive, 2, 0, 1, 2);
    inhGrid->addWidget(m_pVisualizeFit, 3, 0, 1, 2);
    m_pPresegmentation = MakeButton(inh, Id::kPresegmentation, QStringLiteral("Presegmentation based"));
    m_pFFTCorrection = MakeButton(inh, Id::kFFTCorrection, QStringLiteral("FFT-based inh. corr."));
    m_pFFTCorrection->setEnabled(false);
    inhGrid->addWidget(m_pPresegmentation, 4, 0);
    inhGrid->addWidget(m_pFFTCorrection, 4, 1);
    right->addWidget(inh);

    // Spatial transformations.
    auto* spatial = new QGroupBox(QStringLiteral("Spatial transformations"), this);
    auto* spGrid = new QGridLayout(spatial);
    m_pTrilinear = MakeCheck(spatial, Id::kTrilinear, QStringLiteral("Trilinear interpolation"));
    m_pSinc = MakeCheck(spatial, Id::kSinc, QStringLiteral("Sinc interpolation"));
    m_pSincRadius = MakeEdit(spatial, Id::kSincRadius, 40);
    m_pSincRadiusSpin = new CUpDown(Id::kSincRadiusSpin, m_pSincRadius, spatial);
    m_pSincRadiusSpin->SetRange(gy::V16ToolsValues::kSincRadiusMin, gy::V16ToolsValues::kSincRadiusMax);
    spGrid->addWidget(m_pTrilinear, 0, 0, 1, 3);
    spGrid->addWidget(m_pSinc, 1, 0);
    spGrid->addWidget(m_pSincRadius, 1, 1);
    spGrid->addWidget(m_pSincRadiusSpin, 1, 2);
    m_pExportV16 = MakeButton(spatial, Id::kExportV16, QStringLiteral("Export .V16"));
    m_pTalScaleV16 = MakeButton(spatial, Id::kTalScaleV16, QStringLiteral("Tal scale .V16"));
    m_pToIsoVoxel = MakeButton(spatial, Id::kToIsoVoxel, QStringLiteral("To iso-voxel"));
    m_pToSAG = MakeButton(spatial, Id::kToSAG, QStringLiteral("To SAG"));
    spGrid->addWidget(m_pExportV16, 2, 0);
    spGrid->addWidget(m_pTalScaleV16, 2, 1, 1, 2);
    spGrid->addWidget(m_pToIsoVoxel, 3, 0);
    spGrid->addWidget(m_pToSAG, 3, 1, 1, 2);
    m_pShiftStep = MakeEdit(spatial, Id::kShiftStep, 40);
    m_pApplyCyclic = MakeCheck(spatial, Id::kApplyCyclic, QStringLiteral("Apply cyclic"));
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(MakeLabel(spatial, QStringLiteral("Step:")));
    stepRow->addWidget(m_pShiftStep);
    stepRow->addWidget(m_pApplyCyclic);
    stepRow->addStretch(1);
    spGrid->addLayout(stepRow, 4, 0, 1, 3);
    m_pShiftX = MakeButton(spatial, Id::kShiftX, QStringLiteral("Shift X"));
    m_pShiftY = MakeButton(spatial, Id::kShiftY, QStringLiteral("Shift Y"));
    m_pShiftZ = MakeButton(spatial, Id::kShiftZ, QStringLiteral("ShiftZ"));
    auto* shiftRow = new QHBoxLayout;
    shiftRow->addWidget(m_pShiftX);
    shiftRow->addWidget(m_pShiftY);
    shiftRow->addWidget(m_pShiftZ);
    spGrid->addLayout(shiftRow, 5, 0, 1, 3);
    right->addWidget(spatial);

    QPushButton* quit = MakeButton(this, Id::kQuit, QStringLiteral("Quit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(quit);
    top->addLayout(buttons);

    connect(m_pContrastSlider, &QSlider::valueChanged, this, [this] { OnVScroll(m_pContrastSlider); });
    connect(m_pBrightnessSlider, &QSlider::valueChanged, this, [this] { OnVScroll(m_pBrightnessSlider); });
    connect(m_pContrast, &QLineEdit::textChanged, this, [this] { OnChangeContrast(); });
    connect(m_pBrightness, &QLineEdit::textChanged, this, [this] { OnChangeBrightness(); });
    connect(m_pMultiplicative, &QCheckBox::clicked, this, [this] { OnModelChanged(Id::kMultiplicative); });
    connect(m_pAdditive, &QCheckBox::clicked, this, [this] { OnModelChanged(Id::kAdditive); });
    connect(m_pTrilinear, &QCheckBox::clicked, this, [this] { OnTrilinear(); });
    connect(m_pSinc, &QCheckBox::clicked, this, [this] { OnSinc(); });
    connect(m_pConvert, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(quit, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_pInvert, &QPushButton::clicked, this, [this] { OnInvert(); });
    connect(m_pPresegmentation, &QPushButton::clicked, this, [this] { OnPresegmentationCorrection(); });
    connect(m_pExportV16, &QPushButton::clicked, this, [this] { OnExportV16(); });
    connect(m_pTalScaleV16, &QPushButton::clicked, this, [this] { OnTalScaleV16(); });
    connect(m_pToIsoVoxel, &QPushButton::clicked, this, [this] { OnToIsoVoxel(); });
    connect(m_pToSAG, &QPushButton::clicked, this, [this] { OnToSAG(); });
    connect(m_pShiftX, &QPushButton::clicked, this, [this] { OnShiftX(); });
    connect(m_pShiftY, &QPushButton::clicked, this, [this] { OnShiftY(); });
    connect(m_pShiftZ, &QPushButton::clicked, this, [this] { OnShiftZ(); });
}

int C16BitDataSetToolsDlg::DoModal()
{
    // The statistics the conversion uses belong to the volume as it is now.
    if (m_pDoc)
        ComputeV16Statistics(*m_pDoc);
    UpdateData(false);
    EnableV16Buttons();
    exec();
    return IDCANCEL;
}

bool C16BitDataSetToolsDlg::UpdateData(bool bSaveAndValidate)
{
    gy::V16ToolsValues& v = m_values;
    if (bSaveAndValidate) {
        // The numbers first, all or none: a refused one leaves every value as it was.
        int contrast = v.nContrast, brightness = v.nBrightness, fitOrder = v.nFitOrder, shiftStep = v.nShiftStep;
        int sincRadius = v.nSincRadius;
        if (!ExchangeInt(m_pContrast, contrast) || !ExchangeInt(m_pBrightness, brightness) ||
            !ExchangeInt(m_pFitOrder, fitOrder) || !ExchangeInt(m_pShiftStep, shiftStep) ||
            !ExchangeInt(m_pSincRadius, sincRadius))
            return false;
        v.nContrast = gy::V16ToolsValues::ClampWindowValue(contrast);
        v.nBrightness = gy::V16ToolsValues::ClampWindowValue(brightness);
        v.nFitOrder = fitOrder;
        v.nShiftStep = shiftStep;
        v.nSincRadius = std::clamp(sincRadius, gy::V16ToolsValues::kSincRadiusMin, gy::V16ToolsValues::kSincRadiusMax);
        v.bMultiplicativeModel = m_pMultiplicative->isChecked() ? 1 : 0;
        v.bAdditiveModel = m_pAdditive->isChecked() ? 1 : 0;
        v.bVisualizeFit = m_pVisualizeFit->isChecked() ? 1 : 0;
        v.bApplyCyclic = m_pApplyCyclic->isChecked() ? 1 : 0;
        v.bTrilinear = m_pTrilinear->isChecked() ? 1 : 0;
        v.bSinc = m_pSinc->isChecked() ? 1 : 0;
        return true;
    }
    SetEditInt(m_pContrast, v.nContrast);
    SetEditInt(m_pBrightness, v.nBrightness);
    SetSliderQuietly(m_pContrastSlider, gy::V16ToolsValues::SliderPosition(v.nContrast));
    SetSliderQuietly(m_pBrightnessSlider, gy::V16ToolsValues::SliderPosition(v.nBrightness));
    SetEditInt(m_pFitOrder, v.nFitOrder);
    SetCheckQuietly(m_pMultiplicative, v.bMultiplicativeModel != 0);
    SetCheckQuietly(m_pAdditive, v.bAdditiveModel != 0);
    SetCheckQuietly(m_pVisualizeFit, v.bVisualizeFit != 0);
    SetEditInt(m_pShiftStep, v.nShiftStep);
    SetCheckQuietly(m_pApplyCyclic, v.bApplyCyclic != 0);
    SetCheckQuietly(m_pTrilinear, v.bTrilinear != 0);
    SetCheckQuietly(m_pSinc, v.bSinc != 0);
    SetEditInt(m_pSincRadius, v.nSincRadius);
    m_pSincRadiusSpin->SetPos(v.nSincRadius);
    return true;
}

void C16BitDataSetToolsDlg::EnableV16Buttons()
{
    const bool v16 = m_pDoc && m_pDoc->m_pV16Data != nullptr;
    for (QPushButton* b : {m_pConvert, m_pInvert, m_pExportV16, m_pTalScaleV16, m_pToIsoVoxel, m_pToSAG,
                           m_pPresegmentation, m_pShiftX, m_pShiftY, m_pShiftZ})
        b->setEnabled(v16);
    OnUpdateSaveV16();
}

void C16BitDataSetToolsDlg::OnUpdateSaveV16()
{
    m_pSaveV16->setEnabled(m_pDoc && CanSaveV16(*m_pDoc));
}

void C16BitDataSetToolsDlg::accept()
{
    OnOK();
}

void C16BitDataSetToolsDlg::reject()
{
    OnCancel();
}

void C16BitDataSetToolsDlg::OnOK()
{
    if (!ReadControls())
        return;
    if (m_pDoc)
        ConvertV16ToVMR(*m_pDoc, m_values);
}

void C16BitDataSetToolsDlg::OnCancel()
{
    // The values stay for the next opening: one that is no number is refused.
    if (ReadControls())
        QDialog::reject();
}

void C16BitDataSetToolsDlg::OnVScroll(QSlider* pSlider)
{
    const int value = gy::V16ToolsValues::ValueOfSlider(pSlider->value());
    if (pSlider == m_pContrastSlider) {
        m_values.nContrast = value;
        SetEditInt(m_pContrast, value);
    } else {
        m_values.nBrightness = value;
        SetEditInt(m_pBrightness, value);
    }
}

void C16BitDataSetToolsDlg::OnChangeContrast()
{
    const std::string text = EditText(m_pContrast);
    m_values.nContrast = gy::V16ToolsValues::ClampWindowValue(gy::ParseIntText(text));
    if (!text.empty() && text != std::to_string(m_values.nContrast))
        SetEditInt(m_pContrast, m_values.nContrast);
    SetSliderQuietly(m_pContrastSlider, gy::V16ToolsValues::SliderPosition(m_values.nContrast));
}

void C16BitDataSetToolsDlg::OnChangeBrightness()
{
    const std::string text = EditText(m_pBrightness);
    m_values.nBrightness = gy::V16ToolsValues::ClampWindowValue(gy::ParseIntText(text));
    if (!text.empty() && text != std::to_string(m_values.nBrightness))
        SetEditInt(m_pBrightness, m_values.nBrightness);
    SetSliderQuietly(m_pBrightnessSlider, gy::V16ToolsValues::SliderPosition(m_values.nBrightness));
}

void C16BitDataSetToolsDlg::OnModelChanged(int nControlId)
{
    // A refused number undoes the click as well.
    if (ReadControls()) {
        if (nControlId == Id::kAdditive)
            m_values.SetAdditive(m_pAdditive->isChecked());
        else
            m_values.SetMultiplicative(m_pMultiplicative->isChecked());
    }
    SetCheckQuietly(m_pMultiplicative, m_values.bMultiplicativeModel != 0);
    SetCheckQuietly(m_pAdditive, m_values.bAdditiveModel != 0);
}

void C16BitDataSetToolsDlg::OnTrilinear()
{
    m_values.SetTrilinear(m_pTrilinear->isChecked());
    SetCheckQuietly(m_pSinc, m_values.bSinc != 0);
}

void C16BitDataSetToolsDlg::OnSinc()
{
    m_values.SetSinc(m_pSinc->isChecked());
    SetCheckQuietly(m_pTrilinear, m_values.bTrilinear != 0);
}

void C16BitDataSetToolsDlg::OnLoadV16()
{
    if (!m_pDoc)
        return;
    CFileDialogEx dlg(true, "v16", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kV16Filter, this);
    if (dlg.DoModal() != IDOK)
        return;
    LoadV16(*m_pDoc, dlg.GetPathName());
    EnableV16Buttons();
}

std::string C16BitDataSetToolsDlg::PromptV16Name(const std::string& filter)
{
    CFileDialogEx dlg(false, "v16", std::string(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

void C16BitDataSetToolsDlg::OnSaveV16()
{
    if (!m_pDoc || !CanSaveV16(*m_pDoc))
        return;
    const std::string path = PromptV16Name(kV16Filter);
    if (!path.empty())
        SaveV16(*m_pDoc, path);
}

void C16BitDataSetToolsDlg::OnInvert()
{
    if (!ReadControls())
        return;
    if (m_pDoc)
        InvertV16(*m_pDoc, m_values);
}

void C16BitDataSetToolsDlg::OnPresegmentationCorrection()
{
    if (!ReadControls())
        return;
    if (m_pDoc)
        CorrectV16Inhomogeneity(*m_pDoc, m_values);
    // The fitted field may now be the secondary volume.
    EnableV16Buttons();
}

void C16BitDataSetToolsDlg::Shift(int axis)
{
    if (!ReadControls())
        return;
    if (m_pDoc)
        ShiftV16(*m_pDoc, m_values, static_cast<gy::V16Axis>(axis));
}

void C16BitDataSetToolsDlg::OnShiftX()
{
    Shift(static_cast<int>(gy::V16Axis::Third));
}

void C16BitDataSetToolsDlg::OnShiftY()
{
    Shift(static_cast<int>(gy::V16Axis::First));
}

void C16BitDataSetToolsDlg::OnShiftZ()
{
    Shift(static_cast<int>(gy::V16Axis::Second));
}

void C16BitDataSetToolsDlg::OnExportV16()
{
    if (!ReadControls())
        return;
    if (!m_pDoc)
        return;
    const bool backward = ShiftHeld();
    if (backward)
        GyMessageBox("INFO: Transformation will be applied backward!", MB_OK | MB_ICONINFORMATION);
    const std::string path = PromptV16Name(kV16Filter);
    if (!path.empty())
        ExportV16(*m_pDoc, m_values, path, backward);
}

void C16BitDataSetToolsDlg::OnToIsoVoxel()
{
    if (!ReadControls())
        return;
    if (!m_pDoc)
        return;
    CIsovoxelTransformationDlg dlg(this);
    dlg.m_values.sinc = m_values.bSinc != 0;
    dlg.m_values.trilinear = m_values.bTrilinear != 0;
    dlg.m_values.sincRadius = m_values.nSincRadius;
    if (dlg.DoModal() != IDOK)
        return;
    if (!SetUpV16IsoVoxel(*m_pDoc, m_values, dlg.m_values))
        return;
    UpdateData(false);
    const std::string path = PromptV16Name(kV16Filter);
    if (!path.empty())
        TransformV16(*m_pDoc, path, m_values.bTrilinear != 0, m_values.bSinc != 0, m_values.nSincRadius, false);
}

void C16BitDataSetToolsDlg::OnToSAG()
{
    if (!ReadControls())
        return;
    if (!m_pDoc)
        return;
    CStandardSAGTransformationDlg dlg(this);
    dlg.m_values.bNeurological = g_bLeftIsLeft ? 1 : 0;
    dlg.m_values.bRadiological = g_bLeftIsLeft ? 0 : 1;
    if (dlg.DoModal() != IDOK)
        return;
    // The left/right convention is remembered; "Flip X-axis" does nothing here.
    g_bLeftIsLeft = dlg.m_values.bNeurological ? 1 : 0;
    if (dlg.m_values.nOrientation == 0)
        return;
    const std::string path = PromptV16Name(kV16Filter);
    if (!path.empty())
        V16ToStandardSag(*m_pDoc, m_values, dlg.m_values.nOrientation, path);
}

void C16BitDataSetToolsDlg::OnTalScaleV16()
{
    if (!m_pDoc)
        return;
    const bool backward = ShiftHeld();
    const std::string path = PromptV16Name("3D MRI volumes (*.v16)|*.v16||");
    if (!path.empty())
        TalairachScaleV16ToFile(*m_pDoc, path, backward);
}

#include "moc_16BitDataSetToolsDlg.cpp"
