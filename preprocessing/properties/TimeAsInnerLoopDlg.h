#pragma once
// CTimeAsInnerLoopDlg: the modal dialog 349 " Time as Inner Loop" of the test
// read of a user file format whose time points of a pixel lie next to each
// other: the number of data points (volumes) per pixel, "NrOfVolumes:" (2370)
// in the group "Nr of data points per pixel", at least 1. OK answers IDOK
// with the number in m_values; Cancel abandons the test read.

#include "preprocessing/properties/PropertyDialogValues.h"

#include <QDialog>

class QLineEdit;

class CTimeAsInnerLoopDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTimeAsInnerLoopDlg(QWidget* pParent = nullptr);

    int DoModal();

    gy::TimeAsInnerLoopValues m_values;

protected:
    // A field that is no whole number of at least 1 is refused (message) and
    // the dialog stays open.
    void accept() override;

private:
    QLineEdit* m_pVolumes = nullptr;
};

// Fills the test read's hook with the dialog.
void RegisterTimeAsInnerLoopDialog();
