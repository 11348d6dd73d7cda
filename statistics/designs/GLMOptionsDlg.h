#pragma once
// CGLMOptionsDlg: dialog 280 " Options" of the GLM and correlation analyses:
// the haemodynamic response, the cortex mask and the intensity threshold;
// opened from the single-study GLM dialog also the three predictor builders
// (one factor, two factors in a factor table, deconvolution) and "Design
// matrix", the preview of the opener's design. Without an opener only the
// upper part is shown. Its fields are a GlmOptionsValues record; controls
// carry their resource ids as object names.

#include "statistics/designs/DesignMatrixView.h"
#include "statistics/designs/GlmOptionsValues.h"

#include <QDialog>

class CGyroluxDoc;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace gy {
// The dialog that opens the options with its design builders.
class IGLMOptionsOpener {
public:
    virtual ~IGLMOptionsOpener() = default;
    // The design it holds now, as the design matrix dialog shows it.
    virtual DesignMatrixView PreviewDesign() const = 0;
};
} // namespace gy

class CGLMOptionsDlg : public QDialog {
    Q_OBJECT

public:
    // Control ids of the dialog.
    enum {
        IDC_GLMOPT_SHIFT = 2801,
        IDC_GLMOPT_THRESHOLD = 2802,
        IDC_GLMOPT_DELTA = 2803,
        IDC_GLMOPT_TAU = 2804,
        IDC_GLMOPT_MODEL = 2805,
        IDC_GLMOPT_SHIFTREF = 2806,
        IDC_GLMOPT_TR = 2807,
        IDC_GLMOPT_MASK_ON = 2808,
        IDC_GLMOPT_MASK_FILE = 2809,
        IDC_GLMOPT_EXCL_FIRST_COND = 2810,
        IDC_GLMOPT_EXCL_LAST_COND = 2811,
        IDC_GLMOPT_FACTOR_A = 2812,
        IDC_GLMOPT_FACTOR_B = 2813,
        IDC_GLMOPT_INTERACTION = 2814,
        IDC_GLMOPT_DUMMY = 2815,
        IDC_GLMOPT_EFFECT = 2816,
        IDC_GLMOPT_ONE_HRF = 2817,
        IDC_GLMOPT_TWO_HRF = 2818,
        IDC_GLMOPT_EXCL_FIRST_LEVEL = 2819,
        IDC_GLMOPT_EXCL_LAST_LEVEL = 2820,
        IDC_GLMOPT_DECONV_POINTS = 2821,
        IDC_GLMOPT_DECONV_EXCL_FIRST = 2822,
        IDC_GLMOPT_DECONV_EXCL_LAST = 2823,
        IDC_GLMOPT_DESIGN_MATRIX = 2824,
        IDC_GLMOPT_FACTOR_GRID = 2537,
        IDC_GLMOPT_DEFINE_ONE = 1255,
        IDC_GLMOPT_DEFINE_TWO = 2542,
        IDC_GLMOPT_DEFINE_DECONV = 2650,
    };

    // `pOpener` null: the cut-down form (correlation analysis).
    CGLMOptionsDlg(CGyroluxDoc& doc, gy::IGLMOptionsOpener* pOpener, QWidget* pParent = nullptr);
    ~CGLMOptionsDlg() override;

    gy::GlmOptionsValues m_values;

    // Shows the values, runs the dialog; IDOK (1) or IDCANCEL (2).
    int DoModal();

    // ---- handlers (also for tests) ----
    void OnOK();
    void OnDefineOneFactor();
    void OnDefineTwoFactors();
    void OnDefineDeconvolution();
    void OnMaskCheck();
    void OnDesignMatrix();
    // A click on the factor table's cell (row, column).
    void OnGridCellClicked(int row, int column);
    // Rebuilds the factor table for the level edits.
    void BuildFactorTable();

    // Writes a cell (" name  ") or header (" name ") as the prompts do.
    void SetFactorCellName(int row, int column, const std::string& name);
    gy::FactorTableTexts FactorTexts() const;

    // False after the refusal of a field that is no number.
    bool UpdateData(bool bSaveAndValidate);
    bool IsCutDown() const { return m_pOpener == nullptr; }
    QTableWidget* FactorGrid() const { return m_pGrid; }

protected:
    void done(int result) override;

private:
    void MakeExclusivePair(QCheckBox* a, QCheckBox* b);
    void OnLevelCountChanged();
    void ShowMaskFileEnd();
    bool TakeControls();

    CGyroluxDoc& m_doc;
    gy::IGLMOptionsOpener* m_pOpener = nullptr;
    QLineEdit* m_pShift = nullptr;
    QLineEdit* m_pThreshold = nullptr;
    QLineEdit* m_pDelta = nullptr;
    QLineEdit* m_pTau = nullptr;
    QCheckBox* m_pModel = nullptr;
    QCheckBox* m_pShiftRef = nullptr;
    QLineEdit* m_pTR = nullptr;
    QCheckBox* m_pMaskOn = nullptr;
    QLineEdit* m_pMaskFile = nullptr;
    QCheckBox* m_pExclFirstCond = nullptr;
    QCheckBox* m_pExclLastCond = nullptr;
    QCheckBox* m_pDummy = nullptr;
    QCheckBox* m_pEffect = nullptr;
    QCheckBox* m_pOneHRF = nullptr;
    QSpinBox* m_pFactorA = nullptr;
    QSpinBox* m_pFactorB = nullptr;
    QCheckBox* m_pInteraction = nullptr;
    QCheckBox* m_pTwoHRF = nullptr;
    QCheckBox* m_pExclFirstLevel = nullptr;
    QCheckBox* m_pExclLastLevel = nullptr;
    QSpinBox* m_pDeconvPoints = nullptr;
    QCheckBox* m_pDeconvExclFirst = nullptr;
    QCheckBox* m_pDeconvExclLast = nullptr;
    QPushButton* m_pDesignMatrix = nullptr;
    QTableWidget* m_pGrid = nullptr;
    bool m_bGridReady = false;
};
