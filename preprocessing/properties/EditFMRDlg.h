#pragma once
// CEditFMRDlg: the modal dialog 155 "Edit FMR File Specifications" of
// "File > Edit FMR infos..." (Ctrl+E). It shows the counts of the project,
// edits the TR, inter-slice time and voxel size (each "Verified" box writes
// the header at once when ticked, and editing a field unticks it), chooses
// the in-plane reference stack, renames the slice files (un-interleave,
// reverse, new prefix) and rotates, flips and shifts every image. "&Save to
// file" applies the fields and saves the project; the dialog stays open until
// "&Quit". Every button hands the values (m_values) to its routine in
// EditFMRCommands.h. Controls carry their resource ids as object names.

#include "preprocessing/properties/PropertyDialogValues.h"

#include <QDialog>

class CGyroluxDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CEditFMRDlg : public QDialog {
    Q_OBJECT

public:
    CEditFMRDlg(CGyroluxDoc* pDoc, QWidget* pParent = nullptr);

    // Runs the dialog; IDCANCEL when it was closed with "&Quit".
    int DoModal();

    gy::EditFMRValues m_values;

    // Shows m_values in the controls.
    void ToControls();
    // Reads the controls into m_values. A field that is no number, or (with
    // the check) a value the check refuses, gives a message, takes the focus
    // and answers false; m_values then keeps what it could read.
    enum class Check { None, Time, Voxel, All };
    bool FromControls(Check check);

protected:
    void accept() override;

private:
    QLineEdit* Edit(int id) const;
    void OnVerifyVoxel();
    void OnVerifyTime();
    void OnBrowse();
    void OnOptions();
    // Reads the fields (all checked), runs the routine and shows the values.
    void RunWithFields(bool (*routine)(CGyroluxDoc&, const gy::EditFMRValues&));

    CGyroluxDoc* m_pDoc;
    QCheckBox* m_pVoxelVerified = nullptr;
    QCheckBox* m_pTimeVerified = nullptr;
    QCheckBox* m_pCyclic = nullptr;
    QComboBox* m_pAngle = nullptr;
};

// Fills the document's hook of "File > Edit FMR infos...".
void RegisterEditFMRDialog();
