#pragma once
// C3DPropertyPage6: the "Segmentation" page (dialog 154), the hand
// segmentation of the volume: region growing, one-layer growth, box and
// range filling, the reload functions, the border functions and the drawing
// value and brush of the 2D view's mouse drawing. The page binds its controls
// to the sheet's SegmentationPageValues; the work is done by the commands of
// volume/segmentation/SegmentationCommands.h, after which the sheet is applied.

#include "platform/BusyScope.h"
#include "volume/tools/3DPropertyPage.h"

#include <map>
#include <string>

class CUpDown;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace gy {
struct SegmentationPageValues;
}

class C3DPropertyPage6 : public C3DPropertyPage {
    Q_OBJECT

public:
    explicit C3DPropertyPage6(C3DPropertySheet* pSheet);
    bool UpdateData(bool bSaveAndValidate) override;

    // The buttons (the Shift and Ctrl variants as arguments; the clicks take
    // the keys held at that moment).
    void OnGrowRegion();
    void OnExpand(bool bShift);
    void ExpandByStatistics();
    void OnSetRegion();
    void OnSetRange();
    void OnUseMarked(bool bShift, bool bCtrl);
    void OnUseNonMarked(bool bShift);
    void OnReloadAll(bool bShift);
    void OnMark();
    void OnDilate();
    void OnSmooth();
    void OnClearForReconstruction();
    void OnEnableDrawing();
    // "Gaussian" and "Sigma" (Shift held: the sigma filter's dark-preserving
    // variant); "Options" (the Segmentation Options dialog).
    void OnFilter(bool bSigma, bool bShift);
    void OnOptions();
    // The change of an edit (its text parsed, clamped and stored, then applied).
    void OnEditChange(int controlId);

private:
    gy::SegmentationPageValues& V();
    void Apply();
    // The steps of a button that works on the document: nothing without one;
    // else the fields read, op run on the document, the sheet applied.
    template <class Op>
    void RunOnDocument(Op op)
    {
        CGyroluxDoc* doc = Document();
        if (!doc)
            return;
        UpdateData(true);
        {
            // The volume is worked on without a turn of the event loop.
            GyBusyScope busy;
            op(*doc);
        }
        Apply();
    }
    // The .vmr file of a reload function: the document's own, or with Shift
    // the one the user picks ("" when the prompt is cancelled).
    std::string ReloadFile(bool bShift);

    std::map<int, QLineEdit*> m_edits;
    std::map<int, CUpDown*> m_upDowns;
    QCheckBox* m_pEnableDrawing = nullptr;
};
