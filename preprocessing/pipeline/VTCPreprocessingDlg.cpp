/*
 * Lets the user choose and tune the VTC preprocessing steps, then hands the chosen values to
 * RunVTCPreprocessing. The record m_values is the shared state: ToControls writes it to the
 * widgets and FromControls reads them back. Handlers that change a unit first read the controls,
 * so typed numbers are not lost, then convert, and finally write everything back. The caller must
 * fill m_values before DoModal, and may use it after DoModal reports IDOK.
 */
#include "preprocessing/pipeline/VTCPreprocessingDlg.h"

#include "app/DialogControls.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "preprocessing/pipeline/PreprocessingDialogParts.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <initializer_list>

gy::VTCPreprocessingValues MakeVTCPreprocessingValues(const CGyroluxDoc& doc)
{
    // Only the iteration limit comes from the document; the other values start from the defaults
    // of the record.
    gy::VTCPreprocessingValues v;
    v.maxIterations = doc.m_nMaxLevMarqIterations;
    return v;
}

CVTCPreprocessingDlg::CVTCPreprocessingDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    // The numbers given to the controls below are the keys by which the rest of the class reaches
    // them through Check and Edit, so a number changed here must change in the handlers and tables
    // too.
    setObjectName(QStringLiteral("241"));
    setWindowTitle(QStringLiteral("3D VTC Data Preprocessing"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    // With a fixed size constraint the window follows its layout's size hint, so it grows and
    // shrinks as the advanced part is shown or hidden.
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto* options = new QGroupBox(QStringLiteral("Preprocessing options"), this);
    auto* optionsRow = new QHBoxLayout(options);
    optionsRow->addWidget(gyui::MakeCheck(this, 1092, QStringLiteral("3D motion correction")));
    optionsRow->addWidget(gyui::MakeCheck(this, 1050, QStringLiteral("Spatial data smoothing")));
    optionsRow->addWidget(gyui::MakeCheck(this, 2000, QStringLiteral("Temporal data smoothing")));
    top->addWidget(options);

    m_pAdvancedButton = AddAdvancedButtonRow(this, top, 1968, QStringLiteral("OK"), QStringLiteral("Cancel"));
    m_pAdvancedButton->setText(QStringLiteral("&Advanced >>"));

    // The three option groups share one parent widget, so a single visibility change shows or
    // hides them together.
    m_pAdvanced = new QWidget(this);
    auto* adv = new QVBoxLayout(m_pAdvanced);
    adv->setContentsMargins(0, 0, 0, 0);
    auto* motion = new QGroupBox(QStringLiteral("Motion correction options"), m_pAdvanced);
    motion->setObjectName(QStringLiteral("1707"));
    auto* mg = new QGridLayout(motion);
    mg->addWidget(gyui::MakeLabel(motion, QStringLiteral("Max iterations:")), 0, 0);
    mg->addWidget(gyui::MakeEdit(this, 1969, 48), 0, 1);
    mg->addWidget(gyui::MakeCheck(this, 1977, QStringLiteral("Reduced data (12.5%)")), 0, 2);
    mg->addWidget(gyui::MakeCheck(this, 1966, QStringLiteral("Trilinear interpolation")), 1, 0, 1, 2);
    mg->addWidget(gyui::MakeCheck(this, 1967, QStringLiteral("Sinc interpolation")), 1, 2);
    mg->addWidget(gyui::MakeCheck(this, 1964, QStringLiteral("Create pre/post AVI movies")), 2, 0, 1, 2);
    mg->addWidget(gyui::MakeCheck(this, 1965, QStringLiteral("Create extended log file")), 2, 2);
    adv->addWidget(motion);
    auto* spatial = new QGroupBox(QStringLiteral("Spatial smoothing parameters"), m_pAdvanced);
    spatial->setObjectName(QStringLiteral("1705"));
    auto* sg = new QGridLayout(spatial);
    sg->addWidget(gyui::MakeLabel(spatial, QStringLiteral("Gaussian filter - FWHM:")), 0, 0);
    sg->addWidget(gyui::MakeEdit(this, 1975, 48), 0, 1);
    sg->addWidget(gyui::MakeCheck(this, 2410, QStringLiteral("mm")), 0, 2);
    sg->addWidget(gyui::MakeCheck(this, 2419, QStringLiteral("Voxel")), 0, 3);
    sg->addWidget(gyui::MakeCheck(this, 2423, QStringLiteral("Space domain")), 1, 0);
    sg->addWidget(gyui::MakeCheck(this, 2428, QStringLiteral("Frequency domain")), 1, 1, 1, 2);
    adv->addWidget(spatial);
    auto* temporal = new QGroupBox(QStringLiteral("Temporal smoothing parameters"), m_pAdvanced);
    temporal->setObjectName(QStringLiteral("1704"));
    auto* tg = new QGridLayout(temporal);
    tg->addWidget(gyui::MakeCheck(this, 1974, QStringLiteral("Linear trend removal")), 0, 0);
    tg->addWidget(gyui::MakeCheck(this, 2605, QStringLiteral("High pass filter:")), 1, 0);
    tg->addWidget(gyui::MakeEdit(this, 2606, 48), 1, 1);
    tg->addWidget(gyui::MakeCheck(this, 2608, QStringLiteral("cycles in time course")), 1, 2);
    tg->addWidget(gyui::MakeCheck(this, 2609, QStringLiteral("Hz")), 1, 3);
    tg->addWidget(gyui::MakeCheck(this, 2610, QStringLiteral("cycles/point")), 1, 4);
    tg->addWidget(gyui::MakeCheck(this, 2607, QStringLiteral("Gaussian - FWHM:")), 2, 0);
    tg->addWidget(gyui::MakeEdit(this, 2611, 48), 2, 1);
    tg->addWidget(gyui::MakeCheck(this, 2612, QStringLiteral("secs")), 2, 2);
    tg->addWidget(gyui::MakeCheck(this, 2613, QStringLiteral("data points")), 2, 3);
    adv->addWidget(temporal);
    top->addWidget(m_pAdvanced);
    // Hiding does not take the controls out of use: their values are still filled in, read back
    // and checked while the advanced part is closed.
    m_pAdvanced->setVisible(false);

    connect(m_pAdvancedButton, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    // The main step boxes read all controls before writing them back, so numbers typed but not yet
    // stored survive, and the closing ToControls also refreshes which options are enabled.
    for (int id : {1092, 1050, 2000}) {
        connect(Check(id), &QCheckBox::clicked, this, [this, id](bool on) {
            if (!FromControls())
                return;
            // Ticking spatial smoothing selects mm as the unit. The FWHM keeps its number and is
            // not converted, unlike a click on a unit box.
            if (on && id == 1050) {
                m_values.fwhmInMM = true;
                m_values.fwhmInVoxels = false;
            }
            // Temporal smoothing likewise starts in seconds and in cycles per time course, with
            // both numbers left as they stand.
            if (on && id == 2000) {
                m_values.temporalInSecs = true;
                m_values.temporalInDataPoints = false;
                m_values.highPassUnit = gy::HighPassUnit::Cycles;
            }
            ToControls();
        });
    }
    // The two interpolation boxes mirror each other: clearing one ticks the other, so a click on
    // either swaps the choice. The clicked signal comes from the user and not from setting a box
    // in code, so the two handlers do not call each other.
    connect(Check(1966), &QCheckBox::clicked, this, [this](bool on) { gyui::SetCheckQuietly(Check(1967), !on); });
    connect(Check(1967), &QCheckBox::clicked, this, [this](bool on) { gyui::SetCheckQuietly(Check(1966), !on); });
    // A check box toggles itself before clicked arrives, so clicking the ticked domain would clear
    // it. Setting it again makes the pair behave like radio buttons, with one of them on after a
    // click.
    connect(Check(2423), &QCheckBox::clicked, this, [this] {
        gyui::SetCheckQuietly(Check(2423), true);
        gyui::SetCheckQuietly(Check(2428), false);
    });
    connect(Check(2428), &QCheckBox::clicked, this, [this] {
        gyui::SetCheckQuietly(Check(2428), true);
        gyui::SetCheckQuietly(Check(2423), false);
    });
    // The unit boxes do not set their partners here, because the number beside them must be
    // converted first; the handlers settle the ticks through ToControls.
    connect(Check(2410), &QCheckBox::clicked, this, [this] { OnSpatialUnit(true); });
    connect(Check(2419), &QCheckBox::clicked, this, [this] { OnSpatialUnit(false); });
    connect(Check(2612), &QCheckBox::clicked, this, [this] { OnTemporalUnit(true); });
    connect(Check(2613), &QCheckBox::clicked, this, [this] { OnTemporalUnit(false); });
    connect(Check(2608), &QCheckBox::clicked, this, [this] { OnHighPassUnit(gy::HighPassUnit::Cycles); });
    connect(Check(2609), &QCheckBox::clicked, this, [this] { OnHighPassUnit(gy::HighPassUnit::Hz); });
    connect(Check(2610), &QCheckBox::clicked, this, [this] { OnHighPassUnit(gy::HighPassUnit::CyclesPerPoint); });
}

int CVTCPreprocessingDlg::DoModal()
{
    // The controls are filled here and not in the constructor, since the caller assigns m_values
    // between the two.
    ToControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CVTCPreprocessingDlg::ToControls()
{
    const gy::VTCPreprocessingValues& v = m_values;
    // The three high-pass unit boxes are derived from one enum value, so at most one of them can
    // be ticked.
    const std::pair<int, bool> checks[] = {
        {1092, v.motionCorrection}, {1964, v.movies}, {1965, v.extendedLog}, {1967, v.sincInterpolation},
        {1966, v.trilinearInterpolation}, {1974, v.trendRemoval}, {1977, v.reducedData}, {1050, v.spatialSmoothing},
        {2000, v.temporalSmoothing}, {2410, v.fwhmInMM}, {2419, v.fwhmInVoxels}, {2423, v.spaceDomain},
        {2428, v.frequencyDomain}, {2605, v.highPass}, {2608, v.highPassUnit == gy::HighPassUnit::Cycles},
        {2609, v.highPassUnit == gy::HighPassUnit::Hz}, {2610, v.highPassUnit == gy::HighPassUnit::CyclesPerPoint},
        {2607, v.temporalGauss}, {2612, v.temporalInSecs}, {2613, v.temporalInDataPoints},
    };
    for (const auto& [id, on] : checks)
        gyui::SetCheckQuietly(Check(id), on);
    gyui::SetEditTextQuietly(Edit(1969), std::to_string(v.maxIterations));
    gyui::SetEditTextQuietly(Edit(1975), gy::FloatEditText(v.spatialFWHM));
    gyui::SetEditTextQuietly(Edit(2606), gy::FloatEditText(v.highPassValue));
    gyui::SetEditTextQuietly(Edit(2611), gy::FloatEditText(v.temporalFWHM));
    // This comes last because the enabling is worked out from the boxes just set, not from
    // m_values.
    UpdateEnabling();
}

bool CVTCPreprocessingDlg::FromControls()
{
    gy::VTCPreprocessingValues& v = m_values;
    // The high-pass unit boxes 2608, 2609 and 2610 are left out on purpose of this table:
    // highPassUnit changes only in the handlers, so after a click it still names the unit in which
    // the typed number was meant.
    const std::pair<int, bool*> checks[] = {
        {1092, &v.motionCorrection}, {1964, &v.movies}, {1965, &v.extendedLog}, {1967, &v.sincInterpolation},
        {1966, &v.trilinearInterpolation}, {1974, &v.trendRemoval}, {1977, &v.reducedData}, {1050, &v.spatialSmoothing},
        {2000, &v.temporalSmoothing}, {2410, &v.fwhmInMM}, {2419, &v.fwhmInVoxels}, {2423, &v.spaceDomain},
        {2428, &v.frequencyDomain}, {2605, &v.highPass}, {2607, &v.temporalGauss}, {2612, &v.temporalInSecs},
        {2613, &v.temporalInDataPoints},
    };
    for (const auto& [id, member] : checks)
        *member = Check(id)->isChecked();
    // The ticks are already stored when the numbers are read, so after a false result m_values may
    // hold new ticks beside old numbers. Callers stop at that point.
    if (!ReadFloatEdits(this, {{1975, &v.spatialFWHM}, {2606, &v.highPassValue}, {2611, &v.temporalFWHM}}) ||
        !ReadIntEdits(this, {{1969, &v.maxIterations}}))
        return false;
    return true;
}

void CVTCPreprocessingDlg::UpdateEnabling()
{
    // Enabling follows the three main steps alone; the high-pass and Gaussian boxes do not grey
    // out their own edits. A disabled control keeps its value, which FromControls still reads.
    const bool motion = Check(1092)->isChecked();
    for (int id : {1977, 1965, 1964, 1967, 1966})
        Check(id)->setEnabled(motion);
    Edit(1969)->setEnabled(motion);
    const bool spatial = Check(1050)->isChecked();
    for (int id : {2410, 2419, 2423, 2428})
        Check(id)->setEnabled(spatial);
    Edit(1975)->setEnabled(spatial);
    const bool temporal = Check(2000)->isChecked();
    for (int id : {1974, 2605, 2608, 2609, 2610, 2607, 2612, 2613})
        Check(id)->setEnabled(temporal);
    Edit(2606)->setEnabled(temporal);
    Edit(2611)->setEnabled(temporal);
}

void CVTCPreprocessingDlg::OnAdvanced()
{
    ToggleAdvancedOptions(m_pAdvanced, m_pAdvancedButton, m_bExpanded);
}

void CVTCPreprocessingDlg::OnSpatialUnit(bool toMM)
{
    // The clicked box has already toggled, so FromControls will overwrite both flags with the new
    // ticks. The unit that the typed number is in must be saved before that.
    const bool wasMM = m_values.fwhmInMM;
    const bool wasVoxels = m_values.fwhmInVoxels;
    if (!FromControls())
        return;
    // The old unit is put back until the conversion succeeds; if it fails, ToControls then undoes
    // the click on screen.
    m_values.fwhmInMM = wasMM;
    m_values.fwhmInVoxels = wasVoxels;
    // True when the clicked unit was already the current one. Then there is nothing to convert,
    // and ToControls ticks the box again.
    const bool inForce = toMM ? wasMM : wasVoxels;
    // The voxel counts with the VTC's own size.
    const float voxel = m_pDoc ? float(m_pDoc->m_nVTCResolution) : 0.0f;
    std::string message;
    // Conversion happens only when the other unit was in force. Going from voxels to mm, toMM and
    // wasVoxels are true and inForce is false, so the number is converted; with neither flag set
    // it would be adopted as it stands.
    if (!inForce && (toMM ? wasVoxels : wasMM) && !gy::ConvertSpatialFWHM(m_values.spatialFWHM, toMM, voxel, message)) {
        GyErrorBox(message);
        ToControls();
        return;
    }
    m_values.fwhmInMM = toMM;
    m_values.fwhmInVoxels = !toMM;
    ToControls();
}

void CVTCPreprocessingDlg::OnTemporalUnit(bool toSeconds)
{
    // Same order as in OnSpatialUnit: save the flags, read the controls, restore the flags,
    // convert, then switch. Here the TR of the document links the two units, and 0 is passed when
    // there is no document.
    const bool wasSecs = m_values.temporalInSecs;
    const bool wasPoints = m_values.temporalInDataPoints;
    if (!FromControls())
        return;
    m_values.temporalInSecs = wasSecs;
    m_values.temporalInDataPoints = wasPoints;
    const bool inForce = toSeconds ? wasSecs : wasPoints;
    std::string message;
    if (!inForce && (toSeconds ? wasPoints : wasSecs) &&
        !gy::ConvertTemporalFWHM(m_values.temporalFWHM, toSeconds, m_pDoc ? m_pDoc->m_fTR : 0.0f, message)) {
        GyErrorBox(message);
        ToControls();
        return;
    }
    m_values.temporalInSecs = toSeconds;
    m_values.temporalInDataPoints = !toSeconds;
    ToControls();
}

void CVTCPreprocessingDlg::OnHighPassUnit(gy::HighPassUnit to)
{
    // No unit has to be saved first, because FromControls leaves highPassUnit alone and it still
    // holds the one before the click.
    if (!FromControls())
        return;
    std::string message;
    // Both the number of volumes and the TR are passed, as cycles per time course depend on the
    // length of the course and Hz on its duration. On failure the unit stays and ToControls moves
    // the tick back.
    if (!gy::ConvertHighPass(m_values.highPassValue, m_values.highPassUnit, to, m_pDoc ? m_pDoc->m_nVTCVolumes : 0,
                             m_pDoc ? m_pDoc->m_fTR : 0.0f, message)) {
        GyErrorBox(message);
        ToControls();
        return;
    }
    m_values.highPassUnit = to;
    ToControls();
}

void CVTCPreprocessingDlg::accept()
{
    // Returning without calling QDialog::accept keeps the dialog open with the user's entries, so
    // they can be corrected.
    if (!FromControls())
        return;
    // The checks the steps make of these values, before anything runs.
    if (m_pDoc) {
        // The limits depend on the length and TR of the linked VTC, so without a document this
        // test is skipped and the values are accepted as read.
        const std::string refused = gy::CheckVTCPreprocessingValues(m_values, m_pDoc->m_nVTCVolumes, m_pDoc->m_fTR);
        if (!refused.empty()) {
            GyErrorBox(refused);
            return;
        }
    }
    QDialog::accept();
}

void OnVTCDataPreprocessing(CGyroluxDoc& doc)
{
    // The number of volumes is tested before the dialog opens, because unit changes and the checks
    // on OK rely on it.
    if (!doc.IsVMR() || doc.m_nVTCVolumes <= 0) {
        GyErrorBox("ERROR: No VTC is linked to this volume.");
        return;
    }
    CVTCPreprocessingDlg dlg(&doc, doc.GetViewWidget());
    // Must precede DoModal, which copies these values into the controls.
    dlg.m_values = MakeVTCPreprocessingValues(doc);
    if (dlg.DoModal() != IDOK)
        return;
    // Reached only after accept let the dialog close, so the values passed on have been through
    // its checks.
    RunVTCPreprocessing(doc, dlg.m_values);
}
