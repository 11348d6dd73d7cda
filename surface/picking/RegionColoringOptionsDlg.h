#pragma once
// "Region Deletion and Coloring Options" (command 32923 "Floodfill
// options..."): the region tools' modes, the deleted-region display and the
// patch colour table with its .bcl files. The dialog only binds widgets; the
// rules are RegionColoringValues'.

#include "surface/picking/RegionColoringValues.h"

#include <QDialog>

#include <string>

class COpenGLView;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class CRegionColoringOptionsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 245,
        kDeletionMode = 1094,
        kColoringMode = 1986,
        kShowInDeletion = 1095,
        kShowInColoring = 1096,
        kShowInStandard = 1097,
        kFirstColorEdit = 1098,  // six edits: convex R, G, B, concave R, G, B
        kFillIndex = 1105,
        kUseBackground = 1107,
        kFillThrough = 1108,
    };

    CRegionColoringOptionsDlg(COpenGLView& view, QWidget* pParent = nullptr);
    int DoModal();
    // "&Load background color values..." and "&Save ..." with a path (the
    // menu items ask for one); false after a message.
    bool LoadColors(const std::string& path);
    bool SaveColors(const std::string& path);
    void OnOK();

    RegionColoringValues m_values;

private:
    void ShowColors();
    COpenGLView& m_view;
    QRadioButton* m_pDeletion = nullptr;
    QRadioButton* m_pColoring = nullptr;
    QCheckBox* m_pShow[3] = {};
    QLineEdit* m_pColor[6] = {};
    QSpinBox* m_pIndex = nullptr;
    QCheckBox* m_pUseBackground = nullptr;
    QCheckBox* m_pFillThrough = nullptr;
    bool m_bShowing = false;
};

// Command 32923: the dialog on the window's current mesh; on OK its values
// are stored and the window repaints.
void OnFloodfillOptions(COpenGLView& view);
