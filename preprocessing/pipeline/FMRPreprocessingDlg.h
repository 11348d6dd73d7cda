#pragma once
// CFMRPreprocessingDlg: dialog 159 " 2D/3D FMR Data Preprocessing" of
// "Analysis > FMR data preprocessing...", with its sub-dialogs
// CSliceScanOrderDlg (370) and CMotionCorrectionOptionsDlg (375). The dialog
// binds its controls (object names: the resource ids) to a
// gy::FMRPreprocessingValues record and rebuilds the output names after each
// change of a choice; RunFMRPreprocessing (PreprocessingPipeline.h) does the
// work. The two "Verified" boxes write the document's header at once.

#include "preprocessing/pipeline/PreprocessingChoices.h"

#include "app/DialogControls.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include <functional>

class CGyroluxDoc;
class QListWidget;
class QPushButton;
class QWidget;

class CFMRPreprocessingDlg : public QDialog {
    Q_OBJECT

public:
    CFMRPreprocessingDlg(CGyroluxDoc* pDoc, QWidget* pParent = nullptr);

    // IDOK ("&GO") or IDCANCEL.
    int DoModal();

    gy::FMRPreprocessingValues m_values;

    void ToControls();
    // The controls into m_values; false with a message for an edit that
    // holds no number.
    bool FromControls();
    // The two output names from the current choices (not with "Overwrite").
    void BuildOutputNames();
    bool IsExpanded() const { return m_bExpanded; }

protected:
    void accept() override;

private:
    QCheckBox* Check(int id) const { return gyui::FindControl<QCheckBox>(this, id); }
    QLineEdit* Edit(int id) const { return gyui::FindControl<QLineEdit>(this, id); }
    void UpdateEnabling();
    // Reads the controls, applies `change` to the values, shows them and
    // rebuilds the names when `rebuild` is set.
    void Change(const std::function<bool(gy::FMRPreprocessingValues&)>& change, bool rebuild = true);
    void OnAdvanced();
    void OnSpatialSwitch(gy::FMRPreprocessingValues& v);
    void OnTemporalSwitch(gy::FMRPreprocessingValues& v);
    void OnVoxelVerified();
    void OnTimeVerified();
    void OnVoxelOptions();
    void OnSliceOrderOptions();
    void OnMotionOptions();

    CGyroluxDoc* m_pDoc = nullptr;
    QWidget* m_pAdvanced = nullptr;
    QPushButton* m_pAdvancedButton = nullptr;
    bool m_bExpanded = false;
};

// " Slice Scanning Order": the slices as 32 x 32 thumbnails labelled with the
// place of their acquisition.
class CSliceScanOrderDlg : public QDialog {
    Q_OBJECT

public:
    CSliceScanOrderDlg(CGyroluxDoc* pDoc, QWidget* pParent = nullptr);
    int DoModal();

    bool m_bAscending = true;
    bool m_bDescending = false;
    bool m_bInterleaved = true;
    bool m_bInterleaved2 = false;

    // The labels "Scan: %i" of the slices from the four flags.
    void FillScanLabels();

private:
    void ToControls();
    CGyroluxDoc* m_pDoc = nullptr;
    QListWidget* m_pList = nullptr;
};

// " 3D Motion Correction Options": four values, no range checks.
class CMotionCorrectionOptionsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CMotionCorrectionOptionsDlg(QWidget* pParent = nullptr);
    int DoModal();

    int m_nReferenceVolume = 1;
    int m_nIntensityThreshold = 100;
    int m_nMaxIterations = 100;
    bool m_bStartWithLastParams = true;

protected:
    void accept() override;
};

// The whole command: the dialog, then the chain.
void OnFMRDataPreprocessing(CGyroluxDoc& doc);
