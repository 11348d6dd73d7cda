#pragma once
// CProtocolPlotDlg: the modeless, resizable window "Time Course Plot for
// Stimulation Protocol Definition" (dialog 297, menu 147) that the protocol
// window opens with Plot > "Time course plot window...". Its plot control
// (2294, plot kind 7) holds one value per volume of the run (-1.0 unmarked,
// 0.5 marked) and draws them segmented into blocks and, with "Use protocol",
// with the protocol's intervals; a click marks the volumes of the segment or
// of the condition under the cursor (Shift unmarks). The protocol window's
// "Add set" turns the marked runs into intervals.
//
// "Size:" (2289) and "Offset:" (2290) are the program-wide segmentation,
// stored by "&Redraw" (2293); "C&lear" (2292) unmarks every volume. A burst of
// size changes redraws once, 500 ms after it began. File > "&Load reference
// time course..." (32812) and "&Save reference time course..." (32813) move
// the marks from and to an .rtc file as a reference time course.

#include "preprocessing/protocols/RtcTransfer.h"
#include "view2d/plots/PlotHosts.h"
#include "view2d/plots/TimeCoursePlot.h"

#include "app/ResizableDialog.h"

#include <string>
#include <vector>

class CGyroluxDoc;
class CProtocolNumberEdit;
class CStimulationProtocolDlg;
class QCheckBox;
class QTimer;

class CProtocolPlotDlg : public CResizableDialog,
                         public gy::IProtocolReferencePlotHost,
                         public gy::IRtcReferenceHost {
    Q_OBJECT

public:
    // The window of the protocol window (its parent) with `volumes` values,
    // all unmarked.
    CProtocolPlotDlg(CStimulationProtocolDlg& protocolWindow, int volumes);
    ~CProtocolPlotDlg() override;

    CTimeCoursePlot m_plot;
    int m_bUseProtocol = 0;
    int m_nSegmentSize = 10;
    int m_nSegmentOffset = 0;

    // The marks: 0.5 where a volume is marked, no value where it is not.
    gy::ReferenceCourse& Values() { return m_plot.m_pReference; }

    // "&Redraw": takes the fields, stores the segmentation program-wide and
    // repaints.
    void OnRedraw() override;
    // "C&lear": every value -1.0, then OnRedraw.
    void OnClear();
    // The file prompts of the menu, and the moves with a given path (messages
    // shown; true when done).
    void OnLoadReference();
    void OnSaveReference();
    bool LoadReference(const std::string& path);
    bool SaveReference(const std::string& path);

    // The number of redraws so far (the resize timer's work can be waited on).
    int RedrawCount() const { return m_nRedraws; }
    bool RedrawPending() const { return m_bTimerPending; }

    // gy::IProtocolReferencePlotHost
    const gy::PlotProtocol& Protocol() const override;
    bool UseProtocol() const override { return m_bUseProtocol != 0; }
    void UpdateHostData(bool bSaveAndValidate) override;
    // gy::IRtcReferenceHost
    int RtcTimePoints() const override { return m_plot.m_nTimePoints; }
    gy::ReferenceCourse& RtcReference() override { return m_plot.m_pReference; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CGyroluxDoc* Document() const;
    void OnTimer();

    CStimulationProtocolDlg& m_protocolWindow;
    mutable gy::PlotProtocol m_protocol;
    CProtocolNumberEdit* m_pSize = nullptr;
    CProtocolNumberEdit* m_pOffset = nullptr;
    QCheckBox* m_pUseProtocol = nullptr;
    QTimer* m_pTimer = nullptr;
    bool m_bTimerPending = false;
    int m_nRedraws = 0;
};
