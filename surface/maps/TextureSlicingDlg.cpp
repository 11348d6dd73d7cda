/*
 * Builds a modal dialog with one row of controls per slicing plane and exchanges them with its own
 * copy of the values. The constructor creates the controls and fills them, DoModal fills them
 * again and runs the dialog, and OK reads them back through UpdateData(true). That copy changes
 * only when every position parses, so after Cancel or a failed OK m_values still holds what it
 * held before. The caller picks up the result from m_values.
 */
#include "surface/maps/TextureSlicingDlg.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CTextureSlicingDlg::CTextureSlicingDlg(const TextureSlicingValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Texture Slicing"));
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Volume slicing"), this);
    auto* grid = new QGridLayout(group);
    // The row order must match m_rows and the pointer arrays in UpdateData, which pair controls
    // and values by index alone.
    const struct {
        const char* text;
        int on, position, a, b;
    } rows[3] = {{"Sagittal", kSagittal, kSagittalPosition, kSagittalA, kSagittalB},
                 {"Transversal", kTransversal, kTransversalPosition, kTransversalA, kTransversalB},
                 {"Coronar", kCoronal, kCoronalPosition, kCoronalA, kCoronalB}};
    for (int r = 0; r < 3; ++r) {
        Row& row = m_rows[r];
        row.on = gyui::MakeCheck(group, rows[r].on, QString::fromLatin1(rows[r].text));
        row.position = gyui::MakeEdit(group, rows[r].position, 56);
        row.a = gyui::MakeRadio(group, rows[r].a, QStringLiteral("A"));
        row.b = gyui::MakeRadio(group, rows[r].b, QStringLiteral("B"));
        // All six side buttons share one parent, and Qt makes radio buttons of one parent exclude
        // each other. A button group per row limits that to the row's own A and B; without it,
        // picking a side for one plane would clear another plane's.
        auto* sides = new QButtonGroup(group);
        sides->addButton(row.a);
        sides->addButton(row.b);
        grid->addWidget(row.on, r, 0);
        grid->addWidget(row.position, r, 1);
        grid->addWidget(row.a, r, 2);
        grid->addWidget(row.b, r, 3);
    }
    top->addWidget(group);
    m_pEnabled = gyui::MakeCheck(this, kEnabled, QStringLiteral("Enabled"));
    top->addWidget(m_pEnabled);

    // Kept for the resource's layout: hidden and disabled.
    QPushButton* bmp = gyui::MakeButton(this, kBmpFile, QStringLiteral("Bmp file..."));
    // These two radio buttons have this box as their own parent, so they exclude each other
    // without a button group.
    auto* technique = new QGroupBox(QStringLiteral("Slicing technique"), this);
    auto* tl = new QHBoxLayout(technique);
    m_pClipPlanes = gyui::MakeRadio(technique, kClipPlanes, QStringLiteral("Clip planes"));
    m_pPartialMesh = gyui::MakeRadio(technique, kDrawPartialMesh, QStringLiteral("Draw partial mesh"));
    tl->addWidget(m_pClipPlanes);
    tl->addWidget(m_pPartialMesh);
    m_pCutSurf = gyui::MakeCheck(this, kCutSurf, QStringLiteral("Cut surf"));
    // The casts give the list one element type. Although hidden, the technique buttons and the cut
    // box still take part in UpdateData, so their values pass through the dialog.
    for (QWidget* w : {static_cast<QWidget*>(bmp), static_cast<QWidget*>(technique), static_cast<QWidget*>(m_pCutSurf)}) {
        w->setEnabled(false);
        w->setVisible(false);
        top->addWidget(w);
    }

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // Goes through OnOK instead of straight to accept, so that a bad position keeps the dialog
    // open.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateData(false);
}

int CTextureSlicingDlg::DoModal()
{
    // m_values is public and may have been changed since construction, so the controls are filled
    // again before they are shown.
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Filling the controls cannot fail; reading them stops at the first position that is no integer.
bool CTextureSlicingDlg::UpdateData(bool bSaveAndValidate)
{
    // Index 0 is sagittal, 1 transversal and 2 coronal, as in m_rows.
    bool* on[3] = {&m_values.sagittalOn, &m_values.transversalOn, &m_values.coronalOn};
    int* position[3] = {&m_values.sagittalPosition, &m_values.transversalPosition, &m_values.coronalPosition};
    int* side[3] = {&m_values.sagittalSide, &m_values.transversalSide, &m_values.coronalSide};
    if (!bSaveAndValidate) {
        for (int r = 0; r < 3; ++r) {
            m_rows[r].on->setChecked(*on[r]);
            m_rows[r].position->setText(QString::number(*position[r]));
            // Both buttons are set because Qt ignores unchecking the checked button of an
            // exclusive group; it is checking the other one that moves the mark. Any side other
            // than 0 shows as B and is read back as 1.
            m_rows[r].a->setChecked(*side[r] == 0);
            m_rows[r].b->setChecked(*side[r] != 0);
        }
        m_pEnabled->setChecked(m_values.enabled);
        m_pClipPlanes->setChecked(m_values.technique == 0);
        m_pPartialMesh->setChecked(m_values.technique != 0);
        m_pCutSurf->setChecked(m_values.cutSurf);
        return true;
    }
    // Reads into a working copy so that a failure leaves m_values whole. With a valid sagittal
    // position and letters in the transversal one, the sagittal change is dropped too.
    TextureSlicingValues v = m_values;
    bool* vOn[3] = {&v.sagittalOn, &v.transversalOn, &v.coronalOn};
    int* vPosition[3] = {&v.sagittalPosition, &v.transversalPosition, &v.coronalPosition};
    int* vSide[3] = {&v.sagittalSide, &v.transversalSide, &v.coronalSide};
    for (int r = 0; r < 3; ++r) {
        *vOn[r] = m_rows[r].on->isChecked();
        // Returning here skips the assignment at the end, which is the only place where m_values
        // is written.
        if (!gyui::ExchangeInt(m_rows[r].position, *vPosition[r]))
            return false;
        *vSide[r] = m_rows[r].a->isChecked() ? 0 : 1;
    }
    v.enabled = m_pEnabled->isChecked();
    // Like the sides, the technique is reduced to 0 or 1 when read back.
    v.technique = m_pClipPlanes->isChecked() ? 0 : 1;
    v.cutSurf = m_pCutSurf->isChecked();
    m_values = v;
    return true;
}

// Closes the dialog only after the values have been stored, so an accepted result means m_values
// matches the controls.
void CTextureSlicingDlg::OnOK()
{
    if (UpdateData(true))
        accept();
}
