#pragma once
// CROIAnalysisOptionsDlg: dialog 356 " ROI Analysis Options", how the 2D view
// draws the VOIs shown in time-course windows: as outlines or filled, in one
// colour or each in its own label colour. Its widgets are bound to a
// ROIAnalysisOptionsValues record; controls carry their resource ids as
// object names.

#include <QDialog>

class CGyroluxDoc;
class QCheckBox;

namespace ROIAnalysisOptionsId {
constexpr int kDialog = 356;
constexpr int kShowOutline = 3561;  // "Show Outline of ROIs"
constexpr int kEnableColors = 3562; // "Enable ROI colors"
}  // namespace ROIAnalysisOptionsId

struct ROIAnalysisOptionsValues {
    int bShowOutline = 0;
    int bEnableColors = 0;

    // The document's ROI outline flag (m_bShowClusterBorders3D, which the
    // overlay dialog's "Show 3D cluster borders" shares) and ROI colour flag
    // (m_bColorClustersByIndex), as 0 or 1.
    static ROIAnalysisOptionsValues FromDocument(const CGyroluxDoc& doc);
    void ApplyTo(CGyroluxDoc& doc) const;
};

class CROIAnalysisOptionsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CROIAnalysisOptionsDlg(QWidget* pParent = nullptr);

    // IDOK (1) or IDCANCEL (2); on OK the record holds the boxes.
    int DoModal();
    void ToControls();
    void FromControls();

    ROIAnalysisOptionsValues m_values;

private:
    QCheckBox* m_pShowOutline = nullptr;
    QCheckBox* m_pEnableColors = nullptr;
};

// The Options button of the ROI analysis dialog: the document's flags in,
// on OK back, and the 2D view draws again. True on OK.
bool RunROIAnalysisOptions(CGyroluxDoc& doc, QWidget* parent);
