/*
 * Builds a modal dialog over the view's fibre store and writes the user's edits straight into it.
 * A list row is also a store index: the selected rows say which fibres an edit changes, while the
 * current row alone supplies the values shown in the fields. An edit handler takes or parses its
 * value, passes it with the selected rows to the gy functions, and has the view redrawn through
 * Changed(). Loading can replace the store, so the list is then filled again.
 */
#include "surface/objects/FibersTableDlg.h"

#include "app/DialogControls.h"
#include "resources/CommandIds.h"
#include "surface/objects/FiberTable.h"
#include "surface/objects/ObjectCommands.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::string FtdColorText(int value) { return std::to_string(value); }

std::string FtdThicknessText(float value)
{
    QString text = gyui::NumberText(static_cast<double>(value));
    return text.toStdString();
}

}  // namespace

CFibersTableDlg::CFibersTableDlg(COpenGLView& view, QWidget* pParent) : QDialog(pParent), m_view(view)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Dialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(gyui::IdName(kMenu));
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load fibers..."));
    load->setObjectName(gyui::IdName(ID_FIBERS_LOAD));
    QAction* save = file->addAction(QStringLiteral("Save fibers..."));
    save->setObjectName(gyui::IdName(ID_FIBERS_SAVE));
    connect(load, &QAction::triggered, this, [this] { OnLoadFibers(); });
    connect(save, &QAction::triggered, this, [this] { OnSaveFibers(); });
    top->setMenuBar(menuBar);

    auto* row = new QHBoxLayout;
    top->addLayout(row, 1);
    auto* listColumn = new QVBoxLayout;
    row->addLayout(listColumn, 1);
    listColumn->addWidget(gyui::MakeLabel(this, QStringLiteral("Reconstructed fibers:")));
    m_pList = new QListWidget(this);
    m_pList->setObjectName(gyui::IdName(kFibers));
    // Several rows can be selected at once, so the current row and the selection are separate
    // things and may differ.
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setMinimumSize(200, 220);
    listColumn->addWidget(m_pList, 1);

    auto* side = new QVBoxLayout;
    row->addLayout(side);
    QPushButton* allVisible = gyui::MakeButton(this, kAllVisible, QStringLiteral("Set all visible"));
    QPushButton* allUnvisible = gyui::MakeButton(this, kAllUnvisible, QStringLiteral("Set all unvisible"));
    QPushButton* colorVisibles = gyui::MakeButton(this, kColorVisibles, QStringLiteral("Set color of visibles"));
    side->addWidget(allVisible);
    side->addWidget(allUnvisible);
    side->addWidget(colorVisibles);

    auto* group = new QGroupBox(QStringLiteral("Selected fibers"), this);
    auto* grid = new QGridLayout(group);
    m_pVisible = gyui::MakeCheck(group, kVisible, QStringLiteral("Visible"));
    m_pAnimate = gyui::MakeCheck(group, kAnimate, QStringLiteral("Animate"));
    grid->addWidget(m_pVisible, 0, 0, 1, 2);
    grid->addWidget(m_pAnimate, 1, 0, 1, 2);
    // The ids are listed because they do not run in R, G, B order: kBlue is 2618 and kGreen 2619.
    // The index into this array is also the index into m_pColor and the one OnColorEdited
    // receives.
    const int colorIds[3] = {kRed, kGreen, kBlue};
    const char* colorLabels[3] = {"R:", "G:", "B:"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(gyui::MakeLabel(group, QString::fromLatin1(colorLabels[i])), 2 + i, 0);
        m_pColor[i] = gyui::MakeEdit(group, colorIds[i]);
        grid->addWidget(m_pColor[i], 2 + i, 1);
        // textEdited is emitted for the user's typing and not for setText, so filling the field
        // does not write to the store. i is captured by value because the loop variable is gone
        // when the signal arrives.
        connect(m_pColor[i], &QLineEdit::textEdited, this, [this, i] { OnColorEdited(i); });
    }
    grid->addWidget(gyui::MakeLabel(group, QStringLiteral("Thick.:")), 5, 0);
    m_pThickness = gyui::MakeEdit(group, kThickness);
    grid->addWidget(m_pThickness, 5, 1);
    side->addWidget(group);
    side->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    top->addWidget(buttons);

    // Connected once all the fields exist, because ShowCaretFiber dereferences them. Both signals
    // are needed: the selection can change while the current row stays, and the other way round.
    connect(m_pList, &QListWidget::itemSelectionChanged, this, [this] { ShowCaretFiber(); });
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] { ShowCaretFiber(); });
    // clicked, unlike toggled, is not emitted when code sets the box, so showing another fibre
    // does not edit it.
    connect(m_pVisible, &QCheckBox::clicked, this, [this](bool checked) { OnVisible(checked); });
    connect(m_pAnimate, &QCheckBox::clicked, this, [this](bool checked) { OnAnimate(checked); });
    connect(m_pThickness, &QLineEdit::textEdited, this, [this] { OnThicknessEdited(); });
    connect(allVisible, &QPushButton::clicked, this, [this] {
        gy::SetAllFibersVisible(m_view.m_pFibers);
        Changed();
    });
    connect(allUnvisible, &QPushButton::clicked, this, [this] {
        gy::SetAllFibersUnvisible(m_view.m_pFibers);
        Changed();
    });
    connect(colorVisibles, &QPushButton::clicked, this, [this] {
        // All three fields are read before the store is touched; if one can not be read, no fibre
        // changes colour.
        int rgb[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (!gyui::ExchangeInt(m_pColor[i], rgb[i]))
                return;
        gy::ColorVisibleFibers(m_view.m_pFibers, rgb[0], rgb[1], rgb[2]);
        Changed();
    });

    FillList();
}

void CFibersTableDlg::FillList()
{
    m_pList->clear();
    // The smaller of the two counts keeps each row backed by a record: with m_nFibers 12 and 10
    // records, 10 rows appear.
    const int n = std::min(m_view.m_nFibers, static_cast<int>(m_view.m_pFibers.size()));
    for (int i = 0; i < n; ++i)
        m_pList->addItem(QString::fromStdString(m_view.m_pFibers[static_cast<std::size_t>(i)].name));
    // Clearing the list leaves no current row, so this call disables the controls that need one.
    ShowCaretFiber();
}

std::vector<int> CFibersTableDlg::Selected() const
{
    std::vector<int> rows;
    // Walking from the top gives ascending indices without duplicates. With nothing selected the
    // result is empty, and the edits then change nothing.
    for (int i = 0; i < m_pList->count(); ++i)
        if (m_pList->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

void CFibersTableDlg::ShowCaretFiber()
{
    const int row = m_pList->currentRow();
    // currentRow() is -1 when no row is current; the size check covers a store that has become
    // shorter than the list.
    const bool any = row >= 0 && static_cast<std::size_t>(row) < m_view.m_pFibers.size();
    for (QWidget* w : {static_cast<QWidget*>(m_pVisible), static_cast<QWidget*>(m_pAnimate),
                       static_cast<QWidget*>(m_pThickness)})
        w->setEnabled(any);
    for (QLineEdit* e : m_pColor)
        e->setEnabled(true);  // also the colour of "Set color of visibles"
    if (!any)
        return;
    const FiberRecord& f = m_view.m_pFibers[static_cast<std::size_t>(row)];
    // For the boxes any nonzero visible counts as shown, and animate counts as running from 0
    // upwards, -1 being stopped.
    gyui::SetCheckQuietly(m_pVisible, f.visible != 0);
    gyui::SetCheckQuietly(m_pAnimate, f.animate >= 0);
    gyui::SetEditTextQuietly(m_pColor[0], FtdColorText(f.red));
    gyui::SetEditTextQuietly(m_pColor[1], FtdColorText(f.green));
    gyui::SetEditTextQuietly(m_pColor[2], FtdColorText(f.blue));
    gyui::SetEditTextQuietly(m_pThickness, FtdThicknessText(f.thickness));
}

void CFibersTableDlg::OnVisible(bool checked)
{
    const std::vector<int> rows = Selected();
    gy::SetFibersVisible(m_view.m_pFibers, rows, checked);
    // Hiding a fibre also stops its animation in the store, so the Animate box has to follow.
    if (!checked)
        gyui::SetCheckQuietly(m_pAnimate, false);
    Changed();
}

void CFibersTableDlg::OnAnimate(bool checked)
{
    const std::vector<int> rows = Selected();
    gy::SetFibersAnimated(m_view.m_pFibers, rows, checked);
    // SetFibersAnimated also shows the fibres it starts, so the Visible box is ticked to match.
    if (checked)
        gyui::SetCheckQuietly(m_pVisible, true);
    Changed();
}

void CFibersTableDlg::OnColorEdited(int which)
{
    // Runs at each keystroke: typing 255 stores 2, 25 and 255 in turn. An emptied field gives no
    // value and leaves the colour as it was.
    const std::optional<int> value = gy::FiberColorOfText(gyui::EditText(m_pColor[which]));
    if (!value)
        return;
    // The order must match that of m_pColor, since `which` indexes both.
    const gy::FiberColorComponent components[3] = {gy::FiberColorComponent::Red, gy::FiberColorComponent::Green,
                                                   gy::FiberColorComponent::Blue};
    gy::SetFibersColorComponent(m_view.m_pFibers, Selected(), components[which], *value);
    Changed();
}

void CFibersTableDlg::OnThicknessEdited()
{
    // Half-typed numbers are stored too: on the way to "0.5" the text "0" gives 0.001. The field
    // itself is not rewritten, so typing can go on.
    const std::optional<float> value = gy::FiberThicknessOfText(gyui::EditText(m_pThickness));
    if (!value)
        return;
    gy::SetFibersThickness(m_view.m_pFibers, Selected(), *value);
    Changed();
}

// The leading :: selects the free function, which the member of the same name hides. The list is
// refilled whatever the outcome of the load.
void CFibersTableDlg::OnLoadFibers()
{
    ::OnLoadFibers(m_view);
    FillList();
}

void CFibersTableDlg::OnSaveFibers() { ::OnSaveFibers(m_view); }

// Only redraws the view; the fields are left as they are, so the text being typed is not
// disturbed.
void CFibersTableDlg::Changed() { m_view.Redraw(); }

void OnFibersTable(COpenGLView& view)
{
    // The view is both the parent and the owner of the store that m_view refers to. exec() returns
    // when the dialog closes, so the local dialog ends before the view does.
    CFibersTableDlg dlg(view, &view);
    dlg.exec();
}
