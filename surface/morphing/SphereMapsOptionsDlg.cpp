/*
 * Builds the options dialog for surface and sphere maps and connects its menu and buttons to
 * commands on the surface window. The five display options travel by copy: from the view into
 * m_values, through UpdateData into the check boxes and back, and into the view only after the
 * dialog was accepted. The commands for filling, converting, loading and saving act on the view at
 * once, so closing with Cancel does not undo them.
 */
#include "surface/morphing/SphereMapsOptionsDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/morphing/LinkedMeshCommands.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/RenderOptionDlgs.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pairs of description and pattern separated by bars, with a double bar at the end.
const char* const kSmoFilter = "Surface statistical maps in spherical coordinates (*.shm)|*.shm||";

}  // namespace

// Creates all controls first and fills them from m_values at the end. The view is held by
// reference and must outlive the dialog.
CSphereMapsOptionsDlg::CSphereMapsOptionsDlg(COpenGLView& view, const SphereMapsOptionsValues& values,
                                             QWidget* pParent)
    : QDialog(pParent), m_values(values), m_view(view)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral(" SMP and Sphere Maps Options"));
    auto* top = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    bar->setObjectName(gyui::IdName(kMenu));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load sphere maps..."));
    load->setObjectName(gyui::IdName(kLoadSphereMaps));
    QAction* save = file->addAction(QStringLiteral("&Save sphere maps..."));
    save->setObjectName(gyui::IdName(kSaveSphereMaps));
    // The lambda drops the signal's checked argument and passes no path, so that the menu command
    // asks for a file.
    connect(load, &QAction::triggered, this, [this] { OnLoadSphereMaps(); });
    connect(save, &QAction::triggered, this, [this] { OnSaveSphereMaps(); });
    top->setMenuBar(bar);

    auto* smp = new QGroupBox(QStringLiteral("SMP options"), this);
    auto* sl = new QVBoxLayout(smp);
    m_pShowNegative = gyui::MakeCheck(smp, kShowNegative, QStringLiteral("Show negative values"));
    m_pOverdraw = gyui::MakeCheck(smp, kOverdraw, QStringLiteral("Overdraw SMP mode"));
    sl->addWidget(m_pShowNegative);
    sl->addWidget(m_pOverdraw);
    top->addWidget(smp);

    auto* sphere = new QGroupBox(QStringLiteral("Sphere maps options"), this);
    auto* pl = new QGridLayout(sphere);
    m_pUseSphereMaps = gyui::MakeCheck(sphere, kUseSphereMaps, QStringLiteral("Use sphere maps for SMPs"));
    m_pBlendSphereMaps = gyui::MakeCheck(sphere, kBlendSphereMaps, QStringLiteral("Blend sphere maps with SMPs"));
    m_pBilinear = gyui::MakeCheck(sphere, kBilinear, QStringLiteral("Read sphere maps with bi-linear interpolation"));
    // The two boxes exclude each other, but both may be off: only ticking one clears the other.
    // The clicked signal comes from the user and not from setChecked, so the handlers do not set
    // each other off, nor does UpdateData trigger them.
    connect(m_pUseSphereMaps, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_pBlendSphereMaps->setChecked(false);
    });
    connect(m_pBlendSphereMaps, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_pUseSphereMaps->setChecked(false);
    });
    pl->addWidget(m_pUseSphereMaps, 0, 0, 1, 2);
    pl->addWidget(m_pBlendSphereMaps, 1, 0, 1, 2);
    pl->addWidget(m_pBilinear, 2, 0, 1, 2);
    QPushButton* fill = gyui::MakeButton(sphere, kFillSphereMaps, QStringLiteral("Fill sphere maps"));
    QPushButton* toSmp = gyui::MakeButton(sphere, kShmToSmp, QStringLiteral("SHM -> SMP"));
    pl->addWidget(fill, 3, 0);
    pl->addWidget(toSmp, 3, 1);
    top->addWidget(sphere);

    auto* colors = new QGroupBox(QStringLiteral("Create SMP from fill colors"), this);
    auto* cl = new QHBoxLayout(colors);
    cl->addWidget(gyui::MakeLabel(colors, QStringLiteral("Color index:")));
    m_pColorIndex = gyui::MakeEdit(colors, kColorIndex, 40);
    m_pColorIndex->setText(QStringLiteral("1"));
    cl->addWidget(m_pColorIndex);
    QCheckBox* all = gyui::MakeCheck(colors, kAllColors, QStringLiteral("All colors"));
    all->setChecked(true);
    // Only all colours can be taken: the box stays ticked.
    connect(all, &QCheckBox::clicked, all, [all] { all->setChecked(true); });
    cl->addWidget(all);
    QPushButton* create = gyui::MakeButton(colors, kCreateSMP, QStringLiteral("Create SMP"));
    cl->addWidget(create);
    top->addWidget(colors);

    connect(fill, &QPushButton::clicked, this, &CSphereMapsOptionsDlg::OnFillSphereMaps);
    connect(toSmp, &QPushButton::clicked, this, &CSphereMapsOptionsDlg::OnShmToSmp);
    connect(create, &QPushButton::clicked, this, &CSphereMapsOptionsDlg::OnCreateSMP);

    // The dialog is accepted only if the fields could be read; with a bad colour index it stays
    // open.
    top->addLayout(MakeOptionButtons(this, [this] {
        if (UpdateData(true))
            accept();
    }));
    // Has to follow the creation of all check boxes, because UpdateData uses their pointers
    // without a test.
    UpdateData(false);
}

// With false it copies m_values to the controls, with true the controls to m_values. The colour
// index is checked before the first option is stored, so a failure leaves m_values unchanged.
bool CSphereMapsOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_pShowNegative->setChecked(m_values.showNegative);
        m_pOverdraw->setChecked(m_values.overdraw);
        m_pUseSphereMaps->setChecked(m_values.useSphereMaps);
        m_pBlendSphereMaps->setChecked(m_values.blendSphereMaps);
        m_pBilinear->setChecked(m_values.bilinear);
        return true;
    }
    // The colour index is not used (all colours are taken), but it must be one.
    int colorIndex = 1;
    if (!gyui::ExchangeInt(m_pColorIndex, colorIndex))
        return false;
    m_values.showNegative = m_pShowNegative->isChecked();
    m_values.overdraw = m_pOverdraw->isChecked();
    m_values.useSphereMaps = m_pUseSphereMaps->isChecked();
    m_values.blendSphereMaps = m_pBlendSphereMaps->isChecked();
    m_values.bilinear = m_pBilinear->isChecked();
    return true;
}

// Neither accepts nor rejects, so the user can go on to convert or save the filled maps from the
// same dialog.
void CSphereMapsOptionsDlg::OnFillSphereMaps()
{
    FillSphereMapsInView(m_view);
}

// The command receives only the view, so ticks changed in the dialog are not handed to it. The
// reject that follows drops them too, since only an accepted dialog has its options stored.
void CSphereMapsOptionsDlg::OnShmToSmp()
{
    SphereMapsToSMPsInView(m_view);
    reject();
}

// Takes neither the colour index nor the "All colors" box into account. As with "SHM -> SMP",
// changed options are dropped on closing.
void CSphereMapsOptionsDlg::OnCreateSMP()
{
    CreateSMPFromMeshColors(m_view);
    reject();
}

// False covers both a prompt left without a file and a load that failed.
bool CSphereMapsOptionsDlg::OnLoadSphereMaps(const std::string& given)
{
    const std::string path = CFileDialogEx::PathOrPrompt(given, true, "shm", kSmoFilter, this);
    return !path.empty() && LoadSphereMapsFile(m_view, path);
}

bool CSphereMapsOptionsDlg::OnSaveSphereMaps(const std::string& given)
{
    // Tested before the prompt, so no file name is asked for when there is nothing to save.
    if (m_view.m_nSphereMaps <= 0)
        return false;
    const std::string path = CFileDialogEx::PathOrPrompt(given, false, "shm", kSmoFilter, this);
    return !path.empty() && SaveSphereMapsFile(m_view, path);
}

// The view serves as the source of the options, the target of the commands and the parent widget.
bool RunSphereMapsOptionsDialog(COpenGLView& view)
{
    CSphereMapsOptionsDlg dlg(view, SphereMapsOptionsValues::Of(view), &view);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, when UpdateData(true) has already moved the check boxes into
    // m_values.
    dlg.m_values.ApplyTo(view);
    return true;
}
