/*
 * Converts bitmap pixels into a QImage for painting and, in the other direction, stamps text
 * painted by Qt into palette indices. CDIB::Draw goes through DIBToQImage and takes its null image
 * as nothing to draw. DrawTextIntoDIB paints into a temporary mask and then writes through
 * CDIB::SetPixel, so text lands in the bitmap's own pixels.
 */
#include "platform/DIBDraw.h"

#include <QFontMetrics>
#include <QPainter>
#include <cstring>

#include "platform/DIB.h"

QImage DIBToQImage(const CDIB& dib)
{
    const BitmapInfo* info = dib.GetBitmapInfo();
    if (!info || !dib.GetBits())
        return QImage();
    const int w = dib.GetWidth();
    const int h = dib.GetHeight();
    const int bitCount = info->bmiHeader.biBitCount;
    const std::size_t stride = dib.GetStride();
    // All rows must fit in the pixel block before one is read: 5 x 3 pixels at 8 bits have a
    // stride of 8 and need 24 bytes.
    if (w <= 0 || h <= 0 || stride * static_cast<std::size_t>(h) > dib.GetBitsSize())
        return QImage();
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(info->bmiColors[i].rgbRed, info->bmiColors[i].rgbGreen, info->bmiColors[i].rgbBlue);

    // Rows are stored bottom-up: source row r of the image is memory row h-1-r.
    auto row = [&](int y) { return dib.GetBits() + static_cast<std::size_t>(h - 1 - y) * stride; };
    if (bitCount == 8 || bitCount == 4 || bitCount == 1) {
        QImage image(w, h, QImage::Format_Indexed8);
        image.setColorTable(table);
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = row(y);
            uchar* dst = image.scanLine(y);
            if (bitCount == 8) {
                // Copies w bytes, not the stride, because QImage pads its scan lines independently
                // of the bitmap.
                std::memcpy(dst, src, static_cast<std::size_t>(w));
            } else if (bitCount == 4) {
                for (int x = 0; x < w; ++x)
                    dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
            } else {
                // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by
                // 5.
                for (int x = 0; x < w; ++x)
                    dst[x] = (src[x / 8] >> (7 - (x & 7))) & 1;
            }
        }
        return image;
    }
    if (bitCount == 24 || bitCount == 32) {
        QImage image(w, h, QImage::Format_RGB32);
        const int step = bitCount / 8;
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = row(y);
            QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                dst[x] = qRgb(src[x * step + 2], src[x * step + 1], src[x * step]);
        }
        return image;
    }
    return QImage();
}

int CDIB::Draw(QPainter* pDC, int x, int y) const
{
    if (!pDC)
        return 0;
    const QImage image = DIBToQImage(*this);
    if (image.isNull())
        return 0;
    pDC->drawImage(QPoint(x, y), image);
    return 1;
}

int DrawTextIntoDIB(CDIB& dib, int x, int y, const QString& text, const QFont& font, uint8_t index)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    if (width <= 0 || height <= 0)
        return 0;
    QImage mask(width, height, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        // This scope ends the painter before the mask is read.
        QPainter painter(&mask);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop, text);
    }
    for (int row = 0; row < height; ++row) {
        const uchar* m = mask.constScanLine(row);
        // Palette indices cannot blend, so antialiased edges are cut at 128 of 255.
        for (int col = 0; col < width; ++col)
            if (m[col] >= 128)
                dib.SetPixel(x + col, y + row, index);
    }
    return width;
}
