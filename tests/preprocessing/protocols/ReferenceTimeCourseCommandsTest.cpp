// The document's .rtc commands into and out of the open analysis dialog
// (test dialogs implementing the host interfaces), through the routines and
// through the command route with a file prompt.
#include "ProtocolTestSupport.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/protocols/ReferenceTimeCourseCommands.h"
#include "preprocessing/protocols/RtcTransfer.h"
#include "resources/CommandIds.h"

#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using prottest::TempFolder;

class TestCorrelationDialog : public QWidget, public prottest::ReferenceHost {
public:
    explicit TestCorrelationDialog(int n) : prottest::ReferenceHost(n) {}
};

class TestGLMDialog : public QWidget, public prottest::DesignHost {
public:
    explicit TestGLMDialog(int n) : prottest::DesignHost(n) {}
};

const char* const kDesign = "FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 2\nNrOfDataPoints: 3\n"
                            "\"Task A\" \"Constant\"\n1 1\n0 1\n1 1\n";
const char* const kOldLayout = "NrOfRTCs: 2\nNrOfValues: 3\nFromFile: a.fmr\nFromSlice: 1\nNrOfPixels: 4\nX1: 1\n"
                               "Y1: 1\nX2: 2\nY2: 2\n1\n2\n3\nFromFile: b.fmr\nFromSlice: 2\nNrOfPixels: 4\nX1: 1\n"
                               "Y1: 1\nX2: 2\nY2: 2\n4\n5\n6\n";

class RtcCommands : public ::testing::Test {
protected:
    TempFolder dir;
    MessageRecorder messages;
    CGyroluxDoc doc;
    TestCorrelationDialog correlation{3};
    TestGLMDialog glm{3};
};

TEST_F(RtcCommands, TheCorrelationDialogTakesTheReferenceAndTheName)
{
    doc.m_pCorrelationDlg = &correlation;
    ASSERT_TRUE(LoadRTCIntoOpenDialog(doc, dir.Write("old.rtc", kOldLayout)));
    EXPECT_EQ(correlation.reference, gy::ReferenceOfValues({1, 2, 3}));
    EXPECT_EQ(correlation.redraws, 1);
    EXPECT_EQ(doc.m_strReferenceName, dir.File("old.rtc"));

    // A design matrix lends its first predictor; the name stays.
    ASSERT_TRUE(LoadRTCIntoOpenDialog(doc, dir.Write("design.rtc", kDesign)));
    EXPECT_EQ(correlation.reference, gy::ReferenceOfValues({1, 0, 1}));
    EXPECT_EQ(doc.m_strReferenceName, dir.File("old.rtc"));
    EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(RtcCommands, TheCorrelationDialogIsAskedFirst)
{
    doc.m_pCorrelationDlg = &correlation;
    doc.m_pGLMDlg = &glm;
    ASSERT_TRUE(LoadRTCIntoOpenDialog(doc, dir.Write("design.rtc", kDesign)));
    EXPECT_EQ(correlation.redraws, 1);
    EXPECT_EQ(glm.redraws, 0);
    EXPECT_TRUE(glm.design.rows.empty());
}

TEST_F(RtcCommands, TheGLMDialogTakesThePredictors)
{
    doc.m_pGLMDlg = &glm;
    ASSERT_TRUE(LoadRTCIntoOpenDialog(doc, dir.Write("old.rtc", kOldLayout)));
    EXPECT_EQ(glm.design.names, (std::vector<std::string>{"P 1", "P 2"}));
    EXPECT_EQ(glm.design.rows[1], (std::vector<float>{4, 5, 6}));
    ASSERT_TRUE(LoadRTCIntoOpenDialog(doc, dir.Write("design.rtc", kDesign)));
    EXPECT_EQ(glm.design.names, (std::vector<std::string>{"Task A", "Constant"}));
    EXPECT_EQ(glm.redraws, 2);
}

TEST_F(RtcCommands, RefusalsChangeNothing)
{
    doc.m_pCorrelationDlg = &correlation;
    correlation.reference = gy::ReferenceOfValues({7, 7, 7});
    doc.m_strReferenceName = "kept";
    const struct {
        const char* name;
        std::string text;  // empty: no file
        const char* message;
    } cases[] = {
        {"missing", "", "Can not open file !"},
        {"other count", "NrOfRTCs: 1\nNrOfValues: 4\nFromFile: a\n", "Error: Different number of time course values "
                                                                      "expected!"},
        {"unknown", "Hello\n", "Error reading file: Unknown file format!"},
        {"version 3", "FileVersion: 3\n", "Error reading file: Unknown file format!"},
        {"short", "FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 3\n\"R\"\n1 2\n",
         "ERROR: Can not read .rtc file > "},
    };
    for (const auto& c : cases) {
        messages.Clear();
        const std::string path = c.text.empty() ? dir.File("none.rtc") : dir.Write("bad.rtc", c.text);
        EXPECT_FALSE(LoadRTCIntoOpenDialog(doc, path)) << c.name;
        ASSERT_EQ(messages.Count(), 1u) << c.name;
        EXPECT_EQ(messages.LastText().rfind(c.message, 0), 0u) << c.name << ": " << messages.LastText();
    }
    EXPECT_EQ(correlation.reference, gy::ReferenceOfValues({7, 7, 7}));
    EXPECT_EQ(correlation.redraws, 0);
    EXPECT_EQ(doc.m_strReferenceName, "kept");
}

TEST_F(RtcCommands, WithoutAnOpenDialogNothingHappens)
{
    messages.Clear();
    EXPECT_FALSE(LoadRTCIntoOpenDialog(doc, dir.Write("design.rtc", kDesign)));
    EXPECT_FALSE(SaveRTCFromOpenDialog(doc, dir.File("out.rtc")));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.rtc")));
    EXPECT_EQ(doc.m_strReferenceName, "<untitled>");
}

TEST_F(RtcCommands, SavingWritesTheDialogsData)
{
    doc.m_pGLMDlg = &glm;
    glm.design.rows = {{1, 0, 1}, {1, 1, 1}};
    glm.design.names = {"Task A", "Constant"};
    ASSERT_TRUE(SaveRTCFromOpenDialog(doc, dir.File("saved.rtc")));
    EXPECT_EQ(prottest::ReadText(dir.File("saved.rtc")),
              "FileVersion:     2\nType:            DesignMatrix\nNrOfPredictors:  2\nNrOfDataPoints:  3\n\n"
              "\"Task A\" \"Constant\"\n1.000000 1.000000\n0.000000 1.000000\n1.000000 1.000000\n");
    EXPECT_EQ(doc.m_strReferenceName, dir.File("saved.rtc"));
    EXPECT_EQ(ReadRTCPredictorNames(dir.File("saved.rtc")), "Task A, Constant");
    EXPECT_EQ(ReadRTCPredictorNames(dir.File("none.rtc")), " ");
    EXPECT_EQ(messages.LastText(), "Can not open file !");

    doc.m_pGLMDlg = nullptr;
    doc.m_pCorrelationDlg = &correlation;
    correlation.reference = {std::nullopt, 0.5f, 1.0f};
    ASSERT_TRUE(SaveRTCFromOpenDialog(doc, dir.File("reference.rtc")));
    EXPECT_EQ(prottest::ReadText(dir.File("reference.rtc")),
              "FileVersion:     2\nType:            CorrelationReference\nNrOfRTCs:        1\nNrOfDataPoints:  3\n\n"
              "\"<noname>\"\n-1.000000\n0.500000\n1.000000\n");
    // A negative value would read back as a volume without one: not written,
    // and the file before stays.
    const std::string before = prottest::ReadText(dir.File("reference.rtc"));
    correlation.reference = {-1.0f, 0.5f, 1.0f};
    messages.Clear();
    EXPECT_FALSE(SaveRTCFromOpenDialog(doc, dir.File("reference.rtc")));
    EXPECT_EQ(messages.LastText(), gy::kRtcNegativeReference);
    EXPECT_EQ(prottest::ReadText(dir.File("reference.rtc")), before);
    correlation.reference = {std::nullopt, 0.5f, 1.0f};
    EXPECT_FALSE(SaveRTCFromOpenDialog(doc, dir.File("no/folder/x.rtc")));
    EXPECT_EQ(messages.LastText(), "Can not open .rtc file !");
}

QString s_rtcChosen;
void ChooseRtcFile(QFileDialog* dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_rtcChosen);
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST_F(RtcCommands, TheFourCommandsRunThroughTheRouteWithTheirPrompt)
{
    RegisterPreprocessing();
    doc.m_pGLMDlg = &glm;
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseRtcFile);
    s_rtcChosen = QString::fromStdString(dir.Write("design.rtc", kDesign));
    EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(doc, ID_FILE_LOAD_DESIGN_MATRIX));
    EXPECT_EQ(glm.design.names, (std::vector<std::string>{"Task A", "Constant"}));
    s_rtcChosen = QString::fromStdString(dir.File("again.rtc"));
    EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(doc, ID_FILE_SAVE_DESIGN_MATRIX));
    EXPECT_EQ(ReadRTCPredictorNames(dir.File("again.rtc")), "Task A, Constant");

    doc.m_pCorrelationDlg = &correlation;
    s_rtcChosen = QString::fromStdString(dir.File("design.rtc"));
    EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(doc, ID_FILE_LOAD_REFERENCE_TIME_COURSE));
    EXPECT_EQ(correlation.reference, gy::ReferenceOfValues({1, 0, 1}));
    s_rtcChosen = QString::fromStdString(dir.File("reference.rtc"));
    EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(doc, ID_FILE_SAVE_REFERENCE_TIME_COURSE));
    EXPECT_TRUE(std::filesystem::exists(dir.File("reference.rtc")));
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
}

}  // namespace
