#include "view2d/display/DocumentLayoutMethods.h"

#include "app/core/ReferencedFile.h"

#include "app/core/FileHelpers.h"
#include "document/DocumentHooks.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "app/core/DocumentLayoutValues.h"
#include "platform/MessageBox.h"
#include "view2d/render/DisplayBuffer.h"

#include <QWidget>

#include <algorithm>
#include <fstream>

namespace {

constexpr int kLmMaxZoom = 10;

}  // namespace

std::string DocSetLayoutRowsCols(CGyroluxDoc& doc, int rows, int columns)
{
    if (!doc.IsFMR())
        return {};
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    const std::string asked = std::to_string(rows) + " x " + std::to_string(columns) + " (rows x columns)";
    // The tiles the layout dialog allows, counted so that no product wraps.
    const long long tiles = static_cast<long long>(rows) * columns;
    if (tiles > kMaxLayoutTiles)
        return asked + " are " + std::to_string(tiles) + " tiles; a layout has 1 to " +
               std::to_string(kMaxLayoutTiles) + ".";
    // And a picture the 2D view can hold at zoom 1.
    const DisplayBufferPlan plan = PlanDisplayBuffer(1, columns, rows, doc.m_nDimX, doc.m_nDimY);
    if (plan.outcome == DisplayBufferPlan::Outcome::TooLarge) {
        const int side = std::max(doc.m_nDimX, doc.m_nDimY);
        return asked + " tiles of " + std::to_string(side) + " x " + std::to_string(side) + " pixels are " +
               std::to_string(plan.widthAtOne) + " x " + std::to_string(plan.heightAtOne) +
               " pixels, more than the 2D view can show (at most " + std::to_string(kMaxDisplayBufferSide) +
               " pixels a side and " + std::to_string(kMaxDisplayBufferBytes >> 20) + " MB).";
    }
    // The layout is part of the project's header, which a save writes.
    if (doc.m_nLayoutRows != rows || doc.m_nLayoutColumns != columns)
        doc.SetModifiedFlag(true);
    doc.m_nLayoutRows = rows;
    doc.m_nLayoutColumns = columns;
    doc.ApplyLayout();
    return {};
}

void DocSetZoomLevel(CGyroluxDoc& doc, int zoom)
{
    const int level = std::clamp(zoom, 1, kLmMaxZoom);
    // A functional project's header holds its zoom level.
    if (doc.IsFMR() && level != doc.m_nZoomLevel)
        doc.SetModifiedFlag(true);
    doc.m_nZoomLevel = level;
    doc.ApplyLayout();
}

bool DocLinkAMRFile(CGyroluxDoc& doc, const std::string& file)
{
    if (file.empty())
        return true;
    // Linked by its name relative to the project when it lies in the
    // project's folder, else by its full path.
    const std::string name = gy::StoredReference(doc.m_strFMRPath, gy::AbsolutePath(file));
    // The file given, as given; a named pipe or a device is refused with the
    // reason without being opened.
    const gy::ResolvedReference given = gy::ResolveGivenFile(file);
    if (!given.found) {
        GyMessageBox(given.refusal.empty() ? std::string("ERROR: Can not find referenced .AMR file")
                                           : "ERROR: Can not find referenced .AMR file\n\n" + given.refusal,
                     MB_OK | MB_ICONERROR);
        return false;
    }
    if (!doc.LoadAMRSlices(given.path))
        return false;
    // A functional project's header names the slice stack it links.
    if (doc.IsFMR() && (doc.m_strLoadAMRFile != name || !doc.m_bShowAMRFile))
        doc.SetModifiedFlag(true);
    doc.m_strLoadAMRFile = name;
    doc.m_bShowAMRFile = 1;
    doc.m_nImageIndex = 0;
    // Rebuilt with the colours of the first slice image, fitted unless the
    // frame is maximised, rendered and drawn.
    if (IDocumentView* view = doc.GetView()) {
        view->RebuildFromDocument(true);
        QWidget* w = view->ViewWidget();
        QWidget* frame = w ? w->parentWidget() : nullptr;
        if (!(frame && frame->isMaximized()))
            view->FitToImageAndFocus();
        view->RenderAndDraw();
    }
    return true;
}

bool DocLinkStimulationProtocol(CGyroluxDoc& doc, const std::string& file)
{
    if (!doc.IsFMR() && !doc.IsVMR())
        return true;
    if (doc.IsVMR() && !doc.m_bVTCLinked && !doc.m_pVTCData) {
        GyMessageBox("ERROR: No VTC file linked for protocol assignment!", MB_OK | MB_ICONERROR);
        return false;
    }
    if (file.empty())
        return true;
    // The name given is read as given (never resolved as a stored name) and
    // linked as the file that holds the link stores names; a protocol that
    // is refused leaves the link as it was.
    const std::string linked = doc.m_strProtocolFile;
    if (!g_hookLinkGivenProtocolFile(doc, gy::AbsolutePath(file))) {
        doc.m_strProtocolFile = linked;
        return false;
    }
    // A functional project's header names the protocol it links.
    if (doc.IsFMR() && doc.m_strProtocolFile != linked)
        doc.SetModifiedFlag(true);
    return true;
}
