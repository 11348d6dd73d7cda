// The rules of the .rtc load and save commands against test hosts that stand
// for the correlation dialog and the single-study GLM dialog.
#include "ProtocolTestSupport.h"
#include "preprocessing/protocols/RtcTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gy::RtcFile;
using gy::RtcType;

// Starts out with std::nullopt handed to the support host, so the refusal test can compare the
// untouched reference with gy::EmptyReference(5).
class ReferenceHost : public prottest::ReferenceHost {
public:
    explicit ReferenceHost(int n) : prottest::ReferenceHost(n, std::nullopt) {}
};

class DesignHost : public prottest::DesignHost {
public:
    explicit DesignHost(int n) : prottest::DesignHost(n)
    {
        // One row of sevens under the name "old" is content that none of the test files holds. A
        // load must replace it and a refusal must leave it, so either outcome shows in the names
        // or rows.
        design.rows = {std::vector<float>(static_cast<std::size_t>(n), 7.0f)};
        design.names = {"old"};
    }
};

RtcFile Version1ThreeCurves()
{
    // The names are left empty on purpose: the GLM load has to make up "P 1" to "P 3" itself. No
    // value occurs twice, so a comparison shows which curve was taken.
    RtcFile f;
    f.version = 1;
    f.nCount = 3;
    f.nTimePoints = 4;
    f.curves = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    f.origins.resize(3);
    return f;
}

RtcFile DesignMatrix()
{
    // Curves are stored per predictor, curves[p][t], while the text form is written per time
    // point. The two rows differ, so a mix-up of predictors or of the two axes would show.
    RtcFile f;
    f.type = RtcType::DesignMatrix;
    f.nCount = 2;
    f.nTimePoints = 4;
    f.names = {"Task A", "Constant"};
    f.curves = {{0, 1, 1, 0}, {1, 1, 1, 1}};
    return f;
}

TEST(RtcTransfer, Version1IntoTheCorrelationDialogTakesTheFirstCurve)
{
    ReferenceHost host(4);
    const gy::RtcLoadResult r = gy::LoadRtcIntoReference(Version1ThreeCurves(), host);
    EXPECT_TRUE(r.loaded);
    // A version 1 file asks the caller to set the reference name, also when it goes into the GLM
    // dialog. The design matrix test expects the opposite from both loads.
    EXPECT_TRUE(r.setReferenceName);
    EXPECT_EQ(host.reference, gy::ReferenceOfValues({1, 2, 3, 4}));
    EXPECT_EQ(host.redraws, 1);
}

TEST(RtcTransfer, Version1IntoTheGLMDialogGivesNamedPredictors)
{
    // Why: three old-layout curves become predictors "P 1", "P 2", "P 3".
    DesignHost host(4);
    const gy::RtcLoadResult r = gy::LoadRtcIntoDesign(Version1ThreeCurves(), host);
    EXPECT_TRUE(r.loaded);
    EXPECT_TRUE(r.setReferenceName);
    EXPECT_EQ(host.design.names, (std::vector<std::string>{"P 1", "P 2", "P 3"}));
    ASSERT_EQ(host.design.rows.size(), 3u);
    // The last row is checked because it shows that all three curves arrive in file order, whereas
    // the correlation dialog takes curve 0 alone.
    EXPECT_EQ(host.design.rows[2], (std::vector<float>{9, 10, 11, 12}));
    EXPECT_EQ(host.redraws, 1);
}

TEST(RtcTransfer, ADesignMatrixLendsItsFirstPredictorAndKeepsTheName)
{
    // Why: every value of a predictor is a value in the reference, a negative
    // one (an effect-coded predictor's -1) too.
    ReferenceHost reference(4);
    RtcFile effectCoded = DesignMatrix();
    // The -1 is the telling value: in a CorrelationReference file it would be read as a volume
    // without a value, here it must stay the number -1.
    effectCoded.curves[0] = {-1, 1, 1, -1};
    gy::RtcLoadResult r = gy::LoadRtcIntoReference(effectCoded, reference);
    EXPECT_TRUE(r.loaded);
    EXPECT_FALSE(r.setReferenceName);
    EXPECT_EQ(reference.reference, gy::ReferenceOfValues({-1, 1, 1, -1}));

    DesignHost design(4);
    r = gy::LoadRtcIntoDesign(DesignMatrix(), design);
    EXPECT_TRUE(r.loaded);
    EXPECT_FALSE(r.setReferenceName);
    EXPECT_EQ(design.design.names, (std::vector<std::string>{"Task A", "Constant"}));
    // Calling DesignMatrix() again gives a fresh copy to compare with, so the rows are checked
    // against the file's curves and not against anything the load may share with its input.
    EXPECT_EQ(design.design.rows, DesignMatrix().curves);
}

TEST(RtcTransfer, ACorrelationReferenceIntoTheGLMDialogGivesZeroRows)
{
    RtcFile f;
    f.type = RtcType::CorrelationReference;
    // The count says 2 while one name and one curve are given. The design gets its number of rows
    // from nCount, and its row length from nTimePoints.
    f.nCount = 2;
    f.nTimePoints = 3;
    f.names = {"Ref"};
    f.curves = {{1, -1, 1}};
    DesignHost design(3);
    EXPECT_TRUE(gy::LoadRtcIntoDesign(f, design).loaded);
    // Two rows of three zeros and two empty names: neither the curve {1, -1, 1} nor the name "Ref"
    // reaches the design.
    EXPECT_EQ(design.design.rows, (std::vector<std::vector<float>>{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(design.design.names, (std::vector<std::string>{"", ""}));

    // Into the correlation dialog: the format's -1 is a volume without a value.
    ReferenceHost reference(3);
    const gy::RtcLoadResult r = gy::LoadRtcIntoReference(f, reference);
    EXPECT_TRUE(r.setReferenceName);
    EXPECT_EQ(reference.reference, (gy::ReferenceCourse{1.0f, std::nullopt, 1.0f}));
}

TEST(RtcTransfer, AnotherNumberOfPointsIsRefusedAndChangesNothing)
{
    // Both hosts expect 5 points and both files hold 4, so each of the four loads below must fail
    // on the count alone.
    ReferenceHost reference(5);
    DesignHost design(5);
    for (const RtcFile& f : {Version1ThreeCurves(), DesignMatrix()}) {
        gy::RtcLoadResult r = gy::LoadRtcIntoReference(f, reference);
        EXPECT_FALSE(r.loaded);
        EXPECT_EQ(r.message, "Error: Different number of time course values expected!");
        r = gy::LoadRtcIntoDesign(f, design);
        EXPECT_FALSE(r.loaded);
        // The literal above and this constant must be the same text, since both loads report the
        // same refusal.
        EXPECT_EQ(r.message, gy::kRtcCountMismatch);
    }
    EXPECT_EQ(reference.reference, gy::EmptyReference(5));
    EXPECT_EQ(design.design.names, (std::vector<std::string>{"old"}));
    EXPECT_EQ(reference.redraws + design.redraws, 0);
}

TEST(RtcTransfer, TheSavedFilesReadBackIntoTheSameData)
{
    // Why: a saved design matrix reloads into identical predictors and names
    // (names with blanks), and a saved reference writes volumes without a
    // value as -1; a reference with negative values is not saved, since the
    // file would read them back as volumes without a value.
    DesignHost design(3);
    // All values are exact binary fractions that six decimals hold in full, so the rows can be
    // compared with == after the round trip. The double blank in "Two  words" would be lost by a
    // reader that splits names at blanks.
    design.design.rows = {{0.5f, -1, 0.25f}, {1, 1, 1}};
    design.design.names = {"Two  words", "Constant"};
    std::string text, message;
    ASSERT_TRUE(gy::FormatRtcText(gy::RtcFileOfDesign(design), text, message)) << message;
    // The text turns the rows by a quarter: predictor 0 is {0.5, -1, 0.25} and predictor 1 is {1,
    // 1, 1}, so the first data line is "0.500000 1.000000", one column per predictor.
    EXPECT_EQ(text, "FileVersion:     2\nType:            DesignMatrix\nNrOfPredictors:  2\nNrOfDataPoints:  3\n\n"
                    "\"Two  words\" \"Constant\"\n0.500000 1.000000\n-1.000000 1.000000\n0.250000 1.000000\n");
    RtcFile back;
    ASSERT_EQ(gy::ParseRtcText(text, "d.rtc", back, message), gy::RtcReadStatus::Ok) << message;
    DesignHost loaded(3);
    ASSERT_TRUE(gy::LoadRtcIntoDesign(back, loaded).loaded);
    EXPECT_EQ(loaded.design.rows, design.design.rows);
    EXPECT_EQ(loaded.design.names, design.design.names);

    ReferenceHost reference(3);
    // The 0.0f stands beside the missing value to show that the two stay apart: zero is written as
    // 0.000000 and the missing one as -1.000000.
    reference.reference = {1.0f, std::nullopt, 0.0f};
    RtcFile saved;
    ASSERT_TRUE(gy::RtcFileOfReference(reference, saved, message)) << message;
    ASSERT_TRUE(gy::FormatRtcText(saved, text, message)) << message;
    EXPECT_EQ(text, "FileVersion:     2\nType:            CorrelationReference\nNrOfRTCs:        1\n"
                    "NrOfDataPoints:  3\n\n\"<noname>\"\n1.000000\n-1.000000\n0.000000\n");
    ASSERT_EQ(gy::ParseRtcText(text, "r.rtc", back, message), gy::RtcReadStatus::Ok) << message;
    ReferenceHost reloaded(3);
    ASSERT_TRUE(gy::LoadRtcIntoReference(back, reloaded).loaded);
    EXPECT_EQ(reloaded.reference, reference.reference);

    // One negative value is enough for the refusal, and it need not be -1. The missing value
    // beside it is no reason, since the reference saved above had one too.
    reference.reference = {1.0f, -0.5f, std::nullopt};
    EXPECT_FALSE(gy::RtcFileOfReference(reference, saved, message));
    EXPECT_EQ(message, gy::kRtcNegativeReference);
}

}  // namespace
