#pragma once
// CEditVTCInfosDlg: the modal dialog 281 "Edit .VTC Infos" of "File > Edit
// VTC infos..." (Ctrl+V): the linked stimulation protocol ("Browse..."), the
// TR, the parameters of the haemodynamic response, the segmentation, and,
// shown only, the source project and the VTC's box. "Mirror (flip X)" mirrors
// the data at once; "Save .VTC" and "Save As..." end the dialog with OK, after
// which ApplyEditVTCInfos stores the values and saves the VTC. Controls carry
// their resource ids as object names.

#include "preprocessing/properties/PropertyDialogValues.h"

#include <QDialog>

#include <string>

class CGyroluxDoc;
class QLineEdit;

// The dialog's values from the document (and the HRF and segment globals).
gy::EditVTCInfosValues MakeEditVTCInfosValues(const CGyroluxDoc& doc);

// "Browse...": the chosen .prt as the protocol field, by its bare name when it
// lies in the VTC's folder (which becomes the current folder). A file that
// does not open gives "Can not open .prt file !" and the field "<none>".
bool ChooseVTCProtocol(const CGyroluxDoc& doc, gy::EditVTCInfosValues& v, const std::string& path);

// What OK does: TR, HRF and segmentation stored, the VTC data read into
// memory, the protocol read (the protocol window closed before and opened
// again after when it was open), a "Save As..." name taken as the VTC's path,
// and the VTC saved. False, with a message, when a value is refused or the
// VTC could not be saved.
bool ApplyEditVTCInfos(CGyroluxDoc& doc, const gy::EditVTCInfosValues& v);

// The whole command: the current folder becomes the VTC's folder, the dialog
// runs, and OK applies. A volume without a VTC gets a message.
void RunEditVTCInfos(CGyroluxDoc& doc);

class CEditVTCInfosDlg : public QDialog {
    Q_OBJECT

public:
    CEditVTCInfosDlg(CGyroluxDoc* pDoc, QWidget* pParent = nullptr);

    // IDOK ("Save .VTC" or "Save As...") or IDCANCEL ("&Quit").
    int DoModal();

    gy::EditVTCInfosValues m_values;

    void ToControls();
    // The editable fields into m_values; false, with a message and the
    // field focused, when one is refused.
    bool FromControls(bool bCheck);
    // "Save As...": the name chosen (a prompt unless given) and OK.
    void SaveAs(const std::string& path);

protected:
    void accept() override;

private:
    QLineEdit* Edit(int id) const;
    void OnBrowse();

    CGyroluxDoc* m_pDoc;
};

// Fills the document's hook of "File > Edit VTC infos...".
void RegisterEditVTCInfosDialog();
