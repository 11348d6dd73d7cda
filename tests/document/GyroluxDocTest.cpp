// The document: defaults, title, ownership of its buffers, opening and saving
// by kind, and the renaming of an untitled project's files. Runs without a
// window.
#include "DocTestSupport.h"
#include "common/KilledChange.h"
#include "platform/AddressSanitizer.h"
#include "app/ComputingTask.h"
#include "app/DocManagerEx.h"
#include "app/FileDialogEx.h"
#include "app/core/RecentFileList.h"
#include "app/core/Settings.h"
#include "document/formats/FmrHeader.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "platform/MessageBox.h"
#include "platform/DIB.h"
#include "platform/FileChangeJournal.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTimer>

#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using doctest::ReadBytes;
using doctest::TempFolder;
using doctest::WriteBytes;

// Remembers the working directory and sets it again at the end of a test. The tests declare it
// before their temporary folder and document, so it is destroyed after them and has the last word
// on the current folder.
class DocCurrentFolderKeeper {
public:
    DocCurrentFolderKeeper() : m_path(std::filesystem::current_path()) {}
    ~DocCurrentFolderKeeper() { std::filesystem::current_path(m_path); }

private:
    std::filesystem::path m_path;
};

TEST(GyroluxDoc, NewDocumentHasNoKindNoBuffersAndTheDefaults)
{
    CGyroluxDoc doc;
    EXPECT_EQ(doc.m_strDataType, "");
    EXPECT_FALSE(doc.IsFMR() || doc.IsVMR() || doc.IsAMR());
    EXPECT_EQ(doc.m_pVMRData, nullptr);
    EXPECT_EQ(doc.m_ppSliceTimeCourse, nullptr);
    EXPECT_EQ(doc.m_pCurrentImage, nullptr);
    EXPECT_EQ(doc.GetView(), nullptr);
    EXPECT_EQ(doc.m_nFileVersion, -1);
    EXPECT_FLOAT_EQ(doc.m_fTR, 3000.0f);
    EXPECT_FLOAT_EQ(doc.m_fInterSliceTime, 100.0f);
    EXPECT_EQ(doc.m_nVMRVersion, 2);
    EXPECT_EQ(doc.m_strProtocolFile, "<none>");
    // The header array holds 32-bit words, but element 15 carries the bit pattern of a float.
    // Copying the four bytes reads it without converting the integer value.
    float sixteenth = 0.0f;
    std::memcpy(&sixteenth, &doc.m_aVMRHeader[15], 4);
    EXPECT_FLOAT_EQ(sixteenth, 1.0f);
    EXPECT_EQ(doc.m_aVMRHeader[0], 0u);
    // Eight points as x, y, z. The first is the centre, and each of the others differs from it in
    // one coordinate: three in x, two in y and two in z.
    const int landmarks[8][3] = {{128, 128, 128}, {151, 128, 128}, {58, 128, 128},  {230, 128, 128},
                                 {128, 54, 128},  {128, 170, 128}, {128, 128, 196}, {128, 128, 60}};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(doc.m_aLandmarks[i][j], landmarks[i][j]);
    EXPECT_EQ(doc.m_nVTCXStart, 57);
    EXPECT_EQ(doc.m_nVTCZEnd, 197);
    EXPECT_EQ(doc.m_nTalYStart, 52);
    // The start lies above the end, so the range begins empty.
    EXPECT_EQ(doc.m_nMapXStart, 4096);
    EXPECT_EQ(doc.m_nMapXEnd, 0);
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMin, 0.4f);
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMax, 0.8f);
    EXPECT_EQ(doc.m_nClusterSize, 6);
    EXPECT_EQ(doc.m_OverlayLUT[20], 75);       // first positive colour, green
    EXPECT_EQ(doc.m_OverlayLUT[60 + 108], 128);  // red ramp at 45 degrees
    EXPECT_EQ(doc.m_aCursorPath.size(), 1000u);
    EXPECT_EQ(doc.m_aWorkArrays.size(), 100u);
    EXPECT_EQ(doc.m_aWorkInts.size(), 1000u);
    // Display of a volume: cross, slice lines, letters, angles, fields of view, slab.
    EXPECT_EQ(doc.m_bShowCross, 1);
    EXPECT_EQ(doc.m_bShowSliceLines, 1);
    EXPECT_EQ(doc.m_bShowRefLabels, 1);
    EXPECT_EQ(doc.m_nCrossLength, 256);
    EXPECT_EQ(doc.m_nCrossGap, 10);
    EXPECT_EQ(doc.m_nCrossThickness, 1);
    EXPECT_EQ(doc.m_nLineThickness, 1);
    EXPECT_FLOAT_EQ(doc.m_fAngleTraCor, 0.0f);
    EXPECT_FLOAT_EQ(doc.m_fFOVX, 256.0f);
    EXPECT_FLOAT_EQ(doc.m_fFOVZ, 256.0f);
    EXPECT_EQ(doc.m_nSlabShownSlice, 1);
    EXPECT_EQ(doc.m_bShowFMRSlice, 0);
    // Text labels: none; Arial 14 bold, white text, yellow line of width 1.
    EXPECT_EQ(doc.m_nTextLabels, 0);
    EXPECT_TRUE(doc.m_astrTextLabels.empty());
    EXPECT_TRUE(doc.m_anTextLabelPoints.empty());
    EXPECT_EQ(doc.m_strLabelFontName, "Arial");
    EXPECT_EQ(doc.m_crLabelFontColor, 0xFFFFFFu);
    EXPECT_EQ(doc.m_nLabelFontHeight, 14);
    EXPECT_EQ(doc.m_nLabelFontWeight, 700);
    EXPECT_EQ(doc.m_crLabelPenColor, 0x00FFFFu);  // 0x00BBGGRR: red and green
    EXPECT_EQ(doc.m_nLabelPenWidth, 1);
    EXPECT_EQ(doc.m_bDragLabelText, 0);
    EXPECT_EQ(doc.m_bICALoaded, 0);
}

TEST(GyroluxDoc, ConstructionMakesItTheComputingDocumentAndDestructionClearsIt)
{
    // Created on the heap so that the test can look at the global pointer after the destructor has
    // run.
    auto* doc = new CGyroluxDoc;
    EXPECT_EQ(g_pComputingDoc, doc);
    delete doc;
    EXPECT_EQ(g_pComputingDoc, nullptr);
}

TEST(GyroluxDoc, TitleShowsTheLinkArrow)
{
    // Direction 1 is the one that yields the two-way arrows: mode 1 gives "<->", mode 2 gives
    // "<=>" and mode 0 falls back to "->". Direction 0 gives "<-" in both modes tried here, and
    // direction 2 gives "->".
    struct Case {
        int direction, mode;
        const char* arrow;
    } cases[] = {{1, 1, "<->"}, {1, 2, "<=>"}, {1, 0, "->"}, {0, 1, "<-"}, {0, 2, "<-"}, {2, 1, "->"}};
    CGyroluxDoc doc;
    doc.m_strFileName = "anat.vmr";
    doc.UpdateTitle();
    EXPECT_EQ(doc.GetTitle(), " anat.vmr");
    doc.m_strLinkedName = "other.vmr";
    // The linked name and a second volume are both in place before an arrow is expected. The
    // buffer belongs to the document from here on, which frees it in its destructor.
    doc.m_pSecondaryVMR = GyAlloc<unsigned char>(8);
    for (const Case& c : cases) {
        doc.m_nLinkDirection = c.direction;
        doc.m_nLinkMode = c.mode;
        doc.UpdateTitle();
        EXPECT_EQ(doc.GetTitle(), std::string(" anat.vmr  ") + c.arrow + "  other.vmr");
    }
}

// Bytes of the C heap in use (small blocks and mapped large ones).
std::size_t HeapInUse()
{
    // glibc counts blocks taken from its arenas in uordblks and blocks mapped one by one in
    // hblkhd. Large requests can land in either, because the mapping threshold moves as mapped
    // blocks are freed, so just the sum is comparable between two moments.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST(GyroluxDoc, DestructionFreesEveryBufferItOwns)
{
    // Why: a document owns about thirty buffers; each one it forgets to free
    // leaks a volume's worth of memory per closed document. Every buffer here
    // is a megabyte or more, so one left behind shows in the heap's use.
#if GY_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator does not report the heap's use";
#endif
    // Used as an element count for the buffers and as a byte count in the comparisons below. A
    // buffer of n bytes is therefore the smallest one, and one of n floats takes four times as
    // much.
    constexpr std::size_t n = std::size_t(1) << 20;
    auto fill = [](CGyroluxDoc* doc) {
        doc->m_pCurrentImage = GyAlloc<uint16_t>(n);
        doc->m_nSliceTimeCourseEntries = 3;
        doc->m_ppSliceTimeCourse = GyAlloc<uint16_t*>(n);  // room beyond the entries in use
        for (int i = 0; i < 3; ++i)
            doc->m_ppSliceTimeCourse[i] = GyAlloc<uint16_t>(n);
        // Two entries are announced but just the second gets a buffer, so the destructor has to
        // pass over the first and still reach the other. This needs the untouched slot to be null.
        // The functional volumes below do the reverse, with the first filled and the second left
        // empty.
        doc->m_nMultiStudyVolumesEntries = 2;
        doc->m_ppMultiStudyVolumes = GyAlloc<uint16_t*>(n);
        doc->m_ppMultiStudyVolumes[1] = GyAlloc<uint16_t>(n);
        doc->m_nFMRVolumesEntries = 2;
        doc->m_ppFMRVolumes = GyAlloc<uint16_t*>(n);
        doc->m_ppFMRVolumes[0] = GyAlloc<uint16_t>(n);
        doc->m_nSecondaryFMRVolumesEntries = 1;
        doc->m_ppSecondaryFMRVolumes = GyAlloc<uint16_t*>(n);
        doc->m_ppSecondaryFMRVolumes[0] = GyAlloc<uint16_t>(n);
        doc->m_pSecondaryVolume = GyAlloc<uint16_t>(n);
        for (int slot : {0, 255}) {
            doc->m_apAMRSlices[slot] = new CDIB;
            doc->m_apAMRSlices[slot]->CreateImage(1024, 1024);
        }
        doc->m_nSecondarySlicesCount = 2;
        doc->m_ppSecondarySlices = GyAlloc<CDIB*>(n);
        doc->m_ppSecondarySlices[1] = new CDIB;
        doc->m_ppSecondarySlices[1]->CreateImage(1024, 1024);
        // Low, middle and high slots are filled with gaps between them, so a cleanup that stops at
        // the first empty slot or leaves out the end of the array shows up as a leak.
        for (int s : {0, 17, 255}) {
            doc->m_apMap2D1[s] = GyAlloc<float>(n);
            doc->m_apMap2D2[s] = GyAlloc<float>(n);
            doc->m_apMap2D3[s] = GyAlloc<float>(n);
            doc->m_apMap2D4[s] = GyAlloc<float>(n);
            doc->m_apClusterSizes[s] = GyAlloc<int32_t>(n);
        }
        doc->m_pVMRData = GyAlloc<unsigned char>(n);
        doc->m_pByteMapLags = GyAlloc<unsigned char>(n);
        doc->m_pByteMap = GyAlloc<unsigned char>(n);
        doc->m_pByteMap2 = GyAlloc<unsigned char>(n);
        doc->m_pSecondaryVMR = GyAlloc<unsigned char>(n);
        doc->m_pV16Data = GyAlloc<uint16_t>(n);
        doc->m_pVTCData = GyAlloc<uint16_t>(n);
        doc->m_pMap3D = GyAlloc<float>(n);
        for (float*& p : doc->m_apMapWork)
            p = GyAlloc<float>(n);
        doc->m_pMapWorkFloat = GyAlloc<float>(n);
        doc->m_pGLMMaps = GyAlloc<float>(n);
        doc->m_pVTCFile = std::make_unique<gy::VtcLinkedFile>();
        doc->m_bVTCLinked = 1;
        doc->m_pAvgVTCFile = std::make_unique<gy::VtcLinkedFile>();
    };
    // One document first, so that what the first construction sets up once is in place.
    {
        auto* warm = new CGyroluxDoc;
        fill(warm);
        delete warm;
    }
    // The same full set of buffers goes into a document without a kind and into one of each kind,
    // because what is freed must follow from the buffers held and not from the kind.
    for (const char* kind : {"", ".fmr", ".vmr", ".amr"}) {
        const std::size_t before = HeapInUse();
        auto* doc = new CGyroluxDoc;
        doc->m_strDataType = kind;
        // The maps in slots 0, 17 and 255 alone come to 3 slots x 5 buffers x 4 bytes x n = 60n
        // bytes, so the 40n asked for below is passed with room to spare.
        fill(doc);
        // The buffers are really taken from the heap (the measure works).
        ASSERT_GT(HeapInUse(), before + 40 * n);
        delete doc;
        const std::size_t after = HeapInUse();
        // Half of n lies below the smallest buffer, so a single forgotten one fails the test,
        // while small changes in the allocator's own use do not.
        EXPECT_LT(after, before + n / 2) << "kind \"" << kind << "\": " << (after - before) << " bytes left in use";
    }
}

TEST(GyroluxDoc, DestroyingAVolumeDocumentPutsBackTheSpreadSettings)
{
    // The global is 10 when the document is constructed and is changed to 3 during its life. The
    // inner block ends that life before the check, so it is the destructor that has to bring the
    // 10 back.
    g_nVolumeFuncSpreadX = 10;
    {
        CGyroluxDoc doc;
        doc.m_strDataType = ".vmr";
        g_nVolumeFuncSpreadX = 3;
    }
    EXPECT_EQ(g_nVolumeFuncSpreadX, 10);
}

// ---- volumes ------------------------------------------------------------------------

TEST(GyroluxDocFiles, OpensAVolumeCentresTheCursorAndRemembersTheKind)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    // The extension is in upper case on purpose: the kind must still come out as ".vmr", while the
    // file name keeps its spelling.
    WriteBytes(dir.File("head.VMR"), doctest::VmrV1(6, 4, 5));
    // Set to another kind first, so that the check below proves that opening the volume changed
    // it.
    g_strDefaultOpenType = ".fmr";
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("head.VMR")));
    EXPECT_EQ(doc.m_strDataType, ".vmr");
    EXPECT_EQ(g_strDefaultOpenType, ".vmr");
    EXPECT_EQ(doc.m_strFileName, "head.VMR");
    EXPECT_EQ(doc.m_strProjectFolder, dir.Path());
    EXPECT_EQ(doc.m_nDimX, 6);
    EXPECT_EQ(doc.m_nDimY, 4);
    EXPECT_EQ(doc.m_nDimZ, 5);
    EXPECT_EQ(doc.m_nVMRVersion, 1);
    EXPECT_EQ(doc.m_nLayoutColumns, 2);
    EXPECT_EQ(doc.m_nLayoutRows, 2);
    // The cursor starts at half of each dimension, rounded down: 6 gives 3, 4 gives 2 and 5 gives
    // 2, not 2.5.
    EXPECT_FLOAT_EQ(doc.m_fCursorX, 3.0f);
    EXPECT_FLOAT_EQ(doc.m_fCursorY, 2.0f);
    EXPECT_FLOAT_EQ(doc.m_fCursorZ, 2.0f);
    EXPECT_FALSE(doc.IsModified());
    ASSERT_NE(doc.m_pVMRData, nullptr);
    EXPECT_EQ(doc.m_pVMRData[1], 10);  // 1 * 7 + 3
}

TEST(GyroluxDocFiles, EveryLayoutIsSavedBackByteIdentical)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    // The sizes within a volume differ from each other, so a reader and writer that disagree on
    // the order of the axes would not reproduce the bytes.
    const std::string layouts[] = {doctest::VmrV1(5, 4, 3), doctest::VmrV2(4, 6, 2), doctest::VmrLags(4, 3, 5, 2)};
    int i = 0;
    for (const std::string& bytes : layouts) {
        const std::string in = dir.File("in" + std::to_string(i) + ".vmr");
        const std::string out = dir.File("out" + std::to_string(i) + ".vmr");
        // Counted up before the checks, so the failure message numbers the layouts from 1 while
        // the file names start at 0.
        ++i;
        WriteBytes(in, bytes);
        CGyroluxDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(in));
        ASSERT_TRUE(doc.OnSaveDocument(out));
        EXPECT_EQ(ReadBytes(out), bytes) << "layout " << i;
    }
}

TEST(GyroluxDocFiles, OnlyAVolumeReadFromAVersion2FileIsSavedAsVersion2)
{
    // Why: the 17 values of a version-2 file are scanner positions read from
    // that file; a volume that never had them (a new document, or one read in
    // the first layout) is saved in the first layout, not with made-up values.
    DocCurrentFolderKeeper keep;
    TempFolder dir;

    CGyroluxDoc fresh;  // a new document: version 2 and the default values
    fresh.m_strDataType = ".vmr";
    fresh.m_nDimX = 5;
    fresh.m_nDimY = 4;
    fresh.m_nDimZ = 3;
    // 5 x 4 x 3 = 60 voxels. They are filled with the pattern the expected file has, i * 7 + 3 cut
    // to a byte: voxel 37 gives 262 and is stored as 6.
    fresh.m_pVMRData = GyAlloc<unsigned char>(60);
    for (int i = 0; i < 60; ++i)
        fresh.m_pVMRData[i] = static_cast<unsigned char>(i * 7 + 3);
    // The precondition that gives the test its point: the document calls itself version 2 before
    // the save, and that number alone must not select the layout.
    ASSERT_EQ(fresh.m_nVMRVersion, 2);
    ASSERT_TRUE(fresh.OnSaveDocument(dir.File("new.vmr")));
    EXPECT_EQ(ReadBytes(dir.File("new.vmr")), doctest::VmrV1(5, 4, 3));
    // After the save the document's version agrees with the layout that was written.
    EXPECT_EQ(fresh.m_nVMRVersion, 1);

    // Read in the first layout and given version-2 values afterwards: still the first layout.
    WriteBytes(dir.File("v1.vmr"), doctest::VmrV1(3, 3, 2));
    CGyroluxDoc first;
    ASSERT_TRUE(first.OnOpenDocument(dir.File("v1.vmr")));
    first.m_nVMRVersion = 2;
    first.m_aVMRHeader[0] = 1;
    ASSERT_TRUE(first.OnSaveDocument(dir.File("v1-again.vmr")));
    EXPECT_EQ(ReadBytes(dir.File("v1-again.vmr")), doctest::VmrV1(3, 3, 2));

    // Read from a version-2 file: written back with its values, also under another name.
    WriteBytes(dir.File("v2.vmr"), doctest::VmrV2(4, 3, 2));
    CGyroluxDoc second;
    ASSERT_TRUE(second.OnOpenDocument(dir.File("v2.vmr")));
    ASSERT_TRUE(second.OnSaveDocument(dir.File("v2-copy.vmr")));
    EXPECT_EQ(ReadBytes(dir.File("v2-copy.vmr")), doctest::VmrV2(4, 3, 2));
    // Saves once more, now onto the file just written. This shows that the first save left the
    // document still knowing that its values came from a version-2 file.
    ASSERT_TRUE(second.OnSaveDocument(dir.File("v2-copy.vmr")));
    EXPECT_EQ(ReadBytes(dir.File("v2-copy.vmr")), doctest::VmrV2(4, 3, 2));
}

TEST(GyroluxDocFiles, ConvertToSagittalTwiceGivesTheVolumeBack)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    WriteBytes(dir.File("v.vmr"), doctest::VmrLags(2, 3, 2, 4));
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("v.vmr")));
    // Both buffers are copied before the conversion, as the pointers afterwards show the converted
    // data. The 24 bytes are four planes of 6.
    const std::string before(reinterpret_cast<char*>(doc.m_pVMRData), 24);
    const std::string lagsBefore(reinterpret_cast<char*>(doc.m_pByteMapLags), 24);
    doc.ConvertVMRToSAG();
    // Plane 3 starts at byte 3 x 6 = 18. This check after a single conversion is needed because a
    // function that did nothing would also pass the comparison after two.
    EXPECT_EQ(doc.m_pVMRData[0], static_cast<unsigned char>(before[18]));  // plane 3 became plane 0
    doc.ConvertVMRToSAG();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(doc.m_pVMRData), 24), before);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(doc.m_pByteMapLags), 24), lagsBefore);
}

TEST(GyroluxDocFiles, MalformedVolumesAreRefusedWithAMessageAndNothingLoaded)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    const std::string full = doctest::VmrV2(4, 4, 4);
    // The lengths run from an empty file to one that lacks just its last byte, so a volume short
    // by a single voxel must be refused as well and not loaded in part.
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(50), full.size() - 1}) {
        WriteBytes(dir.File("bad.vmr"), full.substr(0, cut));
        MessageRecorder rec;
        CGyroluxDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(dir.File("bad.vmr"))) << cut;
        EXPECT_TRUE(rec.Has("ERROR:")) << cut;
        EXPECT_NE(rec.LastText().find("bad.vmr"), std::string::npos);
        EXPECT_EQ(doc.m_pVMRData, nullptr);
    }
}

TEST(GyroluxDocFiles, UnknownKindsAreRefused)
{
    // A known but unsupported image extension, an unknown one and none at all. The folder does not
    // exist, and the message expected is still the one about the format, so the kind is judged
    // before a missing file is reported.
    for (const char* name : {"x.bmp", "x.txt", "x"}) {
        MessageRecorder rec;
        CGyroluxDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(std::string("/nonexistent/") + name));
        EXPECT_TRUE(rec.Has("ERROR: Unknown file format!")) << name;
    }
}

TEST(GyroluxDocFiles, AFailedVolumeSaveKeepsTheNameAndTheModifiedFlag)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    WriteBytes(dir.File("v.vmr"), doctest::VmrV1(3, 3, 3));
    std::filesystem::create_directory(dir.File("target.vmr"));  // can not be replaced
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("v.vmr")));
    // Gives the document a path and a pending change, which the two failed saves below could
    // spoil.
    doc.SetPathName(dir.File("v.vmr"), false);
    doc.SetModifiedFlag(true);
    MessageRecorder rec;
    // Two different failures: the first target is taken by a directory, the second lies in a
    // folder that does not exist.
    EXPECT_FALSE(doc.OnSaveDocument(dir.File("target.vmr")));
    EXPECT_FALSE(doc.OnSaveDocument(dir.File("missing/target.vmr")));
    EXPECT_TRUE(rec.Has("ERROR: Can not save .vmr file"));
    // The document must still point to the file it was read from and count as modified. Otherwise
    // a later save would go to the wrong place or the change would pass for stored.
    EXPECT_EQ(doc.m_strFMRPath, dir.File("v.vmr"));
    EXPECT_EQ(doc.m_strFileName, "v.vmr");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("target.vmr")));
}

// ---- functional projects ----------------------------------------------------------------

// The slice files of a ProjectHeader project: rows and columns 8, four zero volumes.
void WriteSliceFiles(const TempFolder& dir, const std::string& prefix, int slices)
{
    // Two little-endian 16-bit values of 8, followed by 4 volumes x 8 x 8 pixels x 2 bytes = 512
    // zero bytes. The list form is used because a string literal would end at its first zero. The
    // files are numbered from 1.
    std::string bytes = {8, 0, 8, 0};
    bytes.append(4 * 8 * 8 * 2, '\0');
    for (int n = 1; n <= slices; ++n)
        WriteBytes(dir.File(prefix + std::to_string(n) + ".stc"), bytes);
}

FmrHeader ProjectHeader(const std::string& prefix, int slices)
{
    // The volume count and the 8 x 8 size must agree with what WriteSliceFiles writes, and the
    // prefix with the one passed to it. The layout of 3 x 2 has room for up to 6 slices; fields
    // not set here keep their defaults.
    FmrHeader h;
    h.nVolumes = 4;
    h.nSlices = slices;
    h.strPrefix = prefix;
    h.nDimX = 8;
    h.nDimY = 8;
    h.nLayoutColumns = 3;
    h.nLayoutRows = 2;
    h.nZoomLevel = 1;
    return h;
}

TEST(GyroluxDocFiles, OpensAFunctionalProjectHeader)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    WriteBytes(dir.File("run.fmr"), FormatFmrHeader(ProjectHeader("run-", 3)));
    WriteSliceFiles(dir, "run-", 3);
    MessageRecorder rec;
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("run.fmr")));
    EXPECT_EQ(doc.m_bFMRLoaded, 1);
    EXPECT_EQ(doc.m_nVolumes, 4);
    EXPECT_EQ(doc.m_nSlices, 3);
    EXPECT_EQ(doc.m_strPrefix, "run-");
    // 4 volumes x 3 slices.
    EXPECT_EQ(doc.m_nImageCount, 12);
    ASSERT_NE(doc.m_ppSliceTimeCourse, nullptr);
    EXPECT_EQ(doc.m_nSliceTimeCourseEntries, 4);
    EXPECT_EQ(doc.m_nLayoutStep, 1);
    EXPECT_EQ(g_strDefaultOpenType, ".fmr");
}

TEST(GyroluxDocFiles, AFailingHeaderReadMakesTheOpenFail)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    // Three ways for a header to fail, each with its own message: a version other than 2, a first
    // word that is no known key, and a text that ends after a key without its value.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {{"FileVersion: 3\n", "ERROR: Only file version \"2\" supported!"},
                 {"Garbage 1\n", "ERROR: Can not read file - unexpected tokens!"},
                 {"FileVersion: 2\nNrOfVolumes: 5\nNrOfSlices:", "ERROR: Can not read .fmr file"}};
    for (const Case& c : cases) {
        WriteBytes(dir.File("h.fmr"), c.text);
        MessageRecorder rec;
        CGyroluxDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(dir.File("h.fmr")));
        EXPECT_TRUE(rec.Has(c.message)) << rec.LastText();
        EXPECT_EQ(doc.m_bFMRLoaded, 0);
        EXPECT_EQ(doc.m_ppSliceTimeCourse, nullptr);
    }
    // A file that is not there is reported apart from one that can't be parsed, so it has its own
    // message.
    MessageRecorder rec;
    CGyroluxDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(dir.File("missing.fmr")));
    EXPECT_TRUE(rec.Has("Can not open .fmr file !"));
}

TEST(GyroluxDocFiles, SavingAProjectWithoutHeaderFailsAndCreatesNothing)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    CGyroluxDoc doc;
    // The document has the kind, path and name of a project, but m_bFMRLoaded is left unset. The
    // save must be refused before the target is created, and the modified flag must survive.
    doc.m_strDataType = ".fmr";
    doc.m_strFMRPath = dir.File("p.fmr");
    doc.m_strFileName = "p.fmr";
    doc.SetModifiedFlag(true);
    MessageRecorder rec;
    EXPECT_FALSE(doc.DoSave(doc.m_strFMRPath, true));
    EXPECT_TRUE(rec.Has("No functional MRI project, storage failed !"));
    EXPECT_FALSE(dir.Exists("p.fmr"));
    EXPECT_TRUE(doc.IsModified());
}

TEST(GyroluxDocFiles, PlainSaveOfAProjectRewritesItsHeader)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    WriteBytes(dir.File("run.fmr"), FormatFmrHeader(ProjectHeader("run-", 2)));
    WriteSliceFiles(dir, "run-", 2);
    MessageRecorder rec;
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("run.fmr")));
    // The header on disk has zoom level 1, so finding 3 there afterwards proves that the save
    // wrote the document's present state.
    doc.m_nZoomLevel = 3;
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.DoSave(doc.m_strFMRPath, true));
    EXPECT_FALSE(doc.IsModified());
    // The text searched for includes the padding after the key, so a change to the column width of
    // the header format shows up here. The line end keeps a value such as 30 from matching.
    EXPECT_NE(ReadBytes(dir.File("run.fmr")).find("LayoutZoomLevel:          3\n"), std::string::npos);
    // The test opened the document directly and set no path name itself, so it is the save that
    // recorded this one.
    EXPECT_EQ(doc.GetPathName(), dir.File("run.fmr"));
}

// An untitled project as the Create Project wizard leaves it.
struct UntitledProject {
    // Declared before the document, so the document is destroyed first and the folder after it.
    TempFolder dir;
    CGyroluxDoc doc;

    // Writes short marker texts instead of images, such as "stc2" in slice file 2, so that a test
    // can tell which file ended up under which name. Such files can't be opened as a project, so
    // the constructor fills in the document's fields by hand. With withFirstVolume the project
    // also has a linked anatomical file and a second header with slices of its own.
    explicit UntitledProject(bool withFirstVolume)
    {
        for (int i = 1; i <= 3; ++i)
            WriteBytes(dir.File("untitled-" + std::to_string(i) + ".stc"), "stc" + std::to_string(i));
        WriteBytes(dir.File("untitled_FMR.pos"), "pos");
        WriteBytes(dir.File("untitled.fmr"), FormatFmrHeader(ProjectHeader("untitled-", 3)));
        doc.m_strFMRPath = dir.File("untitled.fmr");
        doc.m_strFileName = "untitled.fmr";
        doc.m_strProjectFolder = dir.Path();
        doc.m_strDataType = ".fmr";
        // Without this the save is refused as having no functional project, before a file is
        // renamed.
        doc.m_bFMRLoaded = 1;
        doc.m_nVolumes = 4;
        doc.m_nSlices = 3;
        doc.m_nDimX = doc.m_nDimY = 8;
        doc.m_strPrefix = "untitled-";
        if (withFirstVolume) {
            WriteBytes(dir.File("untitled_firstvol_as_anat.amr"), "amr");
            WriteBytes(dir.File("untitled_firstvol.fmr"), FormatFmrHeader(ProjectHeader("untitled_firstvol-", 3)));
            for (int i = 1; i <= 3; ++i)
                WriteBytes(dir.File("untitled_firstvol-" + std::to_string(i) + ".stc"), "fv" + std::to_string(i));
            // A bare file name without folder. Setting it links the first-volume stack to the
            // document, which restricts where the project can be saved.
            doc.m_strLoadAMRFile = "untitled_firstvol_as_anat.amr";
        }
    }
};

TEST(GyroluxDocRename, SavingUntitledRenamesEveryCompanionFile)
{
    DocCurrentFolderKeeper keep;
    UntitledProject p(true);
    MessageRecorder rec;
    ASSERT_TRUE(p.doc.OnSaveDocument(p.dir.File("run1.fmr"))) << rec.LastText();
    const TempFolder& d = p.dir;
    EXPECT_FALSE(d.Exists("untitled.fmr"));
    EXPECT_TRUE(d.Exists("run1.fmr"));
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        // Comparing the contents, and not just the existence, catches slices that were renamed in
        // the wrong order or stacks that were swapped.
        EXPECT_EQ(ReadBytes(d.File("run1-" + n + ".stc")), "stc" + n);
        EXPECT_FALSE(d.Exists("untitled-" + n + ".stc"));
        EXPECT_EQ(ReadBytes(d.File("run1_firstvol-" + n + ".stc")), "fv" + n);
        EXPECT_FALSE(d.Exists("untitled_firstvol-" + n + ".stc"));
    }
    EXPECT_EQ(ReadBytes(d.File("run1_FMR.pos")), "pos");
    EXPECT_EQ(ReadBytes(d.File("run1_firstvol_as_anat.amr")), "amr");
    EXPECT_FALSE(d.Exists("untitled_firstvol.fmr"));
    EXPECT_EQ(p.doc.m_strPrefix, "run1-");
    EXPECT_EQ(p.doc.m_strLoadAMRFile, "run1_firstvol_as_anat.amr");
    EXPECT_EQ(p.doc.m_strFileName, "run1.fmr");

    // The names stored inside the files must follow the renames too. The first header on disk had
    // no linked file set, so finding one here shows that the new header comes from the document's
    // fields.
    FmrHeader h;
    ASSERT_EQ(ReadFmrHeaderFile(d.File("run1.fmr"), h).status, FmrReadStatus::Ok);
    EXPECT_EQ(h.strPrefix, "run1-");
    EXPECT_EQ(h.strLoadAMRFile, "run1_firstvol_as_anat.amr");
    // The first-volume header isn't the one the document has open, yet its prefix must be changed
    // as well. With the old prefix it would name slice files that no longer exist.
    FmrHeader fv;
    ASSERT_EQ(ReadFmrHeaderFile(d.File("run1_firstvol.fmr"), fv).status, FmrReadStatus::Ok);
    EXPECT_EQ(fv.strPrefix, "run1_firstvol-");
}

TEST(GyroluxDocRename, AFailedMovePutsEverythingBackAndTheSaveFails)
{
    DocCurrentFolderKeeper keep;
    UntitledProject p(true);
    // One slice file of three is missing, so the set of renames can't be completed. Files that
    // were already moved by then have to return to their old names.
    std::filesystem::remove(p.dir.File("untitled-3.stc"));
    p.doc.SetModifiedFlag(true);
    MessageRecorder rec;
    EXPECT_FALSE(p.doc.OnSaveDocument(p.dir.File("run1.fmr")));
    EXPECT_TRUE(rec.Has("ERROR:"));
    const TempFolder& d = p.dir;
    EXPECT_TRUE(d.Exists("untitled.fmr"));
    EXPECT_FALSE(d.Exists("run1.fmr"));
    // Stops at 2 because the test itself removed the third file.
    for (int i = 1; i <= 2; ++i)
        EXPECT_TRUE(d.Exists("untitled-" + std::to_string(i) + ".stc"));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(d.Exists("run1-" + std::to_string(i) + ".stc"));
        EXPECT_TRUE(d.Exists("untitled_firstvol-" + std::to_string(i) + ".stc"));
        EXPECT_FALSE(d.Exists("run1_firstvol-" + std::to_string(i) + ".stc"));
    }
    EXPECT_TRUE(d.Exists("untitled_firstvol_as_anat.amr"));
    EXPECT_TRUE(d.Exists("untitled_firstvol.fmr"));
    EXPECT_FALSE(d.Exists("run1_firstvol.fmr"));
    EXPECT_TRUE(d.Exists("untitled_FMR.pos"));
    // The document's own names must match the restored files, or the next save would look for
    // slices under the new prefix.
    EXPECT_EQ(p.doc.m_strPrefix, "untitled-");
    EXPECT_EQ(p.doc.m_strLoadAMRFile, "untitled_firstvol_as_anat.amr");
    EXPECT_EQ(p.doc.m_strFileName, "untitled.fmr");
}

// Saving an untitled project killed once both new headers were written but
// before the change was marked done: the undo puts every file back under its
// old name and leaves no new header behind that names slice files no longer
// there.
TEST(GyroluxDocRename, AKillBeforeTheRenamesAreDoneLeavesNoNewHeader)
{
    DocCurrentFolderKeeper keep;
    UntitledProject p(true);
    // The count of 2 stands for the two new headers, run1.fmr and run1_firstvol.fmr.
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&p] {
        MessageRecorder rec;
        p.doc.OnSaveDocument(p.dir.File("run1.fmr"));
    }));
    // The recovery is handed just the folder, not the document, and must succeed before the files
    // are checked.
    ASSERT_TRUE(RecoverInterruptedChanges(p.dir.Path()).Ok());
    const TempFolder& d = p.dir;
    EXPECT_FALSE(d.Exists("run1.fmr"));
    EXPECT_FALSE(d.Exists("run1_firstvol.fmr"));
    EXPECT_TRUE(d.Exists("untitled.fmr"));
    EXPECT_TRUE(d.Exists("untitled_firstvol.fmr"));
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(ReadBytes(d.File("untitled-" + n + ".stc")), "stc" + n);
        EXPECT_FALSE(d.Exists("run1-" + n + ".stc"));
    }
}

TEST(GyroluxDocRename, AnotherFolderWithTheFirstVolumeStackRenamesNothing)
{
    DocCurrentFolderKeeper keep;
    // The linked first-volume stack is what forbids the move here; the next test saves the same
    // project without it to another folder.
    UntitledProject p(true);
    TempFolder other;
    MessageRecorder rec;
    EXPECT_FALSE(p.doc.OnSaveDocument(other.File("run1.fmr")));
    EXPECT_TRUE(rec.Has("ERROR: Linked AMR not renamed. Up to now, renaming is only possible within a folder."));
    // The refusal has to come before the first move, so the old header and slices are still in
    // place and the other folder has no header.
    EXPECT_TRUE(p.dir.Exists("untitled.fmr"));
    EXPECT_TRUE(p.dir.Exists("untitled-1.stc"));
    EXPECT_FALSE(other.Exists("run1.fmr"));
}

TEST(GyroluxDocRename, WithoutTheStackTheProjectMovesToAnotherFolder)
{
    DocCurrentFolderKeeper keep;
    UntitledProject p(false);
    TempFolder other;
    MessageRecorder rec;
    ASSERT_TRUE(p.doc.OnSaveDocument(other.File("run2.fmr"))) << rec.LastText();
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(other.Exists("run2-" + std::to_string(i) + ".stc"));
    EXPECT_TRUE(other.Exists("run2_FMR.pos"));
    EXPECT_TRUE(other.Exists("run2.fmr"));
    EXPECT_FALSE(p.dir.Exists("untitled.fmr"));
    // Later names are built on the project folder, so it has to follow the files to their new
    // place.
    EXPECT_EQ(p.doc.m_strProjectFolder, other.Path());
}

namespace {

// The show hook is a plain function that receives nothing but the dialog, so the path to choose
// reaches it through this variable. It must be set before the save is started.
QString s_renameSaveAsTarget;

// Answers the Save As prompt with s_renameSaveAsTarget.
void ChooseRenameSaveAsTarget(QFileDialog* dialog)
{
    // Queued for the event loop instead of done within the hook. With the dialog as context
    // object, Qt drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_renameSaveAsTarget);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

}  // namespace

TEST(GyroluxDocRename, SavingUntitledUnderItsOwnNameThroughALinkKeepsTheHeader)
{
    // Why: the old and the new header were told apart by their spellings, so
    // untitled.fmr saved as itself through a link to its folder had its new
    // header set aside as "the old one" and removed: the project was left
    // without a header.
    DocCurrentFolderKeeper keep;
    UntitledProject p(true);
    // The link is placed beside the temporary folder and not in it, and takes its name from that
    // folder, so it does not clash with the link of another one.
    const std::string link = p.dir.File("..") + "/" + std::filesystem::path(p.dir.Path()).filename().string() + "-link";
    // Clears a link left by an earlier run, as creating one over an existing name would throw.
    // Removing a symbolic link leaves the folder it points to untouched.
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(p.dir.Path(), link);
    MessageRecorder rec;
    const bool saved = p.doc.OnSaveDocument(link + "/untitled.fmr");
    // Removed before the result is asserted, because a failing ASSERT returns from the test at
    // once and would leave the link behind.
    std::filesystem::remove(link);
    ASSERT_TRUE(saved) << rec.LastText();
    EXPECT_TRUE(p.dir.Exists("untitled.fmr"));
    EXPECT_TRUE(p.dir.Exists("untitled_firstvol.fmr"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(p.dir.Exists("untitled-" + std::to_string(i) + ".stc")) << i;
}

TEST(GyroluxDocRename, SaveAsTakesTheMovedUntitledProjectOffTheRecentFiles)
{
    // Why: Save puts untitled.fmr on the recent-file list; Save As then moves
    // its files to the new name, so the old entry would open nothing.
    DocCurrentFolderKeeper keep;
    UntitledProject p(false);
    CRecentFileList recent;
    // Both hooks hold a reference to the local list, so they are reset below before it goes out of
    // scope.
    g_hookAddToRecentFileList.Set([&recent](const std::string& path) { recent.Add(path); });
    g_hookRemoveFromRecentFileList.Set([&recent](const std::string& path) { recent.Remove(path); });
    MessageRecorder rec;
    ASSERT_TRUE(p.doc.DoSave(p.doc.m_strFMRPath, true)) << rec.LastText();
    EXPECT_EQ(recent.Entries(), std::vector<std::string>{p.dir.File("untitled.fmr")});

    s_renameSaveAsTarget = QString::fromStdString(p.dir.File("run1.fmr"));
    CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseRenameSaveAsTarget);
    // An empty path makes DoSave ask for a name, and the show hook answers that prompt with
    // run1.fmr.
    const bool saved = p.doc.DoSave(std::string(), true);
    CFileDialogEx::SetShowHook(previous);
    g_hookAddToRecentFileList.Reset();
    g_hookRemoveFromRecentFileList.Reset();
    ASSERT_TRUE(saved) << rec.LastText();
    EXPECT_FALSE(p.dir.Exists("untitled.fmr"));
    // Exactly one entry: the moved project's old path was taken off and the new one added.
    EXPECT_EQ(recent.Entries(), std::vector<std::string>{p.dir.File("run1.fmr")});
}

TEST(GyroluxDocRename, AnUntitledVolumeTakesItsSlicePositionsAlong)
{
    DocCurrentFolderKeeper keep;
    TempFolder dir;
    WriteBytes(dir.File("untitled.vmr"), doctest::VmrV2(2, 2, 2));
    // The positions file of a volume ends in _VMR.pos, where that of a functional project ends in
    // _FMR.pos. The save must rename it along with the volume, content unchanged.
    WriteBytes(dir.File("untitled_VMR.pos"), "pos");
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("untitled.vmr")));
    MessageRecorder rec;
    ASSERT_TRUE(doc.OnSaveDocument(dir.File("anat.vmr")));
    EXPECT_EQ(ReadBytes(dir.File("anat_VMR.pos")), "pos");
    EXPECT_FALSE(dir.Exists("untitled_VMR.pos"));
    // Read from version 2, saved in version 2 with its header values.
    EXPECT_EQ(ReadBytes(dir.File("anat.vmr")), doctest::VmrV2(2, 2, 2));
}

}  // namespace
