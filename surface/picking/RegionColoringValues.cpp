/*
 * Converts between the model's fields and the form the dialog edits, and keeps the index and
 * colours in range. FromModel makes the copy, the setters change it, and ApplyTo writes it back,
 * leaving out meshColors.
 */
#include "surface/picking/RegionColoringValues.h"

#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/picking/BclFile.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>

RegionColoringValues RegionColoringValues::FromModel(const SurfaceModel& model)
{
    RegionColoringValues v;
    v.deletionMode = model.m_bDeletionMode != 0;
    v.showInDeletionMode = model.m_bShowDeletedInDeletionMode != 0;
    v.showInColoringMode = model.m_bShowDeletedInColoringMode != 0;
    v.showInStandardMode = model.m_bShowDeletedInStandardMode != 0;
    v.fillThrough = model.m_nFillRule == 2;
    v.useBackground = model.m_nFillColorIndex == -1;
    // Stored indices 0-9 are shown as 1-10, so 3 becomes 4; the stored -1 turns into useBackground
    // with index 0.
    v.index = v.useBackground ? 0 : std::clamp(model.m_nFillColorIndex, 0, 9) + 1;
    // The model's array is indexed by component, then patch, and the table the other way round.
    // Fractions are cut off: 0.5 gives 127.
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 6; ++i)
            v.table[k][i] = std::clamp(static_cast<int>(model.m_afPatchColors[i][k] * 255.0f), 0, 255);
    if (const SurfaceMesh* m = model.CurrentMesh())
        for (int i = 0; i < 3; ++i) {
            v.meshColors[i] = ColorComponentTimes255(m->Color1[i]);
            v.meshColors[3 + i] = ColorComponentTimes255(m->Color2[i]);
        }
    return v;
}

void RegionColoringValues::ApplyTo(SurfaceModel& model) const
{
    model.m_bShowDeletedInDeletionMode = showInDeletionMode ? 1 : 0;
    model.m_bShowDeletedInColoringMode = showInColoringMode ? 1 : 0;
    model.m_bShowDeletedInStandardMode = showInStandardMode ? 1 : 0;
    model.m_nFillRule = fillThrough ? 2 : 1;
    model.m_bDeletionMode = deletionMode ? 1 : 0;
    model.m_nFillColorIndex = useBackground ? -1 : std::clamp(index - 1, 0, 9);
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 6; ++i)
            model.m_afPatchColors[i][k] = static_cast<float>(table[k][i]) / 255.0f;
}

const int* RegionColoringValues::Shown() const
{
    // The clamp keeps the row valid even for index 0, which then selects the first patch.
    return useBackground ? meshColors : table[std::clamp(index, 1, 10) - 1];
}

void RegionColoringValues::SetShownValue(int i, int value)
{
    if (useBackground || i < 0 || i >= 6)
        return;
    table[std::clamp(index, 1, 10) - 1][i] = std::clamp(value, 0, 255);
}

void RegionColoringValues::SetIndex(int value)
{
    index = std::clamp(value, 1, 10);
}

void RegionColoringValues::TakeFile(const BackgroundColors& colors)
{
    // 60 is the whole table, 10 patches of 6 values, copied as one contiguous run.
    std::copy(&colors.patch[0][0], &colors.patch[0][0] + 60, &table[0][0]);
    std::copy(colors.mesh, colors.mesh + 6, meshColors);
}
