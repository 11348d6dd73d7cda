// The dialogs of the map and VTC files bind their widgets (found by resource
// id) to their value records: what is shown, what comes back on OK, the
// exclusive checks and "Detach .VTC".
#include "document/maps/ExportMapValuesDlg.h"
#include "document/maps/LoadingStatisticalMapDlg.h"
#include "document/formats/VTCFilesDlg.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` on the dialog once it runs modally.
void WhenShown(QDialog& dlg, std::function<void()> act)
{
    QTimer::singleShot(0, &dlg, std::move(act));
}

template <class W>
W* Find(QDialog& dlg, const char* id)
{
    W* w = dlg.findChild<W*>(QString::fromLatin1(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

}  // namespace

TEST(MapDialogs, TheImportDialogShowsTheHeaderAndReturnsTheOptions)
{
    CLoadingStatisticalMapDlg dlg;
    dlg.m_values.strCaption = "Infos from ANALYZE header file";
    dlg.m_values.nSlices = 24;
    dlg.m_values.nRows = 64;
    dlg.m_values.nColumns = 80;
    dlg.m_values.nBytesPerPixel = 4;
    dlg.m_values.bByteSwapping = 0;
    QString caption, slices, columns;
    bool readOnly = false, swapShown = true;
    WhenShown(dlg, [&] {
        caption = Find<QGroupBox>(dlg, "2124")->title();
        slices = Find<QLineEdit>(dlg, "2120")->text();
        columns = Find<QLineEdit>(dlg, "2122")->text();
        readOnly = Find<QLineEdit>(dlg, "2118")->isReadOnly();
        swapShown = Find<QCheckBox>(dlg, "2123")->isChecked();
        Find<QCheckBox>(dlg, "2119")->click();
        Find<QCheckBox>(dlg, "1100")->click();
        Find<QPushButton>(dlg, "1")->click();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(caption, QStringLiteral("Infos from ANALYZE header file"));
    EXPECT_EQ(slices, QStringLiteral("24"));
    EXPECT_EQ(columns, QStringLiteral("80"));
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(swapShown);
    EXPECT_EQ(dlg.m_values.bReverseOrder, 1);
    EXPECT_EQ(dlg.m_values.bRotate, 1);
    EXPECT_EQ(dlg.m_values.bByteSwapping, 0);

    // Cancel leaves the caller's values.
    LoadingStatisticalMapValues v;
    CLoadingStatisticalMapDlg second;
    WhenShown(second, [&] {
        Find<QCheckBox>(second, "2119")->click();
        Find<QPushButton>(second, "2")->click();
    });
    second.m_values = v;
    EXPECT_EQ(second.DoModal(), IDCANCEL);
}

TEST(MapDialogs, TheExportDialogReturnsOneSlice)
{
    CExportMapValuesDlg dlg;
    bool allShown = false;
    WhenShown(dlg, [&] {
        allShown = Find<QCheckBox>(dlg, "1274")->isChecked();
        Find<QCheckBox>(dlg, "1274")->click();
        Find<QSpinBox>(dlg, "1000")->setValue(3);
        Find<QPushButton>(dlg, "1")->click();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(allShown);
    EXPECT_EQ(dlg.m_values.bAllSlices, 0);
    EXPECT_EQ(dlg.m_values.nSliceNr, 3);
}

TEST(MapDialogs, TheVtcDialogsChecksExcludeEachOtherAndDetachClosesWithOk)
{
    CVTCFilesDlg dlg(nullptr);
    dlg.m_values.strPath = "/data/run1.vtc";
    dlg.m_values.strShortName = "run1.vtc";
    dlg.m_values.bReference = 1;
    QString shown;
    bool referenceAfterMemory = true, memoryAfterReference = true;
    WhenShown(dlg, [&] {
        shown = Find<QLineEdit>(dlg, "1690")->text();
        Find<QCheckBox>(dlg, "1688")->click();
        referenceAfterMemory = Find<QCheckBox>(dlg, "1074")->isChecked();
        Find<QCheckBox>(dlg, "1074")->click();
        memoryAfterReference = Find<QCheckBox>(dlg, "1688")->isChecked();
        Find<QPushButton>(dlg, "1")->click();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, QStringLiteral("run1.vtc"));
    EXPECT_FALSE(referenceAfterMemory);
    EXPECT_FALSE(memoryAfterReference);
    EXPECT_EQ(dlg.m_values.bReference, 1);
    EXPECT_EQ(dlg.m_values.bLoadIntoMemory, 0);

    WhenShown(dlg, [&] { Find<QPushButton>(dlg, "2263")->click(); });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.m_values.Detaching());
    EXPECT_EQ(dlg.m_values.strPath, "/data/run1.vtc");
}

TEST(MapDialogs, LinkVtcLooksReadOnlyAndAnOkThatLinksNothingSaysWhy)
{
    // Why: the file field only changes through "Browse..."; it must not look
    // like a place to type a path, and an OK that leaves the volume without a
    // VTC must say so (and why) instead of doing nothing in silence.
    CVTCFilesDlg look(nullptr);
    auto* field = look.findChild<QLineEdit*>(QStringLiteral("1690"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(field->palette().color(QPalette::Base), look.palette().color(QPalette::Window));

    struct Case {
        const char* name;
        std::string path;
        const char* button;  // pressed after unticking both boxes
        std::string message;
    } cases[] = {
        {"OK without a file", "", "1", "INFO: No .vtc file is linked: choose one with \"Browse...\"."},
        {"OK with both boxes cleared", "/data/run1.vtc", "1",
         "INFO: No .vtc file is linked: tick \"Reference .VTC file\" or \"Load .VTC into working memory\" to link "
         "> /data/run1.vtc <."},
        {"Detach", "/data/run1.vtc", "2263", ""},
    };
    for (const Case& c : cases) {
        CGyroluxDoc doc;
        doc.m_bAutoDelete = false;
        doc.m_strDataType = ".vmr";
        doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 8;
        doc.m_strVTCFile = c.path;
        MessageRecorder messages;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CVTCFilesDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            for (const char* box : {"1688", "1074"})
                if (Find<QCheckBox>(*dlg, box)->isChecked())
                    Find<QCheckBox>(*dlg, box)->click();
            Find<QPushButton>(*dlg, c.button)->click();
        });
        doc.OnLinkVTC();
        EXPECT_FALSE(doc.HasLinkedVTC()) << c.name;
        EXPECT_EQ(messages.Count(), c.message.empty() ? 0u : 1u) << c.name << ": " << messages.LastText();
        if (!c.message.empty()) {
            EXPECT_EQ(messages.LastText(), c.message) << c.name;
        }
    }
}
