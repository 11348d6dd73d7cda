#pragma once
// What the document asks of its 2D view. The 2D view (view2d/GyroluxView.h)
// implements it; the document finds it among its views (CGyroluxDoc::GetView).

class CDIB;
class CPalette;
class CSprite;
class QWidget;

class IDocumentView {
public:
    virtual ~IDocumentView() = default;

    // The repaint sequence after the document's size or kind changed: the
    // buffer is rebuilt for the document's layout (with the colour table of
    // slice image 0 when bFromDIB and there is one), the frame fitted around
    // it, the document rendered into it and drawn.
    virtual void RefreshFromDocument(bool bFromDIB) = 0;
    // Only the buffer rebuild of that sequence.
    virtual void RebuildFromDocument(bool bFromDIB) = 0;
    // Fits the frame around the image and takes the keyboard focus.
    virtual void FitToImageAndFocus() = 0;
    // Renders the document into the buffer and draws it.
    virtual void RenderAndDraw() = 0;
    // After a change of the statistical maps: with bRebuild the buffer is
    // rebuilt and, unless bFitUnlessMaximised and the frame is maximised, fitted;
    // then rendered and drawn.
    virtual void RepaintMaps(bool bRebuild, bool bFitUnlessMaximised) = 0;
    // The overlay's cluster sizes are stale (map or anatomy changed in place).
    virtual void InvalidateMapClusterSizes() = 0;
    // The picture the view shows and its palette (null when there is none).
    virtual const CDIB* DisplayBuffer() const = 0;
    virtual const CPalette* DisplayPalette() const = 0;
    // A sprite was added to the document: its colours are mapped to the view's
    // palette and the view renders and draws again.
    virtual void AddSpriteAndRedraw(CSprite* /*pSprite*/) {}
    // The document goes: the view forgets it.
    virtual void DetachDocument() = 0;
    virtual QWidget* ViewWidget() = 0;
};
