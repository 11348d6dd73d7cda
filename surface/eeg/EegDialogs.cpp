/*
 * Builds the two dialogs of the EEG/MEG menu in code and carries their values in and out. Each
 * dialog copies the record it is given and fills its widgets from the copy. OK runs the overridden
 * accept(), which parses the edit fields into the copy and closes only if every one is accepted;
 * Values() then adds the states of the check boxes. Callers should therefore use Values() only
 * after exec() has returned Accepted.
 */
#include "surface/eeg/EegDialogs.h"

#include "app/DialogControls.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Seven significant digits hide the noise of widening a float to double: 0.1f shows as 0.1, not as
// 0.1000000015.
QString EgdNumber(float v) { return gyui::NumberText(static_cast<double>(v), 'g', 7); }

QDialogButtonBox* EgdButtons(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    // accept is virtual, so connecting the base class member still calls the dialog's own
    // override, and OK cannot bypass the parsing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

}  // namespace

CEEGMEGDisplayOptionsDlg::CEEGMEGDisplayOptionsDlg(const gy::EegDisplayValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("EEG/MEG Display Options"));
    auto* top = new QVBoxLayout(this);

    auto* points = new QGroupBox(QStringLiteral("Dipoles / surface points"), this);
    auto* pointsRow = new QHBoxLayout(points);
    pointsRow->addWidget(new QLabel(QStringLiteral("Resolution:"), points));
    m_pResolution = gyui::MakeEdit(points, kResolution);
    m_pResolution->setText(QString::number(values.resolution));
    pointsRow->addWidget(m_pResolution);
    pointsRow->addStretch();
    top->addWidget(points);

    auto* vmr = new QGroupBox(QStringLiteral("Dipoles in VMR"), this);
    auto* vmrColumn = new QVBoxLayout(vmr);
    m_pFilled = gyui::MakeCheck(vmr, kShowFilled, QStringLiteral("Show dipoles filled"));
    m_pOutline = gyui::MakeCheck(vmr, kShowOutline, QStringLiteral("Show outline of dipoles"));
    m_pFilled->setChecked(values.showDipolesFilled);
    m_pOutline->setChecked(values.showDipoleOutlines);
    vmrColumn->addWidget(m_pFilled);
    vmrColumn->addWidget(m_pOutline);
    // Ticking one box clears the other; both may be clear.
    connect(m_pFilled, &QCheckBox::clicked, this, [this](bool on) {
        // Qt emits clicked for a user's click but not for setChecked, so clearing the other box
        // does not set off its handler in turn.
        if (on)
            m_pOutline->setChecked(false);
    });
    connect(m_pOutline, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_pFilled->setChecked(false);
    });
    top->addWidget(vmr);

    auto* waves = new QGroupBox(QStringLiteral("Waveforms"), this);
    auto* grid = new QGridLayout(waves);
    m_pWaveforms = gyui::MakeCheck(waves, kElectrodeWaveforms, QStringLiteral("Electrode wave forms"));
    m_pBoards = gyui::MakeCheck(waves, kBoards, QStringLiteral("Boards"));
    m_pLabels = gyui::MakeCheck(waves, kChannelLabels, QStringLiteral("Channel labels"));
    m_pBoardSize = gyui::MakeEdit(waves, kBoardSize);
    m_pWaveforms->setChecked(values.electrodeWaveforms);
    m_pBoards->setChecked(values.boards);
    m_pLabels->setChecked(values.channelLabels);
    m_pBoardSize->setText(EgdNumber(values.boardSize));
    grid->addWidget(m_pWaveforms, 0, 0, 1, 2);
    grid->addWidget(m_pBoards, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Board size:"), waves), 2, 0);
    grid->addWidget(m_pBoardSize, 2, 1);
    grid->addWidget(m_pLabels, 3, 0, 1, 2);
    top->addWidget(waves);
    top->addWidget(EgdButtons(this));
}

void CEEGMEGDisplayOptionsDlg::accept()
{
    // The board size is parsed only once the resolution has been accepted. If it is then refused,
    // the new resolution is already in m_values, but the dialog stays open and the next OK parses
    // both again.
    if (gyui::ExchangeInt(m_pResolution, m_values.resolution) && gyui::ExchangeFloat(m_pBoardSize, m_values.boardSize))
        QDialog::accept();
}

gy::EegDisplayValues CEEGMEGDisplayOptionsDlg::Values() const
{
    // The two numbers come from the last accept(), while the boxes are read as they stand now;
    // text typed but not confirmed by OK is not included.
    gy::EegDisplayValues v = m_values;
    v.showDipolesFilled = m_pFilled->isChecked();
    v.showDipoleOutlines = m_pOutline->isChecked();
    v.electrodeWaveforms = m_pWaveforms->isChecked();
    v.boards = m_pBoards->isChecked();
    v.channelLabels = m_pLabels->isChecked();
    return v;
}

CFiducialsDlg::CFiducialsDlg(const gy::FiducialValues& values, QWidget* pParent) : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Fiducials"));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const char* columns[3] = {"X:", "Y:", "Z:"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(columns[c]), this), 0, c + 1);
    const char* rows[4] = {"Selected vertex:", "Nasion:", "Left preauricular:", "Right preauricular:"};
    const int ids[4][3] = {{kSelectedX, kSelectedY, kSelectedZ},
                           {kNasionX, kNasionY, kNasionZ},
                           {kLeftX, kLeftY, kLeftZ},
                           {kRightX, kRightY, kRightZ}};
    // The row order selected, nasion, left, right must agree in rows, ids, shown and the array in
    // accept(), since all are indexed by the same r.
    const float* shown[4] = {values.selected, values.nasion, values.left, values.right};
    const int setIds[3] = {kNasionSet, kLeftSet, kRightSet};
    const bool setStates[3] = {values.nasionSet, values.leftSet, values.rightSet};
    // Grid row 0 holds the column titles and column 0 the row names, so field [r][c] sits at r +
    // 1, c + 1. The nasion's Y (r 1, c 1) lands in grid row 2, column 2.
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r]), this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            m_pEdits[r][c] = gyui::MakeEdit(this, ids[r][c], 64);
            m_pEdits[r][c]->setText(EgdNumber(shown[r][c]));
            grid->addWidget(m_pEdits[r][c], r + 1, c + 1);
        }
        // The selected vertex has no "Set" box, so the box arrays start one row later: the left
        // point, r 2, uses index 1.
        if (r == 0)
            continue;
        QCheckBox* set = gyui::MakeCheck(this, setIds[r - 1], QStringLiteral("Set"));
        set->setChecked(setStates[r - 1]);
        m_pSet[r - 1] = set;
        grid->addWidget(set, r + 1, 4);
        // Ticking "Set" copies the selected vertex into the row.
        connect(set, &QCheckBox::clicked, this, [this, r](bool on) {
            // Unticking keeps the coordinates in the row and only drops the set state.
            if (!on)
                return;
            // The text is copied, not the stored number, so edits made to the selected row count
            // too. Nothing is parsed until OK.
            for (int c = 0; c < 3; ++c)
                m_pEdits[r][c]->setText(m_pEdits[0][c]->text());
        });
    }
    top->addLayout(grid);
    top->addWidget(EgdButtons(this));
}

void CFiducialsDlg::accept()
{
    float* rows[4] = {m_values.selected, m_values.nasion, m_values.left, m_values.right};
    // All twelve fields must parse, including those of rows that are not ticked. The first refusal
    // ends the loop and leaves the dialog open; fields before it are already stored and are parsed
    // again at the next OK.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (!gyui::ExchangeFloat(m_pEdits[r][c], rows[r][c]))
                return;
    QDialog::accept();
}

gy::FiducialValues CFiducialsDlg::Values() const
{
    // Starting from m_values brings along the coordinates taken by accept(); only the three flags
    // come from the widgets here.
    gy::FiducialValues v = m_values;
    v.nasionSet = m_pSet[0]->isChecked();
    v.leftSet = m_pSet[1]->isChecked();
    v.rightSet = m_pSet[2]->isChecked();
    return v;
}
