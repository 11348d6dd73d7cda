// The document's calls into its 2D view, kept apart from the settings (the
// view's headers and the settings header are not used in one file).
#include "document/GyroluxDocLinks.h"

#include "document/GyroluxDoc.h"

#include <QWidget>

#include "view2d/DIB.h"
#include "view2d/DisplayPalette.h"
#include "view2d/GyroluxView.h"
#define GY_HAVE_VIEW 1

namespace doclinks {

void SetDisplayZoom(float zoom)
{
#ifdef GY_HAVE_VIEW
    g_DisplayZoom = zoom;
#else
    (void)zoom;
#endif
}

CGyroluxView* AsGyroluxView(QWidget* pWidget)
{
#ifdef GY_HAVE_VIEW
    return dynamic_cast<CGyroluxView*>(pWidget);
#else
    (void)pWidget;
    return nullptr;
#endif
}

void RebuildDisplayBuffer(CGyroluxView* pView, bool bFromDIB)
{
#ifdef GY_HAVE_VIEW
    if (pView == nullptr)
        return;
    CGyroluxDoc* pDoc = pView->GetDocument();
    if (bFromDIB && pDoc && pDoc->m_apAMRSlices[0])
        pView->RebuildDisplayBufferFromDIB(pDoc->m_apAMRSlices[0]);
    else
        pView->RebuildDisplayBuffer();
#else
    (void)pView;
    (void)bFromDIB;
#endif
}

void FitToImageAndFocus(CGyroluxView* pView)
{
#ifdef GY_HAVE_VIEW
    if (pView)
        pView->FitToImageAndFocus();
#else
    (void)pView;
#endif
}

void RenderBuffer(CGyroluxView* pView)
{
#ifdef GY_HAVE_VIEW
    if (pView)
        pView->RenderBuffer();
#else
    (void)pView;
#endif
}

void Draw(CGyroluxView* pView)
{
#ifdef GY_HAVE_VIEW
    if (pView)
        pView->OnDraw(nullptr);
#else
    (void)pView;
#endif
}

void DetachView(QWidget* pWidget)
{
    if (CGyroluxView* view = dynamic_cast<CGyroluxView*>(pWidget))
        view->SetDocument(nullptr);
}

void DeleteDIB(CDIB* pDIB)
{
#ifdef GY_HAVE_VIEW
    delete pDIB;
#else
    // Without the bitmap class no bitmap can have been made.
    (void)pDIB;
#endif
}

}  // namespace doclinks
