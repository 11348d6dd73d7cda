// The Create Project dialog's values without the dialog: the kind and schema
// handlers, a change of file type, and the probe of a chosen first file (its
// name, its size, its header).
#include "document/creation/CreateProjectValues.h"

#include "document/scanner/AnalyzeFile.h"
#include "document/CreationFixtures.h"
#include "document/ScannerFixtures.h"
#include "document/DcmtkTools.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(CreateProjectValues, FileNamesGiveNumbersPrefixAndDelimiterTable)
{
    struct Case {
        const char* what;
        const char* type;
        const char* file;
        int scheme;
        const char* prefix;
        unsigned firstFile;
        int fileDigits;
        unsigned firstVol;
        int volumeDigits;
        const char* delimiter;
        const char* extension;
    };
    const Case cases[] = {
        {"DICOM, volume and image number", "DICOM", "run1-0003-0001.dcm", 1, "run1", 1, 4, 3, 4, "-", "dcm"},
        {"DICOM, fixed volume number", "DICOM", "run1-0003-0001.dcm", 3, "run1-0003", 1, 4, 1, 1, "-", "dcm"},
        {"DICOM without a volume number", "DICOM", "0012-0007.dcm", 1, "", 7, 4, 12, 4, "-", "dcm"},
        {"GE_MR series and image letters", "GE_MR", "E123S4I5.MR", 1, "E123", 5, 1, 4, 1, "SI", "MR"},
        {"MA: the number after the point", "MA", "scan.0042", 1, "scan", 42, 4, 1, 0, "-", "####"},
        {"Siemens", "SIEMENS", "run-002-0017.ima", 1, "run", 17, 4, 2, 3, "-", "ima"},
        {"Brameko: the name", "Brameko", "all-of-it.dat", 1, "all-of-it", 1, 0, 1, 0, "-", "dat"},
    };
    for (const Case& c : cases) {
        dcmtest::TempDir dir;
        dcmtest::WriteFile(dir / c.file, std::string(6144 + 2 * 64 * 64, '\0'));
        CreateProjectValues v;
        v.m_strFileType = c.type;
        v.SetSchema(c.scheme);
        MessageRecorder messages;
        v.ProbeFirstSourceFile(dir / c.file, false);
        EXPECT_EQ(v.m_strPrefix, c.prefix) << c.what;
        EXPECT_EQ(v.m_nFirstFile, c.firstFile) << c.what;
        EXPECT_EQ(v.m_nFileNumberDigits, c.fileDigits) << c.what;
        EXPECT_EQ(v.m_nFirstVol, c.firstVol) << c.what;
        EXPECT_EQ(v.m_nVolumeNumberDigits, c.volumeDigits) << c.what;
        EXPECT_EQ(v.m_strDelimiter, c.delimiter) << c.what;
        EXPECT_EQ(v.m_strExtension, c.extension) << c.what;
        EXPECT_EQ(v.m_strFirstSourceFile, dir / c.file) << c.what;
        EXPECT_EQ(v.m_strSourceFolder, dir.Path() + "/") << c.what;
        EXPECT_EQ(v.m_strTargetDirectory, dir.Path() + "/") << c.what;
        // The name fields are fixed by a probe that read the file; these
        // DICOM names stand on files of zeros, no DICOM image, and stay open.
        EXPECT_EQ(v.IsEnabled(IDC_CP_PREFIX), std::string(c.type) == "DICOM") << c.what;
    }
}

TEST(CreateProjectValues, SizesFromTheFile)
{
    dcmtest::TempDir dir;
    // A Vision file of 6144 + 131072 bytes is 256 x 256.
    dcmtest::WriteFile(dir / "a-1.ima", std::string(6144 + 131072, '\0'));
    CreateProjectValues v;
    v.ProbeFirstSourceFile(dir / "a-1.ima", false);
    EXPECT_EQ(v.m_nResX, 256);
    EXPECT_EQ(v.m_nResY, 256);

    // A single-slice file names its rows and columns.
    dcmtest::WriteFile(dir / "s-1.slc", std::string("\x30\x00\x50\x00", 4) + std::string(2 * 48 * 80, '\0'));
    v = CreateProjectValues{};
    v.m_strFileType = "SLC";
    v.ProbeFirstSourceFile(dir / "s-1.slc", false);
    EXPECT_EQ(v.m_nResY, 48);
    EXPECT_EQ(v.m_nResX, 80);

    // BSHORT: rows, columns and the volume count in the text header beside it.
    dcmtest::WriteFile(dir / "b_003.bshort", std::string(2 * 64 * 32 * 7, '\0'));
    dcmtest::WriteFile(dir / "b_003.hdr", "64 32 7 0\n");
    v = CreateProjectValues{};
    v.m_strFileType = "BSHORT";
    v.m_strDelimiter = "_";
    v.ProbeFirstSourceFile(dir / "b_003.bshort", false);
    EXPECT_EQ(v.m_nResY, 64);
    EXPECT_EQ(v.m_nResX, 32);
    EXPECT_EQ(v.m_nVolumes, 7u);
    EXPECT_EQ(v.m_nFirstFile, 3u);
    EXPECT_EQ(v.m_strPrefix, "b");
}

TEST(CreateProjectValues, AnalyzeHeaderInEitherByteOrder)
{
    for (bool big : {false, true}) {
        dcmtest::TempDir dir;
        AnalyzeHeader h;
        h.bigEndian = big;
        h.dim = {4, 64, 48, 20, 30, 1, 1, 1};
        h.type = AnalyzeDataType::Int16;
        h.pixdim = {0.0f, 3.5f, 3.25f, 4.5f, 2.0f, 0.0f, 0.0f, 0.0f};
        dcmtest::WriteFile(dir / "f-0001.hdr", FormatAnalyzeHeader(h));
        CreateProjectValues v;
        v.m_strFileType = "ANALYZE";
        v.m_bByteSwapping = big ? 0 : 1;  // the header decides
        ASSERT_TRUE(v.ProbeFirstSourceFile(dir / "f-0001.hdr", false));
        EXPECT_EQ(v.m_bByteSwapping, big ? 1 : 0);
        EXPECT_EQ(v.m_nResX, 64);
        EXPECT_EQ(v.m_nResY, 48);
        EXPECT_EQ(v.m_nSlices, 20u);
        EXPECT_EQ(v.m_nVolumes, 30u);
        EXPECT_EQ(v.m_bAnalyze4D, 1);
        EXPECT_EQ(v.m_bAnalyzeSliceFiles, 0);
        EXPECT_EQ(v.m_nBytesPerPixel, 2);
        EXPECT_FLOAT_EQ(v.m_fProbeVoxelSizeX, 3.5f);
        EXPECT_FLOAT_EQ(v.m_fProbeVoxelSizeZ, 4.5f);
        EXPECT_EQ(v.m_strExtension, "img");
        EXPECT_EQ(v.m_strPrefix, "f");
        EXPECT_EQ(v.m_nFirstFile, 1u);
    }
}

TEST(CreateProjectValues, DicomSizeAndTheMosaicSwitch)
{
    DCMTK_REQUIRE("dump2dcm");
    dcmtest::TempDir dir;
    std::string error;
    // A 384 x 384 functional image with a protocol of 36 slices of 64: a
    // mosaic; 384 / 64 / 7 is no whole number of volumes per image.
    const dcmtest::DumpFixture f{"mosaic", "+te", true, 16, 384, 384, "OW"};
    const std::string protocol =
        "(0029,1020) OB =" + (dir / "protocol.txt");
    std::string text = "### ASCCONV BEGIN ###\nsKSpace.lBaseResolution = 64\nsKSpace.lPhaseEncodingLines = 64\n"
                       "lRepetitions = 99\n";
    for (int i = 0; i < 36; ++i)
        text += "sSliceArray.asSlice[" + std::to_string(i) + "].sPosition.dTra = " + std::to_string(i * 3.0) + "\n";
    if (text.size() % 2)
        text += '\n';
    dcmtest::WriteFile(dir / "protocol.txt", text);
    const std::string path = dcmtest::MakeDumpFixture(
        dir, f, std::vector<std::uint16_t>(384 * 384, 7), dcmtest::FixtureGeometry{}, error, {protocol});
    ASSERT_FALSE(path.empty()) << error;
    CreateProjectValues v;
    v.m_strFileType = "DICOM";
    v.m_bByteSwapping = 1;
    v.m_strVolsInIma = "2 x 2";
    ASSERT_TRUE(v.ProbeFirstSourceFile(path, false));
    EXPECT_EQ(v.m_nResX, 384);
    EXPECT_EQ(v.m_nResY, 384);
    EXPECT_EQ(v.m_bByteSwapping, 0);
    EXPECT_EQ(v.m_bMosaic, 1);
    EXPECT_EQ(v.Title(), " Create Project - Mosaic Sequence");
    EXPECT_EQ(v.m_nSlices, 36u);
    EXPECT_EQ(v.m_nSliceResX, 64);
    EXPECT_EQ(v.m_nVolumes, 100u);
    EXPECT_EQ(v.m_strVolsInIma, "2 x 2");

    // A damaged DICOM file is refused as the reader refuses it, with a message.
    dcmtest::WriteFile(dir / "bad.dcm", dcmtest::ReadFile(path).substr(0, 400));
    CreateProjectValues bad;
    bad.m_strFileType = "DICOM";
    MessageRecorder messages;
    bad.ProbeFirstSourceFile(dir / "bad.dcm", false);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(bad.m_nResX, 0);
}

TEST(CreateProjectValues, DicomProbeIsItsOwnShortWalkTable)
{
    // Why: the probe walks only to Rows and Columns and speaks its own two
    // messages; read through the image reader they never showed, and a file
    // whose pixels are cut short gave no size. Each message then names the
    // file and the reason: "This is not a Dicom file!" alone did not say
    // which file, nor that it merely lacked its Pixel Data. An enhanced
    // multi-frame file is refused with its frame count.
    using dcmtest::Encoding;
    const auto make = [](Encoding enc, std::vector<dcmtest::TestElement> extra, bool sizes, const std::string& pixels,
                         const char* syntax = nullptr) {
        dcmtest::DataSetWriter w(enc);
        w.Add(dcmtest::Text(0x0008, 0x0060, "CS", "MR"));
        for (const auto& el : extra)
            w.Add(el);
        if (sizes) {
            w.Add(dcmtest::US(0x0028, 0x0010, 48, enc));
            w.Add(dcmtest::US(0x0028, 0x0011, 80, enc));
        }
        w.Add({0x7FE0, 0x0010, "OW", pixels, std::uint32_t(48 * 80 * 2)});
        return w.File(syntax ? syntax : dcmtest::SyntaxOf(enc));
    };
    const std::string few(64, '\x01');  // far fewer pixel bytes than the header says
    std::string huge(8, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        const char* message;  // the first line
        int swapping;
        const char* representation = "EXPLICIT";  // the value representations the file has
        const char* reason = "";                  // in the line that names the file
    };
    const std::string good = make(Encoding::ExplicitLittle, {}, true, few);
    const std::string noPixels = good.substr(0, good.size() - few.size() - 12);
    const Case cases[] = {
        {"pixels cut short", good, true, "", 0},
        {"big-endian", make(Encoding::ExplicitBig, {}, true, few), true, "", 1},
        {"implicit", make(Encoding::ImplicitLittle, {}, true, few), true, "", 0, "IMPLICIT"},
        {"no Pixel Data", noPixels, false, "This is not a Dicom file!", 0, "", "has no Pixel Data element (7FE0,0010)"},
        {"empty file", "", false, "This is not a Dicom file!", 0, "", "is empty"},
        {"no sizes before the pixels", make(Encoding::ExplicitLittle, {}, false, few), false,
         "Can not read file as DICOM!", 0, "", "Pixel Data element (7FE0,0010) at byte"},
        {"value longer than 1,050,000", make(Encoding::ExplicitLittle, {{0x0009, 0x0010, "OB", huge, 2000000u}}, true,
                                             few),
         false, "Can not read file as DICOM!", 0, "", "element (0009,0010) at byte 246 with a value of 2000000 bytes"},
        {"Rows not 2 bytes long", make(Encoding::ExplicitLittle, {{0x0028, 0x0010, "US", "abcd", std::nullopt}}, false,
                                       few),
         false, "Can not read file as DICOM!", 0, "", "(0028,0010) Rows with a value length of 4 bytes"},
        {"header cut off", good.substr(0, 246) + std::string("\xE0\x7F\x10\x00OW", 6), false,
         "Can not read file as DICOM!", 0, "", "ends at byte 246 before its Rows"},
        {"compressed", make(Encoding::ExplicitLittle, {}, true, few, "1.2.840.10008.1.2.4.50"), false, "Can not read file as DICOM!", 0, "", "JPEG Baseline (1.2.840.10008.1.2.4.50)"},
        {"enhanced multi-frame", make(Encoding::ExplicitLittle, {dcmtest::Text(0x0028, 0x0008, "IS", "176")}, true, few),
         false, "ERROR: File >  ", 0, "", "multi-frame image of 176 frames"},
    };
    dcmtest::TempDir dir;
    for (const Case& c : cases) {
        dcmtest::WriteFile(dir / "probe.dcm", c.bytes);
        CreateProjectValues v;
        v.m_strFileType = "DICOM";
        v.m_nResX = v.m_nResY = 7;
        v.m_bByteSwapping = 1 - c.swapping;
        std::vector<std::string> status;
        const StatusTextHandler old = SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
        MessageRecorder messages;
        v.ProbeFirstSourceFile(dir / "probe.dcm", false);
        SetStatusTextHandler(old);
        if (c.ok) {
            EXPECT_EQ(messages.Count(), 0u) << c.what << ": " << messages.LastText();
            EXPECT_EQ(v.m_nResX, 80) << c.what;
            EXPECT_EQ(v.m_nResY, 48) << c.what;
            EXPECT_EQ(v.m_bByteSwapping, c.swapping) << c.what;
            ASSERT_EQ(status.size(), 1u) << c.what;
            EXPECT_EQ(status[0], std::string(c.swapping ? "Auto-detection of byte swapping: ON"
                                                        : "Auto-detection of byte swapping: OFF") +
                                     "   Auto-detection of value representation: " + c.representation)
                << c.what;
        } else {
            const std::string text = messages.LastText();
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << c.what << ": " << text;
            EXPECT_NE(text.find(">  " + (dir / "probe.dcm") + "  <"), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(messages.Count(), 1u) << c.what;
            EXPECT_EQ(v.m_nResX, 7) << c.what;
            EXPECT_EQ(v.m_nResY, 7) << c.what;
        }
    }
    CreateProjectValues missing;
    missing.m_strFileType = "DICOM";
    MessageRecorder messages;
    missing.ProbeFirstSourceFile(dir / "none.dcm", false);
    EXPECT_EQ(messages.LastText(), "ERROR: File >  " + (dir / "none.dcm") + "  < not found !");
}

TEST(CreateProjectValues, KindSchemaAndFileTypeHandlers)
{
    CreateProjectValues v;
    v.m_nVolumes = 20;
    v.SetProjectKind(CreateProjectKind::VMR);
    EXPECT_EQ(v.m_bVMR, 1);
    EXPECT_EQ(v.m_bFMR, 0);
    EXPECT_EQ(v.m_nVolumes, 1u);
    EXPECT_FALSE(v.IsEnabled(IDC_CP_VOLUMES));
    EXPECT_FALSE(v.IsEnabled(IDC_CP_SCHEMA_VOL_IMG_MN));
    v.SetProjectKind(CreateProjectKind::FMR);
    EXPECT_TRUE(v.IsEnabled(IDC_CP_MOSAIC));

    v.SetSchema(2);
    v.m_bAlphanumSorting = 1;  // both boxes: the later one wins
    EXPECT_EQ(v.NamingScheme(), 4);
    v.SetSchema(3);
    EXPECT_EQ(v.NamingScheme(), 3);
    EXPECT_EQ(v.m_bAlphanumSorting, 0);

    std::string message;
    EXPECT_FALSE(v.OnFileTypeChanged("--USER--", message));
    EXPECT_EQ(v.m_strFileType, "SIEMENS");
    EXPECT_EQ(message, "You can not select this entry, it is a separator.\nSelect either a file type above or below it.");
    v.m_bByteSwapping = 0;
    EXPECT_TRUE(v.OnFileTypeChanged("GE_I", message));
    EXPECT_EQ(v.m_bByteSwapping, 1);
    EXPECT_EQ(v.NamingScheme(), 4);
    EXPECT_FALSE(v.IsEnabled(IDC_CP_ADJUST_AXES));
    EXPECT_TRUE(v.OnFileTypeChanged("ANALYZE", message));
    EXPECT_TRUE(v.IsEnabled(IDC_CP_ADJUST_AXES));

    EXPECT_EQ(CreateProjectValues::VolsInImageFromText("3 x 3"), 3);
    EXPECT_EQ(CreateProjectValues::VolsInImageFromText("5 x 5"), 0);

    // A mosaic wider than tall takes the slice rows of the same shape.
    v.m_bMosaic = 1;
    v.m_nResX = 512;
    v.m_nResY = 384;
    v.m_nSliceResX = 64;
    v.OnMosaicSequence();
    EXPECT_EQ(v.m_nSliceResY, 48);
}

TEST(CreateProjectValues, OverwriteQuestionForSliceFilesOfThePrefix)
{
    dcmtest::TempDir dir;
    CreateProjectValues v;
    v.m_strTargetDirectory = dir.Path();
    EXPECT_EQ(v.OverwriteQuestion(), "");
    dcmtest::WriteFile(dir / "untitled-1.stc", "x");
    EXPECT_NE(v.OverwriteQuestion().find("with the specified prefix: > untitled- <."), std::string::npos);
    v.m_strSTCPrefix = "other-";
    EXPECT_EQ(v.OverwriteQuestion(), "");
}

TEST(CreateProjectValues, SiemensProtocolText)
{
    std::string text = "lRepetitions = 9\nsKSpace.lBaseResolution = 128\n";
    for (int i = 0; i < 3; ++i)
        text += "sSliceArray.asSlice[" + std::to_string(i) + "].sPosition.dCor = 1\n";
    text += "sSliceArray.asSlice[0].sPosition.dTra = 1\n";
    const SiemensProtocolValues p = ParseSiemensProtocol(text);
    EXPECT_EQ(p.slices, 3);
    EXPECT_EQ(p.baseResolution, 128);
    EXPECT_EQ(p.phaseEncodingLines, 0);
    EXPECT_EQ(p.volumes, 10);

    // Why: Siemens writes no line for a coordinate of 0, so an axial slab
    // centred on x = y = 0 whose last slice lies at z = 0 listed that slice
    // under no name, and the dialog proposed one slice too few. The slices
    // are counted by their numbers (and sSliceArray.lSize) as well.
    std::string axial;
    for (int i = 0; i < 5; ++i) {
        axial += "sSliceArray.asSlice[" + std::to_string(i) + "].dThickness = 3\n";
        if (i < 4)
            axial += "sSliceArray.asSlice[" + std::to_string(i) + "].sPosition.dTra = " + std::to_string(-12 + 3 * i) +
                     "\n";
    }
    EXPECT_EQ(ParseSiemensProtocol(axial).slices, 5);
    EXPECT_EQ(ParseSiemensProtocol("sSliceArray.asSlice[0].sPosition.dTra = 1\nsSliceArray.lSize = 6\n").slices, 6);
}

TEST(CreateProjectValues, AFailedDicomProbeLeavesTheSizesOpenToTyping)
{
    // Why: after a truncated first file the two sizes stayed at 0 and greyed,
    // so the project could neither be sized by hand nor started. The probe
    // walks the header only, so the file is cut inside its header.
    DCMTK_REQUIRE("dump2dcm");
    dcmtest::TempDir dir;
    std::string error;
    const dcmtest::DumpFixture f{"func", "+te", true, 16, 64, 64, "OW"};
    const std::string path = dcmtest::MakeDumpFixture(dir, f, std::vector<std::uint16_t>(64 * 64, 300),
                                                      dcmtest::FixtureGeometry{}, error);
    ASSERT_FALSE(path.empty()) << error;
    const std::string bytes = dcmtest::ReadFile(path);
    dcmtest::WriteFile(dir / "cut-0001-0001.dcm", bytes.substr(0, 200));

    CreateProjectValues v;
    v.m_strFileType = "DICOM";
    v.SetProjectKind(CreateProjectKind::FMR);
    MessageRecorder messages;
    EXPECT_FALSE(v.ProbeFirstSourceFile(dir / "cut-0001-0001.dcm", false));
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(v.m_nResX, 0);
    EXPECT_TRUE(v.IsEnabled(IDC_CP_RES_X));
    EXPECT_TRUE(v.IsEnabled(IDC_CP_RES_Y));

    // The whole file probes as before and fixes the sizes.
    messages.Clear();
    EXPECT_TRUE(v.ProbeFirstSourceFile(path, false));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(v.m_nResX, 64);
    EXPECT_FALSE(v.IsEnabled(IDC_CP_RES_X));
}
