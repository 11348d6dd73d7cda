// The program itself, run without a display, as clients of its session bus
// drive it: an Exit called from outside keeps the unsaved work.
#include "ProgramOnBus.h"
#include "common/FileBytes.h"
#include "common/PrivateBus.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 16;

// A small volume in the plain .vmr layout: three 16-bit sizes, then the
// voxels, each 40.
void WriteBusTestVolume(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 3; ++i) {
        const char size[2] = {static_cast<char>(kSide), 0};
        out.write(size, 2);
    }
    const std::vector<char> voxels(static_cast<std::size_t>(kSide) * kSide * kSide, 40);
    out.write(voxels.data(), static_cast<std::streamsize>(voxels.size()));
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

const QString kApp = QStringLiteral("/com/sulcanet/Gyrolux/Application");
const QString kIApp = QStringLiteral("com.sulcanet.Gyrolux.IApplication");

bool Serves(const gytest::PrivateBus& bus)
{
    return gytest::WaitFor([&] { return bus.Call(kApp, kIApp + QStringLiteral(".GetTime")).code == 0; }, 60000);
}

} // namespace

TEST(BusClientApp, ExitFromAClientWithNobodyAtTheScreenKeepsTheUnsavedWork)
{
    // Why: Exit called by a bus client with nobody at the screen answered "No" to the save question and ended:
    // the edited volume's changes were gone, where a SIGTERM keeps them in a copy. They are kept as at SIGTERM,
    // named on standard error and at the next start; the file itself is not written.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    gytest::PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    const std::string head = dir.filePath(QStringLiteral("head.vmr")).toStdString();
    WriteBusTestVolume(head);
    DesktopProgram program(dir, bus.Address());
    QProcess* first = program.Start({});
    ASSERT_TRUE(Serves(bus)) << "the program does not answer";

    gytest::ClientResult r =
        bus.Call(kApp, kIApp + QStringLiteral(".OpenDocument"), {QStringLiteral("'") + QString::fromStdString(head) + "'"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString doc = QStringLiteral("/com/sulcanet/Gyrolux/Documents/1");
    r = bus.Call(doc, QStringLiteral("com.sulcanet.Gyrolux.IDocument.SetVoxelIntensity"),
                 {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("99")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    r = bus.Call(kApp, kIApp + QStringLiteral(".Exit"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_TRUE(gytest::WaitFor([&] { return first->state() == QProcess::NotRunning; }, 60000)) << "the program did not end";
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    const std::string said = QString::fromUtf8(first->readAllStandardError()).toStdString();

    // The copy beside the file, with the edited voxel; the file as it was.
    std::string copy;
    for (const auto& e : std::filesystem::directory_iterator(dir.path().toStdString())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("head.unsaved-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".vmr")
            copy = e.path().string();
    }
    ASSERT_FALSE(copy.empty()) << "no copy kept; the program said:\n" << said;
    const std::size_t voxel = (1u * kSide + 1) * kSide + 1;
    const std::string kept = ReadAll(copy), original = ReadAll(head);
    ASSERT_GT(kept.size(), voxel + 6) << copy;
    EXPECT_EQ(kept[kept.size() - kSide * kSide * kSide + voxel], 99) << copy;
    ASSERT_EQ(original.size(), 6u + kSide * kSide * kSide);
    EXPECT_EQ(original[6 + voxel], 40) << "the file itself was written without a question";
    EXPECT_NE(said.find(copy), std::string::npos) << said;

    // The next start names the copy.
    QProcess* second = program.Start({});
    ASSERT_TRUE(Serves(bus)) << "the program does not start again";
    std::string told;
    EXPECT_TRUE(gytest::WaitFor([&] {
        told += QString::fromUtf8(second->readAllStandardError()).toStdString();
        return told.find(copy) != std::string::npos;
    })) << told;
}
