#include "view2d/GyroluxViewDocument.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <vector>

#include "app/ComputingTask.h"
#include "document/GyroluxDoc.h"
#include "platform/CmdTarget.h"
#include "platform/QtUnansweredDialogs.h"
#include "view2d/GyroluxView.h"

DocumentDisplayState ReadDocumentDisplayState(const CGyroluxDoc* pDoc)
{
    DocumentDisplayState st;
    if (!pDoc)
        return st;
    st.valid = true;
    st.strDataType = pDoc->m_strDataType;
    st.bShowAMRFile = pDoc->m_bShowAMRFile;
    st.nDimX = pDoc->m_nDimX;
    st.nDimY = pDoc->m_nDimY;
    st.nLayoutColumns = pDoc->m_nLayoutColumns;
    st.nLayoutRows = pDoc->m_nLayoutRows;
    st.nZoomLevel = pDoc->m_nZoomLevel;
    // The numbers of 2D and 3D maps shown: until the overlay selection keeps
    // its own counts, the 2D maps switched on for display.
    st.nMaps2DSelected = (pDoc->m_bShowMap1 != 0) + (pDoc->m_bShowMap2 != 0) + (pDoc->m_bShowMap3 != 0) +
                         (pDoc->m_bShowMap4 != 0);
    st.nMaps3DSelected = 0;
    st.nLoaded2DMaps = pDoc->m_nLoaded2DMaps;
    st.pDisplayLUT = pDoc->m_OverlayLUT;
    return st;
}

void SetDocumentZoomLevel(CGyroluxDoc* pDoc, int zoom)
{
    if (pDoc)
        pDoc->m_nZoomLevel = zoom;
}

void SetComputingDocument(CGyroluxDoc* pDoc)
{
    if (pDoc)
        g_pComputingDoc = pDoc;
}

QWidget* DocumentToolsSheet(CGyroluxDoc* pDoc)
{
    if (!pDoc || !pDoc->m_p3DToolsFrame)
        return nullptr;
    QWidget* frame = pDoc->m_p3DToolsFrame.data();
    return frame->focusProxy() ? frame->focusProxy() : frame;
}

void CloseDocumentSurfaceWindows(CGyroluxDoc* pDoc)
{
    if (!pDoc)
        return;
    // Every other view of the document that is not a 2D view is a surface
    // window; its own child frame closes (after the current event).
    std::vector<QPointer<QWidget>> frames;
    for (QWidget* view : pDoc->GetViews()) {
        if (dynamic_cast<CGyroluxView*>(view))
            continue;
        for (QWidget* w = view; w; w = w->parentWidget())
            if (qobject_cast<QMdiSubWindow*>(w)) {
                frames.emplace_back(w);
                break;
            }
    }
    for (const QPointer<QWidget>& frame : frames)
        QMetaObject::invokeMethod(
            frame.data(), [frame] { if (frame) frame->close(); }, Qt::QueuedConnection);
}

CCmdTarget* DocumentCommandTarget(CGyroluxDoc* pDoc)
{
    return dynamic_cast<CCmdTarget*>(static_cast<QObject*>(pDoc));
}

CGyroluxDoc* CGyroluxView::GetDocument() const { return m_pDocument.data(); }

void CGyroluxView::SetDocument(CGyroluxDoc* pDocument) { m_pDocument = pDocument; }

// ---- the repaint sequence the document asks for ----------------------------------------

bool CGyroluxView::RebuildFromDocument(bool bFromDIB)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (bFromDIB && pDoc && pDoc->m_apAMRSlices[0])
        RebuildDisplayBufferFromDIB(pDoc->m_apAMRSlices[0]);
    else
        RebuildDisplayBuffer();
    // Only a picture too large for the buffer's cap is refused (the rebuild
    // has said so); any other failure leaves an empty view as before.
    return !m_bBufferTooLarge;
}

bool CGyroluxView::RefreshFromDocument(bool bFromDIB)
{
    if (!RebuildFromDocument(bFromDIB))
        return false;
    FitToImageAndFocus();
    RenderAndDraw();
    return true;
}

void CGyroluxView::RenderAndDraw()
{
    if (PictureCanWait()) {
        m_bPictureWaiting = true;
        return;
    }
    m_bPictureWaiting = false;
    RenderBuffer();
    OnDraw(nullptr);
}

bool CGyroluxView::PictureCanWait() const
{
    const CGyroluxDoc* pDoc = GetDocument();
    return pDoc && pDoc->IsFMR() && (!isVisible() || WindowsReachNobody());
}

void CGyroluxView::RenderWaitingPicture()
{
    if (!m_bPictureWaiting)
        return;
    m_bPictureWaiting = false;
    RenderBuffer();
    OnDraw(nullptr);
}

void CGyroluxView::RepaintMaps(bool bRebuild, bool bFitUnlessMaximised)
{
    if (bRebuild) {
        RebuildDisplayBuffer();
        QWidget* frame = parentWidget();
        if (!bFitUnlessMaximised || !(frame && frame->isMaximized()))
            FitToImageAndFocus();
    }
    RenderAndDraw();
}

const CPalette* CGyroluxView::DisplayPalette() const
{
    return const_cast<CGyroluxView*>(this)->GetPalette();
}
