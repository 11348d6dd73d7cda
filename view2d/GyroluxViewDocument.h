#pragma once
// The one place where the 2D view reads and touches its document's members.

#include <cstdint>
#include <string>

class CCmdTarget;
class CGyroluxDoc;
class QWidget;

// What the view's buffer rebuild and render dispatch read of the document.
struct DocumentDisplayState {
    bool valid = false;             // a document is attached
    std::string strDataType;        // ".fmr", ".vmr", ".amr", ".bmp", ".dib", ".ima", ".slc"
    int bShowAMRFile = 0;
    int nDimX = 0;
    int nDimY = 0;
    int nLayoutColumns = 1;
    int nLayoutRows = 1;
    int nZoomLevel = 1;
    int nMaps2DSelected = 0;
    int nMaps3DSelected = 0;
    int nLoaded2DMaps = 0;
    const uint8_t* pDisplayLUT = nullptr;  // the 738-byte look-up table block, or null
};

DocumentDisplayState ReadDocumentDisplayState(const CGyroluxDoc* pDoc);
// Sets the document's layout zoom (the view draws a layout too large for its
// buffer at a smaller zoom).
void SetDocumentZoomLevel(CGyroluxDoc* pDoc, int zoom);
// Makes the document the current one of the background tasks (g_pComputingDoc).
void SetComputingDocument(CGyroluxDoc* pDoc);
// The property sheet of the document's 3D volume tools window, or null.
QWidget* DocumentToolsSheet(CGyroluxDoc* pDoc);
// Closes the document's surface windows (they go with the 2D view).
void CloseDocumentSurfaceWindows(CGyroluxDoc* pDoc);
// The document as command target (null when it is none).
CCmdTarget* DocumentCommandTarget(CGyroluxDoc* pDoc);
