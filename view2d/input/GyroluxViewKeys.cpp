// Keyboard navigation of the 2D view (the keys arrive as virtual-key codes):
// paging through the images, the cursor and slice angles of a volume, the
// display switches of the volume view, the label font, and two document
// commands of other subsystems.
#include <QFont>
#include <QKeyEvent>

#include <cmath>

#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "platform/StatusText.h"
#include "view2d/GyroluxView.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/ViewToolHooks.h"
#include "view2d/display/TextLabelsDlg.h"
#include "view2d/input/VirtualKey.h"

namespace {

bool HasVolumeMap(const CGyroluxDoc& d) { return d.m_pByteMap != nullptr || d.m_pMap3D != nullptr; }

}  // namespace

void CGyroluxView::keyReleaseEvent(QKeyEvent* pEvent)
{
    if (!pEvent->isAutoRepeat())
        if (const unsigned vk = VirtualKeyOf(pEvent))
            m_keyState.Release(vk);
    COSBView::keyReleaseEvent(pEvent);
}

void CGyroluxView::focusOutEvent(QFocusEvent* pEvent)
{
    // Keys released while another window has the keyboard are never seen.
    m_keyState.Clear();
    COSBView::focusOutEvent(pEvent);
}

void CGyroluxView::OnKeyDown(unsigned nChar, unsigned /*nRepCnt*/, unsigned /*nFlags*/)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    CGyroluxDoc& doc = *pDoc;
    const bool shift = (m_nKeyModifiers & Qt::ShiftModifier) != 0;
    const bool ctrl = (m_nKeyModifiers & Qt::ControlModifier) != 0;

    // Keys of every document kind.
    if (shift && m_keyState.IsDown(gy::kVkA)) {
        g_hookAverageFMRs(doc);
        return;
    }
    if (m_keyState.IsDown(gy::kVkF)) {
        ChooseLabelFontByKey(doc);
        return;
    }
    if (gy::ViewKindOfDataType(doc.m_strDataType) != gy::ViewKind::Volume) {
        PageImagesByKey(doc, nChar);
        return;
    }
    // Volumes.
    if (MoveVolumeCursorByKey(doc, nChar, shift, ctrl))
        return;
    SwitchVolumeDisplayByKey(doc, nChar, shift, ctrl);
    PageVolumeByKeys(doc);
}

void CGyroluxView::ChooseLabelFontByKey(CGyroluxDoc& doc)
{
    QFont font(QString::fromStdString(doc.m_strLabelFontName));
    font.setPointSize(std::max(1, doc.m_nLabelFontHeight));
    font.setWeight(doc.m_nLabelFontWeight >= 700 ? QFont::Bold : QFont::Normal);
    std::uint32_t color = doc.m_crLabelFontColor;
    if (!ChooseLabelFontAndColor(this, font, color))
        return;
    doc.m_strLabelFontName = font.family().toStdString();
    doc.m_crLabelFontColor = color;
    doc.m_nLabelFontWeight = font.weight() == QFont::Bold ? 700 : 400;
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    doc.m_nLabelFontHeight = std::max(1, static_cast<int>(std::lround(points * 10.0)) / 10);
    RenderAndDraw();
}

// Images and slice stacks: the paging keys and the status of the image shown.
void CGyroluxView::PageImagesByKey(CGyroluxDoc& doc, unsigned nChar)
{
    const gy::ViewKind kind = gy::ViewKindOfDataType(doc.m_strDataType);
    gy::PagingLayout layout;
    layout.kind = kind;
    layout.layoutStep = doc.m_nLayoutStep;
    layout.layoutStepShown = doc.m_nLayoutStepShown;
    layout.slices = doc.m_nSlices;
    layout.imageCount = doc.m_nImageCount;
    gy::PagingState s;
    s.imageIndex = doc.m_nImageIndex;
    s.showAMRFile = doc.m_bShowAMRFile;
    s.paging = m_bPaging;
    bool paged = false;
    if (nChar == gy::kVkAdd || nChar == gy::kVkPageDown) {
        s = gy::PageForward(layout, s);
        paged = true;
    } else if (nChar == gy::kVkSubtract || nChar == gy::kVkPageUp) {
        s = gy::PageBackward(layout, s);
        paged = true;
    }
    if (paged) {
        doc.m_nImageIndex = s.imageIndex;
        doc.m_bShowAMRFile = s.showAMRFile;
        m_bPaging = s.paging;
        if (s.rebuild)
            RebuildFromDocument(doc.m_bShowAMRFile != 0);
        RenderAndDraw();
    }
    const std::string status = gy::PagingStatusText(kind, doc.m_nImageIndex, doc.m_nSlices, doc.m_nImageCount);
    if (!status.empty())
        GySetStatusText(status);
}

// The arrow keys move the cursor and turn the slice angles of a volume.
bool CGyroluxView::MoveVolumeCursorByKey(CGyroluxDoc& doc, unsigned nChar, bool shift, bool ctrl)
{
    gy::VolumeCursor c;
    c.x = doc.m_fCursorX;
    c.y = doc.m_fCursorY;
    c.z = doc.m_fCursorZ;
    c.angles[0] = doc.m_fAngleTraCor;
    c.angles[1] = doc.m_fAngleTraSag;
    c.angles[2] = doc.m_fAngleSagCor;
    if (!gy::ApplyArrowKey(nChar, shift, ctrl, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, c))
        return false;
    doc.m_fCursorX = c.x;
    doc.m_fCursorY = c.y;
    doc.m_fCursorZ = c.z;
    doc.m_fAngleTraCor = c.angles[0];
    doc.m_fAngleTraSag = c.angles[1];
    doc.m_fAngleSagCor = c.angles[2];
    RenderAndDraw();
    setFocus(Qt::OtherFocusReason);
    return true;
}

// The display switches of the volume view. The open volume tools take each
// switch into their check box, so that their next apply keeps it.
void CGyroluxView::SwitchVolumeDisplayByKey(CGyroluxDoc& doc, unsigned nChar, bool shift, bool ctrl)
{
    switch (nChar) {
    case gy::kVkA:
    case gy::kVkNumpad1:
        doc.m_bShowCross = doc.m_bShowCross ? 0 : 1;
        g_hookVolumeDisplaySwitchesChanged(doc);
        RenderAndDraw();
        break;
    case gy::kVkS:
    case gy::kVkF4:
        doc.m_bShowSliceLines = doc.m_bShowSliceLines ? 0 : 1;
        g_hookVolumeDisplaySwitchesChanged(doc);
        RenderAndDraw();
        break;
    case gy::kVkR:
    case gy::kVkF3:
        g_hookRegionOfInterestAnalysis(doc);
        break;
    case gy::kVkO:
    case gy::kVkDivide:
        if (HasVolumeMap(doc)) {
            doc.m_bOverlay3DMap = doc.m_bOverlay3DMap ? 0 : 1;
            if (doc.m_bOverlay3DMap)
                doc.m_bShow3DMap = 0;
            g_hookVolumeDisplaySwitchesChanged(doc);
            RenderAndDraw();
        }
        if (doc.m_nReferenceAMRSlices > 0 && doc.m_apMap2D1[0] && doc.m_nSliceMapsDisplayMode == 1) {
            doc.m_bShowSliceMapsOnVolume = doc.m_bShowSliceMapsOnVolume ? 0 : 1;
            RenderAndDraw();
        }
        break;
    case gy::kVkF7:
    case gy::kVkF8:
    case gy::kVkF9:
        SwitchLinkedVolumeByKey(doc, nChar, shift);
        break;
    case gy::kVkF11:
        doc.m_bShowFMRSlice = gy::FunctionalSliceAfterF11(doc.m_bShowFMRSlice);
        g_hookVolumeDisplaySwitchesChanged(doc);
        RenderAndDraw();
        break;
    case gy::kVkF12:
        doc.m_bShowFMRSlice = gy::FunctionalSliceAfterF12(doc.m_bShowFMRSlice);
        g_hookVolumeDisplaySwitchesChanged(doc);
        RenderAndDraw();
        break;
    case gy::kVkT:
    case gy::kVkF5:
    case gy::kVkG:
    case gy::kVkNumpad7:
        if (ctrl)
            EnlargeQuadrantByKey(nChar);
        break;
    default:
        break;
    }
}

// F7, F8 and F9: how the secondary volume is shown with the volume.
void CGyroluxView::SwitchLinkedVolumeByKey(CGyroluxDoc& doc, unsigned nChar, bool shift)
{
    if (!doc.m_pSecondaryVMR)
        return;
    unsigned char* lut = doc.m_OverlayLUT;
    if (nChar == gy::kVkF7) {
        doc.m_nLinkDirection = gy::LinkDirectionAfterF7(doc.m_nLinkDirection);
        doc.UpdateTitle();
        RenderAndDraw();
    } else if (nChar == gy::kVkF8) {
        doc.m_nLinkDirection = gy::LinkDirectionAfterF8(doc.m_nLinkDirection);
        doc.UpdateTitle();
        if (shift) {
            if (doc.m_nLinkDirection == 1)
                gy::CopyGreyRampsFromSecondCopy(lut);
            else
                gy::ResetGreyRamps(lut);
        }
        RenderAndDraw();
    } else if (!shift) {
        doc.m_nLinkDirection = 1;
        doc.m_nLinkMode = gy::LinkModeAfterF9(doc.m_nLinkMode);
        doc.UpdateTitle();
        RenderAndDraw();
    } else {
        doc.m_nLinkDirection = gy::LinkDirectionAfterShiftF9(doc.m_nLinkDirection);
        doc.UpdateTitle();
        gy::ResetGreyRamps(lut);
        if (doc.m_nLinkDirection >= 2)
            gy::SplitGreyRamps(lut);
        RebuildDisplayBuffer();
        QWidget* frame = parentWidget();
        if (!(frame && frame->isMaximized()))
            FitFrameToImage();
        RenderAndDraw();
        setFocus(Qt::OtherFocusReason);
    }
}

// Ctrl with T or F5 cycles the enlarged quadrant; with G or Numpad 7 it
// toggles the fourth.
void CGyroluxView::EnlargeQuadrantByKey(unsigned nChar)
{
    int flags[4] = {m_bZoomQuadrant1, m_bZoomQuadrant2, m_bZoomQuadrant3, m_bZoomQuadrant4};
    const bool clear = (nChar == gy::kVkT || nChar == gy::kVkF5) ? gy::CycleEnlargedQuadrant(flags)
                                                                  : gy::ToggleFourthQuadrant(flags);
    m_bZoomQuadrant1 = flags[0];
    m_bZoomQuadrant2 = flags[1];
    m_bZoomQuadrant3 = flags[2];
    m_bZoomQuadrant4 = flags[3];
    if (clear)
        ClearBuffer();
    RenderAndDraw();
    setFocus(Qt::OtherFocusReason);
}

// The paging keys of a volume, by their physical state.
void CGyroluxView::PageVolumeByKeys(CGyroluxDoc& doc)
{
    // Each key is asked (asking clears its "pressed since" state).
    const bool add = m_keyState.Query(gy::kVkAdd), pageDown = m_keyState.Query(gy::kVkPageDown);
    const bool subtract = m_keyState.Query(gy::kVkSubtract), pageUp = m_keyState.Query(gy::kVkPageUp);
    const bool forward = add || pageDown;
    const bool backward = subtract || pageUp;
    if (!forward && !backward)
        return;
    const int flags[4] = {m_bZoomQuadrant1, m_bZoomQuadrant2, m_bZoomQuadrant3, m_bZoomQuadrant4};
    gy::VolumeCursor p;
    p.x = doc.m_fCursorX;
    p.y = doc.m_fCursorY;
    p.z = doc.m_fCursorZ;
    if (forward)
        gy::PageVolumeCursor(true, flags, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, p);
    if (backward)
        gy::PageVolumeCursor(false, flags, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, p);
    doc.m_fCursorX = p.x;
    doc.m_fCursorY = p.y;
    doc.m_fCursorZ = p.z;
    RenderAndDraw();
    setFocus(Qt::OtherFocusReason);
}
