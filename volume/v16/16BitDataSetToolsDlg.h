#pragma once
// C16BitDataSetToolsDlg: " 16 Bit 3D Data Set Tools" (dialog 259, menu 260
// "&File" with "&Load .v16..." and "&Save .v16..."): the 16-bit volume of a
// volume document loaded, saved, converted to the 8-bit volume through a
// brightness and contrast window, inverted, corrected for intensity
// inhomogeneity, shifted and exported (through the whole-volume
// transformation, the "Isovoxel Transformation" and "Transform to Standard
// SAG" dialogs and the Talairach scaling). The dialog binds its controls to
// m_values and forwards each button to its routine in V16DocumentTools.h.
// "Convert 16 -> 8" (and Enter) converts and leaves the dialog open; "Quit"
// closes it.

#include <QDialog>

#include <string>

#include "volume/v16/V16ToolsValues.h"

class CGyroluxDoc;
class CUpDown;
class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

class C16BitDataSetToolsDlg : public QDialog {
    Q_OBJECT

public:
    explicit C16BitDataSetToolsDlg(CGyroluxDoc* pDoc, QWidget* pParent = nullptr);

    // Runs the dialog until "Quit"; always IDCANCEL.
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);

    void OnOK();      // "Convert 16 -> 8"
    void OnCancel();  // "Quit"
    void OnLoadV16();
    void OnSaveV16();
    void OnUpdateSaveV16();
    void OnInvert();
    void OnPresegmentationCorrection();
    void OnShiftX();
    void OnShiftY();
    void OnShiftZ();
    void OnModelChanged(int nControlId);
    void OnTrilinear();
    void OnSinc();
    void OnExportV16();
    void OnToIsoVoxel();
    void OnToSAG();
    void OnTalScaleV16();
    void OnVScroll(QSlider* pSlider);
    void OnChangeContrast();
    void OnChangeBrightness();

    // The buttons that need a 16-bit volume, enabled when the document has one.
    void EnableV16Buttons();

    // A save prompt for a .v16 name; "" when cancelled.
    std::string PromptV16Name(const std::string& filter);

    gy::V16ToolsValues m_values;
    CGyroluxDoc* m_pDoc;

    QAction* m_pLoadV16 = nullptr;
    QAction* m_pSaveV16 = nullptr;
    QSlider* m_pContrastSlider = nullptr;
    QSlider* m_pBrightnessSlider = nullptr;
    QLineEdit* m_pContrast = nullptr;
    QLineEdit* m_pBrightness = nullptr;
    QLineEdit* m_pFitOrder = nullptr;
    QCheckBox* m_pMultiplicative = nullptr;
    QCheckBox* m_pAdditive = nullptr;
    QCheckBox* m_pVisualizeFit = nullptr;
    QLineEdit* m_pShiftStep = nullptr;
    QCheckBox* m_pApplyCyclic = nullptr;
    QCheckBox* m_pTrilinear = nullptr;
    QCheckBox* m_pSinc = nullptr;
    QLineEdit* m_pSincRadius = nullptr;
    CUpDown* m_pSincRadiusSpin = nullptr;
    QPushButton* m_pConvert = nullptr;
    QPushButton* m_pInvert = nullptr;
    QPushButton* m_pPresegmentation = nullptr;
    QPushButton* m_pFFTCorrection = nullptr;
    QPushButton* m_pExportV16 = nullptr;
    QPushButton* m_pTalScaleV16 = nullptr;
    QPushButton* m_pToIsoVoxel = nullptr;
    QPushButton* m_pToSAG = nullptr;
    QPushButton* m_pShiftX = nullptr;
    QPushButton* m_pShiftY = nullptr;
    QPushButton* m_pShiftZ = nullptr;

protected:
    void accept() override;  // Enter: the conversion, the dialog stays open
    void reject() override;  // Escape and "Quit"

private:
    void Shift(int axis);
    // Reads the controls into m_values (the handlers that use values do this
    // first); false after the refusal of a field that is no number.
    bool ReadControls() { return UpdateData(true); }
};
