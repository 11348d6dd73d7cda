/*
 * Shows the modal dialogs that gather the settings for preprocessing a run and, once the main one
 * is accepted, starts the pipeline with them. The main dialog keeps its state in m_values: a click
 * or an edit reads the controls into it, adjusts it, writes it back to the controls and derives
 * new output names. Two smaller dialogs, for slice order and motion options, work on copies that
 * are taken over on OK. Ticking a Verified box is different, as it changes the document and its
 * header at once. Controls are found by their numeric ids, which must match between building,
 * wiring and transfer.
 */
#include "preprocessing/pipeline/FMRPreprocessingDlg.h"

#include "app/DialogControls.h"
#include "document/GyroluxDoc.h"
#include "document/edits/InplaneResolutionFromFOVDlg.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "preprocessing/pipeline/PreprocessingDialogParts.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"
#include "preprocessing/slicetime/SliceTiming.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

// Builds all controls first and wires them afterwards, because Check, Edit and FindControl look up
// widgets that must already exist. No values are shown yet: the caller fills m_values after
// construction and DoModal brings them to the controls.
CFMRPreprocessingDlg::CFMRPreprocessingDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("159"));
    setWindowTitle(QStringLiteral(" 2D/3D FMR Data Preprocessing"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    // With a fixed size constraint the dialog follows the size hint of its layout, so the window
    // grows and shrinks as the advanced panel is shown or hidden.
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto* upper = new QHBoxLayout;
    auto* steps = new QGroupBox(QStringLiteral("Preprocessing steps"), this);
    auto* stepsCol = new QVBoxLayout(steps);
    stepsCol->addWidget(gyui::MakeCheck(this, 2238, QStringLiteral("Mean intensity adjustment")));
    stepsCol->addWidget(gyui::MakeCheck(this, 1400, QStringLiteral("3D motion correction")));
    stepsCol->addWidget(gyui::MakeCheck(this, 2018, QStringLiteral("Slice scan time correction")));
    stepsCol->addWidget(gyui::MakeCheck(this, 1398, QStringLiteral("Spatial data smoothing")));
    stepsCol->addWidget(gyui::MakeCheck(this, 2585, QStringLiteral("Temporal data smoothing")));
    upper->addWidget(steps);

    auto* info = new QVBoxLayout;
    auto* voxel = new QGroupBox(QStringLiteral("Voxel size"), this);
    auto* vg = new QGridLayout(voxel);
    const std::pair<int, const char*> voxelEdits[] = {
        {2577, "Inplane X:"}, {2578, "Inplane Y:"}, {2435, "Slice thick.:"}, {2601, "Gap thick.:"}};
    // row counts edits, not grid rows; two label and edit pairs share one grid row. Entry 2, the
    // slice thickness, gives grid row 2 / 2 = 1 with its label in column 0 and its edit in column
    // 1; entry 3 goes to columns 2 and 3 of the same row.
    int row = 0;
    for (const auto& [id, label] : voxelEdits) {
        vg->addWidget(gyui::MakeLabel(voxel, QString::fromLatin1(label)), row / 2, (row % 2) * 2);
        vg->addWidget(gyui::MakeEdit(this, id, 48), row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    vg->addWidget(gyui::MakeCheck(this, 2596, QStringLiteral("Verified")), 2, 0, 1, 2);
    vg->addWidget(gyui::MakeButton(this, 2446, QStringLiteral("Options...")), 2, 2, 1, 2);
    info->addWidget(voxel);
    auto* timing = new QGroupBox(QStringLiteral("Timing"), this);
    auto* tgrid = new QGridLayout(timing);
    tgrid->addWidget(gyui::MakeLabel(timing, QStringLiteral("TR:")), 0, 0);
    tgrid->addWidget(gyui::MakeEdit(this, 2160, 56), 0, 1);
    tgrid->addWidget(gyui::MakeLabel(timing, QStringLiteral("Inter slice time:")), 0, 2);
    tgrid->addWidget(gyui::MakeEdit(this, 2161, 56), 0, 3);
    tgrid->addWidget(gyui::MakeCheck(this, 2597, QStringLiteral("Verified")), 1, 0, 1, 2);
    info->addWidget(timing);
    upper->addLayout(info);
    top->addLayout(upper);

    auto* names = new QGridLayout;
    names->addWidget(gyui::MakeLabel(this, QStringLiteral("New .stc prefix:")), 0, 0);
    names->addWidget(gyui::MakeEdit(this, 1382, 280), 0, 1);
    names->addWidget(gyui::MakeCheck(this, 1381, QStringLiteral("Overwrite")), 0, 2);
    names->addWidget(gyui::MakeLabel(this, QStringLiteral("New .fmr file:")), 1, 0);
    names->addWidget(gyui::MakeEdit(this, 1383, 280), 1, 1);
    top->addLayout(names);

    m_pAdvancedButton = AddAdvancedButtonRow(this, top, 1714, QStringLiteral("&GO"), QStringLiteral("&Cancel"));

    m_pAdvanced = new QWidget(this);
    auto* adv = new QGridLayout(m_pAdvanced);
    adv->setContentsMargins(0, 0, 0, 0);
    auto* motion = new QGroupBox(QStringLiteral("3D motion correction"), m_pAdvanced);
    auto* mg = new QGridLayout(motion);
    mg->addWidget(gyui::MakeCheck(this, 2419, QStringLiteral("Trilinear interpolation")), 0, 0);
    mg->addWidget(gyui::MakeCheck(this, 2423, QStringLiteral("Sinc interpolation")), 0, 1);
    mg->addWidget(gyui::MakeCheck(this, 2575, QStringLiteral("Reduced data")), 1, 0);
    mg->addWidget(gyui::MakeCheck(this, 2428, QStringLiteral("Create pre/post AVI movies")), 1, 1);
    mg->addWidget(gyui::MakeCheck(this, 2432, QStringLiteral("Create extended log file")), 2, 0);
    mg->addWidget(gyui::MakeButton(this, 2623, QStringLiteral("Options...")), 2, 1);
    adv->addWidget(motion, 0, 0);
    auto* slice = new QGroupBox(QStringLiteral("Slice scan time correction"), m_pAdvanced);
    auto* sg = new QGridLayout(slice);
    sg->addWidget(gyui::MakeCheck(this, 1050, QStringLiteral("Linear")), 0, 0);
    sg->addWidget(gyui::MakeCheck(this, 2000, QStringLiteral("Sinc")), 0, 1);
    sg->addWidget(gyui::MakeCheck(this, 1052, QStringLiteral("Ascending")), 1, 0);
    sg->addWidget(gyui::MakeCheck(this, 2410, QStringLiteral("Descending")), 1, 1);
    sg->addWidget(gyui::MakeCheck(this, 2002, QStringLiteral("Interleaved")), 2, 0);
    sg->addWidget(gyui::MakeButton(this, 1255, QStringLiteral("Options...")), 2, 1);
    adv->addWidget(slice, 0, 1);
    auto* spatial = new QGroupBox(QStringLiteral("Spatial data smoothing"), m_pAdvanced);
    auto* spg = new QGridLayout(spatial);
    spg->addWidget(gyui::MakeLabel(spatial, QStringLiteral("Gaussian filter - FWHM:")), 0, 0);
    spg->addWidget(gyui::MakeEdit(this, 1359, 48), 0, 1);
    spg->addWidget(gyui::MakeCheck(this, 2583, QStringLiteral("mm")), 0, 2);
    spg->addWidget(gyui::MakeCheck(this, 2584, QStringLiteral("Pixel")), 0, 3);
    spg->addWidget(gyui::MakeCheck(this, 1373, QStringLiteral("Space domain")), 1, 0);
    spg->addWidget(gyui::MakeCheck(this, 1076, QStringLiteral("Freq. domain")), 1, 1);
    spg->addWidget(gyui::MakeCheck(this, 2594, QStringLiteral("2D")), 1, 2);
    spg->addWidget(gyui::MakeCheck(this, 2595, QStringLiteral("3D")), 1, 3);
    adv->addWidget(spatial, 1, 0);
    auto* temporal = new QGroupBox(QStringLiteral("Temporal data smoothing"), m_pAdvanced);
    auto* tg = new QGridLayout(temporal);
    tg->addWidget(gyui::MakeCheck(this, 1399, QStringLiteral("Linear trend removal")), 0, 0);
    tg->addWidget(gyui::MakeCheck(this, 2588, QStringLiteral("High pass filter:")), 1, 0);
    tg->addWidget(gyui::MakeEdit(this, 1712, 48), 1, 1);
    tg->addWidget(gyui::MakeCheck(this, 2603, QStringLiteral("cycles in time course")), 1, 2);
    tg->addWidget(gyui::MakeCheck(this, 2590, QStringLiteral("Hz")), 1, 3);
    tg->addWidget(gyui::MakeCheck(this, 2591, QStringLiteral("cycles/point")), 1, 4);
    tg->addWidget(gyui::MakeCheck(this, 2589, QStringLiteral("Gaussian - FWHM:")), 2, 0);
    tg->addWidget(gyui::MakeEdit(this, 1375, 48), 2, 1);
    tg->addWidget(gyui::MakeCheck(this, 2586, QStringLiteral("secs")), 2, 2);
    tg->addWidget(gyui::MakeCheck(this, 2587, QStringLiteral("data points")), 2, 3);
    adv->addWidget(temporal, 1, 1);
    top->addWidget(m_pAdvanced);
    // The panel starts hidden, but its controls exist from the start, so ToControls and
    // FromControls can transfer the advanced values whether or not the user ever opens it.
    m_pAdvanced->setVisible(false);

    connect(m_pAdvancedButton, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    // Routes a click through Change. The signal is clicked rather than toggled because Qt does not
    // emit clicked when code sets a box, so the updates ToControls makes cannot start another
    // round.
    const auto onClick = [this](int id, std::function<bool(gy::FMRPreprocessingValues&)> change, bool rebuild = true) {
        connect(Check(id), &QCheckBox::clicked, this, [this, change, rebuild] { Change(change, rebuild); });
    };
    // These boxes need no adjustment of their own: FromControls has already stored the new state,
    // and the round trip through Change then refreshes the enabling and the output names.
    for (int id : {2238, 1399, 2588, 2589, 1400, 2018})
        onClick(id, [](gy::FMRPreprocessingValues&) { return true; });
    // By the time this runs, FromControls has put the new state of the box into v, so
    // OnSpatialSwitch can tell switching on from switching off. The temporal switch below relies
    // on the same order.
    onClick(1398, [this](gy::FMRPreprocessingValues& v) {
        OnSpatialSwitch(v);
        return true;
    });
    onClick(2585, [this](gy::FMRPreprocessingValues& v) {
        OnTemporalSwitch(v);
        return true;
    });
    // Ticking Overwrite puts the run's own prefix and file name into the edits, and
    // BuildOutputNames then leaves them alone. Unticking it skips this branch, and the rebuild
    // that follows derives new names.
    onClick(1381, [this](gy::FMRPreprocessingValues& v) {
        if (v.overwrite && m_pDoc) {
            v.newPrefix = m_pDoc->m_strPrefix;
            v.newFMRName = m_pDoc->m_strFileName;
        }
        return true;
    });
    // The pairs where a click sets the clicked box and clears its partner.
    const auto pair = [onClick](int id, bool gy::FMRPreprocessingValues::*member, bool value) {
        // Both boxes of a pair show one bool, so the value is set outright rather than read from
        // the box. A click on a box that is already ticked would untick it in Qt; here the member
        // keeps its value and ToControls ticks the box again, so a pair never ends up with both
        // boxes clear.
        onClick(id, [member, value](gy::FMRPreprocessingValues& v) {
            v.*member = value;
            return true;
        });
    };
    pair(2419, &gy::FMRPreprocessingValues::sincInterpolation, false);
    pair(2423, &gy::FMRPreprocessingValues::sincInterpolation, true);
    pair(1050, &gy::FMRPreprocessingValues::sincSliceTiming, false);
    pair(2000, &gy::FMRPreprocessingValues::sincSliceTiming, true);
    pair(1052, &gy::FMRPreprocessingValues::ascending, true);
    pair(2410, &gy::FMRPreprocessingValues::ascending, false);
    pair(1373, &gy::FMRPreprocessingValues::spaceDomain, true);
    pair(1076, &gy::FMRPreprocessingValues::spaceDomain, false);
    pair(2594, &gy::FMRPreprocessingValues::smoothing3D, false);
    pair(2595, &gy::FMRPreprocessingValues::smoothing3D, true);
    // The box stands for either interleaving scheme, and FromControls reads it into interleaved
    // alone. Unticking must therefore clear interleaved2 too, or ToControls would tick the box
    // again.
    onClick(2002, [](gy::FMRPreprocessingValues& v) {
        if (!v.interleaved)
            v.interleaved2 = false;
        return true;
    });
    // Unit changes: a conversion that would use a size or TR of 0 is refused.
    const auto spatialUnit = [](bool toMM) {
        return [toMM](gy::FMRPreprocessingValues& v) {
            std::string message;
            // A click on the unit already in force must not convert the number a second time, so
            // the conversion runs just when the unit really changes.
            const bool inForce = toMM ? v.fwhmInMM : v.fwhmInPixels;
            if (!inForce && !gy::ConvertSpatialFWHM(v.spatialFWHM, toMM, v.inplaneX, message)) {
                GyErrorBox(message);
                // The unit flags are still the old ones here. Change then calls ToControls, which
                // puts the two boxes back to the unit that remains in force.
                return false;
            }
            v.fwhmInMM = toMM;
            v.fwhmInPixels = !toMM;
            return true;
        };
    };
    onClick(2583, spatialUnit(true));
    onClick(2584, spatialUnit(false));
    const auto temporalUnit = [](bool toSecs) {
        return [toSecs](gy::FMRPreprocessingValues& v) {
            std::string message;
            // One bool holds the unit, so comparing it with the wanted one tells whether a
            // conversion is due. The TR links seconds to data points, which is why it is passed
            // along.
            if (v.temporalInSecs != toSecs && !gy::ConvertTemporalFWHM(v.temporalFWHM, toSecs, float(v.trMs), message)) {
                GyErrorBox(message);
                return false;
            }
            v.temporalInSecs = toSecs;
            return true;
        };
    };
    onClick(2586, temporalUnit(true));
    onClick(2587, temporalUnit(false));
    const auto highPassUnit = [this](gy::HighPassUnit to) {
        return [this, to](gy::FMRPreprocessingValues& v) {
            std::string message;
            // Moving between cycles per time course, Hz and cycles per point takes the number of
            // volumes and the TR. Without a document the volume count goes in as 0. The new unit
            // is stored only after the conversion has succeeded, so number and unit stay matched.
            if (!gy::ConvertHighPass(v.highPassValue, v.highPassUnit, to, m_pDoc ? m_pDoc->m_nVolumes : 0,
                                     float(v.trMs), message)) {
                GyErrorBox(message);
                return false;
            }
            v.highPassUnit = to;
            return true;
        };
    };
    onClick(2603, highPassUnit(gy::HighPassUnit::Cycles));
    onClick(2590, highPassUnit(gy::HighPassUnit::Hz));
    onClick(2591, highPassUnit(gy::HighPassUnit::CyclesPerPoint));
    // The two Verified boxes bypass Change, since they write to the document and its header
    // instead of adjusting settings that the output names are built from.
    connect(Check(2596), &QCheckBox::clicked, this, [this] { OnVoxelVerified(); });
    connect(Check(2597), &QCheckBox::clicked, this, [this] { OnTimeVerified(); });
    // Typing a new size withdraws the confirmation, as the tick vouches for the numbers that were
    // written to the header. textEdited comes from typing and not from text set by code, so
    // filling the edits in ToControls leaves the tick alone.
    for (int id : {2577, 2578, 2435, 2601})
        connect(Edit(id), &QLineEdit::textEdited, this, [this] { gyui::SetCheckQuietly(Check(2596), false); });
    for (int id : {2160, 2161})
        connect(Edit(id), &QLineEdit::textEdited, this, [this] { gyui::SetCheckQuietly(Check(2597), false); });
    // The output names are rebuilt while a filter width or cut-off is being typed. An empty field
    // is passed over because the user may have just cleared it to enter another number, and there
    // is nothing to read yet.
    for (int id : {1359, 1712, 1375})
        connect(Edit(id), &QLineEdit::textEdited, this, [this](const QString& text) {
            if (!text.trimmed().isEmpty())
                Change([](gy::FMRPreprocessingValues&) { return true; });
        });
    connect(gyui::FindControl<QPushButton>(this, 2446), &QPushButton::clicked, this, [this] { OnVoxelOptions(); });
    connect(gyui::FindControl<QPushButton>(this, 1255), &QPushButton::clicked, this, [this] { OnSliceOrderOptions(); });
    connect(gyui::FindControl<QPushButton>(this, 2623), &QPushButton::clicked, this, [this] { OnMotionOptions(); });
}

// Expects m_values to be filled by the caller. Names are proposed only when no prefix was supplied
// and Overwrite is off, so a prefix set beforehand survives until a change rebuilds the names.
// Returns IDOK after an accepted dialog and IDCANCEL otherwise.
int CFMRPreprocessingDlg::DoModal()
{
    ToControls();
    if (!m_values.overwrite && m_values.newPrefix.empty())
        BuildOutputNames();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Copies m_values to the controls. Paired boxes are derived from one member and its negation, so
// they cannot disagree; the mm and pixel boxes are the exception, with a flag each that the code
// must keep opposite.
void CFMRPreprocessingDlg::ToControls()
{
    const gy::FMRPreprocessingValues& v = m_values;
    const std::pair<int, bool> checks[] = {
        {2238, v.meanIntensity}, {1400, v.motionCorrection}, {2018, v.sliceTiming}, {1398, v.spatialSmoothing},
        {2585, v.temporalSmoothing}, {2596, v.voxelVerified}, {2597, v.timeVerified}, {1381, v.overwrite},
        {2419, !v.sincInterpolation}, {2423, v.sincInterpolation}, {2428, v.movies}, {2432, v.extendedLog},
        {2575, v.reducedData}, {1050, !v.sincSliceTiming}, {2000, v.sincSliceTiming}, {1052, v.ascending},
        {2410, !v.ascending}, {2002, v.interleaved || v.interleaved2}, {2583, v.fwhmInMM}, {2584, v.fwhmInPixels},
        {1373, v.spaceDomain}, {1076, !v.spaceDomain}, {2594, !v.smoothing3D}, {2595, v.smoothing3D},
        {1399, v.trendRemoval}, {2588, v.highPass}, {2603, v.highPassUnit == gy::HighPassUnit::Cycles},
        {2590, v.highPassUnit == gy::HighPassUnit::Hz}, {2591, v.highPassUnit == gy::HighPassUnit::CyclesPerPoint},
        {2589, v.temporalGauss}, {2586, v.temporalInSecs}, {2587, !v.temporalInSecs},
    };
    for (const auto& [id, on] : checks)
        gyui::SetCheckQuietly(Check(id), on);
    // The single box serves both schemes, and its caption tells which one is in force.
    Check(2002)->setText(v.interleaved2 ? QStringLiteral("Interleaved 2") : QStringLiteral("Interleaved"));
    const std::pair<int, std::string> edits[] = {
        {2577, gy::FloatEditText(v.inplaneX)}, {2578, gy::FloatEditText(v.inplaneY)},
        {2435, gy::FloatEditText(v.sliceThickness)}, {2601, gy::FloatEditText(v.sliceGap)},
        {2160, std::to_string(v.trMs)}, {2161, std::to_string(v.interSliceMs)}, {1382, v.newPrefix},
        {1383, v.newFMRName}, {1359, gy::FloatEditText(v.spatialFWHM)},
        {1712, gy::FloatEditText(v.highPassValue)},
        {1375, gy::FloatEditText(v.temporalFWHM)},
    };
    for (const auto& [id, text] : edits)
        gyui::SetEditTextQuietly(Edit(id), text);
    // Must come last, because UpdateEnabling reads the step boxes that were set just above.
    UpdateEnabling();
}

// Copies the controls to m_values and returns false when a number cannot be read; the check boxes
// have been taken over by then, the names have not. Callers must stop on false.
bool CFMRPreprocessingDlg::FromControls()
{
    gy::FMRPreprocessingValues& v = m_values;
    // Left out are the boxes whose state lives in m_values alone: both interpolation pairs,
    // ascending or descending, the smoothing domain, 2D or 3D, and the units. Their click handlers
    // set the members. A new box of that kind belongs in ToControls but not in this table.
    const std::pair<int, bool*> checks[] = {
        {2238, &v.meanIntensity}, {1400, &v.motionCorrection}, {2018, &v.sliceTiming}, {1398, &v.spatialSmoothing},
        {2585, &v.temporalSmoothing}, {2596, &v.voxelVerified}, {2597, &v.timeVerified}, {1381, &v.overwrite},
        {2428, &v.movies}, {2432, &v.extendedLog}, {2575, &v.reducedData}, {1399, &v.trendRemoval},
        {2588, &v.highPass}, {2589, &v.temporalGauss}, {2002, &v.interleaved},
    };
    for (const auto& [id, member] : checks)
        *member = Check(id)->isChecked();
    if (!ReadFloatEdits(this, {{2577, &v.inplaneX}, {2578, &v.inplaneY}, {2435, &v.sliceThickness},
                               {2601, &v.sliceGap}, {1359, &v.spatialFWHM}, {1712, &v.highPassValue},
                               {1375, &v.temporalFWHM}}) ||
        !ReadIntEdits(this, {{2160, &v.trMs}, {2161, &v.interSliceMs}}))
        return false;
    v.newPrefix = gyui::EditText(Edit(1382));
    v.newFMRName = gyui::EditText(Edit(1383));
    return true;
}

// Derives the names afresh from the document's own prefix and file name, never from the names
// shown, so suffixes do not pile up over repeated clicks. Names typed by hand are replaced. Values
// and edits are set together so that the next FromControls reads back the same text.
void CFMRPreprocessingDlg::BuildOutputNames()
{
    if (!m_pDoc || m_values.overwrite)
        return;
    const gy::FMROutputNames names =
        gy::BuildOutputNames(m_values, m_pDoc->m_strPrefix, m_pDoc->m_strFileName, m_pDoc->m_nVolumes);
    m_values.newPrefix = names.prefix;
    m_values.newFMRName = names.fmrName;
    gyui::SetEditTextQuietly(Edit(1382), names.prefix);
    gyui::SetEditTextQuietly(Edit(1383), names.fmrName);
}

// Runs one user change as a full round trip. Reading the controls first lets the change work on
// numbers typed just before the click; writing back afterwards shows whatever it adjusted, or
// restores the boxes if it refused. If a number cannot be read, the change is not applied.
void CFMRPreprocessingDlg::Change(const std::function<bool(gy::FMRPreprocessingValues&)>& change, bool rebuild)
{
    if (!FromControls())
        return;
    // The unit states are kept in the values, not read from the boxes.
    change(m_values);
    ToControls();
    if (rebuild)
        BuildOutputNames();
}

// Ties the detail controls to the box of their step, and the name edits to Overwrite being off. A
// disabled control keeps its content and FromControls still reads it, so settings survive
// switching a step off and on again. The Options buttons are not touched here.
void CFMRPreprocessingDlg::UpdateEnabling()
{
    const bool motion = Check(1400)->isChecked();
    for (int id : {2419, 2423, 2575, 2428, 2432})
        Check(id)->setEnabled(motion);
    const bool slice = Check(2018)->isChecked();
    for (int id : {1050, 2000, 1052, 2410, 2002})
        Check(id)->setEnabled(slice);
    const bool spatial = Check(1398)->isChecked();
    for (int id : {2583, 2584, 1373, 1076, 2594, 2595})
        Check(id)->setEnabled(spatial);
    Edit(1359)->setEnabled(spatial);
    const bool temporal = Check(2585)->isChecked();
    for (int id : {1399, 2588, 2590, 2591, 2603, 2589, 2586, 2587})
        Check(id)->setEnabled(temporal);
    Edit(1712)->setEnabled(temporal);
    Edit(1375)->setEnabled(temporal);
    const bool names = !Check(1381)->isChecked();
    Edit(1382)->setEnabled(names);
    Edit(1383)->setEnabled(names);
}

// Chooses the unit of the filter width when spatial smoothing is switched on: mm if the voxel size
// is verified, pixels if not, since a width in mm means little without a trusted voxel size.
// Switching the step off changes nothing.
void CFMRPreprocessingDlg::OnSpatialSwitch(gy::FMRPreprocessingValues& v)
{
    if (!v.spatialSmoothing)
        return;
    if (v.voxelVerified) {
        v.fwhmInMM = true;
        v.fwhmInPixels = false;
        return;
    }
    std::string message;
    if (!gy::ConvertSpatialFWHM(v.spatialFWHM, false, v.inplaneX, message))
        GyErrorBox(message);
    v.fwhmInPixels = true;
    v.fwhmInMM = false;
}

// Does the same for temporal smoothing when it is switched on: seconds if the timing is verified,
// data points if not. The high-pass cut-off is set to count cycles per time course in either case.
void CFMRPreprocessingDlg::OnTemporalSwitch(gy::FMRPreprocessingValues& v)
{
    if (!v.temporalSmoothing)
        return;
    v.highPassUnit = gy::HighPassUnit::Cycles;
    if (v.timeVerified) {
        v.temporalInSecs = true;
        return;
    }
    std::string message;
    // Converts only a width that is still in seconds; one already in data points keeps its number.
    if (v.temporalInSecs && !gy::ConvertTemporalFWHM(v.temporalFWHM, false, float(v.trMs), message))
        GyErrorBox(message);
    v.temporalInSecs = false;
}

void CFMRPreprocessingDlg::OnAdvanced()
{
    ToggleAdvancedOptions(m_pAdvanced, m_pAdvancedButton, m_bExpanded);
}

// Ticking the box stores the voxel size in the document and writes the header straight away, so a
// later Cancel does not take it back. Unticking it does nothing to the document. If the header
// cannot be written, the user gets a message and the document keeps the new numbers in memory.
void CFMRPreprocessingDlg::OnVoxelVerified()
{
    if (!FromControls() || !m_values.voxelVerified || !m_pDoc)
        return;
    m_pDoc->m_fInplaneResolutionX = m_values.inplaneX;
    m_pDoc->m_fInplaneResolutionY = m_values.inplaneY;
    m_pDoc->m_fSliceThickness = m_values.sliceThickness;
    m_pDoc->m_fSliceGap = m_values.sliceGap;
    // The slice distance is the sum of thickness and gap, for example 3 mm and 1 mm give 4 mm. It
    // has to be updated with them or the header would contradict itself.
    m_pDoc->m_fSliceDistance = m_values.sliceThickness + m_values.sliceGap;
    m_pDoc->m_bVoxelResolutionVerified = 1;
    if (!m_pDoc->WriteFMRHeader())
        GyErrorBox("ERROR: The FMR header could not be written.");
}

// The counterpart for TR and inter-slice time, also stored at once and independent of how the
// dialog is closed.
void CFMRPreprocessingDlg::OnTimeVerified()
{
    if (!FromControls() || !m_values.timeVerified || !m_pDoc)
        return;
    // The edits hold whole milliseconds, so KeptMilliseconds receives the document's present value
    // along with the new number instead of the number being assigned directly.
    m_pDoc->m_fTR = gy::KeptMilliseconds(m_pDoc->m_fTR, m_values.trMs);
    m_pDoc->m_fInterSliceTime = gy::KeptMilliseconds(m_pDoc->m_fInterSliceTime, m_values.interSliceMs);
    m_pDoc->m_bTimeResolutionVerified = 1;
    if (!m_pDoc->WriteFMRHeader())
        GyErrorBox("ERROR: The FMR header could not be written.");
}

void CFMRPreprocessingDlg::OnVoxelOptions()
{
    if (!FromControls() || !m_pDoc)
        return;
    CInplaneResolutionFromFOVDlg dlg(this);
    InplaneResolutionFromFOVValues& f = dlg.m_values;
    f.nMatrixX = m_pDoc->m_nDimX;
    f.nMatrixY = m_pDoc->m_nDimY;
    // A verified voxel size gives the starting field of view as matrix times pixel size: 64
    // columns of 3 mm make 192. An unverified size is not used, and 200 is offered instead.
    f.nFOVX = m_values.voxelVerified ? int(std::lround(m_pDoc->m_nDimX * m_values.inplaneX)) : 200;
    f.nFOVY = m_values.voxelVerified ? int(std::lround(m_pDoc->m_nDimY * m_values.inplaneY)) : 200;
    // Needs the matrix and the field of view set above, so it has to stay after them.
    f.ComputePixelSizes();
    if (dlg.DoModal() != IDOK)
        return;
    m_values.inplaneX = dlg.m_values.fPixelX;
    m_values.inplaneY = dlg.m_values.fPixelY;
    // The new pixel sizes have not been written to the header, so the user has to tick Verified
    // again to confirm and store them.
    m_values.voxelVerified = false;
    ToControls();
}

void CFMRPreprocessingDlg::OnSliceOrderOptions()
{
    if (!FromControls())
        return;
    CSliceScanOrderDlg dlg(m_pDoc, this);
    dlg.m_bAscending = m_values.ascending;
    dlg.m_bDescending = !m_values.ascending;
    // interleaved is set for the second scheme as well, whereas the order dialog allows one of its
    // two boxes at a time; the first is therefore passed on only when the second is not in force.
    dlg.m_bInterleaved = m_values.interleaved && !m_values.interleaved2;
    dlg.m_bInterleaved2 = m_values.interleaved2;
    if (dlg.DoModal() != IDOK)
        return;
    // Ascending wins unless descending alone is set, so an order with neither flag counts as
    // ascending, just as FillScanLabels treats it.
    m_values.ascending = dlg.m_bAscending || !dlg.m_bDescending;
    m_values.interleaved2 = dlg.m_bInterleaved2;
    // Set for both schemes, to agree with what FromControls reads from the single box when it is
    // ticked.
    m_values.interleaved = dlg.m_bInterleaved || dlg.m_bInterleaved2;
    ToControls();
    BuildOutputNames();
}

// These four values have no control in the main dialog; m_values alone carries them. That is why
// nothing is read from or written to the controls here and the names are not rebuilt.
void CFMRPreprocessingDlg::OnMotionOptions()
{
    CMotionCorrectionOptionsDlg dlg(this);
    dlg.m_nReferenceVolume = m_values.referenceVolume;
    dlg.m_nIntensityThreshold = m_values.intensityThreshold;
    dlg.m_nMaxIterations = m_values.maxIterations;
    dlg.m_bStartWithLastParams = m_values.startWithLastParams;
    if (dlg.DoModal() != IDOK)
        return;
    m_values.referenceVolume = dlg.m_nReferenceVolume;
    m_values.intensityThreshold = dlg.m_nIntensityThreshold;
    m_values.maxIterations = dlg.m_nMaxIterations;
    m_values.startWithLastParams = dlg.m_bStartWithLastParams;
}

// Keeps the dialog open when a number cannot be read or a check refuses the values, so the user
// can correct them. Without a document the checks get 0 slices and 0 volumes. Only QDialog::accept
// makes DoModal return IDOK.
void CFMRPreprocessingDlg::accept()
{
    if (!FromControls())
        return;
    // The checks the steps make of these values, before anything runs.
    const std::string refused =
        gy::CheckFMRPreprocessingValues(m_values, m_pDoc ? m_pDoc->m_nSlices : 0, m_pDoc ? m_pDoc->m_nVolumes : 0);
    if (!refused.empty()) {
        GyErrorBox(refused);
        return;
    }
    QDialog::accept();
}

// ---- " Slice Scanning Order" ---------------------------------------------------------------------

CSliceScanOrderDlg::CSliceScanOrderDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    // The ids are local to each dialog: 1050 is Ascending here, Linear in the main dialog and a
    // start option in the motion dialog. Lookups therefore have to go through the dialog that owns
    // the control.
    setObjectName(QStringLiteral("370"));
    setWindowTitle(QStringLiteral(" Slice Scanning Order"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(gyui::IdName(1163));
    m_pList->setViewMode(QListView::IconMode);
    m_pList->setIconSize(QSize(32, 32));
    // Room for the two lines "Slice n" and "Scan: k" under each thumbnail.
    m_pList->setGridSize(QSize(64, 66));
    m_pList->setWordWrap(true);
    // Static movement keeps the thumbnails from being dragged out of slice order, which matters
    // because FillScanLabels takes an item's index as its slice number.
    m_pList->setMovement(QListView::Static);
    m_pList->setResizeMode(QListView::Adjust);
    m_pList->setMinimumSize(420, 260);
    top->addWidget(m_pList);
    auto* row = new QHBoxLayout;
    row->addWidget(gyui::MakeCheck(this, 1050, QStringLiteral("Ascending")));
    row->addWidget(gyui::MakeCheck(this, 2000, QStringLiteral("Descending")));
    row->addWidget(gyui::MakeCheck(this, 2410, QStringLiteral("Interleaved")));
    row->addWidget(gyui::MakeCheck(this, 2419, QStringLiteral("Interleaved 2")));
    row->addStretch();
    QPushButton* ok = gyui::MakeButton(this, 1, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("Cancel"));
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    top->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    const auto box = [this](int id) { return gyui::FindControl<QCheckBox>(this, id); };
    // Ascending and descending exclude each other and one is in force after any click on them.
    // Clicking the ticked one again just has ToControls tick it once more.
    connect(box(1050), &QCheckBox::clicked, this, [this] {
        m_bAscending = true;
        m_bDescending = false;
        ToControls();
    });
    connect(box(2000), &QCheckBox::clicked, this, [this] {
        m_bAscending = false;
        m_bDescending = true;
        ToControls();
    });
    // Unlike the direction, interleaving can be off altogether. Ticking one scheme clears the
    // other, while unticking it leaves both clear, which means a plain sequential order.
    connect(box(2410), &QCheckBox::clicked, this, [this](bool on) {
        m_bInterleaved = on;
        if (on)
            m_bInterleaved2 = false;
        ToControls();
    });
    connect(box(2419), &QCheckBox::clicked, this, [this](bool on) {
        m_bInterleaved2 = on;
        if (on)
            m_bInterleaved = false;
        ToControls();
    });

    // One thumbnail per slice: every (width / 32)-th pixel of the slice's
    // image as the view shows it, brightened by 30.
    const int slices = pDoc ? std::min(pDoc->m_nSlices, 1000) : 0;
    for (int s = 0; s < slices; ++s) {
        QImage thumb(32, 32, QImage::Format_RGB888);
        thumb.fill(Qt::black);
        // The image array is read for the first 256 slices only. Later slices, and those without a
        // usable image, keep the black thumbnail but still get an item, so each listed slice has
        // its label.
        const CDIB* dib = s < 256 ? pDoc->m_apAMRSlices[s] : nullptr;
        if (dib && dib->GetBits() && dib->GetWidth() > 0 && dib->GetHeight() > 0) {
            const int w = dib->GetWidth(), h = dib->GetHeight();
            // Bitmap rows are padded to a multiple of four bytes. A width of 65 gives (65 + 3) &
            // ~3 = 68 bytes per row; stepping by the width itself would shear the picture.
            const int stride = (w + 3) & ~3;
            for (int j = 0; j < 32; ++j)
                for (int k = 0; k < 32; ++k) {
                    // The step is a whole number: a width of 64 takes every 2nd pixel, up to
                    // column 62. A width of 100 takes every 3rd, up to column 93, and the columns
                    // beyond are left out.
                    const int x = k * (w / 32), y = j * (h / 32);
                    if (x >= w || y >= h)
                        continue;
                    // Rows of the bitmap run from the bottom.
                    const int level = std::min(dib->GetBits()[std::size_t(h - 1 - y) * stride + x] + 30, 255);
                    // A pixel value of 100 is drawn as grey 130; one of 240 stops at 255.
                    thumb.setPixelColor(k, j, QColor(level, level, level));
                }
        }
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumb)), QStringLiteral("Slice %1").arg(s + 1));
        m_pList->addItem(item);
    }
}

// The caller sets the four order flags before this call; on IDOK it reads them back from the same
// members.
int CSliceScanOrderDlg::DoModal()
{
    ToControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Shows the flags and renumbers the scan labels, so every click gives an immediate preview of the
// order.
void CSliceScanOrderDlg::ToControls()
{
    const std::pair<int, bool> checks[] = {
        {1050, m_bAscending}, {2000, m_bDescending}, {2410, m_bInterleaved}, {2419, m_bInterleaved2}};
    for (const auto& [id, on] : checks)
        gyui::SetCheckQuietly(gyui::FindControl<QCheckBox>(this, id), on);
    FillScanLabels();
}

void CSliceScanOrderDlg::FillScanLabels()
{
    gy::SliceScanOrder order;
    // Ascending takes precedence if both flags are set, and having neither also means ascending.
    order.descending = m_bDescending && !m_bAscending;
    order.interleaved = m_bInterleaved;
    order.interleaved2 = m_bInterleaved2;
    const int slices = m_pList->count();
    for (int s = 0; s < slices; ++s) {
        // SliceAcquisitionPosition is given the slice counted from 1, and its result is counted
        // from 0, hence the second + 1. In plain ascending order slice 3 has position 2 and is
        // labelled "Scan: 3".
        const int place = gy::SliceAcquisitionPosition(s + 1, slices, order) + 1;
        m_pList->item(s)->setText(QStringLiteral("Slice %1\nScan: %2").arg(s + 1).arg(place));
    }
}

// ---- " 3D Motion Correction Options" -------------------------------------------------------------

CMotionCorrectionOptionsDlg::CMotionCorrectionOptionsDlg(QWidget* pParent) : QDialog(pParent)
{
    // Only builds and wires the controls; the numbers are filled in by DoModal, after the caller
    // has set the members.
    setObjectName(QStringLiteral("375"));
    setWindowTitle(QStringLiteral(" 3D Motion Correction Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    auto* general = new QGroupBox(QStringLiteral("General options"), this);
    auto* gg = new QGridLayout(general);
    gg->addWidget(gyui::MakeLabel(general, QStringLiteral("Reference volume:")), 0, 0);
    gg->addWidget(gyui::MakeEdit(this, 2625, 56), 0, 1);
    gg->addWidget(gyui::MakeLabel(general, QStringLiteral("Skip voxels with intensity lower than:")), 1, 0);
    gg->addWidget(gyui::MakeEdit(this, 2624, 56), 1, 1);
    top->addWidget(general);
    auto* fit = new QGroupBox(QStringLiteral("Parameter estimation for a volume"), this);
    auto* fg = new QGridLayout(fit);
    fg->addWidget(gyui::MakeLabel(fit, QStringLiteral("Maximum number of iterations:")), 0, 0);
    fg->addWidget(gyui::MakeEdit(this, 2576, 56), 0, 1);
    fg->addWidget(gyui::MakeCheck(this, 1050, QStringLiteral("Start with params from last volume")), 1, 0, 1, 2);
    top->addWidget(fit);
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* ok = gyui::MakeButton(this, 1, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("Cancel"));
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    top->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Loads the members into the controls before showing the dialog. They are written back in accept
// alone, so Cancel leaves them as they were.
int CMotionCorrectionOptionsDlg::DoModal()
{
    gyui::SetEditTextQuietly(gyui::FindControl<QLineEdit>(this, 2625), std::to_string(m_nReferenceVolume));
    gyui::SetEditTextQuietly(gyui::FindControl<QLineEdit>(this, 2624), std::to_string(m_nIntensityThreshold));
    gyui::SetEditTextQuietly(gyui::FindControl<QLineEdit>(this, 2576), std::to_string(m_nMaxIterations));
    gyui::SetCheckQuietly(gyui::FindControl<QCheckBox>(this, 1050), m_bStartWithLastParams);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// An unreadable number keeps the dialog open. Ranges are not judged here; the values reach
// CheckFMRPreprocessingValues as part of m_values when the main dialog is accepted.
void CMotionCorrectionOptionsDlg::accept()
{
    if (!ReadIntEdits(this, {{2625, &m_nReferenceVolume}, {2624, &m_nIntensityThreshold}, {2576, &m_nMaxIterations}}))
        return;
    m_bStartWithLastParams = gyui::FindControl<QCheckBox>(this, 1050)->isChecked();
    QDialog::accept();
}

// Entry point for the command. The abort flag is cleared first so that one left set by an earlier
// run does not carry over into this one. The dialog starts from the document's values, and the
// pipeline runs only after GO has passed the checks.
void OnFMRDataPreprocessing(CGyroluxDoc& doc)
{
    g_bPreprocessingAbort = 0;
    CFMRPreprocessingDlg dlg(&doc, doc.GetViewWidget());
    dlg.m_values = FMRPreprocessingValuesOf(doc);
    if (dlg.DoModal() != IDOK)
        return;
    RunFMRPreprocessing(doc, dlg.m_values);
}
