#pragma once
// CCortexBasedICADlg: dialog 344 "Cortex-based ICA", the input files and
// FastICA settings of a cortex-based ICA run, bound to a CortexBasedICAValues
// record; controls carry their resource ids as object names. The command
// writes the parameter file into the user's data folder and starts the
// cbICAforGY tool beside the program without waiting for it.

#include "statistics/ica/CortexIcaLaunch.h"

#include <QDialog>

#include <string>

class CGyroluxDoc;
class QCheckBox;
class QLineEdit;

namespace CortexBasedICAId {
constexpr int kDialog = 344;
constexpr int kVTCFile = 2407;
constexpr int kMaskFile = 2408;
constexpr int kOutputFile = 2442;
constexpr int kFirstEigenvalue = 2453;
constexpr int kLastEigenvalue = 2454;
constexpr int kNrOfComponents = 2409;
constexpr int kDeflation = 2411;
constexpr int kSymmetric = 2420;
constexpr int kTanh = 2424;
constexpr int kGaussian = 2429;
constexpr int kPower = 2433;
constexpr int kEpsilon = 2436;
constexpr int kMaxIterations = 1027;
constexpr int kRTCFile = 2444;
constexpr int kVOIFile = 2527;
constexpr int kBrowseVTC = 2402;
constexpr int kBrowseMask = 2403;
constexpr int kBrowseRTC = 2447;
constexpr int kBrowseVOI = 2446;
}  // namespace CortexBasedICAId

class CCortexBasedICADlg : public QDialog {
    Q_OBJECT

public:
    explicit CCortexBasedICADlg(QWidget* pParent = nullptr);

    int DoModal();
    void ToControls();
    // False after the refusal of a field that is no number.
    bool FromControls();

    CortexBasedICAValues m_values;

private:
    void Browse(int which);

    QLineEdit* m_pVTC = nullptr;
    QLineEdit* m_pMask = nullptr;
    QLineEdit* m_pOutput = nullptr;
    QLineEdit* m_pFirst = nullptr;
    QLineEdit* m_pLast = nullptr;
    QLineEdit* m_pComponents = nullptr;
    QCheckBox* m_pDeflation = nullptr;
    QCheckBox* m_pSymmetric = nullptr;
    QCheckBox* m_pTanh = nullptr;
    QCheckBox* m_pGaussian = nullptr;
    QCheckBox* m_pPower = nullptr;
    QLineEdit* m_pEpsilon = nullptr;
    QLineEdit* m_pIterations = nullptr;
    QLineEdit* m_pRTC = nullptr;
    QLineEdit* m_pVOI = nullptr;
};

// The tool's path: cbICAforGY in the program's folder.
std::string CortexIcaToolPath();
// The parameter file: cbICAparams.txt in the user's data folder.
std::string CortexIcaParamsPath();

// Checks the files, writes the parameter file and starts the tool (toolPath)
// with the parameter file as its one argument. False with the message shown
// to the user; nothing is started after a failed check or write.
bool LaunchCortexBasedICA(const CortexBasedICAValues& values, const std::string& toolPath,
                          const std::string& paramPath, std::string& message);

// "Analysis > Cortex-based ICA...".
void OnAnalysisCortexBasedICA(CGyroluxDoc& doc);
