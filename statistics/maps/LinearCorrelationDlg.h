#pragma once
// CLinearCorrelationDlg: dialog 146 " Linear Correlation" (or " Nonparametric
// Rank-Correlation"), resizable, in which the reference time course of the
// correlation maps is built in the plot control (kind 4): by mouse, from the
// stimulation protocol's conditions, with the haemodynamic response or from an
// .rtc file (File menu). Its fields are a LinearCorrelationValues record;
// controls carry their resource ids as object names.

#include "preprocessing/protocols/ProtocolConditionDialogs.h"
#include "preprocessing/protocols/RtcTransfer.h"
#include "statistics/designs/GlmOptionsValues.h"
#include "statistics/maps/CorrelationMaps.h"
#include "statistics/maps/ProtocolWindowAccess.h"
#include "view2d/plots/PlotHosts.h"
#include "view2d/plots/TimeCoursePlot.h"

#include "app/ResizableDialog.h"

#include <memory>

class CGyroluxDoc;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

class CLinearCorrelationDlg : public CResizableDialog,
                              public gy::ILinearCorrelationPlotHost,
                              public gy::IRtcReferenceHost,
                              public gy::IProtocolConditionDialog {
    Q_OBJECT

public:
    // The dialog of the document with N time points; the values start from
    // the document and the program-wide segmentation; no volume of the
    // reference has a value.
    CLinearCorrelationDlg(CGyroluxDoc& doc, int timePoints, QWidget* pParent = nullptr);
    ~CLinearCorrelationDlg() override;

    LinearCorrelationValues m_values;
    CTimeCoursePlot m_plot;

    // Modal run: IDOK (1) on GO, else IDCANCEL (2). m_values.reference then
    // holds the plot's reference.
    int DoModal();

    // ---- handlers (also for tests and scripts) ----
    void OnRedraw() override;        // "&Redraw"
    void OnClear();                  // "C&lear"
    void OnProtocol();               // "&Protocol"
    void OnUseProtocol();            // "Use protocol"
    void OnHemodynamicRF();          // "Hemodynamic RF"
    void OnGo();                     // "&GO": refused while the reference selects too few points
    void OnOptions();                // "&Options": the response, TR and threshold
    // The options dialog's values from this dialog and the document, and
    // their return (the program-wide response settings and the TR too).
    gy::GlmOptionsValues OptionsValues() const;
    void ApplyOptions(const gy::GlmOptionsValues& values);

    int RedrawCount() const { return m_nRedraws; }
    bool RedrawPending() const { return m_pRedraw->Pending(); }

    // gy::IProtocolPlotHost
    const gy::PlotProtocol& Protocol() const override;
    bool UseProtocol() const override { return m_values.bUseProtocol != 0; }
    // The plot's read is quiet (it runs on mouse moves); the buttons refuse.
    void UpdateHostData(bool bSaveAndValidate) override { UpdateData(bSaveAndValidate, false); }
    // The data exchange: the controls into m_values (false when a field is
    // no number, refused with bReport: gyui::ExchangeNumbers) or m_values
    // into the controls.
    bool UpdateData(bool bSaveAndValidate, bool bReport = true);
    gy::IPlotProtocolWindow* ProtocolWindow() override;
    // gy::IRtcReferenceHost
    int RtcTimePoints() const override { return m_plot.m_nTimePoints; }
    gy::ReferenceCourse& RtcReference() override { return m_plot.m_pReference; }
    // gy::IProtocolConditionDialog
    CTimeCoursePlot* ConditionPlot() override { return &m_plot; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    CGyroluxDoc& m_doc;
    gy::ProtocolDialogLink m_link;
    QLineEdit* m_pSize = nullptr;
    QCheckBox* m_pLagSearch = nullptr;
    QLineEdit* m_pLags = nullptr;
    QLineEdit* m_pOffset = nullptr;
    QCheckBox* m_pUseProtocol = nullptr;
    std::unique_ptr<gy::DeferredRedraw> m_pRedraw;
    int m_nRedraws = 0;
};
