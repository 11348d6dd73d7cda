#pragma once
// CSingleStudyGLMDlg: dialog 235 " Single Study General Linear Model",
// resizable, in which the design of a single-study GLM is built as predictor
// rows in the plot control (kind 5): by mouse, from the stimulation
// protocol's conditions (the protocol window's clicks), by the builders of the
// GLM Options dialog, with the haemodynamic response, or from a design matrix
// file (File menu, the document's .rtc commands). Its fields are a
// SingleStudyGLMValues record; controls carry their resource ids as object
// names; the predictor table itself lives in the plot control.

#include "preprocessing/protocols/ProtocolConditionDialogs.h"
#include "preprocessing/protocols/RtcTransfer.h"
#include "statistics/designs/GLMOptionsDlg.h"
#include "statistics/designs/PredictorBuilders.h"
#include "statistics/maps/ProtocolWindowAccess.h"
#include "view2d/plots/PlotHosts.h"
#include "view2d/plots/TimeCoursePlot.h"

#include "app/ResizableDialog.h"

#include <memory>
#include <string>

class CGyroluxDoc;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

// The values of dialog 235.
struct SingleStudyGLMValues {
    int nSegmentOffset = 0;       // "Offset:" (1914)
    int nSegmentSize = 10;        // "Size:" (1913)
    int bUseProtocol = 0;         // "Use protocol" (1915)
    int nCurrentPredictor = 1;    // edit 1917 with its spin (1-based)
    int bShowAll = 0;             // "&Show all" (1910)
    std::string strPredictorName = "<noname>";  // "Name:" (2532)
    int bModelFunction = 1;       // "Model func" of the options
    int bShiftFunction = 0;       // "Shift ref func" of the options
    int nIntensityThreshold = 100;
    int bReopenProtocolWindow = 0;
    gy::FactorialDesign factorial;  // filled by the two-factor builder
};

class CSingleStudyGLMDlg : public CResizableDialog,
                           public gy::IGLMPlotHost,
                           public gy::IRtcDesignHost,
                           public gy::IProtocolConditionDialog,
                           public gy::IGLMOptionsOpener {
    Q_OBJECT

public:
    enum {
        IDC_GLM_SHOW_ALL = 1910,
        IDC_GLM_PLOT = 1911,
        IDC_GLM_SIZE = 1913,
        IDC_GLM_OFFSET = 1914,
        IDC_GLM_USE_PROTOCOL = 1915,
        IDC_GLM_PREDICTOR = 1917,
        IDC_GLM_PROTOCOL = 1918,
        IDC_GLM_OPTIONS = 1919,
        IDC_GLM_CLEAR_ALL = 1920,
        IDC_GLM_REDRAW = 1921,
        IDC_GLM_ADD_PRED = 1924,
        IDC_GLM_COUNT = 1925,
        IDC_GLM_DEL_PRED = 1926,
        IDC_GLM_HRF = 2145,
        IDC_GLM_CLEAR_PRED = 2295,
        IDC_GLM_NAME = 2532,
    };

    // The dialog of the document with N time points: one predictor "P 1" of
    // zeros; the values start from the document and the program-wide settings.
    CSingleStudyGLMDlg(CGyroluxDoc& doc, int timePoints, QWidget* pParent = nullptr);
    ~CSingleStudyGLMDlg() override;

    SingleStudyGLMValues m_values;
    CTimeCoursePlot m_plot;

    // Modal run: IDOK (1) on GO, else IDCANCEL (2).
    int DoModal();

    // The predictor table of the plot, and its replacement.
    gy::PredictorTable Predictors() const;
    void SetPredictors(const gy::PredictorTable& table);

    // ---- handlers (also for tests and scripts) ----
    void OnRedraw() override;        // "&Redraw"
    void OnAddPredictor();           // "Add Pred"
    void OnDeletePredictor();        // "Del Pred"
    void OnClearPredictor();         // "Clear Pred"
    void OnClearAll();               // "C&lear All"
    void OnApplyHRF();               // "HRF"
    void OnProtocol();               // "&Protocol"
    void OnOptions();                // "&Options"
    void OnUseProtocol();            // "Use protocol"
    void OnShowAll();                // "&Show all"
    void OnChangePredictorNumber();  // edit 1917
    void OnChangePredictorName();    // edit 2532
    // Runs the options that the "&Options" dialog returned (the values
    // written back, then the chosen builder).
    void ApplyOptions(const gy::GlmOptionsValues& options);
    // The options dialog's values from this dialog and the document.
    gy::GlmOptionsValues OptionsValues() const;

    // The builders of the predictors, as the options run them.
    void ConvolvePredictorWithHRF(int row);
    void DefinePredictorsFromConditions(int exclusion, bool effectCoding, bool applyHRF);
    void DefineFactorialPredictors(int exclusion, bool interaction, bool applyHRF);
    void DefineDeconvolutionPredictors(int points, int exclusion);

    // The data exchange: the controls into m_values (false when a field is
    // no number, refused with bReport: gyui::ExchangeNumbers) or m_values
    // into the controls.
    bool UpdateData(bool bSaveAndValidate, bool bReport = true);
    // GO: takes the fields, or refuses one that is no number and stays open.
    void accept() override;

    int RedrawCount() const { return m_nRedraws; }
    QLabel* CountText() const { return m_pCount; }

    // gy::IGLMPlotHost
    const gy::PlotProtocol& Protocol() const override;
    bool UseProtocol() const override { return m_values.bUseProtocol != 0; }
    // The plot's read is quiet (it runs on mouse moves); the buttons refuse.
    void UpdateHostData(bool bSaveAndValidate) override { UpdateData(bSaveAndValidate, false); }
    gy::IPlotProtocolWindow* ProtocolWindow() override;
    int PredictorNumber() const override { return m_values.nCurrentPredictor; }
    bool ShowAll() const override { return m_values.bShowAll != 0; }
    void SetPredictorName(const std::string& name) override { m_values.strPredictorName = name; }
    // gy::IRtcDesignHost
    int RtcTimePoints() const override { return m_plot.m_nTimePoints; }
    gy::RtcPredictors RtcDesign() const override;
    void SetRtcDesign(gy::RtcPredictors design) override;
    // gy::IProtocolConditionDialog
    CTimeCoursePlot* ConditionPlot() override { return &m_plot; }
    // gy::IGLMOptionsOpener
    gy::DesignMatrixView PreviewDesign() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    gy::PredictorResponse Response() const;
    int PredictorCount() const;
    // The current predictor's number, in the value and its control.
    void SetCurrentPredictor(int number);
    // The plot's table through a builder, then current = 1 and a redraw.
    template <typename F> void RunOnPredictors(F&& build);

    CGyroluxDoc& m_doc;
    gy::ProtocolDialogLink m_link;
    QLineEdit* m_pSize = nullptr;
    QLineEdit* m_pOffset = nullptr;
    QCheckBox* m_pUseProtocol = nullptr;
    QSpinBox* m_pPredictor = nullptr;
    QCheckBox* m_pShowAll = nullptr;
    QLabel* m_pCount = nullptr;
    QLineEdit* m_pName = nullptr;
    std::unique_ptr<gy::DeferredRedraw> m_pRedraw;
    int m_nRedraws = 0;
};

// Analysis > "General Linear Model: Single Study..." (32912): the dialog,
// then on GO RunSingleStudyGLM; on Cancel the cortex-mask setting is dropped.
void OnAnalysisGeneralLinearModelSingleStudy(CGyroluxDoc& doc);
// Whether the command is offered: an FMR project, or a volume whose VTC has
// volumes.
bool CanRunSingleStudyGLM(const CGyroluxDoc& doc);
// GO: the predictors (N values each) and the intensity threshold go into the
// document's design, then the fit (ComputeSingleStudyGLM). False when no GLM
// was made (message shown).
bool RunSingleStudyGLM(CGyroluxDoc& doc, const gy::PredictorTable& table, int intensityThreshold);
