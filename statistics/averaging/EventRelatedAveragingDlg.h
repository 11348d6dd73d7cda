#pragma once
// CEventRelatedAveragingDlg: dialog 284 " Event-Related Averaging - Creation
// of .AVG File". Functional data files are added with their protocols, the
// conditions to average are selected, and "Generate AVG" writes the
// definition. Its fields are an EventAveragingValues record; controls carry
// their resource ids as object names.

#include "statistics/averaging/AvgDefinitionBuilder.h"

#include <QDialog>

#include <map>
#include <string>

class CGyroluxDoc;
class QCheckBox;
class QLineEdit;
class QListWidget;

class CEventRelatedAveragingDlg : public QDialog {
    Q_OBJECT

public:
    CEventRelatedAveragingDlg(CGyroluxDoc& doc, QWidget* pParent = nullptr);

    gy::EventAveragingValues m_values;

    // Modal run: IDOK after a definition was written, else IDCANCEL.
    int DoModal();

    // "Add func data..": prompts for a VTC (volume) or FMR (functional
    // project) and adds it; AddFuncData adds a given file (false with the
    // message shown, the lists unchanged).
    void OnAddFuncData();
    bool AddFuncData(const std::string& path);
    // "Generate AVG": prompts for the file and writes it; GenerateAVG writes
    // to a given file and closes the dialog with OK on success (false with
    // the message shown, the dialog left open).
    void OnGenerateAVG();
    bool GenerateAVG(const std::string& path);

    // The check-box groups: the clicked box on, the others of its group off.
    void OnVariation(bool standardErrors);
    void OnResolution(int which);
    void OnBaseline(int which);
    void OnPercentSignalChange();

    // Reads the controls into m_values (false with a message for a field
    // that is no number) or shows m_values.
    bool UpdateData(bool bSaveAndValidate);

    QListWidget* FileList() const { return m_pFiles; }
    QListWidget* ConditionList() const { return m_pConditions; }

private:
    void BuildControls();
    void EnableBaselineControls();

    CGyroluxDoc& m_doc;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QCheckBox*> m_checks;
    QListWidget* m_pFiles = nullptr;
    QListWidget* m_pConditions = nullptr;
    std::string m_strStatus;
};
