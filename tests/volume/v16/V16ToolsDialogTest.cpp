// The 16-bit volume tools on a volume document with a 2D view: the dialog run
// from its command, its controls, the document routines behind its buttons,
// and the secondary volume's file commands.

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VolumeToolsFixture.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "app/core/Settings.h"
#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "document/DocumentHooks.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "resources/CommandIds.h"
#include "volume/v16/16BitDataSetToolsDlg.h"
#include "volume/v16/SecondaryVolumeDocument.h"
#include "volume/v16/SecondaryVolumeFile.h"
#include "volume/v16/V16DocumentTools.h"
#include "volume/v16/V16Tools.h"
#include "volume/VolumeOutputFiles.h"
#include "volume/v16/WMIntensityFit.h"

namespace fs = std::filesystem;
namespace Id = gy::V16ToolsId;

namespace {

std::string FileBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return gytest::StreamBytes(f);
}

void WriteBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <class W>
W* Find(QWidget* parent, int id)
{
    return parent->findChild<W*>(QString::number(id));
}

class V16Tools : public toolstest::ToolsFixture {
protected:
    static constexpr int kX = 32, kY = 32, kZ = 20;

    void SetUp() override
    {
        dir = gytest::TempPath("v16dialog");
        fs::create_directories(dir);
        brightness = g_nConvert16To8BitBrightness;
        contrast = g_nConvert16To8BitContrast;
        // White matter (240) in the middle of the 8-bit volume.
        MakeDocument(kX, kY, kZ, [](int x, int y, int z) -> unsigned char {
            const int dx = x - kX / 2, dy = y - kY / 2, dz = z - kZ / 2;
            return dx * dx + dy * dy + 2 * dz * dz < 100 ? 240 : 60;
        });
    }
    void TearDown() override
    {
        ToolsFixture::TearDown();
        fs::remove_all(dir);
        g_nConvert16To8BitBrightness = brightness;
        g_nConvert16To8BitContrast = contrast;
    }

    std::size_t Count() const { return static_cast<std::size_t>(kX) * kY * kZ; }

    // A 16-bit volume with a bias along the first axis: 1000 * (0.8 + 0.4 x / X) plus detail.
    void GiveV16()
    {
        doc->m_pV16Data = GyAlloc<uint16_t>(Count());
        for (int z = 0; z < kZ; ++z)
            for (int y = 0; y < kY; ++y)
                for (int x = 0; x < kX; ++x)
                    doc->m_pV16Data[x + kX * (y + kY * z)] =
                        static_cast<uint16_t>(1000.0 * (0.8 + 0.4 * x / kX) + (doc->m_pVMRData[x + kX * (y + kY * z)] == 240 ? 0 : -400) + (y % 3));
        ComputeV16Statistics(*doc);
    }

    std::vector<uint16_t> V16() const { return {doc->m_pV16Data, doc->m_pV16Data + Count()}; }
    std::vector<uint8_t> VMR() const { return {doc->m_pVMRData, doc->m_pVMRData + Count()}; }

    std::vector<uint8_t> ExpectedConversion(int b, int c) const
    {
        const gy::V16Statistics s = gy::ComputeV16Statistics(doc->m_pV16Data, kX, kY, kZ);
        std::vector<uint8_t> out(Count());
        gy::ConvertV16To8Bit(doc->m_pV16Data, Count(), gy::ConversionWindow(s, b, c), out.data());
        return out;
    }

    fs::path dir;
    int brightness = 0, contrast = 0;
};

}  // namespace

TEST_F(V16Tools, CommandOpensTheDialogAndAConversionChangesTheVolume)
{
    // Why: Options > 16 bit 3D (V16) tools... on a volume opens dialog 259 with the program's
    // brightness and contrast; "Convert 16 -> 8" rewrites the 8-bit volume from the 16-bit one
    // and repaints, the dialog stays open until "Quit", and the values used go to the settings.
    RegisterDocument();
    RegisterVolume();
    GiveV16();
    g_nConvert16To8BitBrightness = 51;
    g_nConvert16To8BitContrast = 60;
    CCmdUI ui(ID_OPTIONS_V16_TOOLS);
    ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*doc, ui));
    EXPECT_TRUE(ui.m_bEnabled);

    const std::vector<uint8_t> before = VMR();
    const std::vector<uint8_t> expected = ExpectedConversion(40, 20);
    const int rendersBefore = view->volumeRenders;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), QStringLiteral("259"));
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral(" 16 Bit 3D Data Set Tools"));
        EXPECT_EQ(Find<QLineEdit>(dlg, Id::kBrightness)->text(), QStringLiteral("51"));
        EXPECT_EQ(Find<QLineEdit>(dlg, Id::kContrast)->text(), QStringLiteral("60"));
        EXPECT_EQ(Find<QSlider>(dlg, Id::kContrastSlider)->value(), 40);
        QPushButton* convert = Find<QPushButton>(dlg, Id::kConvert);
        ASSERT_NE(convert, nullptr);
        EXPECT_TRUE(convert->isEnabled());
        EXPECT_TRUE(convert->isDefault());
        Find<QLineEdit>(dlg, Id::kBrightness)->setText(QStringLiteral("40"));
        Find<QLineEdit>(dlg, Id::kContrast)->setText(QStringLiteral("20"));
        convert->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(VMR(), expected);
        EXPECT_GT(view->volumeRenders, rendersBefore);
        ran = true;
        Find<QPushButton>(dlg, Id::kQuit)->click();
    });
    ASSERT_TRUE(GyRegistry().ExecuteDocumentCommand(*doc, ID_OPTIONS_V16_TOOLS));
    ASSERT_TRUE(ran);
    EXPECT_NE(VMR(), before);
    const std::vector<uint8_t> now = VMR();
    EXPECT_TRUE(std::all_of(now.begin(), now.end(), [](uint8_t b) { return b >= 10 && b <= 225; }));
    EXPECT_EQ(g_nConvert16To8BitBrightness, 40);
    EXPECT_EQ(g_nConvert16To8BitContrast, 20);
}

TEST_F(V16Tools, ControlsFollowTheirRules)
{
    // Why: typed window values are held to 1..99 and move their slider (position 100 - value);
    // a slider writes its value into its edit; the boxes exclude each other as the values say;
    // the buttons that need a 16-bit volume are disabled without one.
    C16BitDataSetToolsDlg dlg(doc);
    dlg.UpdateData(false);
    dlg.EnableV16Buttons();
    QLineEdit* contrastEdit = Find<QLineEdit>(&dlg, Id::kContrast);
    QSlider* contrastSlider = Find<QSlider>(&dlg, Id::kContrastSlider);
    contrastEdit->setText(QStringLiteral("150"));
    EXPECT_EQ(contrastEdit->text(), QStringLiteral("99"));
    EXPECT_EQ(dlg.m_values.nContrast, 99);
    EXPECT_EQ(contrastSlider->value(), 1);
    contrastEdit->setText(QStringLiteral("0"));
    EXPECT_EQ(contrastEdit->text(), QStringLiteral("1"));
    EXPECT_EQ(contrastSlider->value(), 99);
    Find<QSlider>(&dlg, Id::kBrightnessSlider)->setValue(30);
    EXPECT_EQ(Find<QLineEdit>(&dlg, Id::kBrightness)->text(), QStringLiteral("70"));
    EXPECT_EQ(dlg.m_values.nBrightness, 70);

    QCheckBox* mult = Find<QCheckBox>(&dlg, Id::kMultiplicative);
    QCheckBox* add = Find<QCheckBox>(&dlg, Id::kAdditive);
    EXPECT_TRUE(mult->isChecked());
    add->click();
    EXPECT_TRUE(add->isChecked());
    EXPECT_FALSE(mult->isChecked());
    mult->click();
    EXPECT_FALSE(mult->isChecked());
    QCheckBox* tri = Find<QCheckBox>(&dlg, Id::kTrilinear);
    QCheckBox* sinc = Find<QCheckBox>(&dlg, Id::kSinc);
    EXPECT_TRUE(sinc->isChecked());
    tri->click();
    EXPECT_TRUE(tri->isChecked());
    EXPECT_FALSE(sinc->isChecked());

    for (int id : {Id::kConvert, Id::kInvert, Id::kExportV16, Id::kTalScaleV16, Id::kToIsoVoxel, Id::kToSAG,
                   Id::kPresegmentation, Id::kShiftX, Id::kShiftY, Id::kShiftZ, Id::kFFTCorrection})
        EXPECT_FALSE(Find<QPushButton>(&dlg, id)->isEnabled()) << id;
    EXPECT_FALSE(dlg.m_pSaveV16->isEnabled());
    EXPECT_TRUE(dlg.m_pLoadV16->isEnabled());
    GiveV16();
    dlg.EnableV16Buttons();
    for (int id : {Id::kConvert, Id::kInvert, Id::kExportV16, Id::kTalScaleV16, Id::kToIsoVoxel, Id::kToSAG,
                   Id::kPresegmentation, Id::kShiftX, Id::kShiftY, Id::kShiftZ})
        EXPECT_TRUE(Find<QPushButton>(&dlg, id)->isEnabled()) << id;
    EXPECT_FALSE(Find<QPushButton>(&dlg, Id::kFFTCorrection)->isEnabled());
    EXPECT_TRUE(dlg.m_pSaveV16->isEnabled());
}

TEST_F(V16Tools, StandardisingAndTalairachButtonsRunTheirDialogs)
{
    // Why: "To SAG" asks dialog 249 for the orientation and writes the turned 16-bit volume
    // (the document's geometry as before); "To iso-voxel" takes dialog 248's voxel sizes and
    // interpolation (which stay set); "Tal scale .V16" writes the Talairach scaling in the
    // volume's own sizes.
    GiveV16();
    C16BitDataSetToolsDlg dlg(doc);
    dlg.UpdateData(false);
    dlg.EnableV16Buttons();
    static QString s_choose;
    CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook([](QFileDialog* d) {
        QTimer::singleShot(0, d, [d] {
            d->selectFile(s_choose);
            static_cast<QDialog*>(d)->accept();
        });
    });
    const float angle = doc->m_fAngleTraCor;
    s_choose = QString::fromStdString((dir / "sag.v16").string());
    QTimer::singleShot(0, [] {
        QWidget* sag = QApplication::activeModalWidget();
        ASSERT_NE(sag, nullptr);
        EXPECT_EQ(sag->objectName(), QStringLiteral("249"));
        Find<QCheckBox>(sag, 2044)->click();
        Find<QPushButton>(sag, 1)->click();
    });
    Find<QPushButton>(&dlg, Id::kToSAG)->click();
    ASSERT_TRUE(fs::exists(dir / "sag.v16"));
    EXPECT_EQ(fs::file_size(dir / "sag.v16"), 6u + 2u * 256 * 256 * 256);
    EXPECT_EQ(doc->m_fAngleTraCor, angle);
    fs::remove(dir / "sag.v16");

    s_choose = QString::fromStdString((dir / "iso.v16").string());
    QTimer::singleShot(0, [] {
        QWidget* iso = QApplication::activeModalWidget();
        ASSERT_NE(iso, nullptr);
        EXPECT_EQ(iso->objectName(), QStringLiteral("248"));
        Find<QLineEdit>(iso, 2038)->setText(QStringLiteral("2"));
        QCheckBox* trilinear = Find<QCheckBox>(iso, 1098);
        if (!trilinear->isChecked())
            trilinear->click();
        Find<QPushButton>(iso, 1)->click();
    });
    Find<QPushButton>(&dlg, Id::kToIsoVoxel)->click();
    EXPECT_TRUE(fs::exists(dir / "iso.v16"));
    EXPECT_EQ(doc->m_fFOVY, 128.0f);
    EXPECT_EQ(dlg.m_values.bTrilinear, 1);
    EXPECT_EQ(dlg.m_values.bSinc, 0);
    EXPECT_TRUE(Find<QCheckBox>(&dlg, Id::kTrilinear)->isChecked());
    fs::remove(dir / "iso.v16");

    s_choose = QString::fromStdString((dir / "tal.v16").string());
    Find<QPushButton>(&dlg, Id::kTalScaleV16)->click();
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(fs::file_size(dir / "tal.v16"), 6u + 2u * Count());
}

TEST_F(V16Tools, RefusedOrFailedLoadKeepsTheCurrentVolume)
{
    // Why: a .v16 whose sizes differ from the anatomical volume, or a broken one, is refused
    // with its message and the 16-bit volume in memory (maybe edited and unsaved) stays; a
    // fitting file replaces it and makes its statistics.
    GiveV16();
    uint16_t* held = doc->m_pV16Data;
    const std::vector<uint16_t> before = V16();
    const int median = doc->m_nV16Median;
    std::vector<uint16_t> other(static_cast<std::size_t>(kX) * kY * (kZ + 1), 7);
    std::string message;
    ASSERT_TRUE(gy::WriteV16File((dir / "taller.v16").string(), other.data(), kX, kY, kZ + 1, message));
    ASSERT_TRUE(gy::WriteV16File((dir / "wider.v16").string(), other.data(), kX + 1, kY, kZ, message));
    const std::string good = (dir / "good.v16").string();
    std::vector<uint16_t> fresh(Count());
    for (std::size_t i = 0; i < fresh.size(); ++i)
        fresh[i] = static_cast<uint16_t>(i % 5000);
    ASSERT_TRUE(gy::WriteV16File(good, fresh.data(), kX, kY, kZ, message));
    WriteBytes(dir / "cut.v16", FileBytes(good).substr(0, 1000));

    struct Case {
        const char* file;
        const char* message;
    };
    const Case refused[] = {{"taller.v16", gy::kV16SizeMismatch},
                            {"wider.v16", gy::kV16SizeMismatch},
                            {"cut.v16", "shorter than its sizes"},
                            {"missing.v16", gy::kV16CannotOpen}};
    for (const Case& c : refused) {
        MessageRecorder recorder;
        EXPECT_FALSE(LoadV16(*doc, (dir / c.file).string())) << c.file;
        ASSERT_EQ(recorder.Count(), 1u) << c.file;
        EXPECT_NE(recorder.LastText().find(c.message), std::string::npos) << recorder.LastText();
        EXPECT_EQ(doc->m_pV16Data, held) << c.file;
        EXPECT_EQ(V16(), before) << c.file;
        EXPECT_EQ(doc->m_nV16Median, median) << c.file;
    }
    ASSERT_TRUE(LoadV16(*doc, good));
    EXPECT_EQ(V16(), fresh);
    const gy::V16Statistics s = gy::ComputeV16Statistics(fresh.data(), kX, kY, kZ);
    EXPECT_EQ(doc->m_nV16Min, s.min);
    EXPECT_EQ(doc->m_nV16Max, s.max);
    EXPECT_EQ(doc->m_nV16Median, s.median);
}

TEST_F(V16Tools, SaveAndLoadRoundTripIsByteIdentical)
{
    // Why: the 16-bit volume saved, loaded into another volume document and saved again gives
    // the same file, and the dialog's File menu runs the same routines through its prompts.
    GiveV16();
    const fs::path a = dir / "a.v16", b = dir / "b.v16";
    static QString s_choose;
    s_choose = QString::fromStdString(a.string());
    CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook([](QFileDialog* d) {
        QTimer::singleShot(0, d, [d] {
            d->selectFile(s_choose);
            static_cast<QDialog*>(d)->accept();
        });
    });
    C16BitDataSetToolsDlg dlg(doc);
    dlg.UpdateData(false);
    dlg.EnableV16Buttons();
    dlg.m_pSaveV16->trigger();
    ASSERT_TRUE(fs::exists(a));
    EXPECT_EQ(fs::file_size(a), 6u + 2u * Count());
    const std::vector<uint16_t> saved = V16();
    for (std::size_t i = 0; i < Count(); ++i)
        doc->m_pV16Data[i] = 0;
    dlg.m_pLoadV16->trigger();
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(V16(), saved);
    ASSERT_TRUE(SaveV16(*doc, b.string()));
    EXPECT_EQ(FileBytes(a), FileBytes(b));
}

TEST_F(V16Tools, InvertShiftAndCorrectTheDocumentVolume)
{
    // Why: each button replaces the 16-bit volume by its result and converts it into the 8-bit
    // volume with the dialog's window; the correction flattens the bias of the white matter and,
    // with "Visualize fit", shows the fitted field as the secondary volume.
    GiveV16();
    gy::V16ToolsValues values;
    values.nBrightness = 50;
    values.nContrast = 30;

    std::vector<uint16_t> v = V16();
    ASSERT_TRUE(InvertV16(*doc, values));
    gy::InvertV16(v.data(), v.size());
    EXPECT_EQ(V16(), v);
    EXPECT_EQ(VMR(), ExpectedConversion(50, 30));
    ASSERT_TRUE(InvertV16(*doc, values));  // back

    v = V16();
    values.nShiftStep = 1;
    values.bApplyCyclic = 1;
    ASSERT_TRUE(ShiftV16(*doc, values, gy::V16Axis::Third));  // "Shift X"
    for (int y = 0; y < kY; ++y)
        for (int x = 0; x < kX; ++x) {
            EXPECT_EQ(doc->m_pV16Data[x + kX * y], v[x + kX * (y + kY * (kZ - 1))]);
            EXPECT_EQ(doc->m_pV16Data[x + kX * (y + kY * 1)], v[x + kX * y]);
        }
    values.nShiftStep = -1;
    ASSERT_TRUE(ShiftV16(*doc, values, gy::V16Axis::Third));
    EXPECT_EQ(V16(), v);
    values.nShiftStep = -kZ;
    EXPECT_FALSE(ShiftV16(*doc, values, gy::V16Axis::Third));
    EXPECT_EQ(V16(), v);

    // The white matter spans 0.8 .. 1.2 of its intensity before the correction.
    auto spread = [&] {
        int lo = 65535, hi = 0;
        for (std::size_t i = 0; i < Count(); ++i)
            if (doc->m_pVMRData[i] == 240) {
                lo = std::min<int>(lo, doc->m_pV16Data[i]);
                hi = std::max<int>(hi, doc->m_pV16Data[i]);
            }
        return static_cast<double>(hi - lo) / hi;
    };
    // The conversion overwrites the labels; put them back for the fit.
    const std::vector<uint8_t> labels = [&] {
        std::vector<uint8_t> l(Count());
        for (int z = 0; z < kZ; ++z)
            for (int y = 0; y < kY; ++y)
                for (int x = 0; x < kX; ++x) {
                    const int dx = x - kX / 2, dy = y - kY / 2, dz = z - kZ / 2;
                    l[x + kX * (y + kY * z)] = dx * dx + dy * dy + 2 * dz * dz < 100 ? 240 : 60;
                }
        return l;
    }();
    std::memcpy(doc->m_pVMRData, labels.data(), Count());
    EXPECT_GT(spread(), 0.15);
    values.nFitOrder = 2;
    values.bVisualizeFit = 1;
    std::string status;
    const StatusTextHandler previous = SetStatusTextHandler([&status](const std::string& t) { status = t; });
    ASSERT_TRUE(CorrectV16Inhomogeneity(*doc, values));
    SetStatusTextHandler(previous);
    EXPECT_NE(status.find("  +- "), std::string::npos) << status;
    std::memcpy(doc->m_pVMRData, labels.data(), Count());
    EXPECT_LT(spread(), 0.03);
    ASSERT_NE(doc->m_pSecondaryVMR, nullptr);
    EXPECT_EQ(doc->m_nSecondaryDimZ, kZ);

    // Without a 16-bit volume the correction says so.
    GyFree(doc->m_pV16Data);
    MessageRecorder recorder;
    EXPECT_FALSE(CorrectV16Inhomogeneity(*doc, values));
    EXPECT_EQ(recorder.LastText(), "ERROR: No original 16 bit data set loaded!");
}

TEST_F(V16Tools, ExportsThroughTheWholeVolumeTransformation)
{
    // Why: "Export .V16" writes the 16-bit volume resampled into the 256 cube with the
    // document's geometry (here one that keeps the voxels in place); "To SAG" turns it by the
    // chosen box and restores the document's geometry afterwards; "To iso-voxel" leaves its
    // geometry and the chosen interpolation set.
    GiveV16();
    doc->m_fCursorX = kX / 2;
    doc->m_fCursorY = kY / 2;
    doc->m_fCursorZ = kZ / 2;
    doc->m_fFOVX = doc->m_fFOVY = doc->m_fFOVZ = kX;  // scale 1
    gy::V16ToolsValues values;
    values.bSinc = 0;
    values.bTrilinear = 0;
    const fs::path out = dir / "export.v16";
    ASSERT_TRUE(ExportV16(*doc, values, out.string(), false));
    std::vector<uint16_t> cube;
    int x = 0, y = 0, z = 0;
    std::string message;
    ASSERT_TRUE(gy::ReadV16File(out.string(), 256, 256, 256, cube, x, y, z, message)) << message;
    const int zoff = (kX - kZ) / 2;  // a shorter third axis lands centred
    for (int k = 0; k < kZ; ++k)
        for (int j = 0; j < kY; ++j)
            for (int i = 0; i < kX; ++i)
                ASSERT_EQ(cube[i + 256 * (j + 256 * static_cast<std::size_t>(k + zoff))],
                          doc->m_pV16Data[i + kX * (j + kY * k)])
                    << i << " " << j << " " << k;
    cube.clear();
    fs::remove(out);

    const float cursorX = doc->m_fCursorX, fovX = doc->m_fFOVX;
    doc->m_fAngleTraSag = 5.0f;
    ASSERT_TRUE(V16ToStandardSag(*doc, values, 2044, out.string()));
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(doc->m_fAngleTraSag, 5.0f);
    EXPECT_EQ(doc->m_fAngleTraCor, 0.0f);
    EXPECT_EQ(doc->m_fCursorX, cursorX);
    EXPECT_EQ(doc->m_fFOVX, fovX);
    fs::remove(out);
    EXPECT_FALSE(V16ToStandardSag(*doc, values, 0, out.string()));  // no box checked: nothing
    EXPECT_FALSE(fs::exists(out));

    gy::IsoVoxelRequest iso;
    iso.voxelX = 1.0f;
    iso.voxelY = 2.0f;
    iso.voxelZ = 0.5f;
    iso.sinc = true;
    iso.trilinear = false;
    iso.sincRadius = 0;
    ASSERT_TRUE(SetUpV16IsoVoxel(*doc, values, iso));
    EXPECT_EQ(values.bSinc, 1);
    EXPECT_EQ(values.bTrilinear, 0);
    EXPECT_EQ(values.nSincRadius, 1);
    EXPECT_EQ(doc->m_fCursorX, kX / 2);
    EXPECT_EQ(doc->m_fCursorZ, kZ / 2);
    EXPECT_EQ(doc->m_fAngleTraSag, 0.0f);
    EXPECT_EQ(doc->m_fFOVX, 256.0f);
    EXPECT_EQ(doc->m_fFOVY, 128.0f);
    EXPECT_EQ(doc->m_fFOVZ, 512.0f);
    iso.voxelY = 0.0f;
    MessageRecorder recorder;
    EXPECT_FALSE(SetUpV16IsoVoxel(*doc, values, iso));
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(doc->m_fFOVY, 128.0f);
}

TEST_F(V16Tools, SecondaryVolumeCommandsLoadAndSave)
{
    // Why: File > Load secondary VMR... reads a version-2 or old-layout volume of the same
    // in-plane size (another third size is fine) and names it in the title; a refused file
    // leaves the secondary volume that was there; File > Save secondary VMR... writes the old
    // layout with the secondary volume's own third size, which reloads byte for byte.
    CCmdUI load(ID_FILE_LOAD_SECONDARY_VMR), save(ID_FILE_SAVE_SECONDARY_VMR);
    ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*doc, load));
    ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*doc, save));
    EXPECT_TRUE(load.m_bEnabled);
    EXPECT_FALSE(save.m_bEnabled);

    const int z = kZ - 6;
    std::string v2 = std::string("\x02\x00", 2);
    for (int s : {kX, kY, z}) {
        v2 += static_cast<char>(s & 0xff);
        v2 += static_cast<char>(s >> 8);
    }
    v2 += std::string(68, '\x05');
    std::string voxels(static_cast<std::size_t>(kX) * kY * z, '\0');
    for (std::size_t i = 0; i < voxels.size(); ++i)
        voxels[i] = static_cast<char>(i % 200);
    WriteBytes(dir / "second.vmr", v2 + voxels);

    static QString s_choose;
    s_choose = QString::fromStdString((dir / "second.vmr").string());
    CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook([](QFileDialog* d) {
        QTimer::singleShot(0, d, [d] {
            d->selectFile(s_choose);
            static_cast<QDialog*>(d)->accept();
        });
    });
    ASSERT_TRUE(GyRegistry().ExecuteDocumentCommand(*doc, ID_FILE_LOAD_SECONDARY_VMR));
    ASSERT_NE(doc->m_pSecondaryVMR, nullptr);
    EXPECT_EQ(doc->m_nSecondaryDimZ, z);
    EXPECT_EQ(std::memcmp(doc->m_pSecondaryVMR, voxels.data(), voxels.size()), 0);
    EXPECT_EQ(doc->m_pSecondaryVMR[Count() - 1], 0);  // padded to the document's slices
    EXPECT_EQ(doc->m_strSecondaryVMRName, "second.vmr");
    EXPECT_EQ(doc->m_strSecondaryVMRPath, (dir / "second.vmr").string());
    EXPECT_NE(doc->GetTitle().find("second.vmr"), std::string::npos) << doc->GetTitle();
    ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*doc, save));
    EXPECT_TRUE(save.m_bEnabled);

    // A file whose second size differs is refused; what was loaded stays.
    unsigned char* held = doc->m_pSecondaryVMR;
    std::string wrong = v2;
    wrong[4] = static_cast<char>(kY + 1);
    WriteBytes(dir / "wrong.vmr", wrong + voxels + std::string(kX * z, '\0'));
    {
        MessageRecorder recorder;
        EXPECT_FALSE(LoadSecondaryVMR(*doc, (dir / "wrong.vmr").string()));
        EXPECT_EQ(recorder.LastText(), gy::kSecondarySizeMismatch);
    }
    EXPECT_EQ(doc->m_pSecondaryVMR, held);
    EXPECT_EQ(doc->m_nSecondaryDimZ, z);
    EXPECT_EQ(doc->m_strSecondaryVMRName, "second.vmr");

    s_choose = QString::fromStdString((dir / "saved.vmr").string());
    ASSERT_TRUE(GyRegistry().ExecuteDocumentCommand(*doc, ID_FILE_SAVE_SECONDARY_VMR));
    CFileDialogEx::SetShowHook(previous);
    const std::string saved = FileBytes(dir / "saved.vmr");
    EXPECT_EQ(saved, v2.substr(2, 6) + voxels);
    EXPECT_EQ(doc->m_strSecondaryVMRName, "saved.vmr");
    ASSERT_TRUE(LoadSecondaryVMR(*doc, (dir / "saved.vmr").string()));
    ASSERT_TRUE(SaveSecondaryVMR(*doc, (dir / "again.vmr").string()));
    EXPECT_EQ(FileBytes(dir / "again.vmr"), saved);
}

TEST_F(V16Tools, RefusedValuesAndCorrectionsChangeNothing)
{
    // Why: a routine called with values out of range (a script, not the dialog) or a correction
    // the fit refuses shows one message and leaves the 16-bit volume, the 8-bit volume and the
    // secondary volume as they were (the correction computes everything before it replaces).
    GiveV16();
    const std::size_t n = Count();
    doc->m_pSecondaryVMR = GyAlloc<unsigned char>(n);
    for (std::size_t i = 0; i < n; ++i)
        doc->m_pSecondaryVMR[i] = static_cast<unsigned char>(i % 97);
    doc->m_nSecondaryDimZ = kZ;
    const unsigned char* secondary = doc->m_pSecondaryVMR;
    const std::vector<uint8_t> secondaryBefore(secondary, secondary + n);
    const fs::path out = dir / "refused.v16";

    struct Case {
        const char* why;
        bool noWhiteMatter;
        std::function<bool(gy::V16ToolsValues&)> run;
        std::string expect;
    };
    const Case cases[] = {
        {"conversion with brightness 0", false,
         [&](gy::V16ToolsValues& v) { v.nBrightness = 0; return ConvertV16ToVMR(*doc, v); }, "Brightness 0"},
        {"inversion with contrast 150", false,
         [&](gy::V16ToolsValues& v) { v.nContrast = 150; return InvertV16(*doc, v); }, "Contrast 150"},
        {"shift with contrast -1", false,
         [&](gy::V16ToolsValues& v) { v.nContrast = -1; return ShiftV16(*doc, v, gy::V16Axis::First); },
         "Contrast -1"},
        {"export with sinc radius 65", false,
         [&](gy::V16ToolsValues& v) { v.nSincRadius = 65; return ExportV16(*doc, v, out.string(), false); },
         "sinc radius 65"},
        {"correction with an order beyond the limit", false,
         [&](gy::V16ToolsValues& v) { v.nFitOrder = 11; return CorrectV16Inhomogeneity(*doc, v); },
         "must not exceed"},
        {"correction without white matter, field wanted", true,
         [&](gy::V16ToolsValues& v) { v.bVisualizeFit = 1; return CorrectV16Inhomogeneity(*doc, v); },
         gy::kWMFitNoSegmentation},
    };
    for (const Case& c : cases) {
        if (c.noWhiteMatter)
            std::memset(doc->m_pVMRData, 60, n);
        const std::vector<uint16_t> v16 = V16();
        const std::vector<uint8_t> vmr = VMR();
        uint16_t* held = doc->m_pV16Data;
        gy::V16ToolsValues values;
        MessageRecorder recorder;
        EXPECT_FALSE(c.run(values)) << c.why;
        ASSERT_EQ(recorder.Count(), 1u) << c.why;
        EXPECT_NE(recorder.LastText().find(c.expect), std::string::npos) << c.why << ": " << recorder.LastText();
        EXPECT_EQ(doc->m_pV16Data, held) << c.why;
        EXPECT_EQ(V16(), v16) << c.why;
        EXPECT_EQ(VMR(), vmr) << c.why;
        EXPECT_EQ(doc->m_pSecondaryVMR, secondary) << c.why;
        EXPECT_EQ(std::vector<uint8_t>(secondary, secondary + n), secondaryBefore) << c.why;
        EXPECT_FALSE(fs::exists(out)) << c.why;
    }
}
