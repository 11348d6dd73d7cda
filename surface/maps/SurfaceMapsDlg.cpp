/*
 * Lets the user list, load, create, smooth, edit and delete the surface maps of the view's current
 * mesh, and choose which of them colour it. Settings pass through m_values: UpdateData moves them
 * between it and the controls, LoadRow fills it from a map, and ApplyValuesToMap writes it to one.
 * A tick marks a map to be shown, while the focused row is the map being edited; the two are
 * independent. Ticks are handed to the mesh by OnUpdateSRF. The m_bFilling flag is set while code
 * changes a row, so that the list's change signal acts on the user's ticks alone.
 */
#include "surface/maps/SurfaceMapsDlg.h"

#include "app/DialogControls.h"
#include "platform/DrawnPicture.h"
#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "surface/SurfaceHooks.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const char* const kSmdNoEntrySmooth =
    "ERROR: No entry selected in SMP list.\n\nFirst click on a \"SMP Nr.\" in the SMP list, then click this button.";
const char* const kSmdNoEntrySet = "ERROR: No entry selected in SMP list.\n\nFirst click on \"SMP Nr.\" in the SMP "
                                   "list, change values and then click this button.";

// Formats with a printf pattern and trims the padding. With "%g" a value keeps six significant
// digits, so 0.4f reads "0.4" and 0.1234567f reads "0.123457".
QString SmdFloat(float v, const char* format)
{
    char text[48];
    std::snprintf(text, sizeof text, format, static_cast<double>(v));
    return QString::fromLatin1(text).trimmed();
}

// Draws a 16 x 16 icon of two stacked 8 x 6 blocks: colors[0] fills rows 2 to 7 and colors[1] rows
// 8 to 13.
QIcon SmdIcon(const std::array<std::array<int, 3>, 2>& colors)
{
    const QColor top(colors[0][0], colors[0][1], colors[0][2]), bottom(colors[1][0], colors[1][1], colors[1][2]);
    return DrawnIcon(
        QSize(16, 16),
        [top, bottom](QPainter& p) {
            p.fillRect(5, 2, 8, 6, top);
            p.fillRect(5, 8, 8, 6, bottom);
        },
        Qt::white);
}

}  // namespace

// Builds the controls, connects them, and only then fills the list and the fields. Since the
// list's signals are already connected at that point, the filling relies on m_bFilling and on the
// quiet setters to avoid starting an update.
CSurfaceMapsDlg::CSurfaceMapsDlg(COpenGLView& view, QWidget* pParent) : QDialog(pParent), m_pView(&view)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Surface Maps"));
    auto* top = new QVBoxLayout(this);

    auto* bar = new QMenuBar(this);
    bar->setObjectName(gyui::IdName(kMenu));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    const struct {
        int id;
        const char* text;
    } items[3] = {{kLoadMaps, "&Load surface maps..."}, {kAddMaps, "&Add surface maps..."}, {kSaveMaps, "&Save surface maps..."}};
    for (const auto& it : items) {
        QAction* a = file->addAction(QString::fromLatin1(it.text));
        a->setObjectName(gyui::IdName(it.id));
        // The id is copied because the action fires long after the loop and its item array are
        // gone.
        const int id = it.id;
        connect(a, &QAction::triggered, this, [this, id] {
            if (!m_pView)
                return;
            // The second argument is true for loading and adding and false for saving. An empty
            // path means there is no file to work on, and nothing changes.
            const std::string path = PromptSurfaceMapsFile(*m_pView, id != kSaveMaps);
            if (path.empty())
                return;
            if (id == kLoadMaps)
                LoadFile(path);
            else if (id == kAddMaps)
                AddFile(path);
            else
                SaveFile(path);
        });
    }
    top->setMenuBar(bar);

    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(gyui::IdName(kList));
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setHeaderLabels({QStringLiteral("SMP Nr.  "), QStringLiteral("Name  "), QStringLiteral("ThreshMin"),
                              QStringLiteral("ThreshMax"), QStringLiteral("ClusterSize"), QStringLiteral("UseCluster"),
                              QStringLiteral("TranspColor"), QStringLiteral("Focus")});
    const int widths[8] = {60, 100, 70, 70, 70, 70, 70, 50};
    for (int c = 0; c < 8; ++c)
        m_pList->setColumnWidth(c, widths[c]);
    m_pList->setMinimumSize(580, 140);
    top->addWidget(m_pList);

    auto* middle = new QHBoxLayout;
    auto* settings = new QGroupBox(QStringLiteral("Map"), this);
    auto* sg = new QGridLayout(settings);
    m_pClusterThreshold = gyui::MakeEdit(settings, kClusterThreshold, 56);
    m_pClusterEnable = gyui::MakeCheck(settings, kClusterEnable, QStringLiteral("Enable"));
    m_pMinimum = gyui::MakeEdit(settings, kMinimum, 56);
    m_pMaximum = gyui::MakeEdit(settings, kMaximum, 56);
    m_pMapName = gyui::MakeEdit(settings, kMapName, 160);
    m_pMapName->setMaxLength(kSmpNameCapacity - 1);
    m_pUseSMPColors = gyui::MakeCheck(settings, kUseSMPColors, QStringLiteral("Use SMP colors"));
    m_pUseLUTColors = gyui::MakeCheck(settings, kUseLUTColors, QStringLiteral("Use LUT colors"));
    m_pMinColor = gyui::MakeButton(settings, kMinColor, QString());
    m_pMaxColor = gyui::MakeButton(settings, kMaxColor, QString());
    m_pMinColor->setFixedSize(40, 22);
    m_pMaxColor->setFixedSize(40, 22);
    m_pTransparent = gyui::MakeEdit(settings, kTransparentColorFactor, 56);
    sg->addWidget(gyui::MakeLabel(settings, QStringLiteral("Cluster size")), 0, 0);
    sg->addWidget(gyui::MakeLabel(settings, QStringLiteral("Threshold:")), 0, 1);
    sg->addWidget(m_pClusterThreshold, 0, 2);
    sg->addWidget(gyui::MakeLabel(settings, QStringLiteral("mm²")), 0, 3);
    sg->addWidget(m_pClusterEnable, 0, 4);
    sg->addWidget(gyui::MakeLabel(settings, QStringLiteral("Min:")), 1, 1);
    sg->addWidget(m_pMinimum, 1, 2);
    sg->addWidget(gyui::MakeLabel(settings, QStringLiteral("Max:")), 1, 3);
    sg->addWidget(m_pMaximum, 1, 4);
    sg->addWidget(gyui::MakeLabel(settings, QStringLiteral("Map name:")), 2, 0);
    sg->addWidget(m_pMapName, 2, 1, 1, 4);
    sg->addWidget(m_pUseSMPColors, 3, 0, 1, 2);
    sg->addWidget(m_pMinColor, 3, 2);
    sg->addWidget(m_pMaxColor, 3, 3);
    sg->addWidget(m_pUseLUTColors, 3, 4);
    sg->addWidget(gyui::MakeLabel(settings, QStringLiteral("Transparent color factor:")), 4, 0, 1, 2);
    sg->addWidget(m_pTransparent, 4, 2);
    middle->addWidget(settings);

    m_pRangeGroup = new QGroupBox(QStringLiteral("Confidence range"), this);
    m_pRangeGroup->setObjectName(gyui::IdName(kRangeGroup));
    auto* rg = new QGridLayout(m_pRangeGroup);
    m_pLagMin = gyui::MakeEdit(m_pRangeGroup, kLagRangeMin, 40);
    m_pLagMax = gyui::MakeEdit(m_pRangeGroup, kLagRangeMax, 40);
    m_pLagValues = gyui::MakeCheck(m_pRangeGroup, kLagValues, QStringLiteral("Lag values"));
    m_pCorrelationValues = gyui::MakeCheck(m_pRangeGroup, kCorrelationValues, QStringLiteral("Correlation values"));
    m_pRepeat = gyui::MakeEdit(m_pRangeGroup, kRepeatValue, 40);
    m_pLagsCircular = gyui::MakeCheck(m_pRangeGroup, kLagsCircular, QStringLiteral("Lags circular"));
    m_pLags = gyui::MakeCheck(m_pRangeGroup, kLags, QStringLiteral("Lags"));
    m_pSignificance = gyui::MakeCheck(m_pRangeGroup, kSignificance, QStringLiteral("Significance"));
    QPushButton* smooth = gyui::MakeButton(m_pRangeGroup, kSmoothSMP, QStringLiteral("Smooth SMP"));
    rg->addWidget(m_pLagMin, 0, 0);
    rg->addWidget(gyui::MakeLabel(m_pRangeGroup, QStringLiteral("-")), 0, 1);
    rg->addWidget(m_pLagMax, 0, 2);
    rg->addWidget(m_pLagValues, 1, 0, 1, 3);
    rg->addWidget(m_pCorrelationValues, 2, 0, 1, 3);
    rg->addWidget(smooth, 3, 0, 1, 2);
    rg->addWidget(gyui::MakeLabel(m_pRangeGroup, QStringLiteral("Repeat value:")), 4, 0, 1, 2);
    rg->addWidget(m_pRepeat, 4, 2);
    rg->addWidget(m_pSignificance, 5, 0, 1, 3);
    rg->addWidget(m_pLags, 6, 0, 1, 3);
    rg->addWidget(m_pLagsCircular, 7, 0, 1, 3);
    middle->addWidget(m_pRangeGroup);
    top->addLayout(middle);

    auto* actions = new QHBoxLayout;
    QPushButton* create = gyui::MakeButton(this, kCreateSMP, QStringLiteral("Create SMP"));
    QPushButton* setValues = gyui::MakeButton(this, kSetValues, QStringLiteral("Set values"));
    QPushButton* updateSRF = gyui::MakeButton(this, kUpdateSRF, QStringLiteral("Update SRF"));
    QPushButton* deleteAll = gyui::MakeButton(this, kDeleteAll, QStringLiteral("Delete all"));
    m_pOptions = gyui::MakeButton(this, kOptions, QStringLiteral("Options"));
    // Tested once, here: without an installed hook the button stays disabled, which keeps
    // OnOptions from calling an empty hook.
    m_pOptions->setEnabled(g_hookRunSurfaceMapOptionsDialog.IsSet());
    for (QPushButton* b : {create, setValues, updateSRF, deleteAll, m_pOptions})
        actions->addWidget(b);
    top->addLayout(actions);

    auto* bottom = new QHBoxLayout;
    m_pUpdateImmediately = gyui::MakeCheck(this, kUpdateImmediately, QStringLiteral("Update immediately"));
    m_pUpdateSRFImmediately = gyui::MakeCheck(this, kUpdateSRFImmediately, QStringLiteral("Update SRF immediately"));
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* quit = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Quit"));
    bottom->addWidget(m_pUpdateImmediately);
    bottom->addWidget(m_pUpdateSRFImmediately);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(quit);
    top->addLayout(bottom);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, [this] { OnCreateSMP(); });
    connect(smooth, &QPushButton::clicked, this, [this] { OnSmoothSMP(); });
    connect(updateSRF, &QPushButton::clicked, this, [this] { OnUpdateSRF(); });
    connect(deleteAll, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(setValues, &QPushButton::clicked, this, [this] { OnSetValues(); });
    connect(m_pOptions, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(m_pMinColor, &QPushButton::clicked, this, [this] { OnColorButton(false); });
    connect(m_pMaxColor, &QPushButton::clicked, this, [this] { OnColorButton(true); });
    // The pairs that exclude each other, then apply.
    auto pair = [this](QCheckBox* a, QCheckBox* b, bool opposite) {
        connect(a, &QCheckBox::clicked, this, [this, a, b, opposite] {
            // clicked arrives after the box has toggled. For an opposite pair the partner takes
            // the inverse, so unticking "Use SMP colors" ticks "Use LUT colors". For the other
            // pair the partner is cleared and the clicked box is set again, so clicking the ticked
            // one leaves it ticked. setChecked emits no clicked signal, so this does not call
            // itself.
            gyui::SetCheckQuietly(b, opposite ? !a->isChecked() : false);
            if (!opposite)
                a->setChecked(true);
            Apply();
        });
    };
    pair(m_pLagValues, m_pCorrelationValues, false);
    pair(m_pCorrelationValues, m_pLagValues, false);
    pair(m_pUseLUTColors, m_pUseSMPColors, true);
    pair(m_pUseSMPColors, m_pUseLUTColors, true);
    connect(m_pClusterEnable, &QCheckBox::clicked, this, [this] { Apply(); });
    // Unlike the pairs above, both boxes may be off, in which case smoothing leaves the lag part
    // alone; ticking one clears the other. The choice is read from the controls when smoothing
    // starts, so no Apply is needed here.
    for (auto [box, other] : {std::pair{m_pLags, m_pLagsCircular}, std::pair{m_pLagsCircular, m_pLags}})
        connect(box, &QCheckBox::clicked, this, [this, box = box, other = other] {
            if (box->isChecked() && other->isChecked())
                gyui::SetCheckQuietly(other, false);
            UpdateSRFIfImmediate();
        });
    // textEdited fires for the user's typing and not for text set by code, so loading a row into
    // the fields does not write it straight back to the map.
    for (auto [edit, id] : {std::pair{m_pClusterThreshold, int(kClusterThreshold)}, std::pair{m_pMinimum, int(kMinimum)},
                            std::pair{m_pMaximum, int(kMaximum)}, std::pair{m_pTransparent, int(kTransparentColorFactor)},
                            std::pair{m_pMapName, int(kMapName)}})
        connect(edit, &QLineEdit::textEdited, this, [this, id = id](const QString& text) { OnEditChanged(id, text); });
    // A check box toggled by the user: Update SRF when immediate; a click
    // that toggled it (its clicked signal follows at once) keeps the focus.
    connect(m_pList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (m_bFilling || column != 0)
            return;
        m_bCheckToggled = true;
        // A tick changed from the keyboard is followed by no clicked signal. Clearing the flag on
        // the next turn of the event loop keeps it from swallowing a later, unrelated row click.
        QTimer::singleShot(0, this, [this] { m_bCheckToggled = false; });
        UpdateSRFIfImmediate();
    });
    connect(m_pList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { OnRowClicked(item); });

    const SurfaceMapSet* maps = Maps();
    static const SurfaceMapSet kNoMaps;
    // The update state kept by the last OnOK sets the starting values; without a mesh an empty map
    // set stands in, so the dialog still opens.
    m_values = InitialSurfaceMapsValues(maps ? *maps : kNoMaps, g_nSMPUpdateState);
    FillList();
    if (maps) {
        // The stored count is held to the vector's real size before indexing. An entry that
        // matches no row is skipped by SetRowChecked.
        const int shown = std::min(maps->NrOfShownMaps, static_cast<int>(maps->ShownMaps.size()));
        for (int k = 0; k < shown; ++k)
            SetRowChecked(maps->ShownMaps[static_cast<std::size_t>(k)], true);
    }
    UpdateData(false);
    UpdateEnabling();
}

// Looks the map set up afresh on each call, as the current mesh can change. Returns null without a
// view or a mesh, so callers must test it, and the pointer should not be kept across calls that
// may switch the mesh.
SurfaceMapSet* CSurfaceMapsDlg::Maps() const
{
    SurfaceMesh* mesh = m_pView ? m_pView->CurrentMesh() : nullptr;
    return mesh ? &mesh->Maps : nullptr;
}

int CSurfaceMapsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// With false, copies m_values into the controls and repaints the colour buttons. With true, reads
// the controls into m_values and returns false if a number cannot be read; quiet then suppresses
// the message.
bool CSurfaceMapsDlg::UpdateData(bool bSaveAndValidate, bool quiet)
{
    if (!bSaveAndValidate) {
        const SurfaceMapsDialogValues& v = m_values;
        gyui::SetEditTextQuietly(m_pClusterThreshold, std::to_string(v.clusterThreshold));
        gyui::SetEditTextQuietly(m_pMinimum, SmdFloat(v.minimum, "%g").toStdString());
        gyui::SetEditTextQuietly(m_pMaximum, SmdFloat(v.maximum, "%g").toStdString());
        gyui::SetEditTextQuietly(m_pLagMin, std::to_string(v.lagRangeMin));
        gyui::SetEditTextQuietly(m_pLagMax, std::to_string(v.lagRangeMax));
        gyui::SetEditTextQuietly(m_pRepeat, std::to_string(v.repeatValue));
        gyui::SetEditTextQuietly(m_pMapName, v.mapName);
        gyui::SetEditTextQuietly(m_pTransparent, SmdFloat(v.transparentColorFactor, "%g").toStdString());
        gyui::SetCheckQuietly(m_pClusterEnable, v.clusterEnable);
        gyui::SetCheckQuietly(m_pLagValues, v.lagValues);
        gyui::SetCheckQuietly(m_pCorrelationValues, v.correlationValues);
        gyui::SetCheckQuietly(m_pLagsCircular, v.lagsCircular);
        gyui::SetCheckQuietly(m_pLags, v.lags);
        gyui::SetCheckQuietly(m_pSignificance, v.significance);
        gyui::SetCheckQuietly(m_pUpdateImmediately, v.updateImmediately);
        gyui::SetCheckQuietly(m_pUseSMPColors, v.useSMPColors);
        gyui::SetCheckQuietly(m_pUseLUTColors, v.useLUTColors);
        gyui::SetCheckQuietly(m_pUpdateSRFImmediately, v.updateSRFImmediately);
        RepaintColorButtons();
        return true;
    }
    // Reading goes into a copy that is stored only once every number has been accepted, so a bad
    // field leaves m_values wholly unchanged. Starting from m_values also keeps the two colours,
    // which no control holds.
    SurfaceMapsDialogValues v = m_values;
    // Quiet while a change is applied as it is typed; refused with a message otherwise.
    const bool numbers = gyui::ExchangeNumbers({{m_pClusterThreshold, &v.clusterThreshold},
                                                {m_pMinimum, &v.minimum},
                                                {m_pMaximum, &v.maximum},
                                                {m_pLagMin, &v.lagRangeMin},
                                                {m_pLagMax, &v.lagRangeMax},
                                                {m_pRepeat, &v.repeatValue},
                                                {m_pTransparent, &v.transparentColorFactor}},
                                               !quiet);
    if (!numbers)
        return false;
    v.mapName = gyui::EditText(m_pMapName);
    v.clusterEnable = m_pClusterEnable->isChecked();
    v.lagValues = m_pLagValues->isChecked();
    v.correlationValues = m_pCorrelationValues->isChecked();
    v.lagsCircular = m_pLagsCircular->isChecked();
    v.lags = m_pLags->isChecked();
    v.significance = m_pSignificance->isChecked();
    v.updateImmediately = m_pUpdateImmediately->isChecked();
    v.useSMPColors = m_pUseSMPColors->isChecked();
    v.useLUTColors = m_pUseLUTColors->isChecked();
    v.updateSRFImmediately = m_pUpdateSRFImmediately->isChecked();
    m_values = v;
    return true;
}

// Rebuilds a row for each map, with row index equal to map index. Every tick, the selection and
// the loaded row are lost, so callers set the ticks they want again and call UpdateEnabling
// afterwards.
void CSurfaceMapsDlg::FillList()
{
    m_bFilling = true;
    m_pList->clear();
    m_nLoadedRow = -1;
    if (const SurfaceMapSet* maps = Maps()) {
        for (int i = 0; i < maps->NrOfMaps; ++i) {
            auto* item = new QTreeWidgetItem(m_pList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        for (int i = 0; i < maps->NrOfMaps; ++i)
            UpdateRow(i);
    }
    m_bFilling = false;
}

// Refreshes the texts, focus mark and icon of one row from its map; its tick is left as it is. A
// row without an item or a map is ignored.
void CSurfaceMapsDlg::UpdateRow(int row)
{
    const SurfaceMapSet* maps = Maps();
    QTreeWidgetItem* item = m_pList->topLevelItem(row);
    const SurfaceMap* m = maps ? maps->Map(row) : nullptr;
    if (!item || !m)
        return;
    // The earlier value is restored rather than set to false, because FillList calls this with the
    // flag already on and still needs it for the rows that follow.
    const bool filling = m_bFilling;
    m_bFilling = true;
    const auto texts = SurfaceMapRowTexts(*m, row);
    for (int c = 0; c < 7; ++c)
        item->setText(c, QString::fromStdString(texts[static_cast<std::size_t>(c)]));
    item->setText(7, row == FocusedRow() ? QStringLiteral("<") : QString());
    item->setIcon(0, SmdIcon(SurfaceMapIconColors(*m, DocumentOverlayColors(m_pView ? m_pView->GetDocument() : nullptr))));
    m_bFilling = filling;
}

// The index of the row being edited, or -1. The current item alone is not enough: clearSelection
// leaves a current item behind, so it must be selected as well.
int CSurfaceMapsDlg::FocusedRow() const
{
    QTreeWidgetItem* item = m_pList->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return m_pList->indexOfTopLevelItem(item);
}

// Matches the map fields and the "<" mark to the focused row. With no row, the lag controls are
// disabled too; with one, they are left to LoadRow, which knows the map type, so SelectRow calls
// this first and LoadRow second.
void CSurfaceMapsDlg::UpdateEnabling()
{
    const bool row = FocusedRow() >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_pClusterEnable, m_pClusterThreshold, m_pMinimum, m_pMaximum,
                                                      m_pUseSMPColors, m_pUseLUTColors, m_pTransparent, m_pMapName,
                                                      m_pRepeat})
        w->setEnabled(row);
    if (!row)
        for (QWidget* w : std::initializer_list<QWidget*>{m_pLagMin, m_pLagMax, m_pCorrelationValues, m_pLagValues,
                                                          m_pLags, m_pLagsCircular, m_pSignificance})
            w->setEnabled(false);
    const int n = m_pList->topLevelItemCount();
    // No m_bFilling guard is needed, since the change handler ignores every column but 0.
    for (int i = 0; i < n; ++i)
        m_pList->topLevelItem(i)->setText(7, i == FocusedRow() ? QStringLiteral("<") : QString());
}

void CSurfaceMapsDlg::LoadRow(int row)
{
    const SurfaceMapSet* maps = Maps();
    if (!maps || !maps->Map(row))
        return;
    // Takes up what is in the controls first, so that settings not belonging to a map, such as the
    // repeat value, are not reset when UpdateData(false) writes all fields below. If a number
    // cannot be read, the last accepted values are used instead.
    UpdateData(true, true);
    LoadMapIntoValues(*maps, row, m_values);
    // Remembered so that OnRowClicked can return the focus to this row after a click on another
    // row's check box.
    m_nLoadedRow = row;
    const bool lag = maps->MapType == kSmpTypeLag;
    m_pRangeGroup->setTitle(QString::fromLatin1(SurfaceMapRangeTitle(maps->MapType)));
    // Only lag-coded maps carry both a lag and a correlation, so these controls are open for map
    // type 3 alone.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pLagMin, m_pLagMax, m_pLagValues, m_pCorrelationValues, m_pLags,
                                                      m_pLagsCircular, m_pSignificance})
        w->setEnabled(lag);
    UpdateData(false);
}

void CSurfaceMapsDlg::SelectRow(int row)
{
    QTreeWidgetItem* item = m_pList->topLevelItem(row);
    if (!item)
        return;
    m_pList->setCurrentItem(item);
    item->setSelected(true);
    UpdateEnabling();
    LoadRow(row);
}

// Sets a tick from code without triggering the mesh update that a user's tick can start. A row out
// of range does nothing.
void CSurfaceMapsDlg::SetRowChecked(int row, bool checked)
{
    if (QTreeWidgetItem* item = m_pList->topLevelItem(row)) {
        const bool filling = m_bFilling;
        m_bFilling = true;
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        m_bFilling = filling;
    }
}

void CSurfaceMapsDlg::OnRowClicked(QTreeWidgetItem* item)
{
    if (m_bCheckToggled) {
        // A click on the check box: the row's values stay out of the controls
        // and the row whose values they are keeps the focus.
        m_bCheckToggled = false;
        // The click has already moved the selection to the ticked row, so it is moved back. With
        // no row loaded (m_nLoadedRow is -1) there is no item to return to and the selection is
        // cleared.
        if (QTreeWidgetItem* loaded = m_pList->topLevelItem(m_nLoadedRow)) {
            m_pList->setCurrentItem(loaded);
            loaded->setSelected(true);
        } else {
            m_pList->clearSelection();
        }
        UpdateEnabling();
        return;
    }
    SelectRow(m_pList->indexOfTopLevelItem(item));
}

void CSurfaceMapsDlg::RepaintColorButtons()
{
    std::array<int, 3> lo = m_values.minColor, hi = m_values.maxColor;
    // With LUT colours, the buttons show the first and tenth overlay colours as minimum and
    // maximum. The map's own colours stay untouched in m_values and reappear when SMP colours are
    // chosen again.
    if (!m_values.useSMPColors) {
        const auto lut = DocumentOverlayColors(m_pView ? m_pView->GetDocument() : nullptr);
        lo = {lut[0][0], lut[0][1], lut[0][2]};
        hi = {lut[9][0], lut[9][1], lut[9][2]};
    }
    for (auto [button, c] : {std::pair{m_pMinColor, lo}, std::pair{m_pMaxColor, hi}}) {
        // The icon is 6 pixels smaller than the button each way and at least 1 pixel, so a 40 x 22
        // button gets a 34 x 16 patch.
        const QSize size(button->width() - 6 > 0 ? button->width() - 6 : 1, button->height() - 6 > 0 ? button->height() - 6 : 1);
        button->setIcon(DrawnIcon(size, {}, QColor(c[0], c[1], c[2])));
        button->setIconSize(size);
    }
}

void CSurfaceMapsDlg::UpdateSRFIfImmediate()
{
    if (m_pUpdateSRFImmediately->isChecked())
        OnUpdateSRF();
}

// Carries a changed control through to the focused map, its row and, if both immediate boxes are
// ticked, the mesh colours. Unreadable numbers stop it silently, as they are normal in the middle
// of typing.
void CSurfaceMapsDlg::Apply(bool updateSRF)
{
    if (!UpdateData(true, true))
        return;
    RepaintColorButtons();
    const int row = FocusedRow();
    // The values are already in m_values at this point; without "Update immediately" they wait
    // there for Set values.
    if (!m_values.updateImmediately || row < 0)
        return;
    if (SurfaceMapSet* maps = Maps(); maps && ApplyValuesToMap(*maps, row, m_values))
        UpdateRow(row);
    if (updateSRF)
        UpdateSRFIfImmediate();
}

void CSurfaceMapsDlg::OnEditChanged(int id, const QString& text)
{
    // A field is often empty for a moment while it is being retyped, so the map keeps its old
    // value until something is entered.
    if (text.isEmpty())
        return;
    // A name does not affect the colouring, so the mesh is not recoloured at each keystroke. It is
    // handled before the test for a trailing point, which a name may well have.
    if (id == kMapName) {
        Apply(false);
        return;
    }
    // Waits for the decimals: typing 0.5 passes through "0", "0." and "0.5", and only the first
    // and last are applied.
    if (id != kClusterThreshold && text.endsWith(QLatin1Char('.')))
        return;
    Apply();
}

void CSurfaceMapsDlg::OnColorButton(bool maximum)
{
    const std::array<int, 3>& c = maximum ? m_values.maxColor : m_values.minColor;
    const QColor chosen = QColorDialog::getColor(QColor(c[0], c[1], c[2]), this);
    // A cancelled colour dialog returns an invalid colour, and the old one stays.
    if (chosen.isValid())
        TakeColor(maximum, chosen);
}

void CSurfaceMapsDlg::TakeColor(bool maximum, const QColor& color)
{
    // Pending edits are stored before the colour is set, because UpdateData(false) rewrites every
    // field from m_values. That rewrite also replaces an unreadable number with the last accepted
    // one, so the Apply that follows can read all the fields and pass the colour on.
    UpdateData(true, true);
    (maximum ? m_values.maxColor : m_values.minColor) = {color.red(), color.green(), color.blue()};
    UpdateData(false);
    Apply();
}

void CSurfaceMapsDlg::LoadFile(const std::string& path)
{
    // When loading fails, the list, its ticks and the focus stay as they were.
    if (m_pView && LoadSurfaceMapsFile(*m_pView, path)) {
        FillList();
        UpdateEnabling();
    }
}

void CSurfaceMapsDlg::AddFile(const std::string& path)
{
    if (m_pView && AddSurfaceMapsFile(*m_pView, path)) {
        FillList();
        UpdateEnabling();
    }
}

void CSurfaceMapsDlg::SaveFile(const std::string& path)
{
    SurfaceMapSet* maps = Maps();
    if (!m_pView || !maps || maps->NrOfMaps <= 0)
        return;
    UpdateData(true, true);
    // The choice of correlation or lag display belongs to the whole set, so it is stored there
    // before saving. Other edits not yet applied to a map are not written to it here.
    maps->ShowCorrelationValues = m_values.correlationValues ? 1 : 0;
    SaveSurfaceMapsFile(*m_pView, path);
}

void CSurfaceMapsDlg::OnCreateSMP()
{
    if (!m_pView)
        return;
    CreateSMPFrom3DMap(*m_pView);
    const SurfaceMapSet* maps = Maps();
    if (!maps || maps->NrOfMaps <= 0)
        return;
    FillList();
    // FillList has cleared the ticks, so the last row is now the only one ticked, and an immediate
    // update shows that map alone.
    SetRowChecked(maps->NrOfMaps - 1, true);
    UpdateEnabling();
    UpdateSRFIfImmediate();
}

// Smooths the focused map's values in place. A repeat value of 0 or less does nothing, and that
// test comes before the message about a missing selection.
void CSurfaceMapsDlg::OnSmoothSMP()
{
    if (!UpdateData(true) || m_values.repeatValue <= 0)
        return;
    const int row = FocusedRow();
    SurfaceMesh* mesh = m_pView ? m_pView->CurrentMesh() : nullptr;
    if (row < 0 || !mesh) {
        GyErrorBox(kSmdNoEntrySmooth);
        return;
    }
    // Each pass works on the result of the one before, so a repeat value of 3 spreads values over
    // up to three neighbour rings.
    for (int i = 0; i < m_values.repeatValue; ++i)
        SmoothSMP(*mesh, row, m_values.significance, m_values.lags, m_values.lagsCircular);
    UpdateSRFIfImmediate();
}

void CSurfaceMapsDlg::OnUpdateSRF()
{
    SurfaceMapSet* maps = Maps();
    if (!m_pView || !maps)
        return;
    // Entry i stands for map i, so this depends on the rows being in map order, as FillList makes
    // them. With no row ticked, the set is told to show none and the mesh is still recoloured.
    std::vector<bool> ticked;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        ticked.push_back(m_pList->topLevelItem(i)->checkState(0) == Qt::Checked);
    SetShownMaps(*maps, ticked);
    UpdateMeshColorsFromMaps(*m_pView);
}

void CSurfaceMapsDlg::OnDeleteAll()
{
    if (!m_pView)
        return;
    DeleteAllSurfaceMaps(*m_pView);
    FillList();
    UpdateEnabling();
}

// Writes the fields to the focused map whether or not "Update immediately" is ticked. The mesh is
// not recoloured; that takes Update SRF. Here the user asked for the change, so an unreadable
// number is reported.
void CSurfaceMapsDlg::OnSetValues()
{
    SurfaceMapSet* maps = Maps();
    if (!maps || maps->NrOfMaps <= 0)
        return;
    const int row = FocusedRow();
    if (row < 0) {
        GyErrorBox(kSmdNoEntrySet);
        return;
    }
    if (!UpdateData(true))
        return;
    ApplyValuesToMap(*maps, row, m_values);
    UpdateRow(row);
    RepaintColorButtons();
}

void CSurfaceMapsDlg::OnOptions()
{
    if (!m_pView)
        return;
    const SurfaceMapSet* maps = Maps();
    const int before = maps ? maps->NrOfMaps : 0;
    const bool taken = g_hookRunSurfaceMapOptionsDialog(*m_pView);
    // Fetched again because the options dialog may have changed the current mesh or its maps.
    // Added maps show as a higher count: going from 2 to 3 rebuilds the list and ticks row 2.
    maps = Maps();
    if (maps && maps->NrOfMaps > before) {
        // The options dialog added maps ("SHM -> SMP", "Create SMP").
        FillList();
        SetRowChecked(maps->NrOfMaps - 1, true);
        UpdateEnabling();
        UpdateSRFIfImmediate();
    } else if (taken) {
        // With no map added, the rows and ticks still hold, so the colours are refreshed without
        // rebuilding the list.
        UpdateSRFIfImmediate();
    }
}

void CSurfaceMapsDlg::OnOK()
{
    // A field that is no number is refused before anything is applied.
    if (!UpdateData(true))
        return;
    // This passes on the ticks, not the fields: edits made with "Update immediately" off reach a
    // map through Set values, not through OK.
    OnUpdateSRF();
    UpdateData(true, true);
    // Kept for the next time the dialog is built. Quit skips this, but it does not undo changes
    // already applied to the maps.
    g_nSMPUpdateState = SurfaceMapsUpdateState(m_values);
    accept();
}
