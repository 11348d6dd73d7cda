/*
 * Turns a device-independent bitmap into the tightly packed RGB picture that the surface window
 * uses as a texture. LoadBitmap drops the old picture, reads the file into a CDIB and has
 * RgbPictureFromDIB convert it. The new picture is stored only after both steps succeed, so a
 * failed load leaves no picture but keeps the former name and mode.
 */
#include "surface/movies/GLTexture.h"

#include "platform/DIB.h"

#include <fstream>

bool RgbPictureFromDIB(const CDIB& dib, SurfacePicture& picture)
{
    const BitmapInfo* info = dib.GetBitmapInfo();
    const std::uint8_t* bits = dib.GetBits();
    const int w = dib.GetWidth(), h = dib.GetHeight();
    if (!info || !bits || w <= 0 || h <= 0)
        return false;
    const int depth = info->bmiHeader.biBitCount;
    if (depth != 8 && depth != 24)
        return false;
    const std::size_t stride = DIBRowBytes(w, depth);
    // Rows lie stride bytes apart including padding: 5 pixels of 24 bits fill 15 bytes but take
    // 16. A shorter buffer would be read past its end.
    if (dib.GetBitsSize() < stride * static_cast<std::size_t>(h))
        return false;
    const int colors = dib.GetNumColors();
    picture.width = w;
    picture.height = h;
    // Zero-filled, so a pixel whose index lies past the colour table stays black.
    picture.rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    for (int y = 0; y < h; ++y) {
        // Both run bottom-up.
        const std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
        std::uint8_t* out = picture.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3;
        for (int x = 0; x < w; ++x, out += 3) {
            if (depth == 24) {
                out[0] = row[3 * x + 2];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x];
            } else if (row[x] < colors) {
                const RGBQuad& q = info->bmiColors[row[x]];
                out[0] = q.rgbRed;
                out[1] = q.rgbGreen;
                out[2] = q.rgbBlue;
            }
        }
    }
    return true;
}

int CGLTexture::LoadBitmap(const std::string& path, int mode)
{
    m_image.reset();
    std::ifstream file(path, std::ios::binary);
    CDIB dib;
    auto picture = std::make_shared<SurfacePicture>();
    if (!file || !dib.Read(file) || !RgbPictureFromDIB(dib, *picture))
        return 0;
    m_name = path;
    m_mode = mode == kGlModulate ? kGlModulate : kGlDecal;
    picture->mode = m_mode;
    m_image = std::move(picture);
    return 1;
}
