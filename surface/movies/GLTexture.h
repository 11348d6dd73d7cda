#pragma once
// CGLTexture: one RGB picture loaded from a .bmp file (through the program's
// own bitmap reader) for the surface window's texture, rows bottom-up,
// tightly packed red, green, blue. The surface scene uploads it at every
// frame. Qt- and GL-free.

#include "surface/window/SurfaceModel.h"

#include <memory>
#include <string>

class CDIB;

inline constexpr int kGlModulate = 0x2100;
inline constexpr int kGlDecal = 0x2101;

// The RGB picture of an 8-bit (colour table) or 24-bit bitmap; false for
// other depths or a bitmap without pixels.
bool RgbPictureFromDIB(const CDIB& dib, SurfacePicture& picture);

class CGLTexture {
public:
    CGLTexture() = default;

    // Frees the old picture and reads the file. 0 when it is no readable
    // 8- or 24-bit bitmap (the texture then has no picture); 1 with name =
    // path and the mode GL_MODULATE when asked for, else GL_DECAL.
    int LoadBitmap(const std::string& path, int mode);

    const std::string& Name() const { return m_name; }
    int Mode() const { return m_mode; }
    // The picture (null without one).
    const std::shared_ptr<SurfacePicture>& Image() const { return m_image; }

private:
    std::string m_name = "None";
    std::shared_ptr<SurfacePicture> m_image;
    int m_mode = kGlDecal;
};
