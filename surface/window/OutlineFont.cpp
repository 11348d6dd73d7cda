/*
 * Turns a font face into 256 consecutive OpenGL display lists, so that text is drawn by calling
 * the lists at base plus character code. For 3D text, each glyph's outline polygons are scaled to
 * ems, triangulated by the GLU tessellator through callbacks that fill a local buffer, and
 * recorded as front face, back face and sides. For 2D text, each glyph is painted into a grey
 * image and packed into bits for glBitmap. Both creators need a current context, clear old GL
 * errors first and return either a complete block or 0.
 */
#include "surface/window/OutlineFont.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTransform>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The triangles the tessellator hands back for one glyph.
struct OfnTessellation {
    std::vector<double> vertices;  // x, y, z of every corner, three corners a triangle
    // Points the tessellator creates itself, for instance where contours cross. Each has its own
    // buffer, so the address handed back in OfnCombine stays valid even when the outer vector
    // grows.
    std::vector<std::vector<double>> combined;
};

// Nothing to record at the start or end of a primitive: separate triangles can simply be strung
// together in one list.
void OfnBegin(GLenum, void*) {}
void OfnEnd(void*) {}
void OfnEdgeFlag(GLboolean, void*) {}  // its presence makes the tessellator give triangles only

// The vertex pointer is the one given to gluTessVertex or the one OfnCombine returned; both point
// to three doubles, which are copied here.
void OfnVertex(void* vertex, void* data)
{
    auto* t = static_cast<OfnTessellation*>(data);
    const auto* v = static_cast<const double*>(vertex);
    t->vertices.insert(t->vertices.end(), {v[0], v[1], v[2]});
}

// The pointer stored in out comes back later through OfnVertex, so its three doubles must live
// until gluTessEndPolygon returns. The weights are ignored because a corner carries nothing but
// its position.
void OfnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    auto* t = static_cast<OfnTessellation*>(data);
    t->combined.push_back({coords[0], coords[1], coords[2]});
    *out = t->combined.back().data();
}

void OfnError(GLenum, void*) {}

using OfnCallback = void (*)();

// The outlines of a glyph as closed polygons in ems (y up).
std::vector<QPolygonF> OfnGlyphOutlines(const QFont& font, QChar ch, qreal em)
{
    // The text is laid with its baseline at y = 0. Qt's y runs downwards, so the negative scale
    // turns it up: with em = 64 the pixel point (32, -64) becomes (0.5, 1).
    QPainterPath path;
    path.addText(QPointF(0, 0), font, QString(ch));
    QTransform flip;
    flip.scale(1.0 / em, -1.0 / em);
    const QList<QPolygonF> polygons = path.toSubpathPolygons(flip);
    return std::vector<QPolygonF>(polygons.begin(), polygons.end());
}

// Adds the triangles of all outlines to out as one polygon, so that inner contours can cut holes
// into outer ones. Without a tessellator, out stays as it was.
void OfnTessellate(const std::vector<QPolygonF>& outlines, OfnTessellation& out)
{
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<OfnCallback>(&OfnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<OfnCallback>(&OfnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<OfnCallback>(&OfnEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<OfnCallback>(&OfnEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<OfnCallback>(&OfnCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<OfnCallback>(&OfnError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // The fixed normal makes the triangles come out counter-clockwise seen from +z, which
    // OfnEmitGlyph relies on for both faces.
    gluTessNormal(tess, 0, 0, 1);
    // All coordinates get their storage before the first vertex is passed, because the tessellator
    // keeps the pointers until gluTessEndPolygon.
    std::vector<std::vector<double>> points;
    for (const QPolygonF& polygon : outlines)
        points.emplace_back(static_cast<std::size_t>(polygon.size()) * 3);
    out.combined.reserve(4096);
    gluTessBeginPolygon(tess, &out);
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        gluTessBeginContour(tess);
        const QPolygonF& polygon = outlines[i];
        for (int k = 0; k < polygon.size(); ++k) {
            double* p = &points[i][static_cast<std::size_t>(k) * 3];
            p[0] = polygon[k].x();
            p[1] = polygon[k].y();
            p[2] = 0.0;
            // The first p gives the position, the second is the pointer that OfnVertex receives.
            gluTessVertex(tess, p, p);
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
}

// The signed area of a polygon (positive: counter-clockwise).
double OfnArea(const QPolygonF& p)
{
    // Shoelace sum, with the index wrapping to close the polygon. The unit square (0,0), (1,0),
    // (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, so its area is 1.
    double a = 0;
    for (int i = 0; i < p.size(); ++i) {
        const QPointF& u = p[i];
        const QPointF& v = p[(i + 1) % p.size()];
        a += u.x() * v.y() - v.x() * u.y();
    }
    return a / 2;
}

// Has to run between glNewList and glEndList, so that its drawing is recorded rather than shown.
void OfnEmitGlyph(const std::vector<QPolygonF>& outlines, float extrusion)
{
    OfnTessellation t;
    OfnTessellate(outlines, t);
    const std::size_t corners = t.vertices.size() / 3;
    glBegin(GL_TRIANGLES);
    // Front face at z = 0, counter-clockwise seen from +z.
    glNormal3f(0, 0, 1);
    for (std::size_t c = 0; c + 2 < corners; c += 3) {
        for (std::size_t k = 0; k < 3; ++k)
            glVertex3d(t.vertices[3 * (c + k)], t.vertices[3 * (c + k) + 1], 0.0);
    }
    // Back face at z = -extrusion, the other way round.
    glNormal3f(0, 0, -1);
    for (std::size_t c = 0; c + 2 < corners; c += 3) {
        // Takes the corners as 2, 1, 0; testing before the decrement ends the loop although the
        // unsigned k cannot go below 0.
        for (std::size_t k = 3; k-- > 0;)
            glVertex3d(t.vertices[3 * (c + k)], t.vertices[3 * (c + k) + 1], -extrusion);
    }
    glEnd();
    // The sides: one quad per outline edge, facing outwards.
    glBegin(GL_QUADS);
    for (const QPolygonF& polygon : outlines) {
        const bool ccw = OfnArea(polygon) > 0;
        const int n = polygon.size();
        for (int i = 0; i < n; ++i) {
            QPointF a = polygon[i], b = polygon[(i + 1) % n];
            if (!ccw)
                std::swap(a, b);
            const double dx = b.x() - a.x(), dy = b.y() - a.y();
            // Two equal neighbouring corners, such as a closing point that repeats the first, give
            // length 0; dividing by it would spoil the normal.
            const double len = std::sqrt(dx * dx + dy * dy);
            if (len <= 0)
                continue;
            // The edge direction turned a quarter clockwise: the bottom edge (0,0) to (1,0) of a
            // counter-clockwise square gets (0,-1).
            glNormal3d(dy / len, -dx / len, 0);
            glVertex3d(a.x(), a.y(), 0.0);
            glVertex3d(a.x(), a.y(), -extrusion);
            glVertex3d(b.x(), b.y(), -extrusion);
            glVertex3d(b.x(), b.y(), 0.0);
        }
    }
    glEnd();
}

}  // namespace

std::uint32_t CreateOutlineFontLists(const std::string& faceName, float extrusion)
{
    if (faceName.empty())
        return 0;
    // Old errors are drained so that the check at the end sees only those raised here.
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLuint base = glGenLists(256);
    if (base == 0)
        return 0;
    // Glyphs are taken at this pixel size, and outlines and advances are divided by it, which
    // leaves ems.
    constexpr qreal kEm = 64.0;
    QFont font(QString::fromStdString(faceName));
    font.setPixelSize(static_cast<int>(kEm));
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferOutline);
    const QFontMetricsF metrics(font);
    for (int c = 0; c < 256; ++c) {
        const QChar ch = QChar::fromLatin1(static_cast<char>(c));
        glNewList(base + static_cast<GLuint>(c), GL_COMPILE);
        // Codes 0 to 31 and 127 to 159 are control characters and get no shape, yet their lists
        // exist, so any byte can be called.
        if (c >= 32 && ch.isPrint())
            OfnEmitGlyph(OfnGlyphOutlines(font, ch, kEm), extrusion);
        // Recorded in the list, so each call moves the modelview matrix on: an advance of 32
        // pixels becomes 0.5 em.
        glTranslated(c >= 32 ? metrics.horizontalAdvance(ch) / kEm : 0.0, 0.0, 0.0);
        glEndList();
    }
    if (glGetError() != GL_NO_ERROR) {
        glDeleteLists(base, 256);
        return 0;
    }
    return base;
}

// Serves the blocks of both creators, as each holds 256 lists; the 0 of a failed creation is
// ignored.
void DeleteFontLists(std::uint32_t base)
{
    if (base != 0)
        glDeleteLists(base, 256);
}

std::uint32_t CreateBitmapFontLists(const std::string& faceName, int pixelSize)
{
    if (faceName.empty() || pixelSize <= 0)
        return 0;
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLuint base = glGenLists(256);
    if (base == 0)
        return 0;
    QFont font(QString::fromStdString(faceName));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    const int height = metrics.height();
    const int descent = metrics.descent();
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The rows below are packed without padding. With an alignment of 4, GL would take a 2-byte
    // row as 4 bytes and read past the buffer. The caller's setting is put back after the loop.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<GLubyte> bits;
    for (int c = 0; c < 256; ++c) {
        const QChar ch = QChar::fromLatin1(static_cast<char>(c));
        const int advance = c >= 32 && ch.isPrint() ? metrics.horizontalAdvance(ch) : 0;
        // A character without an advance still gets a blank image one pixel wide, since an image
        // of width 0 would be null.
        const int width = std::max(1, advance);
        // The glyph drawn white on black, then packed into rows of bits from
        // the bottom row up, as glBitmap takes them.
        QImage glyph(width, height, QImage::Format_Grayscale8);
        glyph.fill(0);
        if (advance > 0) {
            QPainter painter(&glyph);
            painter.setFont(font);
            painter.setPen(Qt::white);
            // The baseline lies descent pixels above the image's bottom, and glBitmap gets the
            // same descent as its origin, so the baseline lands on the raster position.
            painter.drawText(0, height - descent, QString(ch));
        }
        const int rowBytes = (width + 7) / 8;
        bits.assign(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const uchar* line = glyph.constScanLine(height - 1 - y);
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the row's byte 1. Pixels
            // from 128 up count as set.
            for (int x = 0; x < width; ++x)
                if (line[x] >= 128)
                    bits[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<GLubyte>(0x80 >> (x % 8));
        }
        // glBitmap copies the bits while the list is compiled, so one buffer can serve all
        // characters.
        glNewList(base + static_cast<GLuint>(c), GL_COMPILE);
        glBitmap(width, height, 0.0f, static_cast<GLfloat>(descent), static_cast<GLfloat>(advance), 0.0f, bits.data());
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteLists(base, 256);
        return 0;
    }
    return base;
}
