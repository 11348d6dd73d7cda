// The multi-study definition: its .mdm file (round trips, bad files, moved
// folders), subjects from file names, the design of all studies, the
// predictor names and the baseline report.
#include "statistics/glm/MultiStudy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <unistd.h>

namespace {

// Predictor i is a square wave that starts at 0 and switches every 5 + i points, so predictor 0 is
// 0 at points 0 to 4 and 1 at points 5 to 9, while predictor 1 switches at point 6. The differing
// periods let a test notice a curve that lands in the wrong column. Predictors beyond the given
// names are called by their number: two predictors with the names {"A"} become "A" and "P2".
gy::RtcFile MdmTestDesign(int points, int predictors, const std::vector<std::string>& names = {})
{
    gy::RtcFile f;
    f.version = 2;
    f.type = gy::RtcType::DesignMatrix;
    f.nCount = predictors;
    f.nTimePoints = points;
    for (int i = 0; i < predictors; ++i) {
        f.names.push_back(i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)]
                                                             : "P" + std::to_string(i + 1));
        std::vector<float> c(static_cast<std::size_t>(points));
        // With few points a late predictor stays at 0 throughout: over 10 points, predictor 5
        // would first switch at point 10.
        for (int t = 0; t < points; ++t)
            c[static_cast<std::size_t>(t)] = static_cast<float>((t / (5 + i)) % 2);
        f.curves.push_back(std::move(c));
    }
    return f;
}

// Returns a fresh, empty folder. The process id keeps test programs that run at the same time
// apart, and the removal clears what an earlier run with the same id left behind. Each test must
// pass its own name, as a second call with the same one empties the first folder. The caller
// removes the folder at the end.
std::filesystem::path MdmTestFolder(const std::string& name)
{
    const auto p = std::filesystem::temp_directory_path() / ("mdmtest_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Creates a file that merely exists, along with its parent folders. The content is no valid data
// or design file, so this serves tests that look files up without reading them.
void MdmTouch(const std::filesystem::path& p)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

}  // namespace

// The paths in the loop name no real files, since writing and reading a definition does not check
// that they exist. The blanks in "run one" and "design 1.rtc" would split a path in two if the
// file did not keep each path in quotes.
TEST(MultiStudyDefinition, MdmRoundTripKeepsPathsWithBlanks)
{
    const auto dir = MdmTestFolder("roundtrip");
    for (int sep = 0; sep <= 2; ++sep) {
        gy::MultiStudyDefinition def;
        def.separation = sep;
        def.zTransformation = 1;
        def.studyFiles = {"/data/run one/S1_run1.vtc", "/data/S2_run1.vtc"};
        def.designFiles = {"/data/run one/design 1.rtc", "/data/d2.rtc"};
        const std::string path = (dir / "def.mdm").string();
        std::string message;
        ASSERT_TRUE(gy::WriteMdmFile(path, def, message));
        // A fresh target in each pass, so that a field the reader fails to set cannot match by
        // keeping its value from the pass before.
        gy::MultiStudyDefinition back;
        ASSERT_TRUE(gy::ReadMdmFile(path, back, message)) << message;
        EXPECT_EQ(back.studyFiles, def.studyFiles);
        EXPECT_EQ(back.designFiles, def.designFiles);
        EXPECT_EQ(back.separation, sep);
        EXPECT_EQ(back.zTransformation, 1);
    }
    gy::MultiStudyDefinition def;
    def.studyFiles = {"a.vtc"};
    def.designFiles = {"a.rtc"};
    // Pins the exact layout: aligned header values, a blank line before the study count, then one
    // line of two quoted paths per study. It also shows that a newly constructed definition has
    // zTransformation 0, so code that wants 1 must set it.
    EXPECT_EQ(gy::FormatMdmText(def), "FileVersion:         1\nzTransformation:     0\nSeparatePredictors:  0\n\n"
                                      "NrOfStudies:         1\n\"a.vtc\" \"a.rtc\"\n");
    // An empty definition is not written.
    std::string message;
    // Writing an empty definition still reports success, so a true result does not prove that
    // there is a file to read back.
    const auto empty = dir / "empty.mdm";
    EXPECT_TRUE(gy::WriteMdmFile(empty.string(), gy::MultiStudyDefinition(), message));
    EXPECT_FALSE(std::filesystem::exists(empty));
    EXPECT_FALSE(gy::ReadMdmFile((dir / "missing.mdm").string(), def, message));
    EXPECT_EQ(message, gy::kMdmOpenError);
    std::filesystem::remove_all(dir);
}

// Two kinds of damage are told apart. A bad header, an unusable study count or an overlong path
// makes the parser refuse the text, while a study list that is cut off is accepted and its gaps
// are left for the resolution to refuse.
TEST(MultiStudyDefinition, BadMdmTextIsRefused)
{
    // One character over the limit, the shortest path that must be refused.
    const std::string longPath(gy::kMdmMaxPathLength + 1, 'a');
    const struct {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"empty", "", false},
        {"header cut", "FileVersion: 1\nzTransformation: 0\n", false},
        {"count not a number", "FileVersion: 1\nzTransformation: 0\nSeparatePredictors: 0\nNrOfStudies: x\n", false},
        {"negative count", "FileVersion: 1\nzTransformation: 0\nSeparatePredictors: 0\nNrOfStudies: -3\n", false},
        {"hostile count", "FileVersion: 1\nzTransformation: 0\nSeparatePredictors: 0\nNrOfStudies: 2000000000\n",
         false},
        {"separation 7", "FileVersion: 1\nzTransformation: 0\nSeparatePredictors: 7\nNrOfStudies: 0\n", false},
        {"long path",
         "FileVersion: 1\nzTransformation: 0\nSeparatePredictors: 0\nNrOfStudies: 1\n\"" + longPath + "\" \"b\"\n",
         false},
        {"unclosed quote", "FileVersion: 1\nzTransformation: 0\nSeparatePredictors: 0\nNrOfStudies: 1\n\"a.vtc\" \"b\n",
         true},
        {"missing study lines", "FileVersion: 1\nzTransformation: 1\nSeparatePredictors: 1\nNrOfStudies: 3\n\"a\" \"b\"\n",
         true},
    };
    for (const auto& c : cases) {
        gy::MultiStudyDefinition def;
        // The marker entry shows that a refused text leaves the caller's definition as it was, so
        // a failed parse cannot leave it half filled.
        def.studyFiles = {"kept"};
        std::string message;
        const bool ok = gy::ParseMdmText(c.text, "x.mdm", def, message);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!ok) {
            EXPECT_FALSE(message.empty()) << c.what;
            EXPECT_EQ(def.studyFiles, std::vector<std::string>{"kept"}) << c.what;
        }
    }
    gy::MultiStudyDefinition def;
    std::string message;
    // Index 8 is the "missing study lines" entry; an entry inserted before it shifts the index.
    // Its header announces 3 studies but one line follows, and the announced count sets the size:
    // the definition holds 3 studies, the last two without paths.
    ASSERT_TRUE(gy::ParseMdmText(cases[8].text, "x.mdm", def, message));
    ASSERT_EQ(def.Studies(), 3);
    EXPECT_EQ(def.studyFiles[2], "");
    // The missing paths are refused by the resolution.
    EXPECT_FALSE(gy::ResolveMDMReferencedFiles(def, "/nowhere/x.mdm", message,
                                               [](const std::string& p) { return p == "/nowhere/a" || p == "/nowhere/b"; }));
    // Unlike a refused parse, which keeps the definition, a refused resolution empties it.
    EXPECT_EQ(def.Studies(), 0);
}

// The working directory is moved to a folder that holds S3_run1.vtc and S3_run1.rtc. A lookup that
// fell back to the current folder would find them, and the two S3 entries of the table would then
// wrongly succeed.
TEST(MultiStudyDefinition, MovedFilesAreResolvedFromTheDefinitionFileNeverTheCurrentFolder)
{
    const auto dir = MdmTestFolder("moved");
    MdmTouch(dir / "study" / "S1_run1.vtc");
    MdmTouch(dir / "study" / "S1_run1.rtc");
    MdmTouch(dir / "study" / "sub2" / "S2_run1.vtc");
    MdmTouch(dir / "study" / "sub2" / "S2_run1.rtc");
    MdmTouch(dir / "cwd" / "S3_run1.vtc");
    MdmTouch(dir / "cwd" / "S3_run1.rtc");
    // The definition file itself is not created. The resolution takes just its path, from which
    // the folder to search follows.
    const std::string mdm = (dir / "study" / "group.mdm").string();
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end of the test.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir / "cwd");
    // The two moved paths that are accepted both contain a folder called "study", like the folder
    // of the definition: from /gone/study/sub2/S2_run1.vtc the part after "study" is looked up
    // beside the definition. /gone/sub2/S2_run1.vtc has no such folder and is refused, although a
    // file with the same subfolder and name exists there.
    const struct {
        const char* what;
        std::string data, design;
        bool ok;
        std::string foundData;
    } cases[] = {
        {"stored path", (dir / "study" / "S1_run1.vtc").string(), (dir / "study" / "S1_run1.rtc").string(), true,
         (dir / "study" / "S1_run1.vtc").string()},
        {"relative to the definition", "sub2/S2_run1.vtc", "sub2/S2_run1.rtc", true,
         (dir / "study" / "sub2" / "S2_run1.vtc").string()},
        {"other drive, definition's folder", "D:\\old\\study\\S1_run1.vtc", "D:\\old\\study\\S1_run1.rtc", true,
         (dir / "study" / "S1_run1.vtc").string()},
        {"moved with its subfolder", "/gone/study/sub2/S2_run1.vtc", "/gone/study/sub2/S2_run1.rtc", true,
         (dir / "study" / "sub2" / "S2_run1.vtc").string()},
        // A run of another folder is never the definition's run of that name.
        {"other drive, another folder", "D:\\old\\place\\S1_run1.vtc", "D:\\old\\place\\S1_run1.rtc", false,
         ""},
        {"another folder's subfolder", "/gone/sub2/S2_run1.vtc", "/gone/sub2/S2_run1.rtc", false, ""},
        {"only in the current folder", "/gone/S3_run1.vtc", "/gone/S3_run1.rtc", false, ""},
        {"bare name in the current folder", "S3_run1.vtc", "S3_run1.rtc", false, ""},
    };
    for (const auto& c : cases) {
        gy::MultiStudyDefinition def;
        def.studyFiles = {c.data};
        def.designFiles = {c.design};
        std::string message;
        EXPECT_EQ(gy::ResolveMDMReferencedFiles(def, mdm, message), c.ok) << c.what;
        if (c.ok) {
            ASSERT_EQ(def.Studies(), 1);
            EXPECT_EQ(def.studyFiles[0], c.foundData) << c.what;
        } else {
            // One study that cannot be found drops the whole definition, so a caller cannot go on
            // with unresolved paths.
            EXPECT_EQ(def.Studies(), 0) << c.what;
            EXPECT_FALSE(message.empty());
        }
    }
    gy::MultiStudyDefinition def;
    def.studyFiles = {"/gone/study/S3_run1.vtc"};
    def.designFiles = {"/gone/x.rtc"};
    std::string message;
    // The result is ignored because the text is what counts here. Both files are gone, and the
    // message must name the data file, which shows that it is reported ahead of the design file.
    gy::ResolveMDMReferencedFiles(def, mdm, message);
    EXPECT_EQ(message.rfind(
                  "ERROR: Unable to open referenced functional data file > /gone/study/S3_run1.vtc < for reading!", 0),
              0u)
        << message;
    // The message names the definition file and the folders looked in.
    EXPECT_NE(message.find(mdm), std::string::npos) << message;
    // The folders are listed in a fixed order, the stored one first and the definition's second,
    // each on its own indented line.
    EXPECT_NE(message.find("\n  /gone/study\n  " + (dir / "study").string()), std::string::npos) << message;
    // This must come before the folder is removed; otherwise the process would be left in a
    // directory that no longer exists, and later calls of current_path() would fail.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
}

// A subject is the part of the file name before its first underscore, with both slashes and
// backslashes ending a folder. "/x_y/S3_a_b.vtc" therefore gives S3: the underscore in the folder
// does not count, nor does the second one in the name.
TEST(MultiStudyDefinition, SubjectsFromFileNames)
{
    std::vector<std::string> subjects;
    std::vector<int> of;
    std::string message;
    ASSERT_TRUE(gy::ParseSubjectNames({"/a/S1_run1.vtc", "C:\\b\\S2_run1.vtc", "S1_run2.vtc", "/x_y/S3_a_b.vtc"},
                                      subjects, of, message));
    EXPECT_EQ(subjects, (std::vector<std::string>{"S1", "S2", "S3"}));
    // One index per file into the subject list, which is in order of first appearance: the third
    // file is S1 again and gets 0, the fourth brings the new subject S3 and gets 2.
    EXPECT_EQ(of, (std::vector<int>{0, 1, 0, 2}));
    // The second path has an underscore in its folder but none in its file name, so it yields no
    // subject and the message must name that file.
    EXPECT_FALSE(gy::ParseSubjectNames({"/a/S1_run1.vtc", "/a_b/run2.vtc"}, subjects, of, message));
    EXPECT_NE(message.find("run2.vtc"), std::string::npos);
}

// With 3 predictors and 2 studies, separation 0 shares the predictor columns and gives 3 + 2 = 5
// columns; separation 1 gives each study its own and makes 2 * 3 + 2 = 8. In both, one constant
// confound column per study follows the predictors.
TEST(MultiStudyDesign, ShapesBySeparation)
{
    const std::vector<gy::RtcFile> two = {MdmTestDesign(100, 3), MdmTestDesign(120, 3)};
    const struct {
        int separation;
        int cols;
    } cases[] = {{0, 5}, {1, 8}};
    for (const auto& c : cases) {
        gy::MultiStudyDesign d;
        std::string message;
        ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(c.separation, {"S1_a.vtc", "S1_b.vtc"}, {100, 120}, two, d, message))
            << message;
        EXPECT_EQ(d.x.rows, 220);
        EXPECT_EQ(d.x.cols, c.cols);
        const int P = 3;
        // Checks each cell against a position worked out independently. Row 130 is point 30 of
        // study 1: with separation 1 its curves belong in columns 3 to 5 and its confound in
        // column 7, with separation 0 in columns 0 to 2 and column 4. Everything else in the row
        // must be 0.
        for (int t = 0; t < 220; ++t) {
            const int s = t < 100 ? 0 : 1;
            const int local = t - (s ? 100 : 0);
            const int first = c.separation == 1 ? s * P : 0;
            const int confound = c.separation == 1 ? P * 2 + s : P + s;
            for (int j = 0; j < c.cols; ++j) {
                float expect = 0.0f;
                if (j >= first && j < first + P)
                    expect = two[static_cast<std::size_t>(s)].curves[static_cast<std::size_t>(j - first)]
                                                                   [static_cast<std::size_t>(local)];
                if (j == confound)
                    expect = 1.0f;
                ASSERT_EQ(d.x.At(t, j), expect) << "sep " << c.separation << " t " << t << " j " << j;
            }
        }
    }
    // With separation 2 the runs of one subject share predictor columns but keep their own
    // confounds: 2 subjects * 3 predictors + 4 studies = 10 columns.
    const std::vector<gy::RtcFile> four(4, MdmTestDesign(50, 3));
    gy::MultiStudyDesign d;
    std::string message;
    ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(2, {"S1_run1.vtc", "S1_run2.vtc", "S2_run1.vtc", "S2_run2.vtc"},
                                                {50, 50, 50, 50}, four, d, message));
    EXPECT_EQ(d.x.cols, 10);
    EXPECT_EQ(d.subjects.size(), 2u);
    // Study 2 (subject S2) fills columns 3..5 and its confound is column 8.
    EXPECT_EQ(d.x.At(100 + 7, 3), four[2].curves[0][7]);
    EXPECT_EQ(d.x.At(100 + 7, 8), 1.0f);
    // Study 2 starts at row 100, after two studies of 50 points. Its first curve is 1 at point 7,
    // so a 0 in column 0 proves that the curve was not also written to the columns of subject S1.
    EXPECT_EQ(d.x.At(100 + 7, 0), 0.0f);
}

// Each of the first three entries breaks one rule and satisfies the others, so the refusal can
// have no second cause: 99 design rows against 100 data points, 2 against 3 predictors, and a file
// name without a subject when subjects are separated.
TEST(MultiStudyDesign, ChecksRefuseWithTheirMessages)
{
    std::string message;
    gy::MultiStudyDesign d;
    const struct {
        const char* what;
        int separation;
        std::vector<std::string> files;
        std::vector<int> points;
        std::vector<gy::RtcFile> designs;
        std::string message;
    } cases[] = {
        {"rows differ", 0, {"a_1", "b_1"}, {100, 120}, {MdmTestDesign(99, 2), MdmTestDesign(120, 2)},
         "ERROR: Different number of time points between design matrix and data files!"},
        {"predictors differ", 0, {"a_1", "b_1"}, {100, 120}, {MdmTestDesign(100, 2), MdmTestDesign(120, 3)},
         "ERROR: Different number of predictors in design matrix files!"},
        {"no underscore", 2, {"a_1", "b1.vtc"}, {100, 120}, {MdmTestDesign(100, 2), MdmTestDesign(120, 2)}, ""},
        {"no studies", 0, {}, {}, {},
         "No design matrix defined!\n\nAdd functional files (FMR or VTC) and single-run design matrix files (RTC)."},
    };
    for (const auto& c : cases) {
        // Cleared so that text left by the previous entry cannot pass for the message of this one.
        message.clear();
        EXPECT_FALSE(gy::BuildMultiStudyDesignMatrix(c.separation, c.files, c.points, c.designs, d, message)) << c.what;
        // Where the table gives no full text, the message need only name the file at fault.
        if (!c.message.empty())
            EXPECT_EQ(message, c.message) << c.what;
        else
            EXPECT_NE(message.find("b1.vtc"), std::string::npos) << c.what;
    }
}

// Names follow the column order: the predictors of each study or subject, then the confounds.
// Separating by subject shrinks the first part to 2 * 2 names, but there are still 3 confounds,
// one per study, all with the same name.
TEST(MultiStudyDesign, PredictorNames)
{
    const std::vector<gy::RtcFile> three(3, MdmTestDesign(40, 2, {"A", "B"}));
    gy::MultiStudyDesign d;
    std::string message;
    ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(1, {"S1_1", "S1_2", "S2_1"}, {40, 40, 40}, three, d, message));
    const std::vector<std::string> confound(3, "Study signal level (confound)");
    std::vector<std::string> expect = {"Study 1: A", "Study 1: B", "Study 2: A", "Study 2: B", "Study 3: A", "Study 3: B"};
    expect.insert(expect.end(), confound.begin(), confound.end());
    EXPECT_EQ(gy::MultiStudyPredictorNames(d, 1, d.x.cols, 3), expect);
    ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(2, {"S1_1", "S1_2", "S2_1"}, {40, 40, 40}, three, d, message));
    expect = {"Subject S1: A", "Subject S1: B", "Subject S2: A", "Subject S2: B"};
    expect.insert(expect.end(), confound.begin(), confound.end());
    EXPECT_EQ(gy::MultiStudyPredictorNames(d, 2, d.x.cols, 3), expect);
    // Overrides the count that the build stored, to reach the fallback name for a design without
    // base predictors. The next build fills the design again.
    d.basePredictors = 0;
    EXPECT_EQ(gy::MultiStudyPredictorNames(d, 0, 3, 1)[0], "Main Condition");
    // Differing names warn but build.
    std::vector<gy::RtcFile> mixed = {MdmTestDesign(40, 2, {"A", "B"}), MdmTestDesign(40, 2, {"B", "A"})};
    ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(0, {"S1_1", "S1_2"}, {40, 40}, mixed, d, message));
    // The same names in another order are no reason to refuse, because columns are matched by
    // position. The build succeeds and the flag tells the caller to warn.
    EXPECT_TRUE(d.namesMismatch);
}

TEST(MultiStudyDesign, BaselineReport)
{
    // Three studies of 100 points with 15 baseline points each: B = 45 of T = 300.
    const auto design = [](int baselinePerStudy, int study0) {
        std::vector<gy::RtcFile> d;
        for (int s = 0; s < 3; ++s) {
            gy::RtcFile f = MdmTestDesign(100, 1);
            const int b = s == 0 ? study0 : baselinePerStudy;
            // Baseline points are 0.05 rather than 0, so they count only if the threshold of 0.1
            // is really applied.
            for (int t = 0; t < 100; ++t)
                f.curves[0][static_cast<std::size_t>(t)] = t < b ? 0.05f : 1.0f;
            d.push_back(f);
        }
        return d;
    };
    // In the second entry the first study has 9 baseline points: 9 + 15 + 15 = 39 overall, with a
    // minimum of 9. That one study is enough to refuse the baseline-only transformation.
    const struct {
        int each, first;
        std::string text;
        bool refused;
    } cases[] = {
        {15, 15, "INFO: 45 / 300 overall baseline values; minimum study baseline values: 15", false},
        {15, 9,
         "INFO: 39 / 300 overall baseline values; minimum study baseline values: 9\n\nBaseline-only z-Transformation "
         "not possible!",
         true},
    };
    for (const auto& c : cases) {
        gy::MultiStudyDesign d;
        std::string message;
        ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(0, {"a_1", "a_2", "a_3"}, {100, 100, 100}, design(c.each, c.first), d,
                                                    message));
        // The design has one predictor and three confound columns. Each row holds a 1 in the
        // confound of its study, so the count can reach 45 only if the confounds are left out of
        // the comparison.
        const gy::MultiStudyBaseline b = gy::CountMultiStudyBaseline(d.x, {100, 100, 100}, 3, 0.1f);
        bool refused = false;
        EXPECT_EQ(gy::BaselineInfoText(b, 300, refused), c.text);
        EXPECT_EQ(refused, c.refused);
        // There is one flag per row: row 0 is below the threshold, while row 99, the last of the
        // first study, is not.
        EXPECT_EQ(b.flags[0], 1);
        EXPECT_EQ(b.flags[99], 0);
    }
    // A minimum of 10 is accepted where 9 was refused, even though the overall share is lower
    // here, 30 of 400 against 39 of 300. The low share brings advice against the transformation,
    // not a refusal.
    gy::MultiStudyBaseline few;
    few.total = 30;
    few.minimumPerStudy = 10;
    // Starts as true to show that the function also resets the flag and does not merely set it.
    bool refused = true;
    EXPECT_EQ(gy::BaselineInfoText(few, 400, refused),
              "INFO: 30 / 400 overall baseline values; minimum study baseline values: 10\n\nBaseline-only "
              "z-Transformation not recommended!");
    EXPECT_FALSE(refused);
}

// 10,000 studies sharing a 10 x 10 design, with studies or subjects
// separated, make a design of 100,000 rows x 110,000 columns: it is built
// study by study (a few columns of each study's rows). Where it would be held
// whole (the region GLM, the design matrix window) it is refused with its size.
TEST(MultiStudyDesign, DesignOfManyStudiesIsHeldStudyByStudyAndRefusedWhereHeldWhole)
{
    const int S = 10000;
    const std::vector<gy::RtcFile> designs(static_cast<std::size_t>(S), MdmTestDesign(10, 10));
    // Each study gets a subject of its own, so separating by subject yields as many groups as
    // separating by study and both passes expect the same size: 10000 * 10 predictors + 10000
    // confounds = 110000 columns.
    std::vector<std::string> files;
    for (int s = 0; s < S; ++s)
        files.push_back("S" + std::to_string(s) + "_run.vtc");
    const std::vector<int> points(static_cast<std::size_t>(S), 10);
    for (int separation : {1, 2}) {
        gy::MultiStudyDesign d;
        std::string message;
        ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(separation, files, points, designs, d, message)) << message;
        EXPECT_EQ(d.x.rows, 100000);
        EXPECT_EQ(d.x.cols, 110000);
        // The build succeeds at this size because the dense value array stays empty and each study
        // has its own block. Code that needs the whole matrix must ask for the refusal text first.
        EXPECT_TRUE(d.x.values.empty());
        EXPECT_EQ(d.x.blocks.size(), static_cast<std::size_t>(S));
        // The size is 4 * 100000 * 110000 bytes of values plus 8 * 110000 * 110000 bytes of
        // cross-products, about 140.8 billion bytes, which is 131.1 when divided by 2^30.
        EXPECT_EQ(gy::MultiStudyWholeDesignRefusal(d.x),
                  "ERROR: The design matrix of all studies (100000 rows x 110000 columns) needs 131.1 GB of memory "
                  "with its cross-products; at most 1.0 GB can be used.\n\nFit fewer studies together, or separate "
                  "the predictors less.")
            << separation;
    }
    // Without separation the design has 10010 columns: still far beyond the bound.
    gy::MultiStudyDesign d;
    std::string message;
    ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(0, files, points, designs, d, message)) << message;
    EXPECT_NE(gy::MultiStudyWholeDesignRefusal(d.x).find("(100000 rows x 10010 columns) needs 4.5 GB"), std::string::npos);
    // A design of ordinary size may be held whole.
    const std::vector<gy::RtcFile> few(100, MdmTestDesign(100, 10));
    files.resize(100);
    EXPECT_TRUE(gy::BuildMultiStudyDesignMatrix(1, files, std::vector<int>(100, 100), few, d, message)) << message;
    EXPECT_EQ(d.x.rows, 10000);
    EXPECT_EQ(d.x.cols, 1100);
    // 4 * 10000 * 1100 + 8 * 1100 * 1100 is about 53.7 million bytes, well under the limit, so
    // there is no refusal text.
    EXPECT_EQ(gy::MultiStudyWholeDesignRefusal(d.x), "");
}

TEST(MultiStudyDesign, MemoryOfADesignCountsItsValuesAndCrossProducts)
{
    // Values take 4 bytes each and the square matrix of cross-products 8 bytes per entry: 4000 +
    // 800 = 4800 bytes.
    EXPECT_EQ(gy::MultiStudyDesignBytes(100, 10), 4u * 100 * 10 + 8u * 10 * 10);
    EXPECT_EQ(gy::MultiStudyDesignBytes(0, 0), 0u);
    // The cross-products alone would need 8 * 9 * 10^18 bytes, more than 64 bits can hold. The
    // result must stop at the largest value; a wrapped one could look small enough to pass the
    // limit.
    EXPECT_EQ(gy::MultiStudyDesignBytes(1 << 24, 3000000000ull), std::numeric_limits<std::uint64_t>::max());
}

// A definition of many studies that name the same design file (in any
// spelling) reads it once: 10,000 studies held 10,000 parsed copies.
TEST(MultiStudyDesign, DesignFilesAreReadOncePerFile)
{
    const auto dir = MdmTestFolder("shared");
    std::string message;
    ASSERT_TRUE(gy::WriteRtcFile((dir / "d.rtc").string(), MdmTestDesign(40, 3), message)) << message;
    // The content equals that of d.rtc, so finding two files later shows that sharing goes by the
    // file and not by what is in it.
    ASSERT_TRUE(gy::WriteRtcFile((dir / "e.rtc").string(), MdmTestDesign(40, 3), message)) << message;
    // The folder must exist for the spelling that goes through "sub" and ".." to open.
    std::filesystem::create_directories(dir / "sub");
    gy::MultiStudyDefinition def;
    const std::string spellings[] = {(dir / "d.rtc").string(), (dir / "." / "d.rtc").string(),
                                     (dir / "sub" / ".." / "d.rtc").string()};
    for (int s = 0; s < 10000; ++s) {
        // Seven subjects in turn. The study files do not exist; reading the designs needs just
        // their time points, which are passed in.
        def.studyFiles.push_back("S" + std::to_string(s % 7) + "_run.vtc");
        def.designFiles.push_back(s == 5000 ? (dir / "e.rtc").string() : spellings[s % 3]);
    }
    std::vector<int> points(10000, 40);
    gy::MultiStudyDesignFiles designs;
    ASSERT_TRUE(gy::ReadMultiStudyDesignFiles(def, points, designs, message)) << message;
    // Three spellings of d.rtc fall together into one entry, and e.rtc is the other. Entries are
    // numbered by first use, so study 5000 refers to 1 and the rest to 0.
    ASSERT_EQ(designs.files.size(), 2u);
    ASSERT_EQ(designs.Studies(), 10000);
    for (int s = 0; s < 10000; ++s)
        ASSERT_EQ(designs.studyFile[static_cast<std::size_t>(s)], s == 5000 ? 1 : 0) << s;
    EXPECT_EQ(designs.ForStudy(5000).nTimePoints, 40);
    // A later study that shares the file still has its own time points checked.
    points[9999] = 41;
    EXPECT_FALSE(gy::ReadMultiStudyDesignFiles(def, points, designs, message));
    EXPECT_EQ(message, "ERROR: Different number of time points between design matrix and data files!");
    // The failed check belongs to the last study, by which time both files have been read and are
    // still held.
    EXPECT_EQ(designs.files.size(), 2u);
    // The shared designs build the design of every study.
    points[9999] = 40;
    ASSERT_TRUE(gy::ReadMultiStudyDesignFiles(def, points, designs, message));
    gy::MultiStudyDesign d;
    // The three lists must be cut to the same length, and the designs read again so that their
    // study index fits. Study 5000 drops out with this, leaving d.rtc as the one design in use.
    def.studyFiles.resize(100);
    def.designFiles.resize(100);
    points.resize(100);
    ASSERT_TRUE(gy::ReadMultiStudyDesignFiles(def, points, designs, message));
    ASSERT_TRUE(gy::BuildMultiStudyDesignMatrix(2, def.studyFiles, points, designs, d, message)) << message;
    EXPECT_EQ(d.x.rows, 4000);
    // 7 subjects * 3 predictors + 100 confounds = 121 columns, over 100 * 40 = 4000 rows.
    EXPECT_EQ(d.x.cols, 7 * 3 + 100);
    std::filesystem::remove_all(dir);
}
