#pragma once
// CGLMDesignMatrixDlg: dialog 267 " General Linear Model", resizable: a GLM
// design matrix in a grid, as numbers or, in "SPM style", as grey levels,
// with zoom, and "Correlation mx", which writes the correlation matrix of the
// predictors as "PredictorCorrelationMatrix.html" in the user's data folder
// and shows it in a Text Infos window. It shows the design it is given and
// changes nothing in the document.

#include "statistics/designs/DesignMatrixView.h"

#include "app/ResizableDialog.h"

#include <string>

class CTextInfosDlg;
class QCheckBox;
class QTableWidget;
class QTimer;

class CGLMDesignMatrixDlg : public CResizableDialog {
    Q_OBJECT

public:
    enum { IDC_DESIGN_GRID = 2103, IDC_ZOOM_IN = 2104, IDC_ZOOM_OUT = 2105, IDC_SPM_STYLE = 2106, IDC_CORRELATION_MX = 2107 };

    explicit CGLMDesignMatrixDlg(QWidget* pParent = nullptr);
    ~CGLMDesignMatrixDlg() override;

    // The design to show (set before DoModal).
    gy::DesignMatrixView m_View;

    int DoModal();

    // ---- handlers (also for tests) ----
    void FillGrid();      // on opening and "SPM style"
    void OnZoomIn();
    void OnZoomOut();
    // Writes the page and opens its window; null (message shown) when the
    // page could not be written.
    CTextInfosDlg* OnCorrelationMatrix();

    int Zoom() const { return m_nZoom; }
    QTableWidget* Grid() const { return m_pGrid; }
    // The page's path: the user's data folder + "PredictorCorrelationMatrix.html".
    static std::string CorrelationPagePath();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void ApplyZoom();

    QTableWidget* m_pGrid = nullptr;
    QCheckBox* m_pSpmStyle = nullptr;
    QTimer* m_pTimer = nullptr;
    bool m_bResizePending = false;
    int m_nZoom = 100;
    int m_nBaseFontPoints = 9;
};
