// The VTC information dialog and its command: the values it starts with, the
// protocol link by bare name or full path ("<none>" for a file that does not
// open), and OK with and without "Save As...", read back from the files.
#include "PreprocessingTestSupport.h"
#include "ProtocolTestSupport.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/properties/EditVTCInfosDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Most of these tests drive the dialog as a user would. MakeEditVTCInfosValues turns the document
// into plain values, ToControls puts those in the fields, OK or SaveAs reads the fields back into
// m_values, and ApplyEditVTCInfos then carries them into the document and the file. The fixture
// gives each test a small VTC on disk and a document linked to it. The results are checked by
// opening the written files again, so a value that reached only the document would be noticed.
class EditVTCInfosDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPreprocessing();
        // A VTC of 2 x 2 x 2 voxels (resolution 3) and 4 volumes in the Talairach box's corner.
        gy::VtcHeader h;
        // The box spans 6 units on each axis, and 6 / 3 gives 2 voxels, so the data hold 2 x 2 x 2
        // x 4 = 32 values.
        h.volumes = 4;
        h.resolution = 3;
        h.xStart = 57;
        h.xEnd = 63;
        h.yStart = 52;
        h.yEnd = 58;
        h.zStart = 59;
        h.zEnd = 65;
        h.sourceFMR = "run.fmr";
        std::vector<std::uint16_t> data(h.DataValues());
        // Each value equals its own index, so a moved or lost value can be told from its
        // neighbours.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint16_t>(i);
        std::string message;
        vtcPath = dir.Path() + "run.vtc";
        ASSERT_TRUE(gy::WriteVtc(vtcPath, h, data.data(), nullptr, message)) << message;
        doc.m_strDataType = ".vmr";
        doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
        ASSERT_TRUE(doc.LoadVTC(vtcPath)) << messages.LastText();
        // Set after the load, so nothing read from the file can replace it. The check behind OK
        // refuses a repetition time of 0.
        doc.m_fTR = 2000.0f;
    }

    // Members are destroyed in reverse order: the document goes before the recorder, the folder
    // and the folder keeper that it was used with.
    pptest::CurrentFolderKeeper keep;
    prottest::TempFolder dir;
    MessageRecorder messages;
    CGyroluxDoc doc;
    std::string vtcPath;
};

TEST_F(EditVTCInfosDialog, StartsFromTheDocumentWithTheBoxRowsAndTheTalairachText)
{
    // The segment size is taken from this global, while the source name and the box come from the
    // document's VTC.
    g_nSegmentSize = 7;
    const gy::EditVTCInfosValues v = MakeEditVTCInfosValues(doc);
    EXPECT_EQ(v.m_strSource, "run.fmr");
    EXPECT_EQ(v.m_strProtocol, "<none>");
    EXPECT_EQ(v.m_nSegmentSize, 7);
    EXPECT_EQ(v.m_strTalairach, "TAL space:  NO");
    // The rows use other axes than the header: row X shows the header's z range, row Y its x range
    // and row Z its y range. The header's end is exclusive and the row's is inclusive, so zEnd 65
    // is shown as 64.
    EXPECT_EQ(v.m_nBoxXFrom, 59);
    EXPECT_EQ(v.m_nBoxXTo, 64);
    EXPECT_EQ(v.m_nBoxYFrom, 57);
    EXPECT_EQ(v.m_nBoxZTo, 57);

    CEditVTCInfosDlg dlg(&doc);
    dlg.m_values = v;
    dlg.ToControls();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Edit .VTC infos  <" + vtcPath + ">");
    // Controls are looked up by object name, which is the control's number written as text.
    EXPECT_EQ(dlg.findChild<QLineEdit*>("2498")->text(), "TAL space:  NO");
    EXPECT_TRUE(dlg.findChild<QLineEdit*>("2499")->isReadOnly());

    // "Mirror (flip X)" mirrors the data at once (read into memory first).
    ASSERT_EQ(doc.m_pVTCData, nullptr);
    dlg.findChild<QPushButton*>("2227")->click();
    ASSERT_NE(doc.m_pVTCData, nullptr);
    // Index 0 was written with the value 0 and no other index has it, so any other value here
    // shows that the data moved.
    EXPECT_NE(doc.m_pVTCData[0], 0);
}

TEST_F(EditVTCInfosDialog, TheProtocolIsLinkedByBareNameBesideTheVTCAndNoneWhenItDoesNotOpen)
{
    dir.Write("visual.prt", prottest::TwoConditionPrt());
    prottest::TempFolder other;
    other.Write("far.prt", prottest::TwoConditionPrt());
    gy::EditVTCInfosValues v = MakeEditVTCInfosValues(doc);
    ASSERT_TRUE(ChooseVTCProtocol(doc, v, dir.Path() + "visual.prt"));
    EXPECT_EQ(v.m_strProtocol, "visual.prt");
    // A protocol in another folder keeps its full path, because a bare name would be looked for
    // beside the VTC.
    ASSERT_TRUE(ChooseVTCProtocol(doc, v, other.Path() + "far.prt"));
    EXPECT_EQ(v.m_strProtocol, other.Path() + "far.prt");
    EXPECT_EQ(messages.Count(), 0u);
    // A failed choice also clears the link made just before; the earlier protocol does not stay.
    EXPECT_FALSE(ChooseVTCProtocol(doc, v, dir.Path() + "gone.prt"));
    EXPECT_EQ(v.m_strProtocol, "<none>");
    EXPECT_EQ(messages.LastText(), "Can not open .prt file !");
}

TEST_F(EditVTCInfosDialog, OKStoresTheValuesReadsTheProtocolAndSavesTheVTC)
{
    dir.Write("visual.prt", prottest::TwoConditionPrt());
    CEditVTCInfosDlg dlg(&doc);
    dlg.m_values = MakeEditVTCInfosValues(doc);
    ASSERT_TRUE(ChooseVTCProtocol(doc, dlg.m_values, dir.Path() + "visual.prt"));
    dlg.ToControls();
    // The fields are edited after ToControls, which would otherwise overwrite the typed text with
    // the old values.
    dlg.findChild<QLineEdit*>("2154")->setText("1500");
    dlg.findChild<QLineEdit*>("2155")->setText("2");
    dlg.findChild<QLineEdit*>("2156")->setText("12");
    dlg.findChild<QPushButton*>("1")->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(ApplyEditVTCInfos(doc, dlg.m_values)) << messages.LastText();
    // The two conditions come from the protocol file, so applying the values reads it and does
    // more than store its name.
    EXPECT_EQ(doc.m_nConditions, 2);

    gy::VtcHeader h;
    std::string message;
    // No other name was chosen, so the changes must be in the original file.
    ASSERT_EQ(gy::ReadVtcHeader(vtcPath, h, message), gy::VtcResult::Ok) << message;
    EXPECT_EQ(h.protocol, "visual.prt");
    EXPECT_FLOAT_EQ(h.tr, 1500.0f);
    EXPECT_EQ(h.hrfShift, 2);
    EXPECT_EQ(h.segmentSize, 12);
    EXPECT_EQ(h.volumes, 4);
}

TEST_F(EditVTCInfosDialog, SaveAsClosesWithOKAndSavesUnderTheNewName)
{
    CEditVTCInfosDlg dlg(&doc);
    dlg.m_values = MakeEditVTCInfosValues(doc);
    dlg.ToControls();
    const std::string copy = dir.Path() + "copy.vtc";
    // The path is passed in directly, so no file chooser has to be operated.
    dlg.SaveAs(copy);
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_values.m_strSaveAs, copy);
    ASSERT_TRUE(ApplyEditVTCInfos(doc, dlg.m_values)) << messages.LastText();
    EXPECT_EQ(doc.m_strVTCFile, copy);
    gy::VtcHeader h;
    std::unique_ptr<std::uint16_t[]> data;
    std::string message;
    ASSERT_EQ(gy::ReadVtcFile(copy, h, data, message), gy::VtcResult::Ok) << message;
    ASSERT_EQ(h.DataValues(), 32u);
    // The last of the 32 values shows that the copy holds the whole data and not just a new
    // header.
    EXPECT_EQ(data[31], 31);

    // A name that can not be written is reported and the VTC keeps its path.
    gy::EditVTCInfosValues unwritable = MakeEditVTCInfosValues(doc);
    unwritable.m_strSaveAs = dir.Path() + "no-such-folder/lost.vtc";
    // Messages are counted from here, so the check does not depend on what was shown before.
    const std::size_t shown = messages.Count();
    EXPECT_FALSE(ApplyEditVTCInfos(doc, unwritable));
    EXPECT_EQ(messages.Count(), shown + 1);
    EXPECT_EQ(doc.m_strVTCFile, copy);

    // A refused field keeps the dialog open.
    CEditVTCInfosDlg refused(&doc);
    refused.m_values = MakeEditVTCInfosValues(doc);
    refused.ToControls();
    refused.findChild<QLineEdit*>("2154")->setText("0");
    // The fields are checked before the name is accepted: the repetition time of 0 stops it, and
    // no file appears.
    refused.SaveAs(dir.Path() + "other.vtc");
    EXPECT_NE(refused.result(), QDialog::Accepted);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "other.vtc"));
}

TEST_F(EditVTCInfosDialog, AVolumeWithoutAVTCIsToldSo)
{
    CGyroluxDoc volume;
    volume.m_strDataType = ".vmr";
    RunEditVTCInfos(volume);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.LastText(), "ERROR: No VTC is linked to this volume.");
}

}  // namespace
