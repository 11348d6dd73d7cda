#pragma once
// CIntraSessionAlignmentDlg: the modal dialog 343 of "Intra-session
// alignment...": the target run ("Browse...", 2340; its file name in the edit
// 2339) and the source runs ("    Add...", 2341; their file names in the list
// 1165), of .fmr files in FMR mode, else of .vtc files. "GO" answers IDOK
// with the choice in m_values.

#include "preprocessing/alignment/IntraSessionAlignment.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;

class CIntraSessionAlignmentDlg : public QDialog {
    Q_OBJECT

public:
    CIntraSessionAlignmentDlg(bool fmrMode, QWidget* pParent = nullptr);

    int DoModal();

    // What "Browse..." and "Add..." do with a chosen file.
    void SetTarget(const std::string& path);
    void AddSource(const std::string& path);

    gy::IntraSessionAlignmentValues m_values;

private:
    // The open-file prompt of the mode; "" on cancel.
    std::string PromptRun();
    void OnBrowse();
    void OnAdd();

    QLabel* m_pTargetLabel = nullptr;
    QLabel* m_pSourceLabel = nullptr;
    QLineEdit* m_pTarget = nullptr;
    QListWidget* m_pSources = nullptr;
};
