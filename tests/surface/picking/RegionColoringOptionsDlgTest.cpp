/*
 * Drives the region colouring dialog through its Qt controls on a surface view with one mesh.
 * Edits land in the dialog's m_values, and ApplyTo carries them to the view after OK. The colour
 * table then goes through LoadColors and SaveColors, to show that a bad file leaves it alone and a
 * good one restores it.
 */
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"
#include "surface/picking/RegionColoringOptionsDlg.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

class RegionColoringOptionsDlgTest : public gytest::SurfaceWindowFixture {};

}  // namespace

TEST_F(RegionColoringOptionsDlgTest, ControlsEditTheTableAndOkStoresIt)
{
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    view->FreeAllMeshes();
    ASSERT_EQ(view->AppendMesh(), 0);
    view->m_nMeshes = 1;
    view->m_nFillColorIndex = 1;
    CRegionColoringOptionsDlg dlg(*view);
    using Dlg = CRegionColoringOptionsDlg;
    auto* index = dlg.findChild<QSpinBox*>(gyui::IdName(Dlg::kFillIndex));
    auto* red = gyui::FindControl<QLineEdit>(&dlg, Dlg::kFirstColorEdit);
    auto* bgnd = gyui::FindControl<QCheckBox>(&dlg, Dlg::kUseBackground);
    auto* coloring = gyui::FindControl<QRadioButton>(&dlg, Dlg::kColoringMode);
    ASSERT_TRUE(index && red && bgnd && coloring);
    // The view counts fill colours from 0 and the dialog from 1, so index 1 is shown as 2.
    EXPECT_EQ(index->value(), 2);
    index->setValue(5);
    red->setText("33");
    // Qt's setText does not emit textEdited, so the signal that typing would cause is sent by
    // hand. Index 5 is table row 4.
    emit red->textEdited("33");
    EXPECT_EQ(dlg.m_values.table[4][0], 33);
    // Background mode locks the index; leaving it must show the red of colour 5 again.
    bgnd->setChecked(true);
    EXPECT_FALSE(index->isEnabled());
    bgnd->setChecked(false);
    EXPECT_EQ(red->text(), "33");
    coloring->setChecked(true);
    dlg.OnOK();
    dlg.m_values.ApplyTo(*view);
    EXPECT_EQ(view->m_bDeletionMode, 0);
    EXPECT_EQ(view->m_nFillColorIndex, 4);
    EXPECT_FLOAT_EQ(view->m_afPatchColors[0][4], 33 / 255.0f);

    // A short file is refused with a message and the table stays.
    const auto dir = std::filesystem::temp_directory_path() / ("gy_rco_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string bad = (dir / "short.bcl").string();
    std::ofstream(bad) << "BCLversion: 1.0\nNrOfConvexConcaveColors: 11\n\n1 2 3\n";
    MessageRecorder messages;
    EXPECT_FALSE(dlg.LoadColors(bad));
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(dlg.m_values.table[4][0], 33);
    // Save and load give the same table back.
    const std::string good = (dir / "colors.bcl").string();
    ASSERT_TRUE(dlg.SaveColors(good));
    // Overwrite the entry so that the 33 below can only come from the file.
    dlg.m_values.table[4][0] = 0;
    ASSERT_TRUE(dlg.LoadColors(good));
    EXPECT_EQ(dlg.m_values.table[4][0], 33);
    std::filesystem::remove_all(dir);
}
