#include "view2d/render/TalairachGridDrawing.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>
#include <vector>

#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "platform/DIBDraw.h"
#include "view2d/SurfaceLinkHooks.h"
#include "view2d/render/TalairachGrid.h"
#include "view2d/render/ViewDrawing.h"

GyHook<gy::SurfacePatchSet(const CGyroluxDoc& doc)> g_hookSurfacePatches;
GyHook<gy::DipoleBallSet(const CGyroluxDoc& doc)> g_hookSurfaceDipoleBalls;

void DrawSurfacePatchOutlines(const CGyroluxDoc& doc, const gy::VolumeRenderInput& layout, gy::PixelTarget& picture)
{
    std::vector<std::uint8_t> mask;
    if (g_hookSurfacePatches.IsSet()) {
        const gy::SurfacePatchSet patches = g_hookSurfacePatches(doc);
        if (!patches.patches.empty())
            for (int plane = 1; plane <= 3; ++plane)
                gy::DrawPatchOutlines(plane, picture, mask, patches, layout);
    }
    if (g_hookSurfaceDipoleBalls.IsSet()) {
        const gy::DipoleBallSet dipoles = g_hookSurfaceDipoleBalls(doc);
        if (!dipoles.balls.empty())
            for (int plane = 1; plane <= 3; ++plane)
                gy::DrawDipoleBalls(plane, picture, mask, dipoles, layout);
    }
}

void DrawTalairachGrid(const CGyroluxDoc& doc, int enlargedQuadrant, bool tarvixArrangement, CDIB& buffer)
{
    if (!doc.m_bShowFullTalGrid && !doc.m_bShowPartialTalGrid)
        return;
    if (!buffer.GetBits() || buffer.GetWidth() <= 0 || buffer.GetHeight() <= 0)
        return;
    gy::TalairachGridInput in;
    for (int l = 0; l < 8; ++l)
        for (int a = 0; a < 3; ++a)
            in.landmarks[l][a] = doc.m_aLandmarks[l][a];
    in.full = doc.m_bShowFullTalGrid != 0;
    in.layoutZoom = doc.m_nZoomLevel;
    in.dimX = doc.m_nDimX;
    in.dimY = doc.m_nDimY;
    in.dimZ = doc.m_nDimZ;
    in.enlargedQuadrant = enlargedQuadrant;
    in.tarvixArrangement = tarvixArrangement;

    const int zoom = gy::TalairachGridZoom(in.layoutZoom, enlargedQuadrant);
    QFont font(QStringLiteral("arial"));
    font.setPixelSize(gy::TalairachGridCharHeight(zoom));
    font.setWeight(QFont::Bold);
    const QFontMetrics metrics(font);
    in.textHeight = metrics.height();
    in.smallAWidth = metrics.horizontalAdvance(QLatin1Char('a'));

    const std::uint8_t white = gy::NearestColorIndex(buffer, 255, 255, 255);
    const std::uint8_t yellow = gy::NearestColorIndex(buffer, 255, 255, 0);
    const DIBRect whole{0, 0, buffer.GetWidth(), buffer.GetHeight()};
    for (const gy::GridStroke& s : gy::BuildTalairachGrid(in)) {
        if (s.IsText())
            DrawTextIntoDIB(buffer, s.x1, s.y1, QString::fromStdString(s.text), font, yellow);
        else
            gy::DrawClippedLine(buffer, s.x1, s.y1, s.x2, s.y2, white, s.width, whole);
    }
}
