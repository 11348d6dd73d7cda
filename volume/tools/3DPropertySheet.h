#pragma once
// C3DPropertySheet: the six tabbed pages of the 3D volume tools of one volume
// document ("3D Coords", "Reslicing", "Spatial Transf", "Vol Rend",
// "Talairach", "Segmentation"). The pages keep their values in the sheet's
// record; ApplyToDocument is the one road by which they reach the document's
// display settings and the 2D view is re-rendered.
//
// Keys: while the sheet or one of its controls has the focus, the keys the 2D
// view acts on (gy::kKeysForwardedToView) go to the view, and F2 shows the
// next tab (1 .. 6, whatever tab the mouse chose).

#include <QPointer>
#include <QTabWidget>

#include "volume/tools/VolumeToolsValues.h"

class C3DPropertyPage;
class C3DPropertyPage1;
class C3DPropertyPage2;
class C3DPropertyPage3;
class C3DPropertyPage4;
class C3DPropertyPage5;
class C3DPropertyPage6;
class C3DPropertyFrame;
class CGyroluxDoc;
class CGyroluxView;
class QKeyEvent;

class C3DPropertySheet : public QTabWidget {
    Q_OBJECT

public:
    explicit C3DPropertySheet(QWidget* pParent = nullptr);
    ~C3DPropertySheet() override;

    // Fills the pages from the document (once, when the window is made) and
    // makes the Spatial Transf, Reslicing and 3D Coords pages usable.
    void InitFromDocument();
    // Copies the pages' values into the document; with bRepaint the 2D view
    // renders and draws (without echoing the values back into the pages).
    void ApplyToDocument(bool bRepaint = true);
    // The 2D view's refresh after a draw (while the document asks for it):
    // the document's cursor, angles and AC-relative coordinates into the pages.
    void RefreshFromDocument();
    // The display switches the document changed outside the tools (a key of
    // the 2D view, maps handed over for display): the cross, slice lines,
    // functional slice and the 3D map and reference boxes go into the pages'
    // fields and check boxes, without applying them.
    void TakeDisplaySwitchesFromDocument();

    // Tabs by number (1 "3D Coords" .. 6 "Segmentation").
    void ActivateTab(int tab);
    int ActiveTab() const;
    C3DPropertyPage* PageOfTab(int tab) const;

    // A key press of the sheet or its controls: F2 and the keys of the 2D view.
    // True when taken.
    bool HandleKey(QKeyEvent* pEvent);

    // The frame's "close": hides the tools window.
    void HideTools();

    QPointer<CGyroluxDoc> m_pDoc;
    QPointer<CGyroluxView> m_pView;
    gy::VolumeToolsValues m_values;

    C3DPropertyPage1* m_Page1 = nullptr;  // "3D Coords"
    C3DPropertyPage2* m_Page2 = nullptr;  // "Reslicing"
    C3DPropertyPage3* m_Page3 = nullptr;  // "Talairach"
    C3DPropertyPage4* m_Page4 = nullptr;  // "Vol Rend"
    C3DPropertyPage5* m_Page5 = nullptr;  // "Spatial Transf"
    C3DPropertyPage6* m_Page6 = nullptr;  // "Segmentation"

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    bool IsOwnWidget(QObject* pObject) const;
};

// ApplyToDocument without a window: clamps the cursor fields in place, copies
// every page value into the document (and the arrangement into the program's
// setting) and, with bRepaint, has the document's 2D view render and draw.
void ApplyVolumeToolsToDocument(gy::VolumeToolsValues& values, CGyroluxDoc& doc, bool bRepaint);

// The sheet of the document's tools window, or null.
C3DPropertySheet* VolumeToolsSheet(CGyroluxDoc& doc);
