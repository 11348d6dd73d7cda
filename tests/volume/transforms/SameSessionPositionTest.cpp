// The slab position from same-session position values: the .pos reader (good
// files of both layouts and a table of bad ones), the slab from two .pos files
// against a hand-computed case, and the typed shift and off-centre values.

#include "volume/transforms/SameSessionPosition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace gy;

// A .pos file as the project creation writes it.
std::string PosText(const char* type, int slices, const float t[3], const float r[3], const float c[3], int rows,
                    int cols, int fovRows, int fovCols, float thickness, float gap, int system)
{
    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "FileVersion:               2\nProjectType:             %s\nNrOfSlices:       %10.0f\n"
                  "TranslationX:     %10.6f\nTranslationY:     %10.6f\nTranslationZ:     %10.6f\n"
                  "RowDirX:          %10.6f\nRowDirY:          %10.6f\nRowDirZ:          %10.6f\n"
                  "ColDirX:          %10.6f\nColDirY:          %10.6f\nColDirZ:          %10.6f\n"
                  "MatrixRows:       %10.0f\nMatrixCols:       %10.0f\nFoVRows:          %10.0f\n"
                  "FoVCols:          %10.0f\nSliceThickness:   %10.6f\nGapThickness:     %10.6f\n"
                  "CoordinateSystem: %10i\n",
                  type, double(slices), t[0], t[1], t[2], r[0], r[1], r[2], c[0], c[1], c[2], double(rows),
                  double(cols), double(fovRows), double(fovCols), thickness, gap, system);
    return buf;
}

const float kFuncT[3] = {10.0f, -20.0f, 30.0f};
const float kFuncR[3] = {1.0f, 0.0f, 0.0f};
const float kFuncC[3] = {0.0f, 0.8660254f, -0.5f};
const float kAnatT[3] = {4.0f, -12.0f, 18.0f};
const float kAnatR[3] = {0.0f, 1.0f, 0.0f};
const float kAnatC[3] = {0.0f, 0.0f, -1.0f};
const float kAxialC[3] = {0.0f, 1.0f, 0.0f};

// The rows and columns of a run (the tilted one of kFuncC unless given) and
// of the sagittal volume.
void SetDirections(SameSessionAlignmentValues& v, const float (&funcCol)[3] = kFuncC)
{
    std::copy(kFuncR, kFuncR + 3, v.fFuncRowDir);
    std::copy(funcCol, funcCol + 3, v.fFuncColDir);
    std::copy(kAnatR, kAnatR + 3, v.fAnatRowDir);
    std::copy(kAnatC, kAnatC + 3, v.fAnatColDir);
}

TEST(PosFile, Version2FunctionalWithItsConvention)
{
    PosFileValues pos;
    std::string message;
    const std::string text = PosText("FMR", 25, kFuncT, kFuncR, kFuncC, 64, 64, 210, 192, 3.0f, 0.5f, 1);
    ASSERT_TRUE(ParsePosText(text, true, pos, "f.pos", message)) << message;
    EXPECT_TRUE(pos.bVersion2);
    EXPECT_EQ(pos.strProjectType, "FMR");
    EXPECT_EQ(pos.nSlices, 25);
    EXPECT_FLOAT_EQ(pos.fTranslation[1], -20.0f);
    EXPECT_NEAR(pos.fColDir[1], 0.8660254f, 1e-6f);  // written with six decimals
    EXPECT_EQ(pos.nMatrixRows, 64);
    EXPECT_EQ(pos.nFoVRows, 210);
    EXPECT_EQ(pos.nFoVCols, 192);
    EXPECT_FLOAT_EQ(pos.fSliceThickness, 3.0f);
    EXPECT_FLOAT_EQ(pos.fGap, 0.5f);
    EXPECT_TRUE(pos.bHasCoordinateSystem);
    EXPECT_EQ(pos.nCoordinateSystem, 1);

    // Read with the anatomical button, the convention is not read.
    ASSERT_TRUE(ParsePosText(text, false, pos, "f.pos", message)) << message;
    EXPECT_FALSE(pos.bHasCoordinateSystem);
}

TEST(PosFile, AnatomicalAndOlderLayoutsLeaveTheConvention)
{
    SameSessionAlignmentValues v;
    v.SetCoordinateSystem(2);
    PosFileValues pos;
    std::string message;
    // A version-2 file of an anatomical project does not change the boxes.
    ASSERT_TRUE(ParsePosText(PosText("VMR", 176, kAnatT, kAnatR, kAnatC, 256, 256, 256, 256, 1.0f, 0.0f, 1), true,
                             pos, "a.pos", message))
        << message;
    EXPECT_FALSE(pos.bHasCoordinateSystem);
    v.TakeFunctionalPos(pos);
    EXPECT_EQ(v.CoordinateSystem(), 2);

    // The older layout: the slice count first, keys not compared.
    const std::string older =
        "Slices: 12\nA: 1.5 B: 2.5 C: 3.5\nD: 1 E: 0 F: 0\nG: 0 H: 1 I: 0\nJ: 64 K: 64 L: 200 M: 200\n"
        "N: 5 O: 1\n";
    ASSERT_TRUE(ParsePosText(older, true, pos, "o.pos", message)) << message;
    EXPECT_FALSE(pos.bVersion2);
    EXPECT_EQ(pos.nSlices, 12);
    EXPECT_FLOAT_EQ(pos.fTranslation[2], 3.5f);
    EXPECT_EQ(pos.nFoVCols, 200);
    EXPECT_FLOAT_EQ(pos.fGap, 1.0f);
    v.TakeFunctionalPos(pos);
    EXPECT_EQ(v.CoordinateSystem(), 2);
    EXPECT_EQ(v.nFuncSlices, 12);
}

TEST(PosFile, BadInputsGiveAMessage)
{
    const std::string good = PosText("FMR", 25, kFuncT, kFuncR, kFuncC, 64, 64, 210, 192, 3.0f, 0.5f, 1);
    const std::string noSystem = good.substr(0, good.find("CoordinateSystem:"));
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one token", "FileVersion:"},
        {"version 3", "FileVersion: 3\nProjectType: FMR\nNrOfSlices: 2\n"},
        {"truncated after translation", good.substr(0, good.find("RowDirX:"))},
        {"no convention pair", noSystem},
        {"value not a number", "FileVersion: 2\nProjectType: FMR\nNrOfSlices: many\n"},
        {"slice count of 1e12", "FileVersion: 2\nProjectType: VMR\nNrOfSlices: 1e12\n"},
        {"negative matrix", "3 a: 0 b: 0 c: 0 d: 0 e: 0 f: 0 g: 0 h: 0 i: 0 j: -5 k: 1 l: 1 m: 1 n: 1 o: 0"},
        {"fractional count", "2.5 a: 0"},
        {"infinite value", "3 a: inf b: 0 c: 0"},
        {"binary", std::string("\x01\x02\xff\x00\x7f", 5)},
    };
    for (const Case& c : cases) {
        PosFileValues pos;
        pos.nSlices = 77;
        std::string message;
        EXPECT_FALSE(ParsePosText(c.text, true, pos, "bad.pos", message)) << c.name;
        EXPECT_EQ(message.rfind("ERROR: bad.pos: ", 0), 0u) << c.name << ": " << message;
        EXPECT_EQ(pos.nSlices, 77) << c.name;  // unchanged
    }
}

TEST(PosFile, FilesThatCannotBeRead)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gy_pos_test";
    std::filesystem::create_directories(dir);
    PosFileValues pos;
    std::string message;
    EXPECT_FALSE(ReadPosFile((dir / "missing.pos").string(), true, pos, message));
    EXPECT_EQ(message, kPosOpenError);

    const std::filesystem::path big = dir / "big.pos";
    {
        std::ofstream out(big, std::ios::binary);
        const std::string block(1024, ' ');
        for (int i = 0; i < 100; ++i)
            out << block;
    }
    EXPECT_FALSE(ReadPosFile(big.string(), true, pos, message));
    EXPECT_NE(message.find("too large"), std::string::npos) << message;

    const std::filesystem::path good = dir / "f.pos";
    std::ofstream(good) << PosText("FMR", 25, kFuncT, kFuncR, kFuncC, 64, 64, 210, 192, 3.0f, 0.5f, 2);
    ASSERT_TRUE(ReadPosFile(good.string(), true, pos, message)) << message;
    EXPECT_EQ(pos.nCoordinateSystem, 2);
    std::filesystem::remove_all(dir);
}

TEST(PosFile, TheSliceDirectionIsReadWhereTheFileHasIt)
{
    // Why: which way the slices run is in no other line of the file; the
    // project creation records the centres of the first and last slice after
    // the coordinate system now, and older files end before.
    const std::string record = "FirstSliceX:        1.000000\nFirstSliceY:        7.000000\n"
                               "FirstSliceZ:      -20.000000\nLastSliceX:         1.000000\n"
                               "LastSliceY:        -5.000000\nLastSliceZ:        0.7846097\n"
                               "SliceFileOrder:   unknown\n";
    for (const bool functional : {true, false}) {
        for (const char* type : {"FMR", "VMR"}) {
            PosFileValues pos;
            std::string message;
            ASSERT_TRUE(ParsePosText(PosText(type, 25, kFuncT, kFuncR, kFuncC, 64, 64, 210, 192, 3.0f, 0.5f, 1) +
                                         record,
                                     functional, pos, "c.pos", message))
                << message;
            EXPECT_TRUE(pos.bHasSliceDirection) << type;
            EXPECT_NEAR(pos.fSliceDir[1], -0.5f, 1e-6f) << type;  // (0, -12, 20.78) / 24
            SameSessionAlignmentValues v;
            if (functional)
                v.TakeFunctionalPos(pos);
            else
                v.TakeAnatomicalPos(pos);
            const float* dir = functional ? v.fFuncSliceDir : v.fAnatSliceDir;
            EXPECT_NEAR(dir[1], -0.5f, 1e-6f);
            EXPECT_NEAR(dir[2], 0.8660254f, 1e-6f);
        }
    }
    PosFileValues pos;
    std::string message;
    const std::string plain = PosText("FMR", 25, kFuncT, kFuncR, kFuncC, 64, 64, 210, 192, 3.0f, 0.5f, 1);
    ASSERT_TRUE(ParsePosText(plain, true, pos, "p.pos", message)) << message;
    EXPECT_FALSE(pos.bHasSliceDirection);
    // A file without one takes back the direction another file gave.
    SameSessionAlignmentValues v;
    v.fFuncSliceDir[2] = 1.0f;
    v.TakeFunctionalPos(pos);
    EXPECT_FLOAT_EQ(v.fFuncSliceDir[2], 0.0f);
    // A component that is no number is refused, naming it.
    EXPECT_FALSE(ParsePosText(plain + "FirstSliceX: 0\nFirstSliceY: x\n", true, pos, "p.pos", message));
    EXPECT_NE(message.find("ERROR: p.pos: FirstSliceY: \"x\" is no coordinate"), std::string::npos) << message;
}

// The slab from two .pos files, against a case computed by hand:
// volume 256 x 256 x 176; functional translation (10, -20, 30), anatomical
// (4, -12, 18): the slab's centre lies (6, -8, 12) from the volume's. The
// volume is sagittal (its axes run along (0, 1, 0), (0, 0, -1) and, by the
// creation's order, (1, 0, 0)): first index 128 - 8 = 120, second 128 - 12
// = 116, third 88 + 6 = 94. The run's rows run along (1, 0, 0), its columns
// along (0, 0.8660254, -0.5), its slices along row x column, (0, 0.5,
// 0.8660254): a transversal slab turned 30 degrees about the first volume
// axis, Tra->Cor 30. Its slices run from the feet to the head, against the
// second volume axis: coordinate system 1.
TEST(SameSessionAlignment, SlabFromTwoPosFilesEqualsTheHandComputedCase)
{
    PosFileValues func, anat;
    std::string message;
    ASSERT_TRUE(ParsePosText(PosText("FMR", 25, kFuncT, kFuncR, kFuncC, 64, 64, 210, 192, 3.0f, 0.5f, 1), true, func,
                             "f.pos", message));
    ASSERT_TRUE(ParsePosText(PosText("VMR", 176, kAnatT, kAnatR, kAnatC, 256, 256, 256, 256, 1.0f, 0.0f, 1), false,
                             anat, "a.pos", message));
    SameSessionAlignmentValues v;
    v.TakeFunctionalPos(func);
    v.TakeAnatomicalPos(anat);
    ASSERT_EQ(v.CoordinateSystem(), 1);
    EXPECT_EQ(v.nFuncSlices, 25);  // the anatomical file leaves the functional count
    SameSessionSlab s = ComputeSameSessionAlignment(v, 256, 256, 176);
    ASSERT_EQ(s.error, "");
    EXPECT_NEAR(s.fCursor[0], 120.0f, 1e-4f);
    EXPECT_NEAR(s.fCursor[1], 116.0f, 1e-4f);
    EXPECT_NEAR(s.fCursor[2], 94.0f, 1e-4f);
    EXPECT_NEAR(s.fAngleTraCor, 30.0f, 1e-3f);
    EXPECT_NEAR(s.fAngleTraSag, 0.0f, 1e-3f);
    EXPECT_NEAR(s.fAngleSagCor, 0.0f, 1e-3f);
    EXPECT_EQ(s.nSlices, 25);
    EXPECT_FLOAT_EQ(s.fSliceThickness, 3.0f);
    EXPECT_FLOAT_EQ(s.fGap, 0.5f);
    EXPECT_FLOAT_EQ(s.fFOVX, 192.0f);  // field of view columns
    EXPECT_FLOAT_EQ(s.fFOVY, 210.0f);  // field of view rows
    EXPECT_EQ(s.nCoordinateSystem, 1);
    // Neither file said which way its slices run: the note says what was taken.
    EXPECT_NE(s.note.find("functional run: its slices are taken to run along 0, 0.5, 0.866"), std::string::npos)
        << s.note;
    EXPECT_NE(s.note.find("anatomical volume: its slices are taken to run along 1, 0, 0"), std::string::npos)
        << s.note;

    // Why the boxes no longer change the slab: both data sets' positions
    // come from one scanner in one convention, so the slab between them is
    // the same in every convention (the old formulas mirrored it for
    // Numaris 3: 136, 140, 94 and -30).
    const SameSessionSlab dicom = s;
    for (const bool numaris : {true, false}) {
        v.SetNumaris3(numaris);
        v.SetDICOM(false);
        s = ComputeSameSessionAlignment(v, 256, 256, 176);
        EXPECT_EQ(s.fCursor[0], dicom.fCursor[0]);
        EXPECT_EQ(s.fCursor[1], dicom.fCursor[1]);
        EXPECT_EQ(s.fAngleTraCor, dicom.fAngleTraCor);
        EXPECT_EQ(s.nCoordinateSystem, 1);
    }
}

TEST(SameSessionAlignment, EveryAngleOfTheRunGoesIntoTheSlab)
{
    // Why: only the Tra->Cor angle was taken (from the column direction);
    // Tra->Sag and Sag->Cor stayed 0. In the volume of the test above, by the
    // VTC creation's rotations Rz(TraCor) Ry(-SagCor) Rx(TraSag) (TraCor's
    // sign by the coordinate system): a transversal run turned 20 degrees
    // about the scanner's z axis turns about the third volume axis, Sag->Cor
    // -20; turned about y (the first volume axis's direction), Tra->Sag -20.
    const double c = std::cos(20.0 * 3.14159265358979 / 180.0), s = std::sin(20.0 * 3.14159265358979 / 180.0);
    struct Case {
        const char* what;
        float row[3], col[3];
        float traCor, traSag, sagCor;
    };
    const Case cases[] = {
        {"about z", {float(c), float(s), 0}, {float(-s), float(c), 0}, 0, 0, -20},
        {"about y", {float(c), 0, float(-s)}, {0, 1, 0}, 0, -20, 0},
        {"about x", {1, 0, 0}, {0, float(c), float(s)}, -20, 0, 0},
    };
    for (const Case& k : cases) {
        SameSessionAlignmentValues v;
        std::copy(k.row, k.row + 3, v.fFuncRowDir);
        std::copy(k.col, k.col + 3, v.fFuncColDir);
        std::copy(kAnatR, kAnatR + 3, v.fAnatRowDir);
        std::copy(kAnatC, kAnatC + 3, v.fAnatColDir);
        const SameSessionSlab slab = ComputeSameSessionAlignment(v, 256, 256, 256);
        ASSERT_EQ(slab.error, "") << k.what;
        EXPECT_NEAR(slab.fAngleTraCor, k.traCor, 1e-3f) << k.what;
        EXPECT_NEAR(slab.fAngleTraSag, k.traSag, 1e-3f) << k.what;
        EXPECT_NEAR(slab.fAngleSagCor, k.sagCor, 1e-3f) << k.what;
        EXPECT_EQ(slab.nCoordinateSystem, 1) << k.what;
    }
}

TEST(SameSessionAlignment, TheCoordinateSystemFollowsTheWayTheSlicesRun)
{
    // Why: the slice axis of the VTC creation runs against the second volume
    // axis in coordinate system 1 and along it in 2. A run stored from the
    // head to the feet (its recorded slice direction against row x column)
    // is the same slab with its slices the other way round: the coordinate
    // system turns, the angles and the centre stay.
    SameSessionAlignmentValues v;
    SetDirections(v);
    const float up[3] = {0.0f, 0.5f, 0.8660254f}, down[3] = {0.0f, -0.5f, -0.8660254f};
    std::copy(up, up + 3, v.fFuncSliceDir);
    const SameSessionSlab feetToHead = ComputeSameSessionAlignment(v, 256, 256, 176);
    std::copy(down, down + 3, v.fFuncSliceDir);
    const SameSessionSlab headToFeet = ComputeSameSessionAlignment(v, 256, 256, 176);
    ASSERT_EQ(feetToHead.error + headToFeet.error, "");
    EXPECT_EQ(feetToHead.note.find("functional run"), std::string::npos) << feetToHead.note;  // its way was given
    EXPECT_EQ(feetToHead.nCoordinateSystem, 1);
    EXPECT_EQ(headToFeet.nCoordinateSystem, 2);
    // TraCor's sign follows the coordinate system: the same rotation.
    EXPECT_NEAR(headToFeet.fAngleTraCor, -feetToHead.fAngleTraCor, 1e-3f);
    EXPECT_NEAR(headToFeet.fAngleTraSag, feetToHead.fAngleTraSag, 1e-3f);
    EXPECT_NEAR(headToFeet.fAngleSagCor, feetToHead.fAngleSagCor, 1e-3f);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(headToFeet.fCursor[a], feetToHead.fCursor[a], 1e-4f);
    // The volume stored from the left to the right turns it back.
    const float leftToRight[3] = {-1.0f, 0.0f, 0.0f};
    std::copy(leftToRight, leftToRight + 3, v.fAnatSliceDir);
    EXPECT_EQ(ComputeSameSessionAlignment(v, 256, 256, 176).nCoordinateSystem, 1);
}

TEST(SameSessionAlignment, CursorFollowsTheSlabCentreRelativeToTheVolumeCentre)
{
    // Why: the cursor is where the functional slab's centre lies in the
    // volume, so it depends on the two translations only through their
    // difference: moving both by the same distance leaves it, a slab at the
    // volume's own centre is the volume's centre, and moving the slab alone
    // moves the cursor by as much (on each axis; the third axis follows
    // the scanner's x). A third index of Dz/2 - TaX - TfX would break all three.
    for (const int system : {1, 2}) {
        SameSessionAlignmentValues v;
        v.SetCoordinateSystem(system);
        SetDirections(v);
        const float ta[3] = {12.5f, -30.0f, 41.0f};
        std::copy(ta, ta + 3, v.fAnatTranslation);
        std::copy(ta, ta + 3, v.fFuncTranslation);
        SameSessionSlab s = ComputeSameSessionAlignment(v, 256, 256, 176);
        EXPECT_FLOAT_EQ(s.fCursor[0], 128.0f) << system;
        EXPECT_FLOAT_EQ(s.fCursor[1], 128.0f) << system;
        EXPECT_FLOAT_EQ(s.fCursor[2], 88.0f) << system;
        for (int axis = 0; axis < 3; ++axis) {
            v.fAnatTranslation[axis] += 17.0f;
            v.fFuncTranslation[axis] += 17.0f;
        }
        s = ComputeSameSessionAlignment(v, 256, 256, 176);
        EXPECT_FLOAT_EQ(s.fCursor[2], 88.0f) << system;
        EXPECT_FLOAT_EQ(s.fCursor[0], 128.0f) << system;
        v.fFuncTranslation[0] += 6.0f;  // the slab 6 mm along the scanner's x
        s = ComputeSameSessionAlignment(v, 256, 256, 176);
        EXPECT_FLOAT_EQ(s.fCursor[2], 94.0f) << system;
    }
}

TEST(SameSessionAlignment, GeometriesATrfCanNotExpressAreRefusedByName)
{
    // Why: a .trf holds a rigid turn, a shift and the run's voxel sizes in a
    // volume of 1 mm voxels; anything else gave a slab that was wrong
    // without a word.
    struct Case {
        const char* what;
        void (*change)(SameSessionAlignmentValues&);
        const char* refusal;  // "" for none
    };
    const Case cases[] = {
        {"as read", [](SameSessionAlignmentValues&) {}, ""},
        {"no row direction", [](SameSessionAlignmentValues& v) { v.fFuncRowDir[0] = 0.0f; },
         "row direction of the functional run is 0, 0, 0"},
        {"a direction of length 2", [](SameSessionAlignmentValues& v) { v.fAnatRowDir[1] = 2.0f; },
         "of the anatomical volume is no unit vector"},
        {"rows and columns at 80 degrees",
         [](SameSessionAlignmentValues& v) {
             v.fFuncColDir[0] = 0.17364818f;
             v.fFuncColDir[1] = 0.98480775f;
             v.fFuncColDir[2] = 0.0f;
         },
         "of the functional run meet at 80.00 degrees"},
        {"a sheared stack",
         [](SameSessionAlignmentValues& v) {
             v.fFuncSliceDir[0] = 0.1f;
             v.fFuncSliceDir[2] = 0.99498744f;
         },
         "follow each other 5.74 degrees off the normal of their planes (a sheared stack)"},
        {"a volume of 0.9 mm voxels as the file describes it",
         [](SameSessionAlignmentValues& v) { v.fAnatSliceThickness = 0.9f; },
         "The voxels of the anatomical volume measure 1 x 1 x 0.9 mm"},
    };
    for (const Case& c : cases) {
        SameSessionAlignmentValues v;
        SetDirections(v, kAxialC);
        v.fFuncSliceDir[2] = 1.0f;
        v.nAnatSlices = 176;
        c.change(v);
        const SameSessionSlab s = ComputeSameSessionAlignment(v, 256, 256, 176);
        if (*c.refusal)
            EXPECT_NE(s.error.find(c.refusal), std::string::npos) << c.what << ": " << s.error;
        else
            EXPECT_EQ(s.error, "") << c.what;
    }
    // A volume of other sizes than the file's is its slab resampled into 1 mm
    // voxels (as "To iso-voxel" makes it), and the note says so.
    SameSessionAlignmentValues v;
    SetDirections(v, kAxialC);
    v.nAnatFoVRows = v.nAnatFoVCols = 240;
    const SameSessionSlab s = ComputeSameSessionAlignment(v, 256, 256, 256);
    EXPECT_EQ(s.error, "");
    EXPECT_NE(s.note.find("the volume has 256 x 256 x 256: it is taken as that slab resampled into 1 mm voxels"),
              std::string::npos)
        << s.note;
}

TEST(SameSessionAlignment, TheSlabKeepsTheReslicingPagesLimits)
{
    SameSessionAlignmentValues v;
    SetDirections(v, kAxialC);
    v.nFuncSlices = 0;
    v.fFuncSliceThickness = 0.0f;
    v.fFuncGap = -1.0f;
    const SameSessionSlab s = ComputeSameSessionAlignment(v, 256, 256, 256);
    EXPECT_EQ(s.nSlices, 1);
    EXPECT_FLOAT_EQ(s.fSliceThickness, 0.05f);
    EXPECT_FLOAT_EQ(s.fGap, 0.0f);
}

TEST(SameSessionAlignment, CheckBoxesExcludeEachOther)
{
    SameSessionAlignmentValues v;
    v.SetDICOM(true);
    v.SetNumaris3(true);
    EXPECT_EQ(v.bDICOM, 0);
    EXPECT_EQ(v.CoordinateSystem(), 2);
    v.SetDICOM(true);
    EXPECT_EQ(v.bNumaris3, 0);
    EXPECT_EQ(v.CoordinateSystem(), 1);
}

// Typed values (dialog 184), computed by hand for a Tra->Cor angle of 0
// (a = 90 degrees) and 30 (a = 60 degrees) in a volume of 256 x 256 x 170.
TEST(SameSessionPosition, CursorFromTypedValues)
{
    SameSessionPositionValues v;
    v.fOffPhase2D = 5;
    v.fShift2D = 3;
    v.fOffRead2D = 7;
    v.fShift3D = 2;
    v.fOffRead3D = 4;
    v.fOffPhase3D = 6;
    float c[3];
    ComputeSameSessionPosition(v, 0.0f, 256, 256, 170, c);
    EXPECT_NEAR(c[0], 5 + 6 + 128, 1e-4);
    EXPECT_NEAR(c[1], 128 + 3 - 4, 1e-4);
    EXPECT_NEAR(c[2], 85 + 7 - 2, 1e-4);
    ComputeSameSessionPosition(v, 30.0f, 256, 256, 170, c);
    EXPECT_NEAR(c[0], 0.8660254 * 5 + 0.5 * 3 + 6 + 128, 1e-4);
    EXPECT_NEAR(c[1], 128 + 0.8660254 * 3 - 0.5 * 5 - 4, 1e-4);
    EXPECT_NEAR(c[2], 90, 1e-4);
}

}  // namespace
