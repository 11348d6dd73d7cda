#pragma once
// CVTCPreprocessingDlg: dialog 241 "3D VTC Data Preprocessing" of "Analysis >
// VTC d&ata preprocessing...". It binds its controls (object names: the
// resource ids) to a gy::VTCPreprocessingValues record; RunVTCPreprocessing
// (PreprocessingPipeline.h) does the work. Unit changes convert the values
// with the VTC's own voxel size and TR; a conversion that would use a size
// or TR of 0 is refused with a message.

#include "preprocessing/pipeline/PreprocessingChoices.h"

#include "app/DialogControls.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

class CGyroluxDoc;
class QPushButton;
class QWidget;

class CVTCPreprocessingDlg : public QDialog {
    Q_OBJECT

public:
    CVTCPreprocessingDlg(CGyroluxDoc* pDoc, QWidget* pParent = nullptr);

    // IDOK or IDCANCEL.
    int DoModal();

    gy::VTCPreprocessingValues m_values;

    void ToControls();
    // The edits and boxes into m_values; false with a message for an edit
    // that holds no number.
    bool FromControls();
    // Whether the dialog shows its step options ("Advanced <<").
    bool IsExpanded() const { return m_bExpanded; }

protected:
    void accept() override;

private:
    QCheckBox* Check(int id) const { return gyui::FindControl<QCheckBox>(this, id); }
    QLineEdit* Edit(int id) const { return gyui::FindControl<QLineEdit>(this, id); }
    void UpdateEnabling();
    void OnAdvanced();
    void OnSpatialUnit(bool toMM);
    void OnTemporalUnit(bool toSeconds);
    void OnHighPassUnit(gy::HighPassUnit to);

    CGyroluxDoc* m_pDoc = nullptr;
    QWidget* m_pAdvanced = nullptr;
    QPushButton* m_pAdvancedButton = nullptr;
    bool m_bExpanded = false;
};

// The dialog's values when the command opens it.
gy::VTCPreprocessingValues MakeVTCPreprocessingValues(const CGyroluxDoc& doc);

// The whole command: the dialog, then the chain; a VMR without a VTC gets a
// message.
void OnVTCDataPreprocessing(CGyroluxDoc& doc);
