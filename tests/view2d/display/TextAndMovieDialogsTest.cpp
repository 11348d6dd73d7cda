// The "Add text" dialog behind the view's text tool, and the "Activation
// Movie" dialog with the .amv file it creates from a volume's 3D map.
#include "ViewToolsFixture.h"

#include "app/FileDialogEx.h"
#include "common/FileBytes.h"
#include "view2d/timecourses/ActivationMovie.h"
#include "view2d/timecourses/ActivationMovieData.h"
#include "view2d/timecourses/ActivationMovieDlg.h"
#include "view2d/input/AddTextDlg.h"
#include "view2d/ViewToolHooks.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <iterator>
#include <sstream>

using namespace viewtools;

namespace {

// Runs f on the modal dialog once it is shown.
template <class Dialog, class F>
void WhenModal(F f)
{
    QTimer::singleShot(0, [f] {
        gytest::WaitFor([] { return dynamic_cast<Dialog*>(QApplication::activeModalWidget()) != nullptr; });
        if (auto* d = dynamic_cast<Dialog*>(QApplication::activeModalWidget()))
            f(*d);
    });
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

// Three clusters of a t map (8, 3 and 2 voxels) over the shown volume, with a
// VTC in memory over the box 2..38, 2..28, 2..18 at resolution 1.
struct MovieVolume : ShownVolume {
    MovieVolume()
    {
        CGyroluxDoc& d = *doc;
        d.m_nMapXStart = d.m_nMapYStart = d.m_nMapZStart = 0;
        d.m_nMapXEnd = kX - 1;
        d.m_nMapYEnd = kY - 1;
        d.m_nMapZEnd = kZ - 1;
        d.m_pMap3D = GyAlloc<float>(static_cast<std::size_t>(kX) * kY * kZ);
        d.m_nMapType = 1;
        d.m_nMaps3DPresent = 1;
        auto set = [&](int x, int y, int z, float v) {
            d.m_pMap3D[(static_cast<std::size_t>(z) * kY + y) * kX + x] = v;
        };
        for (int z = 4; z <= 5; ++z)
            for (int y = 4; y <= 5; ++y)
                for (int x = 4; x <= 5; ++x)
                    set(x, y, z, 5.0f);
        for (int x = 10; x <= 12; ++x)
            set(x, 8, 7, -6.0f);
        set(20, 20, 12, 3.0f);
        set(20, 21, 12, 3.0f);
        d.m_fMapThresholdMin = 2.0f;
        d.m_nClusterSize = 2;
        d.m_nVTCXStart = 2, d.m_nVTCXEnd = 38, d.m_nVTCYStart = 2, d.m_nVTCYEnd = 28, d.m_nVTCZStart = 2,
        d.m_nVTCZEnd = 18;
        d.m_nVTCResolution = 1;
        d.m_nVTCVolumes = 3;
        const std::size_t voxels = static_cast<std::size_t>(36) * 26 * 16;
        d.m_pVTCData = GyAlloc<uint16_t>(voxels * 3);
        for (std::size_t v = 0; v < voxels; ++v)
            for (std::size_t t = 0; t < 3; ++t)
                d.m_pVTCData[v * 3 + t] = static_cast<uint16_t>(v % 1000 + 10 * t);
    }
};

} // namespace

TEST(TextLabelToolOnDisplay, AddTextDialogGivesTheLabelItsText)
{
    // Why: the text tool asks for the label's text in dialog 198; OK adds the
    // label with the typed text, Cancel adds nothing.
    ShownVolume v;
    CGyroluxDoc& doc = *v.doc;
    doc.m_bTextLabelTool = 1;
    WhenModal<CAddTextDlg>([](CAddTextDlg& d) {
        d.findChild<QLineEdit*>("1582")->setText("Left motor cortex");
        d.findChild<QPushButton*>("1")->click();
    });
    Click(v.view, QPoint(12, 8));
    ASSERT_EQ(doc.m_nTextLabels, 1);
    EXPECT_EQ(doc.m_astrTextLabels[0], "Left motor cortex");
    WhenModal<CAddTextDlg>([](CAddTextDlg& d) {
        d.findChild<QLineEdit*>("1582")->setText("ignored");
        d.findChild<QPushButton*>("2")->click();
    });
    Click(v.view, QPoint(14, 8));
    EXPECT_EQ(doc.m_nTextLabels, 1);
}

TEST(TextAndMovieDialogs, MovieDialogControlsAndFrames)
{
    // Why: the dialog opens with the movie-kind boxes by its preset file, the
    // frame list is filled by "Add" and emptied by "Clear all", and "Use
    // current VTC" disables the .avg edit again.
    CActivationMovieDlg dlg;
    EXPECT_EQ(dlg.objectName().toStdString(), "291");
    EXPECT_FALSE(dlg.findChild<QCheckBox*>("2006")->isEnabled());
    EXPECT_FALSE(dlg.findChild<QLineEdit*>("2247")->isEnabled());
    dlg.findChild<QLineEdit*>("2236")->setText("");
    dlg.OnAddFrame();
    EXPECT_EQ(dlg.findChild<QListWidget*>("1164")->count(), 0);
    dlg.m_nMovieFrame = 5;
    dlg.m_strFrameImage = "stim1.bmp";
    dlg.UpdateData(false);
    dlg.findChild<QPushButton*>("2235")->click();
    dlg.m_nMovieFrame = 12;
    dlg.m_strFrameImage = "stim2.bmp";
    dlg.UpdateData(false);
    dlg.OnAddFrame();
    ASSERT_EQ(dlg.findChild<QListWidget*>("1164")->count(), 2);
    EXPECT_EQ(dlg.findChild<QListWidget*>("1164")->item(1)->text().toStdString(), "12 stim2.bmp");
    dlg.m_strAVGFile = "x.avg";
    dlg.m_bUseAVGFile = 1;
    dlg.UpdateData(false);
    dlg.OnUseCurrentVTC();
    EXPECT_EQ(dlg.m_bUseAVGFile, 0);
    EXPECT_EQ(dlg.m_bUseCurrentVTC, 1);
    dlg.OnClearAllFrames();
    EXPECT_TRUE(dlg.m_aFrames.empty());
}

TEST(TextAndMovieDialogs, CreateAMVFileFromTheVolumesClusters)
{
    // Why: "Create .AMV file" writes the head, one record per cluster of the
    // map with its mean VTC course, and the frame list; the cluster store is
    // empty afterwards.
    MovieVolume v;
    QTemporaryDir out;
    const std::string path = out.filePath("movie.amv").toStdString();
    CActivationMovieDlg dlg;
    dlg.m_pDocument = v.doc;
    dlg.m_aFrames = {"5 stim1.bmp", "12 stim2.bmp"};
    v.doc->m_nClusters = 3;
    ASSERT_TRUE(dlg.CreateAMVFile(path));
    const std::string text = ReadAll(path);
    EXPECT_TRUE(text.starts_with("\r\n3\r\n\r\n8\r\n")) << text.substr(0, 20);
    EXPECT_TRUE(text.ends_with("\r\n2\r\n5 stim1.bmp\r\n12 stim2.bmp\r\n"));
    EXPECT_EQ(v.doc->m_nClusters, 0);
    std::istringstream in(text);
    int K = 0, n = 0;
    in >> K >> n;
    ASSERT_EQ(n, 8);
    std::set<std::tuple<int, int, int>> voxels;
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        int x, y, z;
        double value;
        in >> x >> y >> z >> value;
        voxels.insert({x, y, z});
        EXPECT_DOUBLE_EQ(value, 5.0);
        const std::size_t vtc = static_cast<std::size_t>((z - 2) * 36 * 26 + (y - 2) * 36 + (x - 2));
        for (int t = 0; t < 3; ++t)
            sum[t] += v.doc->m_pVTCData[vtc * 3 + static_cast<std::size_t>(t)];
    }
    EXPECT_EQ(voxels.size(), 8u);
    int L = 0;
    in >> L;
    ASSERT_EQ(L, 3);
    for (int t = 0; t < 3; ++t) {
        double value;
        in >> value;
        EXPECT_NEAR(value, sum[t] / 8, 0.005);
    }
}

TEST(TextAndMovieDialogs, TheClustersGrowInTheDocumentsBox)
{
    // Why: the movie's clusters grew in the box of the settings' start values,
    // so the cluster range edited on the Talairach page had no effect. With a
    // range of 1 along x the line of three voxels keeps two.
    // The volume puts its range back into the settings when it goes; later
    // tests must find the default range there.
    struct SpreadSetting {
        int saved = g_nVolumeFuncSpreadX;
        ~SpreadSetting() { g_nVolumeFuncSpreadX = saved; }
    } spreadSetting;
    MovieVolume v;
    v.doc->m_nSpreadX = 1;
    QTemporaryDir out;
    const std::string path = out.filePath("movie.amv").toStdString();
    CActivationMovieDlg dlg;
    dlg.m_pDocument = v.doc;
    ASSERT_TRUE(dlg.CreateAMVFile(path));
    std::istringstream in(ReadAll(path));
    int K = 0;
    in >> K;
    ASSERT_EQ(K, 3);
    std::vector<int> sizes;
    for (int k = 0; k < K; ++k) {
        int n = 0, L = 0;
        in >> n;
        sizes.push_back(n);
        double skip;
        for (int i = 0; i < 4 * n; ++i)
            in >> skip;
        in >> L;
        for (int i = 0; i < L; ++i)
            in >> skip;
    }
    EXPECT_EQ(sizes, (std::vector<int>{8, 2, 2}));
}

TEST(TextAndMovieDialogs, AFailedMovieLeavesTheOldFile)
{
    // Why: a movie that cannot be made (no VTC for mean courses, a bad .avg)
    // gives its message, writes nothing and keeps an existing file of that name.
    MovieVolume v;
    QTemporaryDir out;
    const std::string path = out.filePath("movie.amv").toStdString();
    std::ofstream(path) << "old movie";
    MessageRecorder messages;
    GyFree(v.doc->m_pVTCData);
    v.doc->m_nVTCVolumes = 0;
    CActivationMovieDlg dlg;
    dlg.m_pDocument = v.doc;
    EXPECT_FALSE(dlg.CreateAMVFile(path));
    EXPECT_EQ(messages.LastText(), gy::kMovieNoVtc);
    EXPECT_EQ(ReadAll(path), "old movie");
    dlg.m_bUseAVGFile = 1;
    dlg.m_strAVGFile = out.filePath("missing.avg").toStdString();
    EXPECT_FALSE(dlg.CreateAMVFile(path));
    EXPECT_TRUE(messages.LastText().starts_with(gy::kMovieNoAvg));
    EXPECT_EQ(ReadAll(path), "old movie");
    // No map: its message.
    GyFree(v.doc->m_pMap3D);
    v.doc->m_nMaps3DPresent = 0;
    dlg.m_bUseAVGFile = 0;
    EXPECT_FALSE(dlg.CreateAMVFile(path));
    EXPECT_EQ(messages.LastText(), gy::kMovieNoMap);
    // A document that is not a volume: its message, nothing written.
    const std::string kind = v.doc->m_strDataType;
    v.doc->m_strDataType = ".fmr";
    EXPECT_FALSE(dlg.CreateAMVFile(path));
    EXPECT_EQ(messages.LastText(), gy::kMovieNoVolume);
    EXPECT_EQ(ReadAll(path), "old movie");
    v.doc->m_strDataType = kind;
    // No document: nothing happens.
    CActivationMovieDlg none;
    EXPECT_FALSE(none.CreateAMVFile(path));
    EXPECT_EQ(ReadAll(path), "old movie");
}

TEST(TextAndMovieDialogs, CreateButtonAsksForTheFileName)
{
    // Why: the button asks for the name with the save prompt; cancelling writes nothing.
    MovieVolume v;
    QTemporaryDir out;
    static std::string chosen;
    chosen = out.filePath("chosen.amv").toStdString();
    CActivationMovieDlg dlg;
    dlg.m_pDocument = v.doc;
    CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook([](QFileDialog* d) {
        QTimer::singleShot(0, d, [d] {
            d->selectFile(QString::fromStdString(chosen));
            static_cast<QDialog*>(d)->accept();
        });
    });
    dlg.findChild<QPushButton*>("2229")->click();
    CFileDialogEx::SetShowHook(previous);
    EXPECT_TRUE(ReadAll(chosen).starts_with("\r\n3\r\n\r\n"));
    previous = CFileDialogEx::SetShowHook([](QFileDialog* d) { QTimer::singleShot(0, d, [d] { d->reject(); }); });
    std::filesystem::remove(chosen);
    dlg.findChild<QPushButton*>("2229")->click();
    CFileDialogEx::SetShowHook(previous);
    EXPECT_FALSE(std::filesystem::exists(chosen));
}
