// The render dispatch of the 2D view: one renderer per data kind.
#include "platform/MessageBox.h"
#include "view2d/GyroluxView.h"

void CGyroluxView::RenderBuffer(const QRect* pRect)
{
    // The layout zoom is applied by the renderers; the buffer always goes to
    // the screen unstretched.
    g_fDisplayZoom = 1.0f;
    // A new picture replaces the frame of the last rubber band and the crosses over it.
    m_rcFinalBand = QRect();
    m_aOverlayCrosses.clear();
    const DocumentDisplayState st = GetDisplayState();
    if (!st.valid)
        return;
    const std::string& kind = st.strDataType;  // compared exactly
    if (kind == ".ima" || kind == ".slc")
        RenderSingleImage();
    else if (kind == ".fmr" && st.bShowAMRFile == 0)
        RenderFunctionalSlices();
    else if (kind == ".fmr")
        RenderSliceTiles();
    else if (kind == ".amr")
        RenderSliceTiles();
    else if (kind == ".vmr")
        RenderVolumeSlices();
    else if (kind == ".bmp" || kind == ".dib")
        RenderBitmapDocument(pRect);
    else
        GyMessageBox("ERROR: unknown file type for rendering image");
}
