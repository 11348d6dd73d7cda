// Drawing with the mouse from the Segmentation page on a shown volume: the
// page's "Enable" hands the value and brush to the 2D view, a click in the
// view paints the voxels under the brush, and "Reload all" takes them back
// from the document's file.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "view2d/ViewToolsFixture.h"
#include "volume/tools/3DPropertyFrame.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/VolumeRegistration.h"
#include "volume/tools/VolumeToolsValues.h"

namespace {

using namespace viewtools;
namespace id = gy::SegmentationPageId;

TEST(SegmentationDrawing, TheBrushPaintsAndReloadAllRestores)
{
    RegisterVolume();
    ShownVolume v;
    OnOptions3DVolumeTools(*v.doc);
    C3DPropertySheet* sheet = VolumeToolsSheet(*v.doc);
    ASSERT_NE(sheet, nullptr);
    // The tools show the planes' letters, drawn in the machine's fonts at a
    // size no test can foresee: they go, so that no text covers the voxels
    // the view is sampled at.
    auto* letters = sheet->findChild<QCheckBox*>(QString::number(gy::CoordsPageId::kRefLabels));
    ASSERT_NE(letters, nullptr);
    if (letters->isChecked())
        letters->click();
    ASSERT_EQ(v.doc->m_bShowRefLabels, 0);
    sheet->ActivateTab(gy::kTabSegmentation);
    auto edit = [&](int c) { return sheet->findChild<QLineEdit*>(QString::number(c)); };
    ASSERT_NE(edit(id::kNewValue), nullptr);
    edit(id::kNewValue)->setText("230");
    edit(id::kBrushSize)->setText("2");
    auto* enable = sheet->findChild<QCheckBox*>(QString::number(id::kEnableDrawing));
    ASSERT_NE(enable, nullptr);
    enable->click();
    ASSERT_EQ(v.doc->m_bDrawWithMouse, 1);
    EXPECT_EQ(v.doc->m_nDrawValue, 230);
    EXPECT_EQ(v.doc->m_nDrawSize, 2);

    // A click on voxel (25, 12) of the sagittal plane (z = 10) paints the 3 x 3 x 3 brush.
    Click(v.view, QPoint(25, 12));
    for (int z = 0; z < kZ; ++z)
        for (int y = 0; y < kY; ++y)
            for (int x = 0; x < kX; ++x) {
                const bool brush = x >= 24 && x <= 26 && y >= 11 && y <= 13 && z >= 9 && z <= 11;
                ASSERT_EQ(v.Voxel(x, y, z), brush ? 230 : Anatomy(x, y, z)) << x << "," << y << "," << z;
            }
    EXPECT_EQ(v.BufferAt(24, 11), 230);  // off the slice lines through the cursor

    // "Reload all" takes every voxel back from the file the document was
    // opened from, once the question to save the painted voxels is answered
    // No; the volume is its file again.
    auto* reload = sheet->findChild<QPushButton*>(QString::number(id::kReloadAll));
    ASSERT_NE(reload, nullptr);
    ASSERT_TRUE(v.doc->IsModified());
    MessageRecorder answers;
    answers.Answer(IDNO);
    reload->click();
    EXPECT_TRUE(answers.Has("Save changes to ")) << answers.LastText();
    EXPECT_FALSE(v.doc->IsModified());
    for (int z = 0; z < kZ; ++z)
        for (int y = 0; y < kY; ++y)
            for (int x = 0; x < kX; ++x)
                ASSERT_EQ(v.Voxel(x, y, z), Anatomy(x, y, z)) << x << "," << y << "," << z;
    EXPECT_EQ(v.BufferAt(24, 11), Anatomy(24, 11, 10));  // the view shows the volume again

    // Switched off, a click only moves the cursor.
    enable->click();
    EXPECT_EQ(v.doc->m_bDrawWithMouse, 0);
    Click(v.view, QPoint(25, 12));
    EXPECT_EQ(v.Voxel(25, 12, 10), Anatomy(25, 12, 10));
}

}  // namespace
