#pragma once
// CTTestDlg: dialog 134 " t-Test" (or " Kolmogorov-Smirnov test"), in which
// the volume interval lists of G1 ("Stimulation") and G2 ("Control") are
// built by hand, by clicks into the plot control (kind 2) or from the
// stimulation protocol's conditions. The lists live in the document
// (m_aTTestIntervals); the dialog shows test 1's. Its fields are a
// TTestDialogValues record; controls carry their resource ids as object names.

#include "preprocessing/protocols/ProtocolConditionDialogs.h"
#include "statistics/maps/ProtocolWindowAccess.h"
#include "statistics/maps/TTestMaps.h"
#include "view2d/plots/PlotHosts.h"
#include "view2d/plots/TimeCoursePlot.h"

#include <QDialog>

class CGyroluxDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CTTestDlg : public QDialog, public gy::ITTestPlotHost, public gy::IProtocolConditionDialog {
    Q_OBJECT

public:
    CTTestDlg(CGyroluxDoc& doc, int timePoints, QWidget* pParent = nullptr);
    ~CTTestDlg() override;

    TTestDialogValues m_values;
    CTimeCoursePlot m_plot;

    // Modal run: IDOK (1) on GO, else IDCANCEL (2).
    int DoModal();

    // ---- handlers (also for tests and scripts) ----
    void OnAddIntervalG1() override;
    void OnAddIntervalG2() override;
    void OnDeleteIntervalG1();
    void OnDeleteIntervalG2();
    void OnRedraw();
    void OnClearAll();
    void OnProtocol();
    void OnUseProtocol();
    void OnSelectTest1();
    void OnSelectTest2();
    void OnGo();
    // The shown lists and confidence threshold into the selected test's
    // document members (false, nothing stored, when a field is refused), and
    // back (test 1 selected).
    bool StoreListsInDocument();
    void LoadListsFromDocument();

    // gy::ITTestPlotHost
    const gy::PlotProtocol& Protocol() const override;
    bool UseProtocol() const override { return m_values.bUseProtocol != 0; }
    // The plot's read is quiet (it runs on mouse moves); the buttons refuse.
    void UpdateHostData(bool bSaveAndValidate) override { UpdateData(bSaveAndValidate, false); }
    gy::IPlotProtocolWindow* ProtocolWindow() override;
    std::vector<std::string> GroupIntervals(int group) const override;
    void SetInterval(int from, int to) override;
    int ShiftSize() const override { return m_values.nShiftSize; }
    bool ClickAndFill() const override { return m_values.bClickAndFill != 0; }
    // gy::IProtocolConditionDialog
    CTimeCoursePlot* ConditionPlot() override { return &m_plot; }

    QComboBox* GroupList(int group) const { return group == 1 ? m_pG1 : m_pG2; }

    // The data exchange: the controls into m_values (false when a field is
    // no number: with bReport it is refused and the members from it on keep
    // their values, gyui::ExchangeNumbers) or m_values into the controls.
    bool UpdateData(bool bSaveAndValidate, bool bReport = true);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void AddInterval(QComboBox* list);
    void SelectTest(int test);
    void DeleteInterval(QComboBox* list);
    void ShowLists(int test);
    void StoreShownLists(int test);

    CGyroluxDoc& m_doc;
    gy::ProtocolDialogLink m_link;
    QComboBox* m_pG1 = nullptr;
    QComboBox* m_pG2 = nullptr;
    QLineEdit* m_pFrom = nullptr;
    QLineEdit* m_pTo = nullptr;
    QLineEdit* m_pSegmentSize = nullptr;
    QLineEdit* m_pShiftSize = nullptr;
    QRadioButton* m_pTest1 = nullptr;
    QRadioButton* m_pTest2 = nullptr;
    QLineEdit* m_pConfidence = nullptr;
    QCheckBox* m_pClickAndFill = nullptr;
    QLineEdit* m_pIntensity = nullptr;
    QCheckBox* m_pUseProtocol = nullptr;
    QLineEdit* m_pOffset = nullptr;
    int m_nShownTest = 0;
};
