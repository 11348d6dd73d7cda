// Names that one file stores of another come back as written: through the
// real writer and reader of every format that stores names, a name with
// double quotes, blanks, umlauts and CJK characters, a name of the longest
// length a file stores, and one byte more, which the writer refuses with the
// limit named (and writes nothing) instead of cutting it or writing a file
// that its reader refuses.
#include "app/core/RecentFileList.h"
#include "app/core/ReferencedFile.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/VoiFile.h"
#include "document/formats/VtcFile.h"
#include "document/maps/MapFile.h"
#include "document/maps/VmpFile.h"
#include "platform/ProfileStore.h"
#include "platform/StoredNames.h"
#include "preprocessing/protocols/PrtFile.h"
#include "statistics/averaging/AvgWriter.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmFile.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/ica/CortexIcaTool.h"
#include "surface/maps/SmpFile.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/movies/MovieFiles.h"
#include "view2d/timecourses/AvgFile.h"
#include "view2d/timecourses/RtcFile.h"
#include "volume/talairach/TalFile.h"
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
    // The names the format can not hold, which it refuses (a format that reads
    // its names as words refuses one that begins with a blank); none when
    // empty.
    std::function<bool(const std::string&)> refuses;
};

bool BeginsWithBlank(const std::string& name)
{
    return !name.empty() && (name[0] == ' ' || name[0] == '\t');
}

// The recent-file list leaves out a name with a control character (the tab
// would split its menu entry).
bool HoldsTab(const std::string& name)
{
    return name.find('\t') != std::string::npos;
}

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

// A project header of two slices with the given prefix, linked stack and
// protocol, written and read back.
bool FmrHeaderRoundTrip(const std::string& prefix, const std::string& stack, const std::string& protocol,
                        FmrHeader& read, std::string& message)
{
    FmrHeader h;
    h.nVolumes = 10;
    h.nSlices = 2;
    h.nDimX = 4;
    h.nDimY = 4;
    h.strPrefix = prefix;
    h.strLoadAMRFile = stack;
    h.nProtocolVersion = 2;
    h.strProtocolFile = protocol;
    std::string text;
    if (!FormatFmrHeader(h, 2, text, message))
        return false;
    const FmrReadResult r = ParseFmrHeader(text, read, "names.fmr");
    message = r.message;
    return r.status == FmrReadStatus::Ok;
}

bool FmrRoundTrip(const NameFolder&, const std::string& name, std::string& back, std::string& message)
{
    FmrHeader read;
    if (!FmrHeaderRoundTrip("run", FmrHeader().strLoadAMRFile, name, read, message))
        return false;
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
    // The reader gives a relative name as the file it names from the GLM's
    // folder.
    back = read.glm.studyFiles[0];
    if (back == gy::ReferenceTarget(f.File("names.glm"), name))
        back = name;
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
    message = gy::ContrastFileRefusal(t);
    if (!message.empty())
        return false;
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

// The project's protocol and linked slice stack, and the prefix of its slice
// files (which lie in the project's folder).
bool FmrNamesRoundTrip(const NameFolder&, const std::string& name, std::string& back, std::string& message)
{
    FmrHeader read;
    if (!FmrHeaderRoundTrip(name, name, "/data/blocks.prt", read, message))
        return false;
    if (read.strLoadAMRFile != read.strPrefix || read.strProtocolFile != "/data/blocks.prt") {
        message = "the linked stack and the prefix differ";
        return false;
    }
    back = read.strPrefix;
    return true;
}

// A VOI file rewritten with the name in its VTC list (the ROI analysis's
// "Add VTC"), or with it as a VOI's name (its own limit: 255 bytes).
bool VoiRoundTrip(const NameFolder& f, const std::string& name, bool voiName, std::string& back,
                  std::string& message)
{
    const std::string path = f.File("names.voi");
    std::filesystem::remove(path);
    const int ac[3] = {128, 128, 128};
    gy::VoiWriteResult w = gy::AppendVoiToFile(path, "First VOI", {1, 2, 3, 4, 5, 6}, true, ac);
    if (!w.ok) {
        message = w.message;
        return false;
    }
    const std::vector<std::string> vtcs = {voiName ? "/data/run1.vtc" : name, "/data/sub02/run1.vtc"};
    w = gy::RewriteVoiFile(path, {voiName ? name : "First VOI"}, vtcs, -1);
    if (!w.ok) {
        message = w.message;
        return false;
    }
    gy::VoiFileData read;
    if (!gy::ReadVoiFile(path, read, message))
        return false;
    if (read.vois.size() != 1 || read.vois[0].voxels != std::vector<int>({125, 127, 126, 122, 124, 123}) ||
        read.vtcs.size() != 2 || read.vtcs[1] != vtcs[1]) {
        message = "the rest of the VOI file changed";
        return false;
    }
    back = voiName ? read.vois[0].name : read.vtcs[0];
    return true;
}

// An averaging curve over the file of the name and a run in another folder:
// the reader puts the base directory and the names below it back together.
bool AvgRoundTrip(const NameFolder& f, const std::string& name, std::string& back, std::string& message)
{
    gy::AvgDefinition def;
    def.m_nCurves = 1;
    def.m_aCurveNames = {"Task"};
    def.m_aCurveFiles = {{name, "/data/sub 02, pilot/run 1.vtc"}};
    def.m_aCurveFileStarts = {{0, 1}};
    def.m_aTriggerPoints = {{5, 9, 17}};
    def.styles.resize(1);
    def.m_nPreInterval = 2;
    def.m_nPostInterval = 4;
    if (!gy::WriteAvgDefinition(f.File("names.avg"), def, message))
        return false;
    gy::AvgDefinition read;
    if (!gy::ReadAvgDefinition(f.File("names.avg"), ".vmr", gy::AvgReader::Plot, read, message))
        return false;
    if (read.m_aCurveFiles.size() != 1 || read.m_aCurveFiles[0].size() != 2 ||
        read.m_aCurveFiles[0][1] != def.m_aCurveFiles[0][1] || read.m_aCurveFileStarts != def.m_aCurveFileStarts ||
        read.m_aTriggerPoints != def.m_aTriggerPoints) {
        message = "the rest of the definition changed";
        return false;
    }
    // The reader gives a relative name as the file it names from the .avg
    // file's folder.
    back = read.m_aCurveFiles[0][0];
    if (back == gy::ReferenceTarget(f.File("names.avg"), name))
        back = name;
    return true;
}

// A protocol with the name as its experiment name, or as a condition's name
// (their own limit: 255 bytes).
bool PrtRoundTrip(const NameFolder& f, const std::string& name, bool condition, std::string& back,
                  std::string& message)
{
    GyStimulationProtocol p;
    p.m_strExperimentName = condition ? "Localizer" : name;
    GyProtocolCondition c;
    c.strName = condition ? name : "Task A";
    c.nIntervals = 1;
    c.anStart = {3};
    c.anEnd = {7};
    p.m_aConditions = {c};
    p.m_nConditions = 1;
    std::string error;
    if (!gy::WritePrtFile(f.File("names.prt"), p, error)) {
        message = error;
        return false;
    }
    GyStimulationProtocol read;
    if (!gy::ReadPrtFile(f.File("names.prt"), read, message))
        return false;
    if (read.m_aConditions.size() != 1 || read.m_aConditions[0].anEnd != c.anEnd) {
        message = "the conditions changed";
        return false;
    }
    back = condition ? read.m_aConditions[0].strName : read.m_strExperimentName;
    return true;
}

// The cursor path's source volume.
bool CursorPathRoundTrip(const NameFolder& f, const std::string& name, std::string& back, std::string& message)
{
    CursorPathFile p;
    p.sourceFile = name;
    p.points = {1, 2, 3};
    if (!WriteCursorPathFile(f.File("names.3dp"), p, message))
        return false;
    CursorPathFile read;
    if (!ReadCursorPathFile(f.File("names.3dp"), 10, read, message))
        return false;
    back = read.sourceFile;
    return true;
}

// The volume a .tal file's landmarks were set in, on its project line.
bool TalRoundTrip(const NameFolder& f, const std::string& name, std::string& back, std::string& message)
{
    if (!gy::WriteTalFile(f.File("names.tal"), name, gy::TalLandmarks(), message))
        return false;
    gy::TalLandmarks read;
    if (!gy::ReadTalFile(f.File("names.tal"), read, message))
        return false;
    back = gy::TalFileProject(f.File("names.tal"));
    return true;
}

// The files of the cortex-based ICA's parameter file; `which` 0 VTC, 1 mask,
// 2 output, 3 reference course, 4 VOI file.
bool CortexIcaRoundTrip(const NameFolder& f, const std::string& name, int which, std::string& back,
                        std::string& message)
{
    gy::CortexIcaParams p;
    p.vtcFile = "/data/sub01/run1.vtc";
    p.maskFile = "/data/sub01/grey.msk";
    p.outputFile = "/data/sub01/run1.ica";
    std::string* const member[] = {&p.vtcFile, &p.maskFile, &p.outputFile, &p.rtcFile, &p.voiFile};
    *member[which] = name;
    if (!gy::WriteCortexIcaParams(f.File("cbICAparams.txt"), p, message))
        return false;
    gy::CortexIcaParams read;
    if (!gy::ParseCortexIcaParams(gytest::MeshTestFolder::Read(f.File("cbICAparams.txt")), read, message))
        return false;
    const std::string* const got[] = {&read.vtcFile, &read.maskFile, &read.outputFile, &read.rtcFile,
                                      &read.voiFile};
    for (int k = 0; k < 5; ++k)
        if (k != which && *got[k] != *member[k]) {
            message = "another name of the parameter file changed";
            return false;
        }
    back = *got[which];
    return true;
}

// The recent-file list, kept in the settings.
bool RecentFilesRoundTrip(const NameFolder&, const std::string& name, std::string& back, std::string& message)
{
    CRecentFileList list;
    list.Add("/data/sub02/run1.fmr");
    list.Add(name);
    CMemoryProfileStore store;
    list.WriteList(store);
    CRecentFileList read;
    read.ReadList(store);
    if (read.Entries().size() != 2 || read.Entries()[1] != "/data/sub02/run1.fmr") {
        message = "the list holds " + std::to_string(read.Entries().size()) + " entries";
        return false;
    }
    back = read.Entries()[0];
    return true;
}

std::vector<Format> Formats()
{
    using namespace std::placeholders;
    return {
        {".mdm study and design paths", ".vtc", MdmRoundTrip, {}},
        {".vtc source project", ".fmr", std::bind(VtcRoundTrip, _1, _2, false, _3, _4), {}},
        {".vtc protocol", ".prt", std::bind(VtcRoundTrip, _1, _2, true, _3, _4), {}},
        {".fmr protocol", ".prt", FmrRoundTrip, {}},
        {".glm study and mask", ".vtc", GlmRoundTrip, {}},
        {".smp source mesh and map name", ".srf", SmpRoundTrip, {}},
        {".map name", "", MapRoundTrip, {}},
        {".vmp map name", "", VmpRoundTrip, {}},
        {".ctr contrast text", "", CtrRoundTrip, {}},
        {".fmr prefix and linked stack", ".amr", FmrNamesRoundTrip, {}},
        {".voi VTC names", ".vtc", std::bind(VoiRoundTrip, _1, _2, false, _3, _4), {}},
        {".avg functional data files", ".vtc", AvgRoundTrip, {}},
        {".prt experiment name", "", std::bind(PrtRoundTrip, _1, _2, false, _3, _4), BeginsWithBlank},
        {".3dp source volume", ".vmr", CursorPathRoundTrip, {}},
        {"recent-file list", ".fmr", RecentFilesRoundTrip, HoldsTab},
        {".tal project volume", ".vmr", TalRoundTrip, {}},
        {"cortex-based ICA VTC file", ".vtc", std::bind(CortexIcaRoundTrip, _1, _2, 0, _3, _4), {}},
        {"cortex-based ICA mask file", ".msk", std::bind(CortexIcaRoundTrip, _1, _2, 1, _3, _4), {}},
        {"cortex-based ICA output file", ".ica", std::bind(CortexIcaRoundTrip, _1, _2, 2, _3, _4), {}},
        {"cortex-based ICA reference course", ".rtc", std::bind(CortexIcaRoundTrip, _1, _2, 3, _3, _4), {}},
        {"cortex-based ICA VOI file", ".voi", std::bind(CortexIcaRoundTrip, _1, _2, 4, _3, _4), {}},
    };
}

// Formats whose names have a limit of their own: the VOI names of a .voi and
// the condition names of a .prt (255 bytes, as their readers take).
std::vector<Format> OwnLimitFormats()
{
    using namespace std::placeholders;
    return {
        {".voi VOI name", "", std::bind(VoiRoundTrip, _1, _2, true, _3, _4), {}},
        {".prt condition name", "", std::bind(PrtRoundTrip, _1, _2, true, _3, _4), BeginsWithBlank},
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
    formats.push_back({".rtc predictor and source names", ".fmr", RtcRoundTrip, {}});
    for (const Format& f : OwnLimitFormats())
        formats.push_back(f);
    const std::vector<std::string> names = {
        "/data/Studie \"A\"/run1.vtc",
        "\"",
        "/data/\"\"/a\"b\".vtc",
        "/data/ leading and trailing blanks /run 1.vtc ",
        "/data/sub 01, pilot/a\\b c/\xC3\xA4\xC3\xB6\xC3\xBC \xE8\x84\x91/run & # % [] {} $ ~.vtc",
        "/data/-dash/it's.vtc",
        // Relative to the file that holds them: a folder whose name begins
        // with blanks, a tab, "./" itself.
        " blocks.prt",
        "  sub 01 /run1.vtc",
        "\tsub01/run1.vtc",
        "./blocks/../run.vtc",
        "<none>x",
    };
    for (const Format& f : formats)
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(f.what) + ": " + name);
            std::string back, message;
            if (f.refuses && f.refuses(name)) {
                EXPECT_FALSE(f.roundTrip(folder, name, back, message));
                EXPECT_FALSE(message.empty());
                continue;
            }
            ASSERT_TRUE(f.roundTrip(folder, name, back, message)) << message;
            EXPECT_EQ(back, name);
        }
}

TEST(StoredNames, ANameWithALineBreakComesBackOrIsRefused)
{
    // Why: a VOI file's VTC names, an averaging definition's file names, a
    // protocol's names and a 3D path's volume were written with a line break
    // in them, which ended their line early: the file read back other names,
    // other counts or not at all. A format that stores a name on a line of
    // its own refuses such a name before anything is written; the others
    // (quoted or binary) give it back.
    const NameFolder folder("gy_stored_names");
    std::vector<Format> formats = Formats();
    for (const Format& f : OwnLimitFormats())
        formats.push_back(f);
    for (const Format& f : formats) {
        if (std::string(f.what) == "recent-file list")
            continue;  // below: not listed, nothing to refuse
        for (const std::string& name : {std::string("/data/run\n1.vtc"), std::string("/data/run1.vtc\r"),
                                        std::string("/data/run\r\n2.vtc")}) {
            SCOPED_TRACE(std::string(f.what) + ": " + name);
            std::string back, message;
            if (f.roundTrip(folder, name, back, message))
                EXPECT_EQ(back, name);
            else
                EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << message;
        }
    }
    // The recent-file list keeps the names it can give back and leaves out
    // one with a line break or beyond the limit (the file itself opened).
    CRecentFileList list;
    list.Add("/data/run1.fmr");
    for (const std::string& name : {std::string("/data/run\n2.fmr"), NameOfBytes(gy::kMaxStoredNameBytes + 1, ".fmr")})
        list.Add(name);
    EXPECT_EQ(list.Entries(), std::vector<std::string>({"/data/run1.fmr"}));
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
        if (std::string(f.what) == "recent-file list")
            continue;  // no refusal: a name beyond the limit is not listed (above)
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

TEST(StoredNames, NamesWithALimitOfTheirOwnAreRefusedBeyondItNotCut)
{
    // Why: a VOI name longer than 255 bytes was cut silently (between the
    // bytes of a letter, too), and a protocol's condition name of that
    // length was written and then refused by the reader.
    const NameFolder folder("gy_stored_names");
    for (const Format& f : OwnLimitFormats()) {
        SCOPED_TRACE(f.what);
        std::string back, message;
        const std::string longest = std::string(253, 'n') + "\xC3\xBC";  // 255 bytes
        ASSERT_TRUE(f.roundTrip(folder, longest, back, message)) << message;
        EXPECT_EQ(back, longest);
        EXPECT_FALSE(f.roundTrip(folder, longest + "n", back, message));
        EXPECT_NE(message.find("at most 255 bytes"), std::string::npos) << message;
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
