#pragma once
// The "Fibers table" dialog (371) of the surface window: one line per fibre
// of the window's store, in which the user shows, hides, colours, thickens
// and animates single fibres, and the dialog's "&File" menu (372) loading
// and saving .fbr files. Every change goes into the store at once and is
// drawn; there is no Cancel.

#include <QDialog>

#include <vector>

class COpenGLView;
class QCheckBox;
class QLineEdit;
class QListWidget;

class CFibersTableDlg : public QDialog {
    Q_OBJECT
public:
    enum Id {
        kDialog = 371,
        kMenu = 372,
        kFibers = 1163,
        kAllVisible = 2446,
        kAllUnvisible = 1255,
        kColorVisibles = 2616,
        kVisible = 1050,
        kAnimate = 2000,
        kRed = 2617,
        kGreen = 2619,
        kBlue = 2618,
        kThickness = 2620,
    };
    explicit CFibersTableDlg(COpenGLView& view, QWidget* pParent = nullptr);

    // The list's lines again from the store (after a load).
    void FillList();
    // The store indices of the selected lines, in store order.
    std::vector<int> Selected() const;

private:
    void ShowCaretFiber();
    void OnVisible(bool checked);
    void OnAnimate(bool checked);
    void OnColorEdited(int which);
    void OnThicknessEdited();
    void OnLoadFibers();
    void OnSaveFibers();
    void Changed();

    COpenGLView& m_view;
    QListWidget* m_pList = nullptr;
    QCheckBox* m_pVisible = nullptr;
    QCheckBox* m_pAnimate = nullptr;
    QLineEdit* m_pColor[3] = {};  // R, G, B
    QLineEdit* m_pThickness = nullptr;
};

// 32997 "Fibers table...": the dialog, modal, on the window.
void OnFibersTable(COpenGLView& view);
