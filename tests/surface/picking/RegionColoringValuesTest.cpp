/*
 * Checks the values behind the region colouring dialog without opening it: FromModel reads the
 * model's settings, the setters edit that copy and ApplyTo writes it back. Colours are 0 to 255
 * here and 0 to 1 in the model, and the array indices are swapped: table[colour][channel] against
 * m_afPatchColors[channel][colour].
 */
#include "surface/picking/BclFile.h"
#include "surface/picking/RegionColoringValues.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

TEST(RegionColoringValues, OpeningAndOkCarryTheWindowSettings)
{
    SurfaceModel model;
    ASSERT_EQ(model.AppendMesh(), 0);
    model.m_bDeletionMode = 0;
    model.m_nFillColorIndex = 3;
    model.m_nFillRule = 1;
    model.m_bShowDeletedInColoringMode = 1;
    model.m_afPatchColors[2][3] = 0.5f;
    RegionColoringValues v = RegionColoringValues::FromModel(model);
    EXPECT_FALSE(v.deletionMode);
    EXPECT_FALSE(v.fillThrough);
    EXPECT_EQ(v.index, 4);
    EXPECT_EQ(v.Shown()[2], 127);  // 0.5 x 255 truncated
    v.SetShownValue(0, 300);       // clamped
    EXPECT_EQ(v.table[3][0], 255);
    v.SetIndex(12);
    EXPECT_EQ(v.index, 10);
    v.fillThrough = true;
    v.ApplyTo(model);
    // Rule 1 was read as fillThrough false; true is written back as rule 2.
    EXPECT_EQ(model.m_nFillRule, 2);
    EXPECT_EQ(model.m_nFillColorIndex, 9);
    EXPECT_EQ(model.m_afPatchColors[0][3], 1.0f);
    EXPECT_EQ(model.m_bShowDeletedInColoringMode, 1);
}

TEST(RegionColoringValues, BackgroundColoursAreShownButNeverStored)
{
    SurfaceModel model;
    ASSERT_EQ(model.AppendMesh(), 0);
    model.m_nFillColorIndex = -1;
    SurfaceMesh& mesh = *model.CurrentMesh();
    // Color1 supplies shown values 0 to 2 and Color2 values 3 to 5, so Color2[2] = 0.2 appears as
    // Shown()[5] = 51.
    mesh.Color1[0] = 1.0f;
    mesh.Color2[2] = 0.2f;
    RegionColoringValues v = RegionColoringValues::FromModel(model);
    EXPECT_TRUE(v.useBackground);
    EXPECT_EQ(v.index, 0);
    EXPECT_EQ(v.Shown()[0], 255);
    EXPECT_EQ(v.Shown()[5], 51);
    const RegionColoringValues before = v;
    v.SetShownValue(0, 7);
    EXPECT_EQ(v.meshColors[0], 255);
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v.table[k][i], before.table[k][i]);
    v.ApplyTo(model);
    EXPECT_EQ(model.m_nFillColorIndex, -1);
    BackgroundColors file;
    file.patch[9][5] = 42;
    file.mesh[1] = 17;
    v.TakeFile(file);
    EXPECT_EQ(v.table[9][5], 42);
    // Background mode is still on, so the mesh colour from the file is shown, not a table row.
    EXPECT_EQ(v.Shown()[1], 17);
}
