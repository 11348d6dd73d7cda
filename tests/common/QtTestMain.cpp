// Entry point of the Qt test programs: one QApplication for all tests, the
// program's settings kept in a temporary folder so tests never touch the
// user's own. Child processes (death tests) inherit the folder through
// GY_TEST_SETTINGS_DIR, so a test can read what its child saved.
#include "platform/NumberLocale.h"
#include "platform/QtProfile.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Opening a document makes its folder the current one; each test gets back
// the folder it started in, so that a test whose temporary folder is gone
// does not leave the next test of the same process in a deleted folder.
class KeepCurrentFolder : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::error_code ec;
        m_folder = std::filesystem::current_path(ec);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::current_path(m_folder, ec);
    }
    std::filesystem::path m_folder;
};

}  // namespace

int main(int argc, char** argv)
{
    // Listing the tests (CTest's discovery) needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new KeepCurrentFolder);
    QStandardPaths::setTestModeEnabled(true);
    std::unique_ptr<QTemporaryDir> ownDir;
    QString settingsPath = qEnvironmentVariable("GY_TEST_SETTINGS_DIR");
    if (settingsPath.isEmpty()) {
        ownDir = std::make_unique<QTemporaryDir>();
        settingsPath = ownDir->path();
        qputenv("GY_TEST_SETTINGS_DIR", settingsPath.toLocal8Bit());
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsPath);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPath);
    QApplication app(argc, argv);
    // The application object took the user's locale; numbers keep their
    // decimal point, as the program's start-up makes them.
    UseDecimalPointForNumbers();
    const int result = RUN_ALL_TESTS();
    // The raster painter and the image conversions hand work to the global
    // thread pool; its threads are ended here, while the application still
    // stands, not by the exit handlers after it is gone.
    QThreadPool::globalInstance()->waitForDone();
    // The program's profile is written now, into the settings folder, and not
    // by its destructor after the folder has been removed (which made the
    // folder again, left behind in the temporary folder).
    SetAppProfileOverride(nullptr);
    GetAppProfile().Flush();
    return result;
}
