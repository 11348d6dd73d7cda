#pragma once
// CStandardSAGTransformationDlg: "Transform to Standard SAG" (dialog 249):
// what the sagittal view of the volume shows now (twelve arrangements of a
// transversal, coronal or sagittal recording, each beside a drawing of it),
// the mirror along the third axis, and the left/right label convention. "To
// SAG" of the Spatial Transf page turns the volume into the standard sagittal
// arrangement from the choice.

#include <QDialog>
#include <QPixmap>

#include "volume/transforms/StandardizeDialogValues.h"

class QCheckBox;
class QLabel;
class QPainter;

class CStandardSAGTransformationDlg : public QDialog {
    Q_OBJECT

public:
    explicit CStandardSAGTransformationDlg(QWidget* pParent = nullptr);

    // IDOK for "Rearrange", IDCANCEL for "Quit".
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);

    void OnOrientation(int controlId);
    void OnFlip();
    void OnRadiological();
    void OnNeurological();

    gy::StandardSagValues m_values;

    QCheckBox* m_pOrientation[12] = {};  // in the order of gy::kStandardSagOrientations
    QLabel* m_pPicture[12] = {};
    QCheckBox* m_pFlipX = nullptr;
    QCheckBox* m_pRadiological = nullptr;
    QCheckBox* m_pNeurological = nullptr;

    void accept() override;
};

// The drawing beside an orientation box: a schematic head as the sagittal view
// shows it, a transversal (column 0), coronal (1) or sagittal (2) section,
// turned by a quarter turn per row (0..3), side x side logical pixels at
// `ratio` device pixels per logical pixel.
QPixmap StandardSagPicture(int column, int row, int side, qreal ratio = 1.0);
void DrawStandardSagPicture(QPainter& p, int column, int row, int side);
