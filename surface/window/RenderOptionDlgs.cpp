/*
 * Builds three modal option dialogs in code and moves values between their controls and a public
 * record, m_values. In each, UpdateData(false) shows the record and UpdateData(true) reads the
 * controls back. DoModal refreshes the controls, runs the dialog and returns IDOK or IDCANCEL. For
 * render quality and projection, OK reads the controls, asks the record's Validate and closes only
 * when there is no refusal. The strip dialog has nothing to validate, but its two extra buttons
 * call the caller's routines while it is still open.
 */
#include "surface/window/RenderOptionDlgs.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Reads in the order given and stops at the first failure. Floats earlier in the list may have
// been overwritten by then, which is why the dialogs pass pointers into a copy of their record.
bool ReadOptionEdits(std::initializer_list<std::pair<QLineEdit*, float*>> edits)
{
    for (const auto& [edit, out] : edits)
        if (!gyui::ExchangeFloat(edit, *out))
            return false;
    return true;
}

// The returned row has no parent yet; the caller must add it to the dialog's layout.
QHBoxLayout* MakeOptionButtons(QDialog* dialog, const std::function<void()>& onOK)
{
    auto* row = new QHBoxLayout;
    QPushButton* ok = gyui::MakeButton(dialog, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(dialog, IDCANCEL, QStringLiteral("Cancel"));
    ok->setDefault(true);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    // The lambda keeps its own copy of onOK, so the caller may pass a temporary. With the dialog
    // as context, the connection ends when the dialog is destroyed.
    QObject::connect(ok, &QPushButton::clicked, dialog, [onOK] { onOK(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

// The caller's UpdateData(true) is evaluated as an argument, before this body runs, so refusal
// already sees the new values. An empty function counts as no refusal.
void AcceptOptionDialog(QDialog& dialog, bool controlsRead, const std::function<std::string()>& refusal)
{
    if (!controlsRead)
        return;
    const std::string refused = refusal ? refusal() : std::string();
    if (!refused.empty()) {
        GyMessageBox(refused, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    dialog.accept();
}

namespace {

// Seven significant digits are about what a float holds. Widened to double, 0.1f is
// 0.10000000149..., and the digits further on are only noise to the user.
QString RodNumber(float v)
{
    return gyui::NumberText(static_cast<double>(v), 'g', 7);
}

}  // namespace

// ---- Render Quality ---------------------------------------------------------------

CRenderQualityDlg::CRenderQualityDlg(const RenderQualityValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Render Quality"));
    auto* top = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;

    auto* quality = new QGroupBox(QStringLiteral("Quality type"), this);
    auto* qg = new QVBoxLayout(quality);
    // The order wireframe, Gouraud, flat, points must be the same in ids, texts, m_pQuality and
    // the pointer arrays of UpdateData, which are matched by index alone.
    const int ids[4] = {kWireframe, kGouraud, kFlat, kPoints};
    const char* texts[4] = {"Wireframe", "Gouraud", "Flat", "Points"};
    for (int i = 0; i < 4; ++i) {
        m_pQuality[i] = gyui::MakeCheck(quality, ids[i], QString::fromLatin1(texts[i]));
        qg->addWidget(m_pQuality[i]);
        // The four boxes are one choice: a click ticks the clicked one only.
        connect(m_pQuality[i], &QCheckBox::clicked, this, [this, i] {
            // Qt has already toggled the box when clicked arrives, so a click on the ticked box
            // would leave none ticked; setting all four puts its tick back.
            for (int k = 0; k < 4; ++k)
                gyui::SetCheckQuietly(m_pQuality[k], k == i);
        });
    }
    groups->addWidget(quality);

    auto* effects = new QGroupBox(QStringLiteral("Display effects"), this);
    auto* eg = new QVBoxLayout(effects);
    m_pCull = gyui::MakeCheck(effects, kCullBackFaces, QStringLiteral("Back face culling"));
    m_pTransparency = gyui::MakeCheck(effects, kTransparency, QStringLiteral("Transparency"));
    m_pFog = gyui::MakeCheck(effects, kFog, QStringLiteral("Fog effect"));
    m_pStereo = gyui::MakeCheck(effects, kRedGreenStereo, QStringLiteral("Red-Green-Stereo"));
    for (QCheckBox* b : {m_pCull, m_pTransparency, m_pFog, m_pStereo})
        eg->addWidget(b);
    groups->addWidget(effects);
    top->addLayout(groups);

    auto* lower = new QHBoxLayout;
    auto* fog = new QGroupBox(QStringLiteral("Fog parameters"), this);
    auto* fg = new QGridLayout(fog);
    m_pFogStart = gyui::MakeEdit(fog, kFogStart, 64);
    m_pFogEnd = gyui::MakeEdit(fog, kFogEnd, 64);
    fg->addWidget(gyui::MakeLabel(fog, QStringLiteral("Start:")), 0, 0);
    fg->addWidget(m_pFogStart, 0, 1);
    fg->addWidget(gyui::MakeLabel(fog, QStringLiteral("End:")), 1, 0);
    fg->addWidget(m_pFogEnd, 1, 1);
    lower->addWidget(fog);

    auto* blend = new QGroupBox(QStringLiteral("Transparency params"), this);
    auto* bg = new QVBoxLayout(blend);
    m_pDestOne = gyui::MakeCheck(blend, kDestOne, QStringLiteral("Dest: 1"));
    m_pDestOneMinusSrcAlpha = gyui::MakeCheck(blend, kDestOneMinusSrcAlpha, QStringLiteral("Dest: 1-SAlpha"));
    m_pAlpha = gyui::MakeEdit(blend, kTransparencyAlpha, 64);
    bg->addWidget(m_pDestOne);
    bg->addWidget(m_pDestOneMinusSrcAlpha);
    bg->addWidget(m_pAlpha);
    lower->addWidget(blend);
    top->addLayout(lower);
    // The two blend destinations are one choice as well: whichever box is clicked ends up ticked,
    // even if it was ticked before, and the other is cleared.
    connect(m_pDestOne, &QCheckBox::clicked, this, [this] {
        gyui::SetCheckQuietly(m_pDestOne, true);
        gyui::SetCheckQuietly(m_pDestOneMinusSrcAlpha, false);
    });
    connect(m_pDestOneMinusSrcAlpha, &QCheckBox::clicked, this, [this] {
        gyui::SetCheckQuietly(m_pDestOne, false);
        gyui::SetCheckQuietly(m_pDestOneMinusSrcAlpha, true);
    });

    top->addLayout(MakeOptionButtons(this, [this] { OnOK(); }));
    // Needs every control to exist, so it comes last.
    UpdateData(false);
}

// Shows the record again before running, so changes made to m_values since construction appear.
// Take m_values only after IDOK: a refused OK followed by Cancel leaves the refused values in it.
int CRenderQualityDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Moves the values one way per call: false fills the controls, true reads them. Reading returns
// false when an edit is refused, and m_values is then unchanged.
bool CRenderQualityDlg::UpdateData(bool bSaveAndValidate)
{
    bool* quality[4] = {&m_values.wireframe, &m_values.gouraud, &m_values.flat, &m_values.points};
    // Used for showing only; reading goes through the copy below, field by field.
    const std::pair<QCheckBox*, bool*> boxes[] = {
        {m_pCull, &m_values.cullBackFaces},     {m_pTransparency, &m_values.transparency},
        {m_pStereo, &m_values.redGreenStereo},  {m_pFog, &m_values.fog},
        {m_pDestOne, &m_values.destOne},        {m_pDestOneMinusSrcAlpha, &m_values.destOneMinusSrcAlpha},
    };
    if (!bSaveAndValidate) {
        for (int i = 0; i < 4; ++i)
            gyui::SetCheckQuietly(m_pQuality[i], *quality[i]);
        for (const auto& [box, value] : boxes)
            gyui::SetCheckQuietly(box, *value);
        m_pFogStart->setText(RodNumber(m_values.fogStart));
        m_pFogEnd->setText(RodNumber(m_values.fogEnd));
        m_pAlpha->setText(RodNumber(m_values.transparencyAlpha));
        return true;
    }
    // Edits are read into a copy, and m_values is replaced only once all of them succeeded, so the
    // record is never half new.
    RenderQualityValues v = m_values;
    if (!ReadOptionEdits({{m_pFogStart, &v.fogStart}, {m_pFogEnd, &v.fogEnd}, {m_pAlpha, &v.transparencyAlpha}}))
        return false;
    bool* vq[4] = {&v.wireframe, &v.gouraud, &v.flat, &v.points};
    for (int i = 0; i < 4; ++i)
        *vq[i] = m_pQuality[i]->isChecked();
    v.cullBackFaces = m_pCull->isChecked();
    v.transparency = m_pTransparency->isChecked();
    v.redGreenStereo = m_pStereo->isChecked();
    v.fog = m_pFog->isChecked();
    v.destOne = m_pDestOne->isChecked();
    v.destOneMinusSrcAlpha = m_pDestOneMinusSrcAlpha->isChecked();
    m_values = v;
    return true;
}

// The values are stored in m_values before Validate looks at them; a refusal keeps the dialog open
// but does not restore the earlier record.
void CRenderQualityDlg::OnOK()
{
    AcceptOptionDialog(*this, UpdateData(true), [this] { return m_values.Validate(); });
}

// ---- Projection Type ----------------------------------------------------------------

CProjectionTypeDlg::CProjectionTypeDlg(const ProjectionTypeValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Projection Type"));
    auto* top = new QVBoxLayout(this);
    auto* projection = new QGroupBox(QStringLiteral("Projection"), this);
    auto* pg = new QHBoxLayout(projection);
    // Both buttons sit in the same group box, and reading the choice back looks at the
    // orthographic one alone.
    m_pPerspective = gyui::MakeRadio(projection, kPerspective, QStringLiteral("Perspective"));
    m_pOrthographic = gyui::MakeRadio(projection, kOrthographic, QStringLiteral("Orthographic"));
    pg->addWidget(m_pPerspective);
    pg->addWidget(m_pOrthographic);
    top->addWidget(projection);

    auto* depth = new QGroupBox(QStringLiteral("Frustum depth"), this);
    auto* dg = new QGridLayout(depth);
    m_pNear = gyui::MakeEdit(depth, kNear, 64);
    m_pFar = gyui::MakeEdit(depth, kFar, 64);
    dg->addWidget(gyui::MakeLabel(depth, QStringLiteral("Near:")), 0, 0);
    dg->addWidget(m_pNear, 0, 1);
    dg->addWidget(gyui::MakeLabel(depth, QStringLiteral("Far:")), 0, 2);
    dg->addWidget(m_pFar, 0, 3);
    top->addWidget(depth);

    auto* both = new QHBoxLayout;
    auto* perspective = new QGroupBox(QStringLiteral("Perspective"), this);
    auto* psg = new QHBoxLayout(perspective);
    m_pFieldOfView = gyui::MakeEdit(perspective, kFieldOfView, 64);
    psg->addWidget(gyui::MakeLabel(perspective, QStringLiteral("Field of view:")));
    psg->addWidget(m_pFieldOfView);
    both->addWidget(perspective);
    auto* ortho = new QGroupBox(QStringLiteral("Orthographic"), this);
    auto* og = new QHBoxLayout(ortho);
    m_pVolumeSize = gyui::MakeEdit(ortho, kVolumeSize, 64);
    og->addWidget(gyui::MakeLabel(ortho, QStringLiteral("Volume size:")));
    og->addWidget(m_pVolumeSize);
    both->addWidget(ortho);
    top->addLayout(both);

    top->addLayout(MakeOptionButtons(this, [this] { OnOK(); }));
    UpdateData(false);
}

// As in the quality dialog, the record is shown afresh, and m_values counts only after IDOK.
int CProjectionTypeDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Both projections' fields are shown and read whichever projection is chosen, so the volume size
// must be a number even for perspective.
bool CProjectionTypeDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        // Any projection other than 0 shows as orthographic, but reading gives back just 0 or 1: a
        // stored 2 would return as 1.
        m_pPerspective->setChecked(m_values.projection == 0);
        m_pOrthographic->setChecked(m_values.projection != 0);
        m_pVolumeSize->setText(RodNumber(m_values.volumeSize));
        m_pFieldOfView->setText(RodNumber(m_values.fieldOfView));
        m_pFar->setText(RodNumber(m_values.farPlane));
        m_pNear->setText(RodNumber(m_values.nearPlane));
        return true;
    }
    // Works on a copy for the same reason as the quality dialog: an edit that fails must not leave
    // m_values partly changed.
    ProjectionTypeValues v = m_values;
    if (!ReadOptionEdits({{m_pVolumeSize, &v.volumeSize},
                          {m_pFieldOfView, &v.fieldOfView},
                          {m_pFar, &v.farPlane},
                          {m_pNear, &v.nearPlane}}))
        return false;
    v.projection = m_pOrthographic->isChecked() ? 1 : 0;
    m_values = v;
    return true;
}

// Limits and the order of the planes are checked by Validate after all four numbers were read.
void CProjectionTypeDlg::OnOK()
{
    AcceptOptionDialog(*this, UpdateData(true), [this] { return m_values.Validate(); });
}

// ---- Triangle strip options ------------------------------------------------------------

CTriangleStripDlg::CTriangleStripDlg(const TriangleStripValues& values, std::function<void()> buildStrips,
                                     std::function<void()> deleteStrips, QWidget* pParent)
    : QDialog(pParent), m_values(values), m_buildStrips(std::move(buildStrips)),
      m_deleteStrips(std::move(deleteStrips))
{
    // Either strip routine may be an empty function; its button then only changes the record and
    // the controls.
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Triangle strip options"));
    auto* top = new QVBoxLayout(this);
    m_pUseStrips = gyui::MakeCheck(this, kUseStrips, QStringLiteral("Use triangle strip"));
    top->addWidget(m_pUseStrips);
    auto* row = new QHBoxLayout;
    QPushButton* create = gyui::MakeButton(this, kCreateStrip, QStringLiteral("Create strip"));
    QPushButton* remove = gyui::MakeButton(this, kDeleteStrip, QStringLiteral("Delete strip"));
    row->addWidget(create);
    row->addWidget(remove);
    top->addLayout(row);
    connect(create, &QPushButton::clicked, this, [this] { OnCreateStrip(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteStrip(); });
    // Accepts directly, without AcceptOptionDialog, because a check box cannot hold a value that
    // needs refusing.
    top->addLayout(MakeOptionButtons(this, [this] {
        UpdateData(true);
        accept();
    }));
    UpdateData(false);
}

// Cancel does not undo strips that were created or deleted while the dialog was open, since those
// routines have run by then.
int CTriangleStripDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Only useStrips is read from a control. haveStrips goes one way: it decides whether the box can
// be clicked.
void CTriangleStripDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_values.useStrips = m_pUseStrips->isChecked();
        return;
    }
    m_pUseStrips->setEnabled(m_values.haveStrips);
    m_pUseStrips->setChecked(m_values.useStrips);
}

// Runs the build routine first, then records that strips exist and are in use; the last call
// enables the box and ticks it.
void CTriangleStripDlg::OnCreateStrip()
{
    UpdateData(true);
    if (m_buildStrips)
        m_buildStrips();
    m_values.haveStrips = true;
    m_values.useStrips = true;
    UpdateData(false);
}

// After the delete routine the choice is switched off, and the refresh clears the tick to match.
void CTriangleStripDlg::OnDeleteStrip()
{
    UpdateData(true);
    if (m_deleteStrips)
        m_deleteStrips();
    m_values.useStrips = false;
    UpdateData(false);
}
