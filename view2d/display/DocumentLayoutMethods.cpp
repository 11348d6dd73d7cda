#include "view2d/display/DocumentLayoutMethods.h"

#include "app/core/FileHelpers.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"

#include <QWidget>

#include <algorithm>
#include <fstream>

namespace {

constexpr int kLmMaxZoom = 10;

}  // namespace

void DocSetLayoutRowsCols(CGyroluxDoc& doc, int rows, int columns)
{
    if (!doc.IsFMR())
        return;
    doc.m_nLayoutRows = std::max(rows, 1);
    doc.m_nLayoutColumns = std::max(columns, 1);
    doc.ApplyLayout();
}

void DocSetZoomLevel(CGyroluxDoc& doc, int zoom)
{
    doc.m_nZoomLevel = std::clamp(zoom, 1, kLmMaxZoom);
    doc.ApplyLayout();
}

bool DocLinkAMRFile(CGyroluxDoc& doc, const std::string& file)
{
    const std::string name = StripCurrentDirectory(file);
    if (name.empty())
        return true;
    if (!std::ifstream(file, std::ios::binary).is_open()) {
        GyMessageBox("ERROR: Can not find referenced .AMR file", MB_OK | MB_ICONERROR);
        return false;
    }
    if (!doc.LoadAMRSlices(file))
        return false;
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
    return doc.ReadProtocolFile(StripCurrentDirectory(file));
}
