#pragma once
// "Global options" (dialog 196): binds its controls to a CGlobalOptions
// record (app/core/GlobalOptions.h). The command "&Global Options..."
// (OnGlobalOptions) fills the record from the settings, runs the dialog and,
// on OK, writes the record back and repaints.

#include "app/core/GlobalOptions.h"
#include "platform/Hook.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CGlobalOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGlobalOptionsDlg(QWidget* parent = nullptr);

    // Shows m_values and runs the dialog: IDOK (m_values holds the edited
    // values) or IDCANCEL.
    int DoModal();

    CGlobalOptions m_values;

    // Controls to members (save) or members to controls; false when a number
    // field holds no number (the field then has the focus).
    bool UpdateData(bool save);

    // The buttons.
    void OnBrowseWorkingDirectory();   // 1566 "Browse..."
    void OnBrowseStartUpScript();      // 2381 "Browse.."
    void OnResetPositions();           // 2446 "Reset positions"

protected:
    void accept() override;

private:
    void OnPartialDrawingEdited();
    // Selects the last character of the start-up script edit (in view).
    void ShowEndOfStartUpScript();

    QLineEdit* m_pWorkingDirectory = nullptr;
    QCheckBox* m_pSaveExitDirectory = nullptr;
    QCheckBox* m_pBackgroundImage = nullptr;
    QLineEdit* m_pStartUpScript = nullptr;
    QCheckBox* m_pAutoThreshold = nullptr;
    QCheckBox* m_pSetHighBitToZero = nullptr;
    QLineEdit* m_pFuncDevScale = nullptr;
    QLineEdit* m_pFuncBrightnessScale = nullptr;
    QLineEdit* m_pFuncIntensityThreshold = nullptr;
    QLineEdit* m_pAnatDevScale = nullptr;
    QLineEdit* m_pAnatBrightnessScale = nullptr;
    QLineEdit* m_pAnatIntensityThreshold = nullptr;
    QCheckBox* m_pDoubleBuffering = nullptr;
    QComboBox* m_pPartialDrawing = nullptr;
    QCheckBox* m_pColorTracking = nullptr;
    QCheckBox* m_pFlipMeshLeftRight = nullptr;
    QCheckBox* m_pFlipMeshByDocument = nullptr;
    QCheckBox* m_pPerspectiveViewing = nullptr;
    QCheckBox* m_pSaveROITCWindows = nullptr;
    QCheckBox* m_pSaveErAVGWindows = nullptr;
    QCheckBox* m_p1Thread = nullptr;
    QCheckBox* m_p2Threads = nullptr;
    QCheckBox* m_p4Threads = nullptr;
    QButtonGroup* m_pThreads = nullptr;
};

// The command "&Global Options..." of the main frame.
void OnGlobalOptions();

// The main frame's setting members (working directory, save-exit flag,
// background mode); nullptr when there is no frame. The shell fills it.
extern GyHook<CFrameSettingMembers*()> g_hookFrameSettingMembers;
// After OK: the frame shows its new background mode and repaints at once (and
// an active surface window redraws). The shell fills it.
extern GyHook<void()> g_hookGlobalOptionsApplied;
