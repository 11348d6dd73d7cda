#pragma once
// CSameSessionAlignmentDlg: " FMR-VMR Same Session Alignment" (dialog 240):
// the translations and directions of the functional and the anatomical data
// set, typed or read from their slice position files (.pos), and the
// coordinate convention. The dialog only binds its controls to m_values and
// refuses OK for values that place no slab; the Spatial Transf page computes
// the slab from them on OK.

#include <QDialog>

#include <string>

#include "volume/transforms/SameSessionPosition.h"

class QCheckBox;
class QLineEdit;

class CSameSessionAlignmentDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSameSessionAlignmentDlg(QWidget* pParent = nullptr);

    // Runs the dialog: IDOK or IDCANCEL.
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);

    // "&Load .POS..." (functional) and "Loa&d .POS..." (anatomical): a prompt,
    // then LoadPosFile. False (message shown, nothing changed) for a file that
    // cannot be read.
    void OnLoadFunctionalPos();
    void OnLoadAnatomicalPos();
    bool LoadPosFile(const std::string& path, bool bFunctional);

    gy::SameSessionAlignmentValues m_values;
    // The sizes of the anatomical volume (first, second, third axis): OK
    // refuses values from which no slab can be placed in it.
    int m_nVolumeDims[3] = {256, 256, 256};

    QLineEdit* m_pFuncTranslation[3] = {};
    QLineEdit* m_pFuncRowDir[3] = {};
    QLineEdit* m_pFuncColDir[3] = {};
    QLineEdit* m_pAnatTranslation[3] = {};
    QLineEdit* m_pAnatRowDir[3] = {};
    QLineEdit* m_pAnatColDir[3] = {};
    QCheckBox* m_pDICOM = nullptr;
    QCheckBox* m_pNumaris3 = nullptr;

protected:
    void accept() override;
};
