#pragma once
// CAutoCrossCorrelationDlg: the modeless window "Auto/Cross correlation
// function" (dialog 138) of a ROI time-course window. Its plot control (1172,
// plot kind 3) holds the first course (the shown curve of the opener), a
// second course (zeros until "&Load..." reads one from an .rtc file) and
// draws the autocorrelation of either or their cross-correlation at the lags
// -L .. L, L the smaller of "Lag:" (1254) and the number of points - 1.
// "&Apply" takes the values and repaints, "&Save..." writes the function as
// text (.asc), "&Quit" closes the window, which then deletes itself.

#include "view2d/plots/PlotHosts.h"
#include "view2d/plots/TimeCoursePlot.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QRadioButton;

class CAutoCrossCorrelationDlg : public QDialog, public gy::ICorrelogramPlotHost {
    Q_OBJECT

public:
    explicit CAutoCrossCorrelationDlg(QWidget* pParent = nullptr);

    // The first course (n values); the second becomes zeros, the lag n / 4.
    void SetCourses(const std::vector<float>& first);
    // Builds the window under the parent (deleted when closed) and shows it.
    bool Create(QWidget* pParent);

    CTimeCoursePlot m_plot;
    int m_nLag = 0;       // "Lag:"
    int m_nFunction = 0;  // 0 "ACF-1", 1 "ACF-2", 2 "CCF"

    // ICorrelogramPlotHost
    int Lag() const override { return m_nLag; }
    int Mode() const override { return m_nFunction; }
    void UpdateHostData(bool bSaveAndValidate) override { UpdateData(bSaveAndValidate, false); }

    // Reads the controls (true; a lag that is no integer or negative is
    // reported unless bReport is false and keeps the previous one) or shows
    // the values (false).
    bool UpdateData(bool bSaveAndValidate, bool bReport = true);
    void OnApply();
    void OnLoad();
    void OnSave();
    // The routines behind "&Load..." and "&Save..." for a chosen file (false
    // with the message shown).
    bool LoadSecondCourse(const std::string& path);
    bool SaveFunction(const std::string& path);
    // L and the function values at the lags -L .. L of the current settings.
    int MaxLag() const;
    std::vector<float> Function() const;

private:
    QLineEdit* m_pLag = nullptr;
    QRadioButton* m_pFunction[3] = {};
};
