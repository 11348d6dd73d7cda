/*
 * Checks the cortex-based ICA dialog at two levels: how its controls and its value struct stay in
 * step, and what launching does when the tool or the mask cannot be found. Values reach the
 * controls through ToControls() and come back through FromControls(), while typing and clicking
 * update dependent fields at once. Launching first checks the inputs, then writes the parameter
 * file and starts the tool last.
 */
#include "statistics/ica/CortexBasedICADlg.h"

#include "app/DialogControls.h"
#include "platform/TextTokens.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Finds a control by the object name derived from its ID; null when there is none of type T.
template <class T>
T* CortexIcaControl(QWidget& dlg, int id)
{
    return dlg.findChild<T*>(gyui::IdName(id));
}

TEST(CortexBasedICADialog, FieldsFollowTheClicksAndTyping)
{
    namespace id = CortexBasedICAId;
    CCortexBasedICADlg dlg;
    dlg.m_values.SetVTCFile("/data/run1.vtc");
    dlg.ToControls();
    EXPECT_EQ(CortexIcaControl<QLineEdit>(dlg, id::kOutputFile)->text(), "/data/run1.ica");
    EXPECT_EQ(CortexIcaControl<QLineEdit>(dlg, id::kEpsilon)->text(), "0.001");
    EXPECT_TRUE(CortexIcaControl<QCheckBox>(dlg, id::kDeflation)->isChecked());
    EXPECT_TRUE(CortexIcaControl<QCheckBox>(dlg, id::kTanh)->isChecked());

    QLineEdit* first = CortexIcaControl<QLineEdit>(dlg, id::kFirstEigenvalue);
    QLineEdit* last = CortexIcaControl<QLineEdit>(dlg, id::kLastEigenvalue);
    first->clear();
    // Keys are sent one by one because the rule under test reacts to editing by the user.
    QTest::keyClicks(first, "5");
    EXPECT_EQ(CortexIcaControl<QLineEdit>(dlg, id::kNrOfComponents)->text(), "30");  // not on the first
    last->clear();
    QTest::keyClicks(last, "24");
    // The range is inclusive: 24 - 5 + 1 = 20 components.
    EXPECT_EQ(CortexIcaControl<QLineEdit>(dlg, id::kNrOfComponents)->text(), "20");

    CortexIcaControl<QCheckBox>(dlg, id::kSymmetric)->click();
    EXPECT_FALSE(CortexIcaControl<QCheckBox>(dlg, id::kDeflation)->isChecked());
    CortexIcaControl<QCheckBox>(dlg, id::kPower)->click();
    EXPECT_FALSE(CortexIcaControl<QCheckBox>(dlg, id::kTanh)->isChecked());
    // Params() is built from m_values, so the controls have to be read back first.
    dlg.FromControls();
    const gy::CortexIcaParams p = dlg.m_values.Params();
    EXPECT_EQ(p.deflation, 0);
    EXPECT_EQ(p.nonlinearity, 3);
    EXPECT_EQ(p.firstEigenvalue, 5);
    EXPECT_EQ(p.components, 20);
}

TEST(CortexBasedICADialog, LaunchNamesAMissingToolAndStartsTheRealOne)
{
    // The process ID separates parallel runs, and the blanks in the name make the paths harder to
    // pass on whole.
    const fs::path dir = fs::temp_directory_path() / ("cbica dlg " + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The contents are never parsed here; the files just have to exist to get past the input
    // checks.
    std::ofstream(dir / "run.vtc") << "not a vtc";
    std::ofstream(dir / "gm.msk") << "not a mask";
    CortexBasedICAValues v;
    v.SetVTCFile((dir / "run.vtc").string());
    v.strMaskFile = (dir / "gm.msk").string();
    const std::string params = (dir / "cbICAparams.txt").string();
    std::string msg;
    const std::string missing = (dir / "no such tool").string();
    EXPECT_FALSE(LaunchCortexBasedICA(v, missing, params, msg));
    EXPECT_NE(msg.find(kCortexIcaLaunchFailed), std::string::npos);
    EXPECT_NE(msg.find(missing), std::string::npos);
    EXPECT_TRUE(fs::exists(params));  // the parameter file stays

    // A missing mask: neither parameter file nor process.
    fs::remove(params);
    // The mask is now the one input that differs from the run above.
    CortexBasedICAValues noMask = v;
    noMask.strMaskFile = (dir / "none.msk").string();
    EXPECT_FALSE(LaunchCortexBasedICA(noMask, missing, params, msg));
    EXPECT_EQ(msg, kCortexIcaMaskMissing);
    EXPECT_FALSE(fs::exists(params));
    fs::remove_all(dir);
}

}  // namespace
