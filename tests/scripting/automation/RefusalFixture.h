#pragma once
// The data of the refusal tables, made by code in the world's temporary
// folder, and the calls of a row by a script or a bus client.
//
// The folder holds, whatever the row's document:
//   - run.fmr, a functional run of 40 volumes: 4 slices (run1.stc ..
//     run4.stc) of 16 x 16 pixels, TR 2000 ms, inter-slice time 100 ms,
//     3 x 3 mm pixels, 4 mm slices with a 1 mm gap; every pixel's course
//     varies in time;
//   - head.vmr, an anatomical volume of 16^3 voxels;
//   - run.vtc, a VTC of 4^3 voxels of 3 mm and 40 volumes (TR 2000 ms) that
//     lies in head.vmr.
// A row opens the document its member works on (RfData), calls the member
// by JavaScript, VBScript or the bus (the routes of MemberCallTable.h), and
// compares the checksums of every file of the folder before and after the
// call (RfFolderChecksums): a refused call leaves every file as it was and
// nothing new behind.
#include "MemberCallTable.h"

#include "document/formats/FmrHeader.h"
#include "document/formats/VtcFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace refusal {

using msc::MscArg;
using msc::MscContext;
using msc::MscOutcome;
using msc::MscRoute;
using msc::MscRow;
using msc::MscStep;
using scripttest::AutomationWorld;
using scripttest::PrivateBusServer;
namespace fs = std::filesystem;

// The document a row's member works on.
enum class RfData {
    None,          // no document (members of the application)
    Run,           // run.fmr open
    Volume,        // head.vmr open, no VTC linked
    VolumeWithVtc, // head.vmr open with run.vtc linked and in memory
};

inline const char* RfDataName(RfData data)
{
    switch (data) {
    case RfData::None: return "no document";
    case RfData::Run: return "the run";
    case RfData::Volume: return "the volume";
    case RfData::VolumeWithVtc: return "the volume with its VTC";
    }
    return "";
}

constexpr int kRfVolumes = 40;
constexpr int kRfSlices = 4;
constexpr int kRfImage = 16;    // columns and rows of the run's images
constexpr int kRfVmr = 16;      // the volume's size along each axis
constexpr int kRfVtcVoxels = 4; // the VTC's size along each axis
constexpr float kRfTR = 2000.0f;

// A value that varies in time (three cycles over the run and a pattern of
// thirteen steps) at each point of a run or a VTC.
inline std::uint16_t RfCourseValue(int a, int b, int c, int volume)
{
    const double wave = 150.0 * std::sin(2.0 * 3.14159265358979 * 3.0 * volume / kRfVolumes);
    return static_cast<std::uint16_t>(1000.0 + wave + 20 * ((a * 7 + b * 3 + c * 5 + volume * 11) % 13));
}

inline void RfWriteRun(const std::string& dir)
{
    FmrHeader h;
    h.nVolumes = kRfVolumes;
    h.nSlices = kRfSlices;
    h.nDimX = kRfImage;
    h.nDimY = kRfImage;
    h.strPrefix = "run";
    h.fTR = kRfTR;
    h.fInterSliceTime = 100.0f;
    h.fInplaneResolutionX = h.fInplaneResolutionY = 3.0f;
    h.fSliceThickness = 4.0f;
    h.fSliceGap = 1.0f;
    scripttest::WriteText(dir + "run.fmr", FormatFmrHeader(h));
    for (int s = 1; s <= kRfSlices; ++s) {
        std::vector<std::uint16_t> values = {std::uint16_t(kRfImage), std::uint16_t(kRfImage)};
        for (int v = 0; v < kRfVolumes; ++v)
            for (int y = 0; y < kRfImage; ++y)
                for (int x = 0; x < kRfImage; ++x)
                    values.push_back(RfCourseValue(x, y, s, v));
        std::ofstream(dir + "run" + std::to_string(s) + ".stc", std::ios::binary)
            .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * 2));
    }
}

inline void RfWriteVtc(const std::string& dir)
{
    gy::VtcHeader h;
    h.volumes = kRfVolumes;
    h.resolution = 3;
    h.xStart = h.yStart = h.zStart = 2;
    h.xEnd = h.yEnd = h.zEnd = 2 + 3 * kRfVtcVoxels;
    h.tr = kRfTR;
    std::vector<std::uint16_t> data;
    for (int z = 0; z < kRfVtcVoxels; ++z)
        for (int y = 0; y < kRfVtcVoxels; ++y)
            for (int x = 0; x < kRfVtcVoxels; ++x)
                for (int v = 0; v < kRfVolumes; ++v)
                    data.push_back(RfCourseValue(x, y, z, v));
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(dir + "run.vtc", h, data.data(), nullptr, message)) << message;
}

// Writes the folder's data and opens the row's document in the world, for
// calls by the route.
inline void RfBuild(MscContext& c, AutomationWorld& world, MscRoute route, RfData data)
{
    c.route = route;
    c.world = &world;
    c.dir = world.folder;
    c.vtc = c.dir + "run.vtc";
    RfWriteRun(c.dir);
    scripttest::WriteVolume(c.dir + "head.vmr", kRfVmr);
    RfWriteVtc(c.dir);
    if (::testing::Test::HasFatalFailure())
        return;
    switch (data) {
    case RfData::None: return;
    case RfData::Run: c.doc = world.Open(c.dir + "run.fmr"); break;
    case RfData::Volume:
    case RfData::VolumeWithVtc: c.doc = world.Open(c.dir + "head.vmr"); break;
    }
    ASSERT_TRUE(c.doc) << "the document of " << RfDataName(data) << " did not open";
    if (data == RfData::VolumeWithVtc) {
        ASSERT_TRUE(c.doc->LoadVTC(c.vtc));
        ASSERT_TRUE(c.doc->LoadDataOfReferencedVTC());
    }
}

// The files of a folder and its subfolders, each with its size and a
// checksum (FNV-1a, 64 bits) of its bytes, by the path below the folder. The
// script and the output file of the routes' calls are left out.
using RfFolderState = std::map<std::string, std::string>;

inline RfFolderState RfFolderChecksums(const std::string& folder)
{
    RfFolderState state;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        if (name == "call.js" || name == "call.vbs" || name == "out.txt")
            continue;
        if (e.is_directory()) {
            state[name] = "folder";
            continue;
        }
        const std::string bytes = scripttest::ReadText(e.path().string());
        std::uint64_t hash = 14695981039346656037ull;
        for (unsigned char ch : bytes)
            hash = (hash ^ ch) * 1099511628211ull;
        state[name] = std::to_string(bytes.size()) + " bytes, " + std::to_string(hash);
    }
    return state;
}

// What differs between two states of a folder: "" when nothing, else each
// file that is new, gone or changed.
inline std::string RfFolderChanges(const RfFolderState& before, const RfFolderState& after)
{
    std::string changes;
    for (const auto& [name, sum] : after) {
        const auto was = before.find(name);
        if (was == before.end())
            changes += "new: " + name + "\n";
        else if (was->second != sum)
            changes += "changed: " + name + "\n";
    }
    for (const auto& [name, sum] : before)
        if (!after.count(name))
            changes += "gone: " + name + "\n";
    return changes;
}

// The bus of the bus route: the program's objects served by this process and
// a client connection to them.
class RfBus {
public:
    explicit RfBus(const char* name)
        : served(QString::fromLatin1(name)), m_strClient(QString::fromLatin1(name) + QStringLiteral("-client"))
    {
        if (served.error.empty())
            client = QDBusConnection::connectToBus(served.bus.Address(), m_strClient);
    }
    ~RfBus() { QDBusConnection::disconnectFromBus(m_strClient); }
    RfBus(const RfBus&) = delete;
    RfBus& operator=(const RfBus&) = delete;

    PrivateBusServer served;
    QDBusConnection client{QString()};

private:
    QString m_strClient;
};

// One call of a member by the context's route (bus: may be null for the
// script routes).
inline MscOutcome RfCall(MscContext& c, AutomationInterface iface, const char* member, const std::vector<MscArg>& args,
                         RfBus* bus)
{
    MscRow row;
    row.iface = iface;
    row.name = member;
    row.args = args;
    if (c.route == MscRoute::Bus) {
        EXPECT_NE(bus, nullptr);
        if (!bus)
            return {};
        MscOutcome o = msc::MscRunBus(c, row, bus->served, bus->client);
        msc::MscExpectTheNextCallAnswered(c, bus->client);
        return o;
    }
    return msc::MscRunScript(c, row);
}

inline const char* RfRouteName(MscRoute route)
{
    switch (route) {
    case MscRoute::JavaScript: return "JavaScript";
    case MscRoute::VBScript: return "VBScript";
    case MscRoute::Bus: return "Bus";
    }
    return "";
}

} // namespace refusal
