#pragma once
// The dialogs of the surface window's EEG/MEG menu: "EEG/MEG Display
// Options" (186) and "Fiducials" (265). They only bind widgets to their value
// records; the rules are in EegPoints.h and gy::FiducialValues below.

#include "surface/eeg/EegPoints.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CEEGMEGDisplayOptionsDlg : public QDialog {
    Q_OBJECT
public:
    enum Id {
        kDialog = 186,
        kResolution = 2465,
        kShowFilled = 2011,
        kShowOutline = 1064,
        kElectrodeWaveforms = 1113,
        kBoards = 1499,
        kBoardSize = 1500,
        kChannelLabels = 1498,
    };
    CEEGMEGDisplayOptionsDlg(const gy::EegDisplayValues& values, QWidget* pParent = nullptr);
    // The values of the controls, the numbers as OK took them.
    gy::EegDisplayValues Values() const;
    // OK: takes the numbers, or refuses one that is none and stays open.
    void accept() override;

private:
    gy::EegDisplayValues m_values;
    QLineEdit* m_pResolution = nullptr;
    QCheckBox* m_pFilled = nullptr;
    QCheckBox* m_pOutline = nullptr;
    QCheckBox* m_pWaveforms = nullptr;
    QCheckBox* m_pBoards = nullptr;
    QLineEdit* m_pBoardSize = nullptr;
    QCheckBox* m_pLabels = nullptr;
};

class CFiducialsDlg : public QDialog {
    Q_OBJECT
public:
    enum Id {
        kDialog = 265,
        kSelectedX = 2066, kSelectedY = 1019, kSelectedZ = 2067,
        kNasionX = 2058, kNasionY = 2059, kNasionZ = 2060, kNasionSet = 1099,
        kLeftX = 2061, kLeftY = 1030, kLeftZ = 2062, kLeftSet = 2069,
        kRightX = 2063, kRightY = 2064, kRightZ = 2065, kRightSet = 2068,
    };
    CFiducialsDlg(const gy::FiducialValues& values, QWidget* pParent = nullptr);
    // The values of the controls, the coordinates as OK took them.
    gy::FiducialValues Values() const;
    // OK: takes the coordinates, or refuses one that is no number and stays open.
    void accept() override;

private:
    QLineEdit* m_pEdits[4][3] = {};  // selected, nasion, left, right
    QCheckBox* m_pSet[3] = {};       // nasion, left, right
    gy::FiducialValues m_values;
};
