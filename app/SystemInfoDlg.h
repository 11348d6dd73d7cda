#pragma once
// "System Information" (dialog 268): one list box (2111) with the facts of
// this machine (app/core/SystemInfo.h), in two tab columns at 10 and 100
// dialog units.

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

class CSystemInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSystemInfoDlg(QWidget* parent = nullptr);

    // The lines to show (a leading blank marks a heading, '\t' a tab); by
    // default the facts of this machine.
    std::vector<std::string> m_lines;

    int DoModal();
    QListWidget* List() const { return m_pList; }

private:
    void OnInitDialog();

    QListWidget* m_pList = nullptr;
};

// The command "System informations...".
void OnSystemInfo();
