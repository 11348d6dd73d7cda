// The whole cortex-based ICA path as a user takes it: the launcher writes
// the parameter file and starts the tool beside the program without waiting;
// the .ica it writes (through a temporary file, so it appears whole) is
// loaded through the overlay dialog, its components are selected and GO
// makes the component map over the volume.
#include "CortexIcaFixture.h"
#include "app/DialogControls.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "statistics/StatisticsRegistration.h"
#include "statistics/ica/CortexBasedICADlg.h"
#include "statistics/ica/OverlayCbICADlg.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(CortexIcaEndToEnd, LaunchedToolsComponentsAreOverlaid)
{
    RegisterStatistics();
    stattest::CortexIcaData data;
    CortexBasedICAValues values;
    values.SetVTCFile(data.vtc);
    ASSERT_EQ(values.strOutputFile, data.output);
    values.strMaskFile = data.mask;
    values.nLastEigenvalue = 4;
    values.nNrOfComponents = 4;
    values.fEpsilon = 1e-6f;
    std::string message;
    ASSERT_TRUE(LaunchCortexBasedICA(values, GY_CBICA_TOOL, data.params, message)) << message;
    // The tool runs on its own; its result appears in one piece.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(data.output); }, 60000))
        << "no .ica from the tool";

    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    ASSERT_TRUE(doc.LoadVTC(data.vtc));
    COverlayCbICADlg dlg(doc);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.ComponentList()->topLevelItemCount(), 0);
    MessageRecorder messages;
    dlg.OnLoadICAMap(data.output);
    ASSERT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(doc.m_bICALoaded, 1);
    ASSERT_EQ(dlg.ComponentList()->topLevelItemCount(), 5);  // four components and the confound
    dlg.findChild<QPushButton*>(gyui::IdName(gy::IDC_OI_SELECT_ALL))->click();
    dlg.findChild<QPushButton*>(gyui::IdName(IDOK))->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(gy::ApplyOverlayCbICA(doc, dlg.m_values));

    ASSERT_NE(doc.m_pMap3D, nullptr);
    EXPECT_EQ(doc.m_nMapType, 1);
    EXPECT_GT(doc.m_fMaxICAValue, 3.0f);  // z-scored sparse sources reach far out
    const std::size_t cells = static_cast<std::size_t>(doc.m_nMapXEnd - doc.m_nMapXStart + 1) *
                              (doc.m_nMapYEnd - doc.m_nMapYStart + 1) * (doc.m_nMapZEnd - doc.m_nMapZStart + 1);
    const std::size_t above = static_cast<std::size_t>(
        std::count_if(doc.m_pMap3D, doc.m_pMap3D + cells, [&](float v) { return v >= doc.m_fMapThresholdMin; }));
    EXPECT_GT(above, 0u);
    EXPECT_LT(above, cells / 2);
}

}  // namespace
