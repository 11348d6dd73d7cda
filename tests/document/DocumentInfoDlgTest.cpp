// The document information list and the layout dialog: the document's values
// reach the list, and the layout values reach the dialog's members.
#include "app/DocumentInfoDlg.h"
#include "document/DocumentInfo.h"
#include "app/DocumentLayoutDlg.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/DIB.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Lines = std::vector<std::string>;

template <class Dialog>
int RunWith(Dialog& dlg, const std::function<void(Dialog&)>& act)
{
    QTimer::singleShot(0, &dlg, [&] { act(dlg); });
    return dlg.DoModal();
}

} // namespace

TEST(DocumentInfoDlgTest, FunctionalProjectWithAnatomyAndMaps)
{
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    doc.m_strFileName = "run1.fmr";
    doc.m_nDimX = 64;
    doc.m_nDimY = 48;
    doc.m_strLoadAMRFile = "anat.amr";
    auto* slice = new CDIB;
    ASSERT_EQ(slice->CreateImage(256, 192), 1);
    doc.m_apAMRSlices[0] = slice;
    float map1[4] = {}, map3[4] = {};
    doc.m_apMap2D1[0] = map1;
    doc.m_apMap2D3[0] = map3;
    doc.m_strMap2DFile1 = "run1.map";
    doc.m_strMap2DName1 = "faces vs houses";
    doc.m_strMap2DFile3 = "run3.map";
    doc.m_strMap2DName3 = "<untitled>";

    const Lines expected = {"Document",
                            "\tName:\trun1.fmr",
                            "\tType:\tFunctional MRI data set",
                            "\tResolution:\tX: 64  Y: 48",
                            "\tAnatomical scan:\tanat.amr",
                            "\tAMR resolution:\tX: 256  Y: 192",
                            "",
                            "2D maps",
                            "\tMap 1:\trun1.map",
                            "\tbased on:\tfaces vs houses",
                            "\tMap 3:\trun3.map",
                            "\tbased on:\t<untitled>"};
    EXPECT_EQ(DocumentInfoLines(doc), expected);

    // The dialog shows the same lines in its list box.
    CDocumentInfoDlg dlg;
    dlg.m_astrLines = DocumentInfoLines(doc);
    QStringList shown;
    RunWith<CDocumentInfoDlg>(dlg, [&](CDocumentInfoDlg& d) {
        auto* list = d.findChild<QListWidget*>(QStringLiteral("1788"));
        for (int i = 0; list && i < list->count(); ++i)
            shown << list->item(i)->text();
        d.findChild<QPushButton*>(QStringLiteral("2"))->click();
    });
    ASSERT_EQ(shown.size(), int(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(shown[int(i)].toStdString(), expected[i]);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Document informations"));

    doc.m_apMap2D1[0] = nullptr;
    doc.m_apMap2D3[0] = nullptr;
}

TEST(DocumentInfoDlgTest, KindsAndProjectsWithoutAnatomyOrMaps)
{
    CGyroluxDoc doc;
    doc.m_strFileName = "a";
    struct Case {
        const char* kind;
        const char* type;
    };
    for (const Case c : {Case{".vmr", "\tType:\t3D MRI volume"}, Case{".VMR", "\tType:\t3D MRI volume"},
                         Case{".amr", "\tType:\tAnatomical MRI"}, Case{".BMP", "\tType:\tBitmap"},
                         Case{".slc", "\tType:\tSingle image"}, Case{".IMA", "\tType:\tSiemens image"},
                         Case{".Vmr", "\tType:"}, Case{"", "\tType:"}}) {
        doc.m_strDataType = c.kind;
        EXPECT_EQ(DocumentInfoLines(doc), (Lines{"Document", "\tName:\ta", c.type})) << c.kind;
    }
    doc.m_strDataType = ".FMR";
    doc.m_nDimX = 128;
    doc.m_nDimY = 128;
    doc.m_strLoadAMRFile = "<none>";
    EXPECT_EQ(DocumentInfoLines(doc),
              (Lines{"Document", "\tName:\ta", "\tType:\tFunctional MRI data set", "\tResolution:\tX: 128  Y: 128",
                     "\tRef.AMR:\t<none>", "", "2D maps", "\t<none>"}));
    // A named anatomy whose slices are not loaded shows no AMR resolution.
    doc.m_strLoadAMRFile = "anat.amr";
    const Lines lines = DocumentInfoLines(doc);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4], "\tAnatomical scan:\tanat.amr");
    EXPECT_EQ(lines[5], "");
}

TEST(DocumentLayoutDlgTest, MembersReachTheControlsAndComeBackOnOK)
{
    CDocumentLayoutDlg dlg;
    EXPECT_EQ(dlg.m_values.nZoom, 1);
    EXPECT_EQ(dlg.m_values.nColumns, 1);
    EXPECT_FALSE(dlg.m_values.bShowBorder);
    dlg.m_values.nColumns = 4;
    dlg.m_values.nRows = 3;
    dlg.m_values.nZoom = 2;
    dlg.m_values.nStep = 1;
    dlg.m_values.bShowBorder = true;
    dlg.m_values.bShowColBar = false;
    QStringList shown;
    bool border = false, colBar = true;
    const int answer = RunWith<CDocumentLayoutDlg>(dlg, [&](CDocumentLayoutDlg& d) {
        for (const char* id : {"1000", "1010", "1012", "1123"})
            shown << d.findChild<QLineEdit*>(QString::fromLatin1(id))->text();
        border = d.findChild<QCheckBox*>(QStringLiteral("1107"))->isChecked();
        colBar = d.findChild<QCheckBox*>(QStringLiteral("1103"))->isChecked();
        d.findChild<QLineEdit*>(QStringLiteral("1000"))->setText(QStringLiteral("6"));
        d.findChild<QLineEdit*>(QStringLiteral("1010"))->setText(QStringLiteral(" 5 "));
        d.findChild<QLineEdit*>(QStringLiteral("1012"))->setText(QStringLiteral("3"));
        d.findChild<QLineEdit*>(QStringLiteral("1123"))->setText(QStringLiteral("2"));
        d.findChild<QCheckBox*>(QStringLiteral("1107"))->setChecked(false);
        d.findChild<QCheckBox*>(QStringLiteral("1103"))->setChecked(true);
        d.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(shown, (QStringList{"4", "3", "2", "1"}));
    EXPECT_TRUE(border);
    EXPECT_FALSE(colBar);
    EXPECT_EQ(dlg.m_values.nColumns, 6);
    EXPECT_EQ(dlg.m_values.nRows, 5);
    EXPECT_EQ(dlg.m_values.nZoom, 3);
    EXPECT_EQ(dlg.m_values.nStep, 2);
    EXPECT_FALSE(dlg.m_values.bShowBorder);
    EXPECT_TRUE(dlg.m_values.bShowColBar);
}

TEST(DocumentLayoutDlgTest, NonIntegerOrInvalidValuesKeepTheDialogOpenAndCancelKeepsTheMembers)
{
    MessageRecorder recorder;
    CDocumentLayoutDlg dlg;
    dlg.m_values.nColumns = 4;
    bool openAfterText = false, openAfterZero = false;
    const int answer = RunWith<CDocumentLayoutDlg>(dlg, [&](CDocumentLayoutDlg& d) {
        d.findChild<QLineEdit*>(QStringLiteral("1012"))->setText(QStringLiteral("two"));
        d.findChild<QLineEdit*>(QStringLiteral("1000"))->setText(QStringLiteral("9"));
        d.findChild<QPushButton*>(QStringLiteral("1"))->click();
        openAfterText = d.isVisible();
        d.findChild<QLineEdit*>(QStringLiteral("1012"))->setText(QStringLiteral("0"));
        d.findChild<QPushButton*>(QStringLiteral("1"))->click();
        openAfterZero = d.isVisible();
        d.findChild<QPushButton*>(QStringLiteral("2"))->click();
    });
    EXPECT_TRUE(openAfterText);
    EXPECT_TRUE(openAfterZero);
    EXPECT_TRUE(recorder.Has("\"two\" is not an integer. Please enter an integer."));
    EXPECT_TRUE(recorder.Has("Please enter a zoom between 1 and 10."));
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(dlg.m_values.nColumns, 4);
    EXPECT_EQ(dlg.m_values.nZoom, 1);
}
