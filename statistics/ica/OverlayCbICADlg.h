#pragma once
// COverlayCbICADlg: dialog 345 "Overlay cortex-based ICA", resizable, with
// the File menu 238. Its list shows every component of the document's ICA
// results with its number and name; a component's box puts it into set 1
// (plus), set 2 (minus) or neither of the first contrast, which the dialog
// edits in the document's table. The display options are an
// gy::OverlayIcaValues record; the controls carry their resource ids as
// object names.

#include "app/ResizableDialog.h"
#include "statistics/ica/OverlayIcaValues.h"

#include <QColor>
#include <QIcon>

#include <functional>
#include <string>

class CGyroluxDoc;
class QCheckBox;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

class COverlayCbICADlg : public CResizableDialog {
    Q_OBJECT

public:
    COverlayCbICADlg(CGyroluxDoc& doc, QWidget* pParent = nullptr);

    gy::OverlayIcaValues m_values;

    // The colour chooser (QColorDialog); replaced by tests. False on Cancel.
    std::function<bool(const QColor& initial, QColor& chosen)> m_chooseColor;

    int DoModal();
    bool OnInitDialog() override;

    // ---- handlers (also for tests and scripts) ----
    // A click x pixels into a row (its box is the first 16 pixels).
    void OnListClick(int row, int x);
    void OnSelectAll();
    void OnDeselectAll();
    void OnEditName();
    // The end of a name edit with the edited text.
    void OnEndNameEdit(const QString& text);
    void OnEditColor();
    void OnTwoSetOrNegative();
    // The menu items; an empty path asks for the file.
    void OnLoadICAMap(const std::string& path = std::string());
    void OnSaveICAMap(const std::string& path = std::string());
    void OnLoadContrast(const std::string& path = std::string());
    void OnSaveContrast(const std::string& path = std::string());
    void OnOK();
    void OnCancel();

    void UpdateData(bool bSaveAndValidate);

    QTreeWidget* ComponentList() const { return m_pList; }
    // The state image of a row: 1 empty, 2 plus, 3 minus.
    int RowState(int row) const;
    // The row whose name is being edited (-1 when none).
    int EditedRow() const { return m_editedRow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void FillList();
    void RedrawStates();

    CGyroluxDoc& m_doc;
    QIcon m_stateIcons[3];
    QMenuBar* m_pMenu = nullptr;
    QTreeWidget* m_pList = nullptr;
    QCheckBox* m_pInterpolation = nullptr;
    QCheckBox* m_pPositive = nullptr;
    QCheckBox* m_pNegative = nullptr;
    QCheckBox* m_pTwoSet = nullptr;
    int m_editedRow = -1;
};

namespace gy {

// Whether the document can show ICA components (a volume or a project).
bool CanOverlayCbICA(const CGyroluxDoc& doc);

// The OK step of the command: the display options into the document
// ("Positive betas", "Negative betas", "Trilinear interpolation"; positive
// map values shown, negative ones only when both kinds are ticked), then the
// map through ComputeGLMMaps. False when no map was made.
bool ApplyOverlayCbICA(CGyroluxDoc& doc, const OverlayIcaValues& values);

// "Analysis > Overlay cbICA components...".
void OnAnalysisOverlayCbICAComponents(CGyroluxDoc& doc);

}  // namespace gy
