// The values of one coordinate of a fibre: own values or a run of a block
// that several fibres share. Copies own their values, growing a run copies
// it out of the block, shrinking keeps it, and the block lives while any
// axis uses it.

#include "surface/objects/FiberFiles.h"
#include "surface/window/FiberAxis.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A block of values 0, 1, 2, ... and the axes on its runs [0, 4) and [4, 8).
struct FaxBlock {
    std::shared_ptr<std::vector<float>> values = std::make_shared<std::vector<float>>(
        std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7});
    std::weak_ptr<std::vector<float>> watch = values;
    FiberAxis first{values, values->data(), 4};
    FiberAxis second{values, values->data() + 4, 4};
};

std::vector<float> FaxValues(const FiberAxis& a) { return std::vector<float>(a.begin(), a.end()); }

TEST(FiberAxis, ARunReadsItsPartOfTheBlock)
{
    FaxBlock b;
    EXPECT_TRUE(b.first.shared());
    EXPECT_EQ(b.first.size(), 4u);
    EXPECT_FALSE(b.first.empty());
    EXPECT_EQ(b.first.data(), b.values->data());
    EXPECT_EQ(FaxValues(b.second), (std::vector<float>{4, 5, 6, 7}));
    EXPECT_FLOAT_EQ(b.second[1], 5.0f);
    const FiberAxis& constant = b.second;
    EXPECT_FLOAT_EQ(constant[3], 7.0f);
    EXPECT_EQ(constant.end() - constant.begin(), 4);
    // Writing through a run changes only that run's values.
    b.first[0] = 10.0f;
    EXPECT_FLOAT_EQ((*b.values)[0], 10.0f);
    EXPECT_EQ(FaxValues(b.second), (std::vector<float>{4, 5, 6, 7}));
    // An empty run holds no block.
    const FiberAxis none(b.values, b.values->data(), 0);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.shared());
}

TEST(FiberAxis, ACopyOwnsItsValues)
{
    // Made by copying, by copy assignment onto an owned axis, onto another
    // run of the same block, and onto itself.
    const std::vector<std::pair<std::string, std::function<FiberAxis(FaxBlock&)>>> copies = {
        {"copy", [](FaxBlock& b) { return FiberAxis(b.first); }},
        {"assigned over own values",
         [](FaxBlock& b) {
             FiberAxis a{9, 9};
             a = b.first;
             return a;
         }},
        {"assigned over another run of the block",
         [](FaxBlock& b) {
             b.second = b.first;
             EXPECT_FALSE(b.second.shared());
             return std::move(b.second);
         }},
    };
    for (const auto& [name, make] : copies) {
        SCOPED_TRACE(name);
        FaxBlock b;
        FiberAxis copy = make(b);
        EXPECT_FALSE(copy.shared());
        EXPECT_TRUE(b.first.shared());
        EXPECT_EQ(FaxValues(copy), (std::vector<float>{0, 1, 2, 3}));
        copy[0] = 42.0f;
        EXPECT_FLOAT_EQ(b.first[0], 0.0f);
        EXPECT_FLOAT_EQ((*b.values)[0], 0.0f);
        b.first[1] = -1.0f;
        EXPECT_FLOAT_EQ(copy[1], 1.0f);
    }
    FaxBlock b;
    FiberAxis& self = b.first;
    b.first = self;
    EXPECT_EQ(FaxValues(b.first), (std::vector<float>{0, 1, 2, 3}));
}

TEST(FiberAxis, GrowingARunCopiesItOutOfTheBlock)
{
    const std::vector<std::pair<std::string, std::function<void(FiberAxis&)>>> growths = {
        {"push_back", [](FiberAxis& a) { a.push_back(4.5f); }},
        {"resize", [](FiberAxis& a) { a.resize(6, 4.5f); }},
        {"reserve", [](FiberAxis& a) { a.reserve(100); }},
    };
    for (const auto& [name, grow] : growths) {
        SCOPED_TRACE(name);
        FaxBlock b;
        grow(b.first);
        EXPECT_FALSE(b.first.shared());
        EXPECT_NE(b.first.data(), b.values->data());
        const std::vector<float> values = FaxValues(b.first);
        ASSERT_GE(values.size(), 4u);
        EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + 4), (std::vector<float>{0, 1, 2, 3}));
        for (std::size_t i = 4; i < values.size(); ++i)
            EXPECT_FLOAT_EQ(values[i], 4.5f);
        // The block's values, the next run's among them, stay as they were.
        b.first[0] = 100.0f;
        EXPECT_EQ(*b.values, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(FaxValues(b.second), (std::vector<float>{4, 5, 6, 7}));
        EXPECT_EQ(b.values.use_count(), 2);  // the block's owner and the second run
    }
    // Reserving no more than the run holds keeps it.
    FaxBlock b;
    b.first.reserve(3);
    EXPECT_TRUE(b.first.shared());
}

TEST(FiberAxis, ShrinkingKeepsTheRunAndEmptyingLetsGoOfTheBlock)
{
    FaxBlock b;
    b.second.resize(2);
    EXPECT_TRUE(b.second.shared());
    EXPECT_EQ(b.second.data(), b.values->data() + 4);
    EXPECT_EQ(FaxValues(b.second), (std::vector<float>{4, 5}));
    // Growing again copies: the values past the shrunk run are not the axis's.
    b.second.resize(3);
    EXPECT_FALSE(b.second.shared());
    EXPECT_EQ(FaxValues(b.second), (std::vector<float>{4, 5, 0}));

    b.first.resize(0);
    EXPECT_TRUE(b.first.empty());
    EXPECT_FALSE(b.first.shared());
    b.values.reset();
    EXPECT_TRUE(b.watch.expired());

    FaxBlock c;
    c.first.clear();
    c.second.clear();
    EXPECT_TRUE(c.first.empty() && c.second.empty());
    c.values.reset();
    EXPECT_TRUE(c.watch.expired());
}

TEST(FiberAxis, TheBlockLivesWhileAnAxisMovedOutOfItsRecordUsesIt)
{
    FaxBlock b;
    FiberRecord record;
    record.X = std::move(b.first);
    record.Y = std::move(b.second);
    EXPECT_TRUE(b.first.empty() && b.second.empty());
    EXPECT_FALSE(b.first.shared());
    b.values.reset();
    FiberAxis kept;
    {
        FiberRecord moved = std::move(record);
        kept = std::move(moved.Y);
        EXPECT_FALSE(b.watch.expired());
    }  // the record and its X run are gone
    EXPECT_FALSE(b.watch.expired());
    EXPECT_EQ(FaxValues(kept), (std::vector<float>{4, 5, 6, 7}));
    FiberAxis movedOn(std::move(kept));
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(FaxValues(movedOn), (std::vector<float>{4, 5, 6, 7}));
    movedOn = FiberAxis{1, 2};
    EXPECT_TRUE(b.watch.expired());
    EXPECT_EQ(FaxValues(movedOn), (std::vector<float>{1, 2}));
}

TEST(FiberAxis, EqualityComparesTheValuesWhereverTheyLie)
{
    FaxBlock b;
    const FiberAxis own{0, 1, 2, 3};
    EXPECT_TRUE(b.first == own);
    EXPECT_TRUE(own == b.first);
    EXPECT_FALSE(b.first != own);
    EXPECT_TRUE(b.first != b.second);
    EXPECT_TRUE(FiberAxis(b.first) == b.first);
    EXPECT_TRUE(b.first != (FiberAxis{0, 1, 2}));
    EXPECT_TRUE(b.first != (FiberAxis{0, 1, 2, 3, 4}));
    EXPECT_TRUE(FiberAxis() == FiberAxis(b.values, b.values->data(), 0));
    FiberAxis shrunk = std::move(b.second);
    shrunk.resize(1);
    EXPECT_TRUE(shrunk == FiberAxis{4});
}

TEST(FiberAxis, OwnValuesBehaveAsAVector)
{
    FiberAxis a{1, 2, 3};
    EXPECT_FALSE(a.shared());
    a.push_back(4);
    a = {5, 6};
    EXPECT_EQ(FaxValues(a), (std::vector<float>{5, 6}));
    a.resize(4);
    EXPECT_EQ(FaxValues(a), (std::vector<float>{5, 6, 0, 0}));
    a.reserve(64);
    a.push_back(7);
    EXPECT_EQ(a.size(), 5u);
    float sum = 0;
    for (float v : a)
        sum += v;
    EXPECT_FLOAT_EQ(sum, 18.0f);
    a.clear();
    EXPECT_TRUE(a.empty());
}

// The fibres of one .fbr file share the blocks of their reading: both the
// fast reading and the token reading; a copied store owns its values.
TEST(FiberAxis, TheFibresOfAFileShareTheirReadingsBlocks)
{
    std::string text = "FileVersion: 2\nCoordsType:  TAL\nNrofFibers:  3\n\n";
    for (int f = 0; f < 3; ++f) {
        text += "Name:        F" + std::to_string(f) + "\nVisible:     1\nAnimate:     -1\nThickness:     0.50\n"
                "Color:       255  255    0\nNrOfPoints:  " + std::to_string(f) + "\n";
        for (int p = 0; p < f; ++p)
            text += "  1.000   2.000   3.000\n";
        text += "\n";
    }
    gy::FiberFile fast, tokens;
    std::string message;
    ASSERT_TRUE(gy::ParseFiberText(text, "share.fbr", fast, message)) << message;
    ASSERT_TRUE(gy::ParseFiberTextByTokens(text, "share.fbr", tokens, message)) << message;
    for (const gy::FiberFile* file : {&fast, &tokens}) {
        ASSERT_EQ(file->fibers.size(), 3u);
        EXPECT_FALSE(file->fibers[0].X.shared());  // no points: no run
        for (std::size_t f = 1; f < 3; ++f) {
            const FiberRecord& r = file->fibers[f];
            EXPECT_TRUE(r.X.shared() && r.Y.shared() && r.Z.shared());
            EXPECT_EQ(r.Y.data(), r.X.data() + r.X.size());
            EXPECT_EQ(FaxValues(r.Z), std::vector<float>(f, 3.0f));
        }
        EXPECT_EQ(file->fibers[2].X.data(), file->fibers[1].Z.data() + 1);
    }
    const std::vector<FiberRecord> copied = fast.fibers;
    EXPECT_FALSE(copied[2].X.shared());
    EXPECT_TRUE(copied[2].X == fast.fibers[2].X);
    fast = gy::FiberFile{};
    EXPECT_FLOAT_EQ(copied[2].Y[1], 2.0f);
}

}  // namespace
