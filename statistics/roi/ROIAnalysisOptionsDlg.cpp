/*
 * Lets the user change two document flags that control how ROIs are drawn, working on a copy until
 * OK. RunROIAnalysisOptions reads the flags into a values record, the dialog moves the record to
 * its check boxes and back, and the record is applied to the document after OK. Cancelling
 * therefore leaves the document as it was and causes no redraw.
 */
#include "statistics/roi/ROIAnalysisOptionsDlg.h"

#include "app/DialogControls.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

// Any nonzero flag becomes 1, so a document value of 5 is read as 1 and written back as 1 by
// ApplyTo.
ROIAnalysisOptionsValues ROIAnalysisOptionsValues::FromDocument(const CGyroluxDoc& doc)
{
    ROIAnalysisOptionsValues v;
    v.bShowOutline = doc.m_bShowClusterBorders3D != 0 ? 1 : 0;
    v.bEnableColors = doc.m_bColorClustersByIndex != 0 ? 1 : 0;
    return v;
}

void ROIAnalysisOptionsValues::ApplyTo(CGyroluxDoc& doc) const
{
    doc.m_bShowClusterBorders3D = bShowOutline != 0 ? 1 : 0;
    doc.m_bColorClustersByIndex = bEnableColors != 0 ? 1 : 0;
}

CROIAnalysisOptionsDlg::CROIAnalysisOptionsDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(gyui::IdName(ROIAnalysisOptionsId::kDialog));
    setWindowTitle(QStringLiteral(" ROI Analysis Options"));
    m_pShowOutline = gyui::MakeCheck(this, ROIAnalysisOptionsId::kShowOutline, QStringLiteral("Show Outline of ROIs"));
    m_pEnableColors = gyui::MakeCheck(this, ROIAnalysisOptionsId::kEnableColors, QStringLiteral("Enable ROI colors"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(gyui::IdName(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(gyui::IdName(IDCANCEL));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pShowOutline);
    layout->addWidget(m_pEnableColors);
    layout->addWidget(buttons);
    // The boxes are read before accept() ends the modal loop, so m_values is current when exec()
    // returns. Cancel skips this and the record keeps its old values.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        FromControls();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CROIAnalysisOptionsDlg::ToControls()
{
    gyui::SetCheckQuietly(m_pShowOutline, m_values.bShowOutline != 0);
    gyui::SetCheckQuietly(m_pEnableColors, m_values.bEnableColors != 0);
}

void CROIAnalysisOptionsDlg::FromControls()
{
    m_values.bShowOutline = m_pShowOutline->isChecked() ? 1 : 0;
    m_values.bEnableColors = m_pEnableColors->isChecked() ? 1 : 0;
}

// The caller must fill m_values first, as the boxes are set from it here.
int CROIAnalysisOptionsDlg::DoModal()
{
    ToControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool RunROIAnalysisOptions(CGyroluxDoc& doc, QWidget* parent)
{
    CROIAnalysisOptionsDlg dlg(parent);
    dlg.m_values = ROIAnalysisOptionsValues::FromDocument(doc);
    if (dlg.DoModal() != IDOK)
        return false;
    dlg.m_values.ApplyTo(doc);
    // A document without a view still gets the new flags, and the result is true all the same.
    if (IDocumentView* view = doc.GetView())
        view->RenderAndDraw();
    return true;
}
