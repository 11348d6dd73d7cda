#pragma once
// CSprite: an 8-bit bitmap with a position, a z order and a transparent colour;
// CSpriteList: sprites kept sorted by z order (the document's extra bitmaps).
// Qt-free.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DIB.h"

class CPalette;

class CSprite : public CDIB {
public:
    CSprite() = default;

    // Loads the bitmap from a .bmp file (an empty name asks for one); the
    // transparent colour becomes the index of the top-left pixel. 1 or 0.
    int LoadSprite(const std::string& name);
    // Reads the bitmap from memory (as CDIB::ReadFromMemory) and takes the
    // top-left pixel's index as the transparent colour. 1 or 0.
    int ReadSprite(const uint8_t* data, std::size_t size);

    // Maps the sprite's colours to the palette's entries; the transparent
    // colour follows its pixels. 0 for a null palette.
    int MapColorsToPalette(const CPalette* pPalette);

    // Copies the sprite onto the target at its position, leaving its
    // transparent pixels out.
    void Render(CDIB* pTarget) const;

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetZ() const { return m_z; }
    void SetPosition(int x, int y)
    {
        m_x = x;
        m_y = y;
    }
    void SetZ(int z) { m_z = z; }
    int GetTransparentIndex() const { return m_nTransparent; }
    void SetTransparentIndex(int index) { m_nTransparent = index; }

private:
    void TakeTransparentFromCorner();

    int m_x = 0;
    int m_y = 0;
    int m_z = 50;
    int m_nTransparent = -1;
};

class CSpriteList {
public:
    CSpriteList() = default;
    CSpriteList(const CSpriteList&) = delete;
    CSpriteList& operator=(const CSpriteList&) = delete;

    // Inserts before the first sprite whose z order is at least the new one's,
    // else at the end. The list owns the sprite.
    void InsertByZOrder(std::unique_ptr<CSprite> sprite);
    // Removes a sprite and returns it (null when it is not in the list).
    std::unique_ptr<CSprite> Remove(const CSprite* sprite);
    void RemoveAll() { m_sprites.clear(); }

    int GetCount() const { return static_cast<int>(m_sprites.size()); }
    bool IsEmpty() const { return m_sprites.empty(); }
    CSprite* GetAt(int i) const { return m_sprites[static_cast<std::size_t>(i)].get(); }

    // Renders every sprite in list order (lowest z first) onto the target.
    void RenderAll(CDIB* pTarget) const;

private:
    std::vector<std::unique_ptr<CSprite>> m_sprites;
};
