/*
 * Lets the user choose the file, coordinate system and name for a new VOI, then saves marked
 * voxels or a time course window's voxels under them. The caller fills m_values, DoModal copies it
 * to the widgets, and accepting copies it back and validates it. Both commands first make sure
 * that there are voxels to save, and use the record only after IDOK.
 */
#include "statistics/roi/DefineVOIDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VoiFile.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDefineVOIDlg::CDefineVOIDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(gyui::IdName(DefineVOIId::kDialog));
    setWindowTitle(QStringLiteral(" Define VOI"));
    auto* grid = new QGridLayout;
    m_pFile = gyui::MakeEdit(this, DefineVOIId::kFile, 320);
    QPushButton* select = gyui::MakeButton(this, DefineVOIId::kSelectFile, QStringLiteral("Select VOI file.."));
    m_pTalairach = gyui::MakeCheck(this, DefineVOIId::kTalairach, QStringLiteral("Talairach"));
    m_pSystem = gyui::MakeCheck(this, DefineVOIId::kSystem, QStringLiteral("System"));
    m_pName = gyui::MakeEdit(this, DefineVOIId::kName, 320);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Add to file:")), 0, 0);
    grid->addWidget(m_pFile, 0, 1);
    grid->addWidget(select, 0, 2);
    grid->addWidget(m_pTalairach, 1, 1);
    grid->addWidget(m_pSystem, 2, 1);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Name for VOI:")), 3, 0);
    grid->addWidget(m_pName, 3, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(gyui::IdName(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(gyui::IdName(IDCANCEL));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // The clicked signal comes from the user, not from setChecked, so setting the box here does
    // not call the handler again. The record decides the outcome, and the box is set from it in
    // case that differs from the click.
    connect(m_pTalairach, &QCheckBox::clicked, this, [this](bool on) {
        m_values.ClickTalairach(on);
        gyui::SetCheckQuietly(m_pTalairach, m_values.bTalairach != 0);
    });
    connect(m_pSystem, &QCheckBox::clicked, this, [this](bool on) {
        m_values.ClickSystem(on);
        gyui::SetCheckQuietly(m_pSystem, m_values.bSystem != 0);
    });
    connect(select, &QPushButton::clicked, this, [this] { OnSelectVOIFile(); });
    // The button box does not close the dialog by itself: a refused record returns before
    // accept(), and the user can correct the entries and try again.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        FromControls();
        if (const std::string why = m_values.Validate(); !why.empty()) {
            GyErrorBox(why);
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CDefineVOIDlg::ToControls()
{
    gyui::SetEditTextQuietly(m_pFile, m_values.strFile);
    // With the cursor at the end, a path longer than the field shows its file name rather than its
    // first folders.
    m_pFile->setCursorPosition(static_cast<int>(m_pFile->text().size()));
    gyui::SetCheckQuietly(m_pTalairach, m_values.bTalairach != 0);
    gyui::SetCheckQuietly(m_pSystem, m_values.bSystem != 0);
    gyui::SetEditTextQuietly(m_pName, m_values.strName);
}

void CDefineVOIDlg::FromControls()
{
    m_values.strFile = gyui::EditText(m_pFile);
    m_values.strName = m_pName->text().toStdString();
    m_values.bTalairach = m_pTalairach->isChecked() ? 1 : 0;
    m_values.bSystem = m_pSystem->isChecked() ? 1 : 0;
}

void CDefineVOIDlg::OnSelectVOIFile()
{
    // ToControls rewrites all four controls, so what the user has typed or checked is taken into
    // the record first; otherwise choosing a file would throw away a name already entered.
    FromControls();
    CFileDialogEx prompt(true, "voi", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "VOI definition files (*.voi)|*.voi||",
                         this);
    if (prompt.DoModal() != IDOK)
        return;
    m_values.strFile = prompt.GetPathName();
    ToControls();
}

void CDefineVOIDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set on show, so that typing goes to the name whichever control comes first in the tab order.
    m_pName->setFocus();
}

// m_values must be filled before the call. After IDCANCEL it may still hold changes, from clicked
// boxes, a chosen file or a refused OK, so callers should drop it then.
int CDefineVOIDlg::DoModal()
{
    ToControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void OnSaveMarkedVoxelsAsVOI(CGyroluxDoc& doc)
{
    // Marked voxels are recognised by their intensity, 226 to 245. Counting them before the dialog
    // opens spares the user entries that could not be used.
    if (gy::CountVoxelsInIntensityRange(doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, 226, 245) == 0) {
        GyErrorBox("ERROR: No voxels marked!");
        return;
    }
    CDefineVOIDlg dlg(doc.GetViewWidget());
    dlg.m_values = DefineVOIStartValues();
    if (dlg.DoModal() != IDOK)
        return;
    SaveMarkedVoxelsAsVOIFile(doc, dlg.m_values);
}

void OnSaveWindowVOIsAsVOI(CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& window)
{
    // Collected once before the dialog, and the same list is written after OK.
    const std::vector<int> voxels = WindowVOIVoxels(doc, window);
    if (voxels.empty()) {
        GyErrorBox("ERROR: No voxels in computed ROI! ROI will not be added!");
        return;
    }
    CDefineVOIDlg dlg(doc.GetViewWidget());
    dlg.m_values = DefineVOIStartValues();
    if (dlg.DoModal() != IDOK)
        return;
    SaveVoxelsAsVOIFile(doc, voxels, dlg.m_values);
}
