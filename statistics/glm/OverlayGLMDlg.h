#pragma once
// COverlayGLMDlg: dialog 236 " Overlay GLM Contrasts and Contribution Maps",
// resizable, with a File menu. Its predictor list shows each listed
// predictor's value in the shown contrast as a box (empty, red plus, red
// minus); clicks on the box edit the document's contrast table in place.
// COverlayGLMOptionsDlg: dialog 360 " Overlay GLM Options". The fields are
// gy::OverlayGlmValues / gy::OverlayGlmOptionsValues records; the controls
// carry their resource ids as object names.

#include "app/ResizableDialog.h"
#include "statistics/glm/OverlayGlmValues.h"

#include <QDialog>
#include <QIcon>

#include <functional>

class CGyroluxDoc;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class COverlayGLMDlg : public CResizableDialog {
    Q_OBJECT

public:
    COverlayGLMDlg(CGyroluxDoc& doc, QWidget* pParent = nullptr);

    gy::OverlayGlmValues m_values;

    // Asks for a text (CGetValueDlg); replaced by tests. False on Cancel.
    std::function<bool(const QString& caption, QString& value, int extraWidth)> m_askValue;

    // Modal run: IDOK or IDCANCEL.
    int DoModal();
    bool OnInitDialog() override;

    // ---- handlers (also for tests and scripts) ----
    void OnAddContrast();
    void OnFillContrast();
    void OnClearContrast();
    void OnDeleteAll();
    void OnBalance();
    void OnSpin(int position);
    void OnNumberEdited();
    void OnContrastEdited(const QString& text);
    // A click at x pixels into a row (the box is the first 16 pixels).
    void OnListClick(int row, int x, Qt::KeyboardModifiers modifiers);
    void OnEditName();
    void OnVTCList();
    void OnOptions();
    void OnConjunction();
    void OnRandomEffects();
    void OnTwoSet();
    void OnLoadGLM();
    void OnSaveGLM();
    void OnLoadContrasts(const std::string& path = std::string());
    void OnSaveContrasts(const std::string& path = std::string());
    void OnOK();
    void OnCancel();

    // The controls into m_values (true) or back (false).
    void UpdateData(bool bSaveAndValidate);

    QTreeWidget* PredictorList() const { return m_pList; }
    // The state image of a listed row: 1 empty, 2 plus, 3 minus.
    int RowState(int row) const;
    int ListedCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void FillList();
    void RedrawStates();
    void ShowContrast(int number);
    void ShowNoContrast();
    void UpdateTitle();
    int NonConfoundCount() const;

    CGyroluxDoc& m_doc;
    QIcon m_stateIcons[3];
    QMenuBar* m_pMenu = nullptr;
    QTreeWidget* m_pList = nullptr;
    QLineEdit* m_pNumber = nullptr;
    QSpinBox* m_pSpin = nullptr;
    QLabel* m_pCount = nullptr;
    QLineEdit* m_pContrast = nullptr;
    QCheckBox* m_pTwoSet = nullptr;
    QCheckBox* m_pPositive = nullptr;
    QCheckBox* m_pNegative = nullptr;
    QCheckBox* m_pConjunction = nullptr;
    QCheckBox* m_pRandomEffects = nullptr;
    QPushButton* m_pVTCList = nullptr;
    bool m_bFilling = false;
};

class COverlayGLMOptionsDlg : public QDialog {
    Q_OBJECT

public:
    explicit COverlayGLMOptionsDlg(QWidget* pParent = nullptr);

    gy::OverlayGlmOptionsValues m_values;

    int DoModal();
    // False after the refusal of a field that is no number.
    bool UpdateData(bool bSaveAndValidate);

protected:
    void accept() override;

private:
    QLineEdit* m_pExtreme = nullptr;
    QLineEdit* m_pP = nullptr;
    QCheckBox* m_pSignificance = nullptr;
    QCheckBox* m_pContribution = nullptr;
    QLabel* m_pCorrected = nullptr;
    QLineEdit* m_pAfter = nullptr;
    QLineEdit* m_pBefore = nullptr;
    QCheckBox* m_pConfounds = nullptr;
    QCheckBox* m_pInterpolation = nullptr;
    QCheckBox* m_pLinear = nullptr;
    QCheckBox* m_pEss = nullptr;
    QLabel* m_pCortex = nullptr;
    QLineEdit* m_pMask = nullptr;
    QLineEdit* m_pBonferroni = nullptr;
};
