/*
 * Runs a modal Qt dialog over m_values, a RegionColoringValues copy of the view's settings. The
 * constructor fills that copy, builds the widgets, sets their state and only then connects the
 * index and background handlers. Colour edits, the index and the background box write to m_values
 * as the user works; the mode buttons and the other boxes are read in OnOK. The settings reach the
 * view when OnFloodfillOptions sees IDOK, whereas loading a colour file acts on the mesh at once.
 */
#include "surface/picking/RegionColoringOptionsDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"
#include "surface/picking/BclFile.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

CRegionColoringOptionsDlg::CRegionColoringOptionsDlg(COpenGLView& view, QWidget* pParent)
    : QDialog(pParent), m_values(RegionColoringValues::FromModel(view)), m_view(view)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Region Deletion and Coloring Options"));
    auto* top = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load background color values..."));
    QAction* save = file->addAction(QStringLiteral("&Save background color values..."));
    load->setObjectName(QStringLiteral("loadBackgroundColors"));
    save->setObjectName(QStringLiteral("saveBackgroundColors"));
    top->setMenuBar(menuBar);

    auto* mode = new QGroupBox(QStringLiteral("Region filling mode"), this);
    auto* modeRow = new QHBoxLayout(mode);
    m_pDeletion = gyui::MakeRadio(mode, kDeletionMode, QStringLiteral("Deletion mode"));
    m_pColoring = gyui::MakeRadio(mode, kColoringMode, QStringLiteral("Coloring mode"));
    modeRow->addWidget(m_pDeletion);
    modeRow->addWidget(m_pColoring);
    top->addWidget(mode);

    auto* shown = new QGroupBox(QStringLiteral("Show deleted regions"), this);
    auto* shownRow = new QHBoxLayout(shown);
    const char* showText[3] = {"In deletion mode", "In coloring mode", "In standard mode"};
    // The ids must stay consecutive, 1095 to 1097, and in the order of showText, because OnOK
    // reads m_pShow by the same positions.
    for (int i = 0; i < 3; ++i) {
        m_pShow[i] = gyui::MakeCheck(shown, kShowInDeletion + i, QString::fromLatin1(showText[i]));
        shownRow->addWidget(m_pShow[i]);
    }
    top->addWidget(shown);

    auto* colors = new QGroupBox(QStringLiteral("Region filling colors"), this);
    auto* grid = new QGridLayout(colors);
    const char* columns[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(columns[c]), colors), 0, c + 1);
    grid->addWidget(new QLabel(QStringLiteral("Fill color basic/convex:"), colors), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Fill color concave:"), colors), 2, 0);
    // Edits 0-2 form the first colour row and 3-5 the second: i = 4 lands in row 2, column 2, the
    // concave G. The six values from Shown() use the same order.
    for (int i = 0; i < 6; ++i) {
        m_pColor[i] = gyui::MakeEdit(colors, kFirstColorEdit + i);
        grid->addWidget(m_pColor[i], 1 + i / 3, 1 + i % 3);
        // textEdited fires for typing but not for setText, so a refresh does not come back through
        // here. Text that is no whole number leaves the last good value in the table; a typed 300
        // is stored as 255, while the edit goes on showing 300 until the next ShowColors.
        connect(m_pColor[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            bool ok = false;
            const int v = text.trimmed().toInt(&ok);
            if (ok && !m_bShowing)
                m_values.SetShownValue(i, v);
        });
    }
    grid->addWidget(new QLabel(QStringLiteral("Fill color index:"), colors), 3, 0);
    m_pIndex = new QSpinBox(colors);
    m_pIndex->setObjectName(gyui::IdName(kFillIndex));
    // 0 has to be in range because FromModel gives index 0 while the background colours are in
    // use. A 0 entered at another time becomes 1 through SetIndex.
    m_pIndex->setRange(0, 10);
    grid->addWidget(m_pIndex, 3, 1);
    m_pUseBackground = gyui::MakeCheck(colors, kUseBackground, QStringLiteral("Use bgnd color"));
    grid->addWidget(m_pUseBackground, 3, 2, 1, 2);
    top->addWidget(colors);
    m_pFillThrough =
        gyui::MakeCheck(this, kFillThrough, QStringLiteral("Fill through colors except region filling colors"));
    top->addWidget(m_pFillThrough);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    (m_values.deletionMode ? m_pDeletion : m_pColoring)->setChecked(true);
    m_pShow[0]->setChecked(m_values.showInDeletionMode);
    m_pShow[1]->setChecked(m_values.showInColoringMode);
    m_pShow[2]->setChecked(m_values.showInStandardMode);
    m_pFillThrough->setChecked(m_values.fillThrough);
    m_pUseBackground->setChecked(m_values.useBackground);
    m_pIndex->setValue(m_values.index);
    ShowColors();

    // Connected after the initial setValue and setChecked calls, so that filling the widgets does
    // not run the handlers.
    connect(m_pIndex, &QSpinBox::valueChanged, this, [this](int v) {
        // m_bShowing stops the setValue in ShowColors from re-entering this handler. With the
        // background colours on, the index is left alone so that unchecking the box can return to
        // it.
        if (m_bShowing || m_values.useBackground)
            return;
        m_values.SetIndex(v);
        ShowColors();
    });
    connect(m_pUseBackground, &QCheckBox::toggled, this, [this](bool on) {
        m_values.useBackground = on;
        // The index may still be 0 from a start with the background colours; SetIndex lifts it to
        // 1 and leaves 1-10 unchanged, so a patch row is shown again.
        if (!on)
            m_values.SetIndex(m_values.index);
        ShowColors();
    });
    connect(load, &QAction::triggered, this, [this] {
        CFileDialogEx dlg(true, "bcl", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "Background colors (*.bcl)|*.bcl||",
                          this);
        if (dlg.DoModal() == IDOK)
            LoadColors(dlg.GetPathName());
    });
    connect(save, &QAction::triggered, this, [this] {
        CFileDialogEx dlg(false, "bcl", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                          "Background colors (*.bcl)|*.bcl||", this);
        if (dlg.DoModal() == IDOK)
            SaveColors(dlg.GetPathName());
    });
}

// Copies m_values into the edits and the index box, so m_values has to be up to date before the
// call. The index box is disabled while the edits show the mesh colours.
void CRegionColoringOptionsDlg::ShowColors()
{
    m_bShowing = true;
    const int* v = m_values.Shown();
    for (int i = 0; i < 6; ++i)
        m_pColor[i]->setText(QString::number(v[i]));
    m_pIndex->setEnabled(!m_values.useBackground);
    m_pIndex->setValue(m_values.index);
    m_bShowing = false;
}

int CRegionColoringOptionsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// A refused file brings up its message; another result than Taken returns false silently. Both
// leave m_values and the mesh as they were.
bool CRegionColoringOptionsDlg::LoadColors(const std::string& path)
{
    BackgroundColors colors;
    std::string message;
    const BclReadResult r = ReadBclFile(path, colors, message);
    if (r == BclReadResult::Refused) {
        GyErrorBox(message);
        return false;
    }
    if (r != BclReadResult::Taken)
        return false;
    // The mesh takes its colours immediately, while the patch table waits in m_values for OK.
    if (SurfaceMesh* mesh = m_view.CurrentMesh())
        ApplyBclMeshColors(colors, *mesh);
    m_values.TakeFile(colors);
    ShowColors();
    m_view.RefreshMesh();
    return true;
}

// Writes the table as it stands in the dialog, including edits not yet confirmed with OK. Without
// a current mesh it returns false and shows no message.
bool CRegionColoringOptionsDlg::SaveColors(const std::string& path)
{
    const SurfaceMesh* mesh = m_view.CurrentMesh();
    if (!mesh)
        return false;
    std::string message;
    if (!WriteBclFile(path, *mesh, m_values.table, message)) {
        GyErrorBox(message);
        return false;
    }
    return true;
}

void CRegionColoringOptionsDlg::OnOK()
{
    // The edits are parsed into a scratch copy first: if one of them fails, the dialog stays open
    // and none of the six is stored by this method.
    int shown[6];
    std::copy_n(m_values.Shown(), 6, shown);
    for (int i = 0; i < 6; ++i)
        if (!gyui::ExchangeInt(m_pColor[i], shown[i]))
            return;
    // SetShownValue clamps to 0-255 and ignores the values while the background colours are shown,
    // so mesh colours do not end up in a patch row.
    for (int i = 0; i < 6; ++i)
        m_values.SetShownValue(i, shown[i]);
    m_values.deletionMode = m_pDeletion->isChecked();
    m_values.showInDeletionMode = m_pShow[0]->isChecked();
    m_values.showInColoringMode = m_pShow[1]->isChecked();
    m_values.showInStandardMode = m_pShow[2]->isChecked();
    m_values.fillThrough = m_pFillThrough->isChecked();
    m_values.useBackground = m_pUseBackground->isChecked();
    accept();
}

void OnFloodfillOptions(COpenGLView& view)
{
    if (!view.CurrentMesh())
        return;
    // The view serves both as the source of the values and as the parent widget.
    CRegionColoringOptionsDlg dlg(view, &view);
    if (dlg.DoModal() != IDOK)
        return;
    dlg.m_values.ApplyTo(view);
    view.RefreshMesh();
}
