/*
 * Holds the six tool pages and the one set of values they share, and keeps those values in step
 * with the document. Values come in through InitFromDocument, RefreshFromDocument and
 * TakeDisplaySwitchesFromDocument, and go out through ApplyVolumeToolsToDocument, which can also
 * repaint the view. Pages are initialised when first needed, so code that writes to a page's
 * controls must have had it initialised. An event filter on the application picks out key presses
 * meant for the sheet: F2 steps through the tabs, and certain keys are handed to the 2D view.
 */
#include "volume/tools/3DPropertySheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>

#include "app/core/Settings.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "view2d/GyroluxView.h"
#include "view2d/input/VirtualKey.h"
#include "volume/tools/3DPropertyFrame.h"
#include "volume/tools/3DPropertyPage1.h"
#include "volume/tools/3DPropertyPage2.h"
#include "volume/tools/3DPropertyPage3.h"
#include "volume/tools/3DPropertyPage4.h"
#include "volume/tools/3DPropertyPage5.h"
#include "volume/tools/3DPropertyPage6.h"
#include "volume/tools/VolumeToolsControls.h"

using namespace gy;

C3DPropertySheet::C3DPropertySheet(QWidget* pParent) : QTabWidget(pParent)
{
    setObjectName(QStringLiteral("3DPropertySheet"));
    setFocusPolicy(Qt::StrongFocus);
    // All six tabs stand in their strip at once, whatever the font and scale:
    // without scroll arrows and unelided, the strip's full width is the
    // sheet's minimum width, so the window is never narrower than its tabs.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    // The pages are made in their own order and shown in the tab order.
    m_Page1 = new C3DPropertyPage1(this);
    m_Page2 = new C3DPropertyPage2(this);
    m_Page3 = new C3DPropertyPage3(this);
    m_Page4 = new C3DPropertyPage4(this);
    m_Page5 = new C3DPropertyPage5(this);
    m_Page6 = new C3DPropertyPage6(this);
    // Tab n shows order[n - 1], so page numbers and tab numbers differ: tab 3 holds m_Page5 and
    // tab 5 holds m_Page3.
    const C3DPropertyPage* order[6] = {m_Page1, m_Page2, m_Page5, m_Page4, m_Page3, m_Page6};
    for (int tab = 1; tab <= 6; ++tab)
        addTab(const_cast<C3DPropertyPage*>(order[tab - 1]), QString::fromLatin1(VolumeToolsTabTitle(tab)));
    // Connected after the tabs are added. Tab 1 became current before that, unseen by this
    // handler, which is why the first page is initialised explicitly below.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (auto* page = qobject_cast<C3DPropertyPage*>(widget(index)))
            page->EnsureInitialised();
    });
    // The first page is made with the sheet.
    m_Page1->EnsureInitialised();
    // Installed on the application, the filter sees the events of all its objects, so eventFilter
    // has to narrow them down to this sheet's widgets.
    qApp->installEventFilter(this);
}

// Taken out before the sheet's own parts are destroyed, so no key event reaches a sheet that is
// half gone.
C3DPropertySheet::~C3DPropertySheet() { qApp->removeEventFilter(this); }

// Tabs count from 1 and Qt's indexes from 0. A tab out of range gives null, since widget() returns
// null there and qobject_cast passes it on.
C3DPropertyPage* C3DPropertySheet::PageOfTab(int tab) const
{
    return qobject_cast<C3DPropertyPage*>(widget(tab - 1));
}

void C3DPropertySheet::ActivateTab(int tab)
{
    C3DPropertyPage* page = PageOfTab(tab);
    if (!page)
        return;
    setCurrentIndex(tab - 1);
    // setCurrentIndex sends no currentChanged if the tab is already in front, so the page is
    // initialised here as well.
    page->EnsureInitialised();
}

int C3DPropertySheet::ActiveTab() const { return currentIndex() + 1; }

// Fills the Coords page from the document. The ranges are set first, so the cursor is shown
// against the limits of this volume.
void C3DPropertySheet::InitFromDocument()
{
    CGyroluxDoc* doc = m_pDoc;
    if (!doc)
        return;
    CoordsPageValues& c = m_values.coords;
    m_Page1->SetRanges(doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ);
    c.fCursor[0] = doc->m_fCursorX;
    c.fCursor[1] = doc->m_fCursorY;
    c.fCursor[2] = doc->m_fCursorZ;
    // The Talairach fields stay at zero and disabled until RefreshFromDocument finds the landmarks
    // set.
    c.fTalX = c.fTalY = c.fTalZ = 0.0f;
    m_Page1->EnableTalairachCoords(false);
    c.nCrossLength = doc->m_nCrossLength;
    c.nCrossGap = doc->m_nCrossGap;
    c.nCrossThickness = doc->m_nCrossThickness;
    c.nLineThickness = doc->m_nLineThickness;
    c.bShowCross = doc->m_bShowCross;
    c.bShowSliceLines = doc->m_bShowSliceLines;
    c.bShowRefLabels = doc->m_bShowRefLabels;
    c.bArrangement = g_bTarvixArrangement;
    m_Page1->UpdateData(false);
    // Going through these tabs initialises their pages. Coords comes last and so stays in front.
    ActivateTab(kTabSpatialTransf);
    ActivateTab(kTabReslicing);
    ActivateTab(kTabCoords);
}

void C3DPropertySheet::ApplyToDocument(bool bRepaint)
{
    if (CGyroluxDoc* doc = m_pDoc)
        ApplyVolumeToolsToDocument(m_values, *doc, bRepaint);
}

// Brings cursor and angles from the document back to the pages. It does nothing while
// m_bRefreshToolsOnDraw is 0, which is how ApplyVolumeToolsToDocument leaves it before it
// repaints.
void C3DPropertySheet::RefreshFromDocument()
{
    CGyroluxDoc* doc = m_pDoc;
    if (!doc || !doc->m_bRefreshToolsOnDraw)
        return;
    CoordsPageValues& c = m_values.coords;
    const int held = c.bApplyImmediately;
    // Switched off while the fields are written, so that showing the document's values does not
    // apply them to it again. The held value is put back at the end, and no return may come in
    // between.
    c.bApplyImmediately = 0;
    const float cursor[3] = {doc->m_fCursorX, doc->m_fCursorY, doc->m_fCursorZ};
    m_Page1->ShowCursor(cursor);
    m_Page2->ShowAngles(doc->m_fAngleTraCor, doc->m_fAngleTraSag, doc->m_fAngleSagCor);
    if (doc->m_bTalLandmarksSet) {
        float x = 0, y = 0, z = 0;
        TalairachFromCursor(doc->m_aLandmarks[0], cursor, &x, &y, &z);
        m_Page1->EnableTalairachCoords(true);
        m_Page1->ShowTalairach(x, y, z);
    }
    c.bApplyImmediately = held;
}

// Takes over display switches that were changed in the document. Without this, the next
// ApplyToDocument would write the sheet's older states back.
void C3DPropertySheet::TakeDisplaySwitchesFromDocument()
{
    CGyroluxDoc* doc = m_pDoc;
    if (!doc)
        return;
    CoordsPageValues& c = m_values.coords;
    c.bShowCross = doc->m_bShowCross;
    c.bShowSliceLines = doc->m_bShowSliceLines;
    m_values.reslicing.bShowFMRSlice = doc->m_bShowFMRSlice;
    SpatialTransfPageValues& s = m_values.spatialTransf;
    s.bShow3DMap = doc->m_bShow3DMap;
    s.bOverlay3DMap = doc->m_bOverlay3DMap;
    s.bShow3DRef = doc->m_bShow3DRef;
    // Setting a check box does not run its click handler.
    m_Page1->m_pShowCross->setChecked(c.bShowCross != 0);
    m_Page1->m_pShowSliceLines->setChecked(c.bShowSliceLines != 0);
    m_Page2->m_pShowFMRSlice->setChecked(m_values.reslicing.bShowFMRSlice != 0);
    m_Page5->m_pShow3DMap->setChecked(s.bShow3DMap != 0);
    m_Page5->m_pOverlay3DMap->setChecked(s.bOverlay3DMap != 0);
    m_Page5->m_pShow3DRef->setChecked(s.bShow3DRef != 0);
}

void C3DPropertySheet::HideTools()
{
    // A frame gets to run its own close handling. A sheet that sits in something else just hides
    // its top-level window.
    if (auto* frame = qobject_cast<C3DPropertyFrame*>(parentWidget()))
        frame->OnClose();
    else
        window()->hide();
}

// Returns true if the key is used up here, false to let it go on to the focused widget.
bool C3DPropertySheet::HandleKey(QKeyEvent* pEvent)
{
    const unsigned vk = VirtualKeyOf(pEvent);
    if (vk == kKeyF2) {
        // The F2 position is a value of its own, apart from the active tab. Clicking a tab does
        // not move it, so F2 goes on from where F2 last stood.
        m_values.nF2Tab = NextF2Tab(m_values.nF2Tab);
        ActivateTab(m_values.nF2Tab);
        return true;
    }
    if (!IsKeyForwardedToView(vk))
        return false;
    if (CGyroluxView* view = m_pView) {
        view->setFocus(Qt::OtherFocusReason);
        // Qt deletes a posted event after delivery, while pEvent belongs to the caller, so the
        // view gets a new copy. It arrives later, from the event loop, and the focus has been
        // moved to the view by then.
        QCoreApplication::postEvent(view, new QKeyEvent(pEvent->type(), pEvent->key(), pEvent->modifiers(),
                                                        pEvent->nativeScanCode(), pEvent->nativeVirtualKey(),
                                                        pEvent->nativeModifiers(), pEvent->text(),
                                                        pEvent->isAutoRepeat(),
                                                        static_cast<quint16>(pEvent->count())));
    }
    // The key counts as used even without a view, so it does not end up in an edit of the sheet.
    return true;
}

bool C3DPropertySheet::IsOwnWidget(QObject* pObject) const
{
    auto* w = qobject_cast<QWidget*>(pObject);
    // isAncestorOf stops at window borders, so a dialog opened from a page keeps its own keys.
    return w && (w == this || isAncestorOf(w));
}

bool C3DPropertySheet::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const QEvent::Type type = pEvent->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !IsOwnWidget(pWatched))
        return false;
    auto* key = static_cast<QKeyEvent*>(pEvent);
    // Qt asks with ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive
    // as an ordinary KeyPress, which then goes to HandleKey below.
    if (type == QEvent::ShortcutOverride) {
        // The keys the sheet takes are not menu shortcuts while it has the focus.
        const unsigned vk = VirtualKeyOf(key);
        if (vk == kKeyF2 || IsKeyForwardedToView(vk)) {
            pEvent->accept();
            return true;
        }
        return false;
    }
    return HandleKey(key);
}

// Copies the sheet's values into the document. values is not const because the cursor is clamped
// in place, so the sheet keeps the corrected cursor too.
void ApplyVolumeToolsToDocument(VolumeToolsValues& values, CGyroluxDoc& doc, bool bRepaint)
{
    CoordsPageValues& c = values.coords;
    // Must come before the copies below, or the document would get a cursor outside its volume.
    ClampCursorFields(c, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ);
    g_bTarvixArrangement = c.bArrangement;

    doc.m_fCursorX = c.fCursor[0];
    doc.m_fCursorY = c.fCursor[1];
    doc.m_fCursorZ = c.fCursor[2];
    doc.m_bShowCross = c.bShowCross;
    doc.m_bShowSliceLines = c.bShowSliceLines;
    doc.m_bShowRefLabels = c.bShowRefLabels;
    doc.m_nCrossLength = c.nCrossLength;
    doc.m_nCrossGap = c.nCrossGap;
    doc.m_nCrossThickness = c.nCrossThickness;
    doc.m_nLineThickness = c.nLineThickness;

    const ReslicingPageValues& r = values.reslicing;
    doc.m_nSlicingMode = r.nSlicingMode;
    // The slicing mode chooses what the fourth quadrant shows: 1 the
    // reslicing, 2 the oblique plane or the reference volume's slices.
    doc.m_nFourthQuadrantMode = r.nSlicingMode;
    doc.m_fAngleTraCor = r.fAngleTraCor;
    doc.m_fAngleTraSag = r.fAngleTraSag;
    doc.m_fAngleSagCor = r.fAngleSagCor;
    doc.m_fFOVX = r.fFOVX;
    doc.m_fFOVY = r.fFOVY;
    doc.m_fFOVZ = r.fFOVZ;
    doc.m_fSlabThickness = r.fSlabThickness;
    doc.m_fSlabGap = r.fSlabGap;
    doc.m_nSlabSlices = r.nSlabSlices;
    doc.m_nSlabShownSlice = r.nShownSlice;
    doc.m_bTrilinearInterpolation = r.bTrilinear;
    doc.m_bSincInterpolation = r.bSinc;
    doc.m_nSincRadius = r.nSincRadius;
    doc.m_bAverageSlabThickness = r.bAverageSlab;
    doc.m_bShowFMRSlice = r.bShowFMRSlice;

    doc.m_bShowFullTalGrid = values.talairach.bShowFullTalGrid;
    doc.m_bShowPartialTalGrid = values.talairach.bShowPartialTalGrid;

    const VolumeRenderDocumentValues rendering = DocumentValuesOf(values.volRend);
    doc.m_nLookAtX = rendering.nLookAtX;
    doc.m_nLookAtY = rendering.nLookAtY;
    doc.m_nLookAtZ = rendering.nLookAtZ;
    doc.m_fRenderRotation = rendering.fRenderRotation;
    doc.m_bSmoothGradients = rendering.bSmoothGradients;

    const SpatialTransfPageValues& s = values.spatialTransf;
    doc.m_bShow3DMap = s.bShow3DMap;
    doc.m_bOverlay3DMap = s.bOverlay3DMap;
    doc.m_bMapIntersection = s.bMapIntersection;
    doc.m_bShow3DRef = s.bShow3DRef;
    doc.m_bShowSag = s.bSag;
    doc.m_bShowTra = s.bTra;
    doc.m_bShowCor = s.bCor;

    // The mask keeps the low byte: 255 stays 255, while 300 would become 44.
    doc.m_nDrawValue = static_cast<unsigned char>(values.segmentation.nNewValue & 0xFF);

    if (bRepaint) {
        // Cleared before the draw, so RefreshFromDocument leaves the fields alone during a repaint
        // that the sheet itself started. With bRepaint false the values are only copied and this
        // switch is left as it is.
        doc.m_bRefreshToolsOnDraw = 0;
        if (IDocumentView* view = doc.GetView())
            view->RenderAndDraw();
    }
}

// Returns null if the document has no tools frame, so callers must check the result.
C3DPropertySheet* VolumeToolsSheet(CGyroluxDoc& doc)
{
    auto* frame = qobject_cast<C3DPropertyFrame*>(doc.m_p3DToolsFrame.data());
    return frame ? frame->m_pSheet : nullptr;
}

#include "moc_3DPropertySheet.cpp"
