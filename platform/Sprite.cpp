/*
 * Ties a bitmap's transparent index to its top-left pixel and keeps sprites in drawing order.
 * Loading and palette mapping take the index from that pixel once the new pixels are in place. The
 * list sorts only on insertion, so a later SetZ does not move a sprite already in it.
 */
#include "platform/Sprite.h"

#include <algorithm>

void CSprite::TakeTransparentFromCorner()
{
    const uint8_t* p = GetPixelAddress(0, 0);
    m_nTransparent = p ? *p : -1;
}

int CSprite::LoadSprite(const std::string& name)
{
    if (!Load(name))
        return 0;
    TakeTransparentFromCorner();
    return 1;
}

int CSprite::ReadSprite(const uint8_t* data, std::size_t size)
{
    if (!ReadFromMemory(data, size))
        return 0;
    TakeTransparentFromCorner();
    return 1;
}

int CSprite::MapColorsToPalette(const CPalette* pPalette)
{
    if (!pPalette)
        return 0;
    if (!CDIB::MapColorsToPalette(pPalette))
        return 0;
    // Mapping rewrites the pixels' indices, so the old index no longer fits; a negative one, no
    // transparency, stays.
    if (m_nTransparent >= 0)
        TakeTransparentFromCorner();
    return 1;
}

void CSprite::Render(CDIB* pTarget) const
{
    if (!pTarget)
        return;
    CopyTo(pTarget, m_x, m_y, GetWidth(), GetHeight(), 0, 0, m_nTransparent);
}

void CSpriteList::InsertByZOrder(std::unique_ptr<CSprite> sprite)
{
    if (!sprite)
        return;
    const int z = sprite->GetZ();
    // Among equals the new sprite comes first and is drawn beneath: 50 put into 10, 50, 70 lands
    // second.
    auto it = std::find_if(m_sprites.begin(), m_sprites.end(),
                           [z](const std::unique_ptr<CSprite>& s) { return s->GetZ() >= z; });
    m_sprites.insert(it, std::move(sprite));
}

std::unique_ptr<CSprite> CSpriteList::Remove(const CSprite* sprite)
{
    auto it = std::find_if(m_sprites.begin(), m_sprites.end(),
                           [sprite](const std::unique_ptr<CSprite>& s) { return s.get() == sprite; });
    if (it == m_sprites.end())
        return nullptr;
    std::unique_ptr<CSprite> out = std::move(*it);
    m_sprites.erase(it);
    return out;
}

void CSpriteList::RenderAll(CDIB* pTarget) const
{
    for (const auto& s : m_sprites)
        s->Render(pTarget);
}
