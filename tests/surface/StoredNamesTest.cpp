// Names that one file stores of another come back as written: through the
// real writer and reader of every format that stores names, a name with
// double quotes, blanks, umlauts and CJK characters, a name of the longest
// length a file stores, and one byte more, which the writer refuses with the
// limit named (and writes nothing) instead of cutting it or writing a file
// that its reader refuses.
#include "app/core/ReferencedFile.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/VtcFile.h"
#include "document/maps/MapFile.h"
#include "document/maps/VmpFile.h"
#include "platform/StoredNames.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmFile.h"
#include "statistics/glm/MultiStudy.h"
#include "surface/maps/SmpFile.h"
#include "surface/meshes/SurfaceMesh.h"
#include "view2d/timecourses/RtcFile.h"
#include "tests/statistics/GlmFileFixture.h"

#include "MeshTestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A name of exactly `bytes` bytes: a folder path with the odd characters of
// lab folders, filled up with 'x' before the file's extension.
std::string NameOfBytes(std::size_t bytes, const std::string& ext)
{
    std::string name = "/data/Studie \"A\" \xC3\xBC \xE8\x84\x91/sub 01, pilot/";
    name += std::string(bytes - name.size() - ext.size(), 'x');
    return name + ext;
}

using NameFolder = gytest::MeshTestFolder;

// Writes `name` into a file of one format and reads it back: false with the
// writer's (or the reader's) message when it refuses.
using RoundTrip = std::function<bool(const NameFolder&, const std::string& name, std::string& back, std::string& message)>;

struct Format {
    const char* what;
    const char* ext;  // of the name written into the file
    RoundTrip roundTrip;
};

bool MdmRoundTrip(const NameFolder& f, const std::string& name, std::string& back, std::string& message)
{
    gy::MultiStudyDefinition def;
    def.studyFiles = {name, "/data/sub02/run1.vtc"};
    def.designFiles = {"/data/sub01/design.rtc", name};
    if (!gy::WriteMdmFile(f.File("group.mdm"), def, message))
        return false;
    gy::MultiStudyDefinition read;
    if (!gy::ReadMdmFile(f.File("group.mdm"), read, message))
        return false;
    if (read.studyFiles != def.studyFiles || read.designFiles != def.designFiles) {
        message = "the other names of the definition changed";
        return false;
    }
    back = read.studyFiles[0];
    return true;
}

bool VtcRoundTrip(const NameFolder&, const std::string& name, bool protocol, std::string& back, std::string& message)
{
    gy::VtcHeader h;
    h.sourceFMR = protocol ? "/data/run.fmr" : name;
    h.protocol = protocol ? name : "<none>";
    h.volumes = 4;
    h.resolution = 3;
    h.xStart = 57, h.xEnd = 60, h.yStart = 52, h.yEnd = 55, h.zStart = 59, h.zEnd = 62;
    std::string bytes;
    if (!gy::FormatVtcHeader(h, bytes, message))
        return false;
    const std::uint64_t size = bytes.size() + 2 * 4;  // one voxel of four volumes
    bytes.append(8, '\0');
    gy::VtcHeader read;
    if (gy::ParseVtcHeader(bytes, size, "names.vtc", read, message) != gy::VtcResult::Ok)
        return false;
    back = protocol ? read.protocol : read.sourceFMR;
    return true;
}

bool FmrRoundTrip(const NameFolder&, const std::string& name, std::string& back, std::string& message)
{
    FmrHeader h;
    h.nVolumes = 10;
    h.nSlices = 2;
    h.nDimX = 4;
    h.nDimY = 4;
    h.strPrefix = "run";
    h.nProtocolVersion = 2;
    h.strProtocolFile = name;
    std::string text;
    if (!FormatFmrHeader(h, 2, text, message))
        return false;
    FmrHeader read;
    const FmrReadResult r = ParseFmrHeader(text, read, "names.fmr");
    if (r.status != FmrReadStatus::Ok) {
        message = r.message;
        return false;
    }
    back = read.strProtocolFile;
    return true;
}

bool GlmRoundTrip(const NameFolder& f, const std::string& name, std::string& back, std::string& message)
{
    gy::GlmFileContent c = glmtest::MakeGlmFileContent(gy::GlmKindVTC, 2, true);
    c.glm.studyFiles[0] = name;
    c.maskFile = name;
    const std::vector<float> stack = glmtest::MakeGlmFileStack(c);
    if (!gy::WriteGlmFile(f.File("names.glm"), c, stack.data(), message))
        return false;
    gy::GlmFileTarget vmr;
    vmr.isVMR = true;
    gy::GlmFileContent read;
    gy::GlmStackBuffer maps;
    if (!gy::ReadGlmFile(f.File("names.glm"), vmr, read, maps, message))
        return false;
    if (read.maskFile != read.glm.studyFiles[0]) {
        message = "the mask name and the study name differ";
        return false;
    }
    // The reader takes a relative name against the GLM file's folder; the
    // name it stores is the one written.
    back = gy::StoredReference(f.File("names.glm"), read.glm.studyFiles[0]);
    return true;
}

bool SmpRoundTrip(const NameFolder& f, const std::string& name, std::string& back, std::string& message)
{
    SurfaceMesh mesh;
    mesh.NrOfVertices = 3;
    mesh.Maps.NrOfMaps = 1;
    mesh.Maps.MapType = kSmpTypeT;
    mesh.Maps.NrOfMapVertices = 3;
    mesh.Maps.MapSourceSRF = name;
    mesh.Maps.Maps.resize(1);
    mesh.Maps.Maps[0].MapValues = {1.0f, 2.0f, 3.0f};
    mesh.Maps.Maps[0].MapName = name;
    mesh.Maps.ShownMaps.assign(1, 0);
    if (!SaveSurfaceMaps(mesh, f.File("names.smp"), message))
        return false;
    SurfaceMesh read;
    read.NrOfVertices = 3;
    std::string source;
    if (!LoadSurfaceMaps(read, f.File("names.smp"), source, message))
        return false;
    if (read.Maps.Maps.size() != 1 || read.Maps.Maps[0].MapName != source) {
        message = "the map name and the source mesh name differ";
        return false;
    }
    back = source;
    return true;
}

bool MapRoundTrip(const NameFolder&, const std::string& name, std::string& back, std::string& message)
{
    gy::Map2DHeader h;
    h.mapType = 1;
    h.nrOfSlices = 1;
    h.rows = 1;
    h.columns = 2;
    h.name = name;
    const float values[2] = {1.0f, 2.0f};
    const float* slices[1] = {values};
    std::string bytes;
    if (!gy::FormatMap2D(h, slices, bytes, message))
        return false;
    gy::Map2DFile read;
    if (!gy::ParseMap2D(bytes, "names.map", read, message))
        return false;
    back = read.header.name;
    return true;
}

bool VmpRoundTrip(const NameFolder&, const std::string& name, std::string& back, std::string& message)
{
    gy::VmpHeader h;
    h.mapType = 1;
    h.dimX = h.dimY = h.dimZ = 256;
    h.resolution = 3;
    h.box = {100, 102, 100, 100, 100, 100};
    gy::VmpMapInfo info;
    info.name = name;
    h.maps = {info};
    const std::vector<float> data(h.box.Size(), 1.5f);
    std::string bytes;
    if (!gy::FormatVmp(h, data.data(), bytes, message))
        return false;
    gy::VmpFile read;
    if (!gy::ParseVmp(bytes, "names.vmp", read, message))
        return false;
    back = read.header.maps.at(0).name;
    return true;
}

bool CtrRoundTrip(const NameFolder&, const std::string& name, std::string& back, std::string& message)
{
    gy::ContrastTable t;
    t.nContrasts = 1;
    t.nValues = 2;
    t.values = {1, -1};
    t.names = {name};
    gy::ContrastTable read;
    if (!gy::ParseContrastFile(gy::FormatContrastFile(t), 2, read, message))
        return false;
    back = read.names.at(0);
    return true;
}

// A design matrix with the name as a predictor's, and a version-1 course
// made from a file of that name.
bool RtcRoundTrip(const NameFolder&, const std::string& name, std::string& back, std::string& message)
{
    gy::RtcFile design;
    design.type = gy::RtcType::DesignMatrix;
    design.nCount = 2;
    design.nTimePoints = 1;
    design.names = {name, "Constant"};
    design.curves = {{1.0f}, {1.0f}};
    gy::RtcFile course;
    course.version = 1;
    course.nCount = 1;
    course.nTimePoints = 1;
    course.curves = {{2.0f}};
    course.origins.resize(1);
    course.origins[0].fromFile = name;
    std::string text;
    gy::RtcFile read;
    if (!gy::FormatRtcText(design, text, message) ||
        gy::ParseRtcText(text, "names.rtc", read, message) != gy::RtcReadStatus::Ok)
        return false;
    back = read.names.at(0);
    if (read.names.at(1) != "Constant" || !gy::FormatRtcText(course, text, message) ||
        gy::ParseRtcText(text, "names.rtc", read, message) != gy::RtcReadStatus::Ok)
        return false;
    if (read.origins.at(0).fromFile != back) {
        message = "the source file name and the predictor name differ";
        return false;
    }
    return true;
}

std::vector<Format> Formats()
{
    using namespace std::placeholders;
    return {
        {".mdm study and design paths", ".vtc", MdmRoundTrip},
        {".vtc source project", ".fmr", std::bind(VtcRoundTrip, _1, _2, false, _3, _4)},
        {".vtc protocol", ".prt", std::bind(VtcRoundTrip, _1, _2, true, _3, _4)},
        {".fmr protocol", ".prt", FmrRoundTrip},
        {".glm study and mask", ".vtc", GlmRoundTrip},
        {".smp source mesh and map name", ".srf", SmpRoundTrip},
        {".map name", "", MapRoundTrip},
        {".vmp map name", "", VmpRoundTrip},
        {".ctr contrast text", "", CtrRoundTrip},
    };
}

TEST(StoredNames, OddNamesComeBackAsWritten)
{
    // Why: a folder whose name holds a double quote made an .mdm that could
    // not be read back; a contrast text lost its quotes; a design matrix or
    // time course holding one was not saved.
    const NameFolder folder("gy_stored_names");
    std::vector<Format> formats = Formats();
    // Predictor names keep their own limit (256 bytes); they quote alike.
    formats.push_back({".rtc predictor and source names", ".fmr", RtcRoundTrip});
    const std::vector<std::string> names = {
        "/data/Studie \"A\"/run1.vtc",
        "\"",
        "/data/\"\"/a\"b\".vtc",
        "/data/ leading and trailing blanks /run 1.vtc ",
        "/data/sub 01, pilot/a\\b c/\xC3\xA4\xC3\xB6\xC3\xBC \xE8\x84\x91/run & # % [] {} $ ~.vtc",
        "/data/-dash/it's.vtc",
    };
    for (const Format& f : formats)
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(f.what) + ": " + name);
            std::string back, message;
            ASSERT_TRUE(f.roundTrip(folder, name, back, message)) << message;
            EXPECT_EQ(back, name);
        }
}

TEST(StoredNames, EveryFormatStoresNamesUpToOneLimitAndRefusesLongerOnes)
{
    // Why: VTC headers cut names at 259 bytes, GLM saves refused them, an .fmr
    // took a protocol path of 4071 bytes that its reader then refused and an
    // .mdm was written with paths its reader refused; every format now
    // stores the same names, up to the longest path the system opens.
    const NameFolder folder("gy_stored_names");
    ASSERT_EQ(gy::kMaxStoredNameBytes, 4095u);
    for (const Format& f : Formats()) {
        for (std::size_t bytes : {std::size_t{259}, std::size_t{260}, std::size_t{4071}, gy::kMaxStoredNameBytes}) {
            SCOPED_TRACE(std::string(f.what) + ", " + std::to_string(bytes) + " bytes");
            const std::string name = NameOfBytes(bytes, f.ext);
            ASSERT_EQ(name.size(), bytes);
            std::string back, message;
            ASSERT_TRUE(f.roundTrip(folder, name, back, message)) << message;
            EXPECT_EQ(back, name);
        }
        SCOPED_TRACE(f.what);
        const std::string tooLong = NameOfBytes(gy::kMaxStoredNameBytes + 1, f.ext);
        std::string back, message;
        EXPECT_FALSE(f.roundTrip(folder, tooLong, back, message));
        EXPECT_NE(message.find("4095 bytes"), std::string::npos) << message;
    }
}

TEST(StoredNames, ARefusedNameLeavesTheFileAsItWas)
{
    // Why: the writers that refuse a name refuse it before anything is
    // written, so the earlier file stays whole.
    const NameFolder folder("gy_stored_names");
    const std::string tooLong = NameOfBytes(gy::kMaxStoredNameBytes + 1, ".vtc");
    std::string back, message;
    ASSERT_TRUE(MdmRoundTrip(folder, "/data/run.vtc", back, message)) << message;
    ASSERT_TRUE(GlmRoundTrip(folder, "/data/run.vtc", back, message)) << message;
    ASSERT_TRUE(SmpRoundTrip(folder, "/data/mesh.srf", back, message)) << message;
    for (const char* file : {"group.mdm", "names.glm", "names.smp"}) {
        SCOPED_TRACE(file);
        const std::string before = gytest::MeshTestFolder::Read(folder.File(file));
        ASSERT_FALSE(before.empty());
        const RoundTrip trip = std::string(file) == "group.mdm"   ? RoundTrip(MdmRoundTrip)
                               : std::string(file) == "names.glm" ? RoundTrip(GlmRoundTrip)
                                                                  : RoundTrip(SmpRoundTrip);
        EXPECT_FALSE(trip(folder, tooLong, back, message));
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << message;
        EXPECT_TRUE(gytest::MeshTestFolder::Read(folder.File(file)) == before);
    }
}

}  // namespace
