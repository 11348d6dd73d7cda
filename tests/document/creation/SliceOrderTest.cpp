// The order of a series' slices from their positions: the rule of the normal's
// sign, the orders found, and the series that form no single stack, each
// refused with a message that names the files.

#include "document/creation/SliceOrder.h"
#include "document/dicom/DicomFile.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Files of an axial stack at z = 10, 13, 16, ... in the order `at` gives.
std::vector<SliceFileGeometry> AxialFiles(const std::vector<double>& at)
{
    std::vector<SliceFileGeometry> files;
    for (std::size_t i = 0; i < at.size(); ++i) {
        SliceFileGeometry f;
        f.path = "/data/s" + std::to_string(i + 1) + ".dcm";
        f.hasPosition = f.hasOrientation = true;
        const double o[6] = {1, 0, 0, 0, 1, 0};
        std::copy(o, o + 6, f.orientation);
        f.position[0] = -100.0;
        f.position[1] = -90.0;
        f.position[2] = at[i];
        files.push_back(f);
    }
    return files;
}

}  // namespace

TEST(SliceOrder, TheStackRunsAlongTheSlabsOwnNormal)
{
    // Why: the sign of the normal was chosen by its largest component, so a
    // transversal slab tilted past 45 degrees towards coronal was ordered head
    // to feet, and images turned in their plane gave a mirrored stack. The
    // stack runs along row x column (turned round for sagittal slabs), the
    // same way at any tilt between transversal and coronal.
    struct Case {
        const char* what;
        double row[3], col[3], normal[3];
    };
    const double c50 = std::cos(50.0 * M_PI / 180.0), s50 = std::sin(50.0 * M_PI / 180.0);
    const Case cases[] = {
        {"axial", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"sagittal: row x column points right, the stack runs to the left", {0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
        {"coronal", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"axial tilted 50 degrees one way", {1, 0, 0}, {0, c50, -s50}, {0, s50, c50}},
        {"axial tilted 50 degrees the other way: still foot to head", {1, 0, 0}, {0, c50, s50}, {0, -s50, c50}},
        {"axial, rows flipped: turned by 180 degrees, not mirrored", {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"sagittal, rows from feet to head: turned, not mirrored", {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {"parallel directions", {1, 0, 0}, {1, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        double n[3];
        SliceStackNormal(c.row, c.col, n);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(n[k], c.normal[k], 1e-12) << c.what;
    }
}

TEST(SliceOrder, OrdersAndRefusals)
{
    struct Case {
        const char* what;
        std::vector<SliceFileGeometry> files;
        std::vector<int> order;  // empty: refused
        const char* says;        // in the error or the note
    };
    std::vector<SliceFileGeometry> mixed = AxialFiles({10, 13, 16});
    mixed[2].orientation[4] = 0.0;
    mixed[2].orientation[5] = 1.0;
    std::vector<SliceFileGeometry> partly = AxialFiles({10, 13, 16});
    partly[1].hasPosition = false;
    std::vector<SliceFileGeometry> none = AxialFiles({10, 13, 16});
    for (SliceFileGeometry& f : none)
        f.hasPosition = f.hasOrientation = false;
    std::vector<SliceFileGeometry> flat = AxialFiles({10, 13});
    for (SliceFileGeometry& f : flat)
        std::fill(f.orientation, f.orientation + 6, 0.0);
    std::vector<SliceFileGeometry> hostile = AxialFiles({10, 13, 16});
    hostile[1].position[2] = 1e308;
    hostile[2].position[2] = -1e308;
    const Case cases[] = {
        {"in order", AxialFiles({10, 13, 16, 19}), {0, 1, 2, 3}, ""},
        {"head to feet", AxialFiles({19, 16, 13, 10}), {3, 2, 1, 0}, "the files lie in the reverse order"},
        {"interleaved files", AxialFiles({10, 16, 13, 19}), {0, 2, 1, 3}, "the files lie in another order"},
        {"one slice", AxialFiles({10}), {0}, ""},
        {"no positions at all", none, {0, 1, 2}, ""},
        {"two stacks", AxialFiles({10, 13, 10, 13}), {}, "lie at the same slice position"},
        {"a slice missing", AxialFiles({10, 13, 19, 22}), {}, "not one evenly spaced stack"},
        {"mixed orientations", mixed, {}, "different slice orientations"},
        {"positions in some files only", partly, {}, "gives no Image Position or Image Orientation"},
        {"no normal", flat, {}, "gives no slice normal"},
        {"hostile positions", hostile, {}, "ERROR:"},
    };
    for (const Case& c : cases) {
        const SliceOrderResult r = OrderSlicesAlongNormal(c.files);
        if (c.order.empty()) {
            EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
            continue;
        }
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.order, c.order) << c.what;
        if (*c.says)
            EXPECT_NE(r.note.find(c.says), std::string::npos) << c.what << ": " << r.note;
        else
            EXPECT_EQ(r.note, "") << c.what;
    }
}

TEST(SliceOrder, TheGeometryReaderRefusesBadFilesWithAMessage)
{
    // Every bad file gives a message and no crash: missing, empty, cut short, no DICOM at all.
    const std::string folder = ::testing::TempDir();
    struct Case {
        const char* name;
        std::string bytes;  // "-": the file does not exist
    };
    std::string preamble(128, '\0');
    preamble += "DICM";
    const Case cases[] = {
        {"missing.dcm", "-"},
        {"empty.dcm", ""},
        {"text.dcm", "this is no image"},
        {"preamble-only.dcm", preamble},
        {"cut-element.dcm", preamble + std::string("\x02\x00\x10\x00UI\xff\x7f", 8)},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/gy-sliceorder-" + c.name;
        std::remove(path.c_str());
        if (c.bytes != "-")
            std::ofstream(path, std::ios::binary) << c.bytes;
        DicomImageHeader header;
        DicomMessage message;
        EXPECT_FALSE(ReadDicomSliceGeometry(path, header, message)) << c.name;
        EXPECT_FALSE(message.text.empty()) << c.name;
        EXPECT_FALSE(header.hasImagePosition) << c.name;
        std::remove(path.c_str());
    }
}

TEST(SliceOrder, AStackTurnedInItsPlaneIsNamed)
{
    // Why: a sagittal series whose rows run from feet to head gave an
    // upside-down volume with no word of it (and a mirrored one: a user who
    // turned it upright by 180 degrees swapped left and right). Its stack is
    // now turned, not mirrored, and the note says so; a slab merely tilted
    // between transversal and coronal is not named.
    auto stack = [](const double row[3], const double col[3]) {
        std::vector<SliceFileGeometry> files;
        double n[3];
        SliceStackNormal(row, col, n);
        for (int i = 0; i < 4; ++i) {
            SliceFileGeometry f;
            f.path = "/data/s" + std::to_string(i + 1) + ".dcm";
            f.hasPosition = f.hasOrientation = true;
            std::copy(row, row + 3, f.orientation);
            std::copy(col, col + 3, f.orientation + 3);
            for (int k = 0; k < 3; ++k)
                f.position[k] = 3.0 * i * n[k];
            files.push_back(f);
        }
        return OrderSlicesAlongNormal(files);
    };
    const double sagRow[3] = {0, 1, 0}, feetToHead[3] = {0, 0, 1}, headToFeet[3] = {0, 0, -1};
    const SliceOrderResult turned = stack(sagRow, feetToHead);
    EXPECT_NE(turned.note.find("The sagittal slices run from left to right"), std::string::npos) << turned.note;
    EXPECT_NE(turned.note.find("turned by 180 degrees (not mirrored)"), std::string::npos) << turned.note;
    EXPECT_EQ(stack(sagRow, headToFeet).note, "");
    const double c = std::cos(50.0 * M_PI / 180.0), s = std::sin(50.0 * M_PI / 180.0);
    const double traRow[3] = {1, 0, 0}, tilted[3] = {0, c, s};
    EXPECT_EQ(stack(traRow, tilted).note, "");
}
