#include "view2d/GyroluxViewDocument.h"

// The document class arrives with the document's own library; until then a
// view has no document to read and shows an empty picture.

DocumentDisplayState ReadDocumentDisplayState(const CGyroluxDoc* /*pDoc*/)
{
    return DocumentDisplayState{};
}

void SetComputingDocument(CGyroluxDoc* /*pDoc*/) {}

QWidget* DocumentToolsSheet(CGyroluxDoc* /*pDoc*/) { return nullptr; }

void CloseDocumentSurfaceWindows(CGyroluxDoc* /*pDoc*/) {}
