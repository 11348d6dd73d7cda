// The document's script methods of the layout and the links on shown
// documents: rows and columns of a functional project only, the zoom of every
// kind clamped to 1 .. 10, a slice stack linked from the current folder (and
// the refusals that leave the previous stack), and the protocol link with its
// refusal on a volume without a VTC.
#include "ViewToolsFixture.h"

#include "document/DocumentHooks.h"
#include "document/formats/AMRFile.h"
#include "platform/DIB.h"
#include "view2d/display/DocumentLayoutMethods.h"

#include <filesystem>

#include <sys/stat.h>

using namespace viewtools;

namespace {

// Keeps the current folder and goes back to it at the end.
class DlmtFolderScope {
public:
    explicit DlmtFolderScope(const std::filesystem::path& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~DlmtFolderScope()
    {
        std::error_code ec;
        std::filesystem::current_path(m_previous, ec);
    }
    DlmtFolderScope(const DlmtFolderScope&) = delete;
    DlmtFolderScope& operator=(const DlmtFolderScope&) = delete;

private:
    std::filesystem::path m_previous;
};

// A stack of `slices` images of 16 x 16 pixels, every pixel `value`.
void DlmtWriteStack(const std::string& path, int slices, std::uint8_t value)
{
    std::vector<AMRSlice> stack(static_cast<std::size_t>(slices));
    for (AMRSlice& s : stack) {
        s.width = s.height = 16;
        s.pixels.assign(256, value);
        for (int i = 0; i < 256; ++i)
            s.colorTable[static_cast<std::size_t>(4 * i)] = s.colorTable[static_cast<std::size_t>(4 * i + 1)] =
                s.colorTable[static_cast<std::size_t>(4 * i + 2)] = static_cast<std::uint8_t>(i);
    }
    ASSERT_EQ(WriteAMRFile(path, stack), AMRError::None);
}

std::uint8_t DlmtFirstPixel(CGyroluxDoc& doc)
{
    return doc.m_apAMRSlices[0] ? *doc.m_apAMRSlices[0]->GetPixelAddress(0, 0) : 0;
}

} // namespace

TEST(DocumentLayoutMethods, RowsAndColumnsOnlyForAProjectZoomForEveryKind)
{
    // Why: the layout is a functional project's (at least 1 x 1); the zoom is
    // every document's and stays within 1 .. 10.
    ShownProject p;
    DocSetLayoutRowsCols(*p.doc, 0, -3);
    EXPECT_EQ(p.doc->m_nLayoutRows * 10 + p.doc->m_nLayoutColumns, 11);
    DocSetLayoutRowsCols(*p.doc, 3, 2);
    EXPECT_EQ(p.doc->m_nLayoutRows * 10 + p.doc->m_nLayoutColumns, 32);
    const struct {
        int asked, set;
    } zooms[] = {{15, 10}, {0, 1}, {-4, 1}, {3, 3}, {10, 10}};
    for (const auto& z : zooms) {
        DocSetZoomLevel(*p.doc, z.asked);
        EXPECT_EQ(p.doc->m_nZoomLevel, z.set) << z.asked;
    }
    // The view was laid out anew: 3 rows of 2 tiles of 16 pixels at zoom 10.
    ASSERT_NE(p.view.GetBuffer(), nullptr);
    EXPECT_GE(p.view.GetBuffer()->GetWidth(), 2 * 16 * 10);

    ShownVolume v;
    DocSetLayoutRowsCols(*v.doc, 5, 5);
    EXPECT_EQ(v.doc->m_nLayoutRows * 10 + v.doc->m_nLayoutColumns, 22);
    DocSetZoomLevel(*v.doc, 15);
    EXPECT_EQ(v.doc->m_nZoomLevel, 10);
}

TEST(DocumentLayoutMethods, StackLinkedFromTheCurrentFolderOrRefusedWithThePreviousKept)
{
    // Why: the stack is read from the name as it stands and kept by its name
    // relative to the project (whatever folder is current); a missing or
    // broken file leaves the stack the project showed.
    ShownProject p;
    const std::filesystem::path folder = p.dir / "stacks";
    std::filesystem::create_directories(folder);
    DlmtFolderScope cwd(folder);
    DlmtWriteStack((folder / "anat.amr").string(), 4, 77);
    DlmtWriteStack((folder / "short.amr").string(), 2, 99);
    {
        std::ofstream broken((folder / "broken.amr").string(), std::ios::binary);
        broken << std::string("\x04\x00\x00\x00BM", 6);
    }
    ASSERT_EQ(::mkfifo((folder / "pipe.amr").c_str(), 0600), 0);
    MessageRecorder messages;
    EXPECT_TRUE(DocLinkAMRFile(*p.doc, ""));  // only the repaint
    EXPECT_EQ(messages.Count(), 0u);

    p.doc->m_nImageIndex = 3;
    ASSERT_TRUE(DocLinkAMRFile(*p.doc, (folder / "anat.amr").string())) << messages.LastText();
    EXPECT_EQ(p.doc->m_strLoadAMRFile, "stacks/anat.amr");
    EXPECT_EQ(p.doc->m_bShowAMRFile, 1);
    EXPECT_EQ(p.doc->m_nImageIndex, 0);
    EXPECT_EQ(DlmtFirstPixel(*p.doc), 77);

    const struct {
        std::string file;
        std::string message;
    } refused[] = {
        {"missing.amr", "ERROR: Can not find referenced .AMR file"},
        // Refused without being opened (an open would wait for a writer).
        {"pipe.amr", "ERROR: Can not find referenced .AMR file\n\n> " + (folder / "pipe.amr").string() +
                         " < is a named pipe (FIFO), not a regular file."},
        {"short.amr", "ERROR: Too few slices in .AMR file"},
        {"broken.amr", ""},
    };
    for (const auto& r : refused) {
        messages.Clear();
        EXPECT_FALSE(DocLinkAMRFile(*p.doc, r.file)) << r.file;
        ASSERT_EQ(messages.Count(), 1u) << r.file;
        if (!r.message.empty()) {
            EXPECT_EQ(messages.LastText(), r.message);
        }
        EXPECT_EQ(DlmtFirstPixel(*p.doc), 77) << r.file;
    }
}

TEST(DocumentLayoutMethods, ProtocolLinkNeedsAVolumeTimeCourseOnAVolume)
{
    // Why: a volume takes a protocol only with a VTC; the reader gets the name
    // as given, fixed against the current folder (never a stored name to
    // resolve); an empty name reads nothing.
    std::vector<std::string> read;
    HookScope reader(g_hookLinkGivenProtocolFile, [&read](CGyroluxDoc& doc, const std::string& path) {
        doc.m_strProtocolFile = path;
        read.push_back(path);
        return path.find("bad.prt") == std::string::npos;
    });
    ShownVolume v;
    DlmtFolderScope cwd(v.dir.path().toStdString());
    MessageRecorder messages;
    EXPECT_FALSE(DocLinkStimulationProtocol(*v.doc, "run.prt"));
    EXPECT_EQ(messages.LastText(), "ERROR: No VTC file linked for protocol assignment!");
    EXPECT_TRUE(read.empty());

    v.doc->m_nVTCVolumes = 3;
    v.doc->m_pVTCData = GyAlloc<std::uint16_t>(3);
    EXPECT_TRUE(DocLinkStimulationProtocol(*v.doc, ""));
    EXPECT_TRUE(DocLinkStimulationProtocol(*v.doc, v.dir.path().toStdString() + "/run.prt"));
    EXPECT_FALSE(DocLinkStimulationProtocol(*v.doc, "bad.prt"));
    const std::string folder = v.dir.path().toStdString() + "/";
    EXPECT_EQ(read, (std::vector<std::string>{folder + "run.prt", folder + "bad.prt"}));
    EXPECT_EQ(messages.Count(), 1u);

    // Another kind: nothing.
    v.doc->m_strDataType = ".amr";
    EXPECT_TRUE(DocLinkStimulationProtocol(*v.doc, "run.prt"));
    EXPECT_EQ(read.size(), 2u);
    v.doc->m_strDataType = ".vmr";
}
