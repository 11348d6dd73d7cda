// Sprites: z order of the list and drawing without the transparent colour.

#include "platform/Sprite.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

int Px(const CDIB& d, int x, int y)
{
    const uint8_t* p = d.GetPixelAddress(x, y);
    return p ? *p : -1;
}

}  // namespace

TEST(Sprites, ZOrderAndTransparentRendering)
{
    // Why: sprites are kept sorted by z order and drawn without their transparent colour.
    CSpriteList list;
    auto make = [](int z, int x) {
        auto s = std::make_unique<CSprite>();
        s->CreateImage(2, 2);
        s->Fill(static_cast<uint8_t>(100 + z));
        *s->GetPixelAddress(0, 0) = 7;
        s->SetTransparentIndex(7);
        s->SetZ(z);
        s->SetPosition(x, 0);
        return s;
    };
    list.InsertByZOrder(make(50, 0));
    list.InsertByZOrder(make(10, 1));
    list.InsertByZOrder(make(50, 2));
    list.InsertByZOrder(make(90, 3));
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetAt(0)->GetZ(), 10);
    EXPECT_EQ(list.GetAt(1)->GetX(), 2);  // inserted before the first sprite of equal z
    EXPECT_EQ(list.GetAt(2)->GetX(), 0);
    EXPECT_EQ(list.GetAt(3)->GetZ(), 90);

    CDIB target;
    target.CreateImage(6, 2);
    target.Fill(1);
    list.RenderAll(&target);
    EXPECT_EQ(Px(target, 0, 0), 1);    // transparent corner of the first sprite at x 0
    EXPECT_EQ(Px(target, 1, 0), 150);  // corner of the z 10 sprite is transparent, the later z 50 one paints
    EXPECT_EQ(Px(target, 2, 0), 110);
    EXPECT_EQ(Px(target, 1, 1), 150);
    EXPECT_EQ(Px(target, 4, 1), 190);
    auto removed = list.Remove(list.GetAt(0));
    ASSERT_TRUE(removed);
    EXPECT_EQ(list.GetCount(), 3);
}
