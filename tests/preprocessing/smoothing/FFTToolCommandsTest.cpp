// The "2D FFT..." and "3D FFT..." commands on documents with a 2D view: the
// spectrum and the filtered slice of an opened .amr, the dialog "Inverse
// 2D-FFT" driven as a user would, the wrong kinds of documents, the size
// message of the 3D tool, and the correction of a 256^3 volume.

#include "preprocessing/smoothing/FFTToolCommands.h"

#include "PreprocessingTestSupport.h"
#include "app/Registry.h"
#include "common/QtWait.h"
#include "document/GyroluxDoc.h"
#include "document/formats/AMRFile.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/smoothing/Inverse2DFFTDlg.h"
#include "resources/CommandIds.h"
#include "view2d/GyroluxView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kFFTCmdSide = 128;

// A slice of an .amr: a disc on a ramp.
AMRSlice FFTCommandSlice(int shift)
{
    AMRSlice s(kFFTCmdSide, kFFTCmdSide);
    for (int y = 0; y < kFFTCmdSide; ++y)
        for (int x = 0; x < kFFTCmdSide; ++x) {
            double v = 50.0 + 0.5 * x;
            if (std::hypot(x - 50 - shift, y - 70) < 25)
                v += 80.0;
            s.At(x, y) = std::uint8_t(v);
        }
    return s;
}

std::vector<std::uint8_t> FFTCommandPixels(const CDIB& dib)
{
    std::vector<std::uint8_t> p;
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            p.push_back(*dib.GetPixelAddress(x, y));
    return p;
}

class FFTToolCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc = new CGyroluxDoc;
        doc->m_bAutoDelete = false;
        view.SetDocument(doc);
        doc->AddView(&view);
        view.resize(300, 300);
    }
    void TearDown() override
    {
        doc->RemoveView(&view);
        view.SetDocument(nullptr);
        delete doc;
    }

    // Opens an .amr of two slices; slice 1 is the current one.
    void OpenAMR()
    {
        const std::vector<AMRSlice> slices{FFTCommandSlice(0), FFTCommandSlice(12)};
        ASSERT_EQ(WriteAMRFile(dir.File("stack.amr"), slices), AMRError::None);
        ASSERT_TRUE(doc->OnOpenDocument(dir.File("stack.amr")));
        ASSERT_TRUE(doc->IsAMR());
        doc->m_nImageIndex = 1;
        original = FFTCommandPixels(*doc->m_apAMRSlices[1]);
    }

    // Makes the document a volume of the sizes.
    void MakeVMR(int x, int y, int z, std::uint8_t (*voxel)(int, int, int))
    {
        doc->m_strDataType = ".vmr";
        doc->m_nDimX = x;
        doc->m_nDimY = y;
        doc->m_nDimZ = z;
        doc->m_pVMRData = GyAlloc<unsigned char>(std::size_t(x) * y * z);
        for (int k = 0; k < z; ++k)
            for (int j = 0; j < y; ++j)
                for (int i = 0; i < x; ++i)
                    doc->m_pVMRData[(std::size_t(k) * y + j) * x + i] = voxel(i, j, k);
    }

    pptest::TempFolder dir;
    CGyroluxDoc* doc = nullptr;
    CGyroluxView view;
    std::vector<std::uint8_t> original;
};

// A head with a left-right bias of about 30 % and a labelled block.
std::uint8_t FFTCommandBiasedHead(int i, int j, int k)
{
    const double u = (i - 128.0) / 128.0, v = (j - 128.0) / 128.0, w = (k - 128.0) / 128.0;
    if (u * u / 0.5 + v * v / 0.6 + w * w / 0.45 >= 1.0)
        return 4;
    if (std::abs(i - 128) < 4 && std::abs(j - 128) < 4 && std::abs(k - 128) < 4)
        return 240;
    return std::uint8_t(std::lround(120.0 * (1.0 + 0.15 * u)));
}

std::uint8_t FFTCommandPlain(int, int, int)
{
    return 100;
}

}  // namespace

TEST_F(FFTToolCommands, SpectrumThenFilteredSliceOnAnOpenedStack)
{
    // Why: "2D FFT..." replaces the current slice by its spectrum (and only that slice); "Inverse
    // FFT" with the defaults gives back the slice, limited to 10 .. 225; the view shows it.
    OpenAMR();
    const std::vector<std::uint8_t> other = FFTCommandPixels(*doc->m_apAMRSlices[0]);
    std::vector<std::uint8_t> spectrum;
    gy::InverseFFTValues asked;
    ASSERT_TRUE(Run2DFFT(*doc, [&](gy::InverseFFTValues& v) {
        spectrum = FFTCommandPixels(*doc->m_apAMRSlices[1]);
        asked = v;
        return true;
    }));
    EXPECT_EQ(asked.nLowerLimit, 1);
    EXPECT_EQ(asked.nUpperLimit, kFFTCmdSide / 2);
    EXPECT_EQ(asked.bGaussian, 1);
    EXPECT_EQ(asked.bBox, 0);
    // The spectrum: the zero frequency (row H/2 - 2, column W/2) is the brightest.
    ASSERT_EQ(spectrum.size(), original.size());
    EXPECT_EQ(spectrum[std::size_t(kFFTCmdSide / 2 - 2) * kFFTCmdSide + kFFTCmdSide / 2], 225);
    EXPECT_NE(spectrum, original);
    const std::vector<std::uint8_t> back = FFTCommandPixels(*doc->m_apAMRSlices[1]);
    double diff = 0.0;
    for (std::size_t i = 0; i < back.size(); ++i) {
        ASSERT_GE(back[i], 10);
        ASSERT_LE(back[i], 225);
        diff += std::abs(int(back[i]) - int(original[i]));
    }
    EXPECT_LT(diff / double(back.size()), 2.0);
    EXPECT_EQ(FFTCommandPixels(*doc->m_apAMRSlices[0]), other);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(FFTToolCommands, QuitKeepsTheSpectrum)
{
    OpenAMR();
    ASSERT_TRUE(Run2DFFT(*doc, [](gy::InverseFFTValues&) { return false; }));
    const std::vector<std::uint8_t> shown = FFTCommandPixels(*doc->m_apAMRSlices[1]);
    for (int y = 0; y < kFFTCmdSide; ++y)
        for (int d = 1; d < kFFTCmdSide / 2; ++d)
            ASSERT_EQ(shown[std::size_t(y) * kFFTCmdSide + kFFTCmdSide / 2 - d],
                      shown[std::size_t(y) * kFFTCmdSide + kFFTCmdSide / 2 + d]);
}

TEST_F(FFTToolCommands, DialogDrivenAsAUserWould)
{
    // Why: the command opens "Inverse 2D-FFT" with its defaults; a click on the box shape clears the
    // Gaussian one; "Inverse FFT" filters with what the dialog holds, and the view draws the slice.
    OpenAMR();
    view.show();
    std::vector<std::uint8_t> whileOpen;
    QString lower, upper;
    bool gaussianAfterClick = true;
    gytest::OnModal("197", [&](QWidget* dlg) {
        whileOpen = FFTCommandPixels(*doc->m_apAMRSlices[1]);
        lower = dlg->findChild<QLineEdit*>("1578")->text();
        upper = dlg->findChild<QLineEdit*>("1579")->text();
        dlg->findChild<QCheckBox*>("1580")->click();
        gaussianAfterClick = dlg->findChild<QCheckBox*>("1581")->isChecked();
        dlg->findChild<QLineEdit*>("1579")->setText("20");
        dlg->findChild<QPushButton*>("1")->click();
    });
    On2DFFT(*doc);
    EXPECT_EQ(lower, "1");
    EXPECT_EQ(upper, QString::number(kFFTCmdSide / 2));
    EXPECT_FALSE(gaussianAfterClick);
    EXPECT_NE(whileOpen, original);
    const std::vector<std::uint8_t> filtered = FFTCommandPixels(*doc->m_apAMRSlices[1]);
    EXPECT_NE(filtered, whileOpen);
    // A box low-pass of 20 smooths the disc's edge but keeps the level inside it.
    EXPECT_NEAR(filtered[std::size_t(70) * kFFTCmdSide + 62], original[std::size_t(70) * kFFTCmdSide + 62], 12);
    ASSERT_NE(view.DisplayBuffer(), nullptr);
}

TEST_F(FFTToolCommands, DialogRefusesAGaussianWithoutWidth)
{
    OpenAMR();
    pptest::TempFolder unused;
    MessageRecorder messages;
    bool closedEarly = false;
    gytest::OnModal("197", [&](QWidget* dlg) {
        dlg->findChild<QLineEdit*>("1578")->setText("9");
        dlg->findChild<QLineEdit*>("1579")->setText("9");
        dlg->findChild<QPushButton*>("1")->click();
        closedEarly = !dlg->isVisible();
        dlg->findChild<QPushButton*>("2")->click();
    });
    On2DFFT(*doc);
    EXPECT_FALSE(closedEarly);
    EXPECT_TRUE(messages.Has("ERROR: The upper filter limit")) << messages.LastText();
}

TEST_F(FFTToolCommands, WrongDocumentsAndSizes)
{
    // Why: "2D FFT..." does nothing on a volume, "3D FFT..." nothing on a slice stack; a volume
    // of 256 x 256 x 128 gets the size message and stays as it was.
    MessageRecorder messages;
    MakeVMR(256, 256, 128, FFTCommandPlain);
    const std::vector<std::uint8_t> before(doc->m_pVMRData, doc->m_pVMRData + std::size_t(256) * 256 * 128);
    bool asked = false;
    EXPECT_FALSE(Run2DFFT(*doc, [&](gy::InverseFFTValues&) { return asked = true; }));
    EXPECT_FALSE(Run3DFFT(*doc, [&](gy::InverseFFTValues&) { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(messages.LastText(), "ERROR: Anatomical .vmr must be a 256 x 256 x 256 data set !");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), doc->m_pVMRData));
    messages.Clear();
    OpenAMR();
    EXPECT_FALSE(Run3DFFT(*doc, [&](gy::InverseFFTValues&) { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(FFTToolCommands, VolumeCorrectionFromTheRatio)
{
    // Why: "3D FFT..." with a high-pass lower limit makes the ratio of the copy to its filtered
    // version, fits it and divides it out: the left-right bias of the head shrinks, intensities
    // stay within 0 .. 225, the labels stay, and the coefficients go to the status bar.
    MakeVMR(256, 256, 256, FFTCommandBiasedHead);
    std::string status;
    const StatusTextHandler previous = SetStatusTextHandler([&](const std::string& s) { status = s; });
    MessageRecorder messages;
    gy::InverseFFTValues asked;
    const bool changed = Run3DFFT(*doc, [&](gy::InverseFFTValues& v) {
        asked = v;
        v.nLowerLimit = 3;
        return true;
    });
    SetStatusTextHandler(previous);
    ASSERT_TRUE(changed) << messages.LastText();
    EXPECT_EQ(asked.nLowerLimit, 1);
    EXPECT_EQ(asked.nUpperLimit, 64);
    EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 20);
    auto at = [&](int i, int j, int k) { return doc->m_pVMRData[(std::size_t(k) * 256 + j) * 256 + i]; };
    EXPECT_EQ(at(128, 128, 128), 240);
    const int left = at(60, 128, 128), right = at(196, 128, 128);
    const int leftBefore = FFTCommandBiasedHead(60, 128, 128), rightBefore = FFTCommandBiasedHead(196, 128, 128);
    EXPECT_LT(std::abs(right - left), std::abs(rightBefore - leftBefore)) << left << " " << right;
    for (std::size_t i = 0; i < std::size_t(256) * 256 * 256; i += 997)
        if (doc->m_pVMRData[i] != 240) {
            ASSERT_LE(doc->m_pVMRData[i], 225) << i;
        }
}

TEST_F(FFTToolCommands, MenuEntriesAndCommands)
{
    RegisterPreprocessing();
    CRegistry& r = GyRegistry();
    EXPECT_TRUE(r.HasDocumentCommand(ID_OPTIONS_2D_FFT));
    EXPECT_TRUE(r.HasDocumentCommand(ID_OPTIONS_3D_FFT));
    auto has = [&](unsigned kind, const char* text) {
        for (const GyMenuEntry& e : r.MenuEntries(kind))
            if (e.menu == "&Options" && e.text == text)
                return true;
        return false;
    };
    EXPECT_TRUE(has(kMenuAMR, "2D FFT..."));
    EXPECT_TRUE(has(kMenuVMR, "3D FFT..."));
    EXPECT_FALSE(has(kMenuVMR, "2D FFT..."));
    EXPECT_FALSE(has(kMenuFMR, "3D FFT..."));
}
