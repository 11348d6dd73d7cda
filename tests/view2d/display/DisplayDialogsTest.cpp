// The display dialogs of the 2D view on a shown volume: contrast and
// brightness (164), the overlay look-up table (140), the multi-map look-up
// table (226) and the text labels (222). Each changes the picture: a pixel of
// the buffer takes the colour the dialog set. Their commands are registered
// and enabled.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "ViewToolsFixture.h"
#include "common/TestFonts.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "document/DocumentHooks.h"
#include "platform/DisplayPalette.h"
#include "resources/CommandIds.h"
#include "view2d/display/ContrastBrightnessDlg.h"
#include "view2d/display/MultiMapLUTDlg.h"
#include "view2d/display/OverlayLUTDlg.h"
#include "view2d/SurfaceLinkHooks.h"
#include "view2d/render/ViewDrawing.h"
#include "view2d/display/TextLabelsDlg.h"
#include "view2d/View2DRegistration.h"
#include "view2d/ViewToolHooks.h"

namespace {

using viewtools::HookScope;
using viewtools::ShownVolume;

QRgb DisplayColorAt(CGyroluxView& view, int x, int y)
{
    const CDIB* b = view.GetBuffer();
    const RGBQuad& c = b->GetBitmapInfo()->bmiColors[*b->GetPixelAddress(x, y)];
    return qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

// Runs f on the dialog of the object name once it is shown (the caller then
// runs the modal command).
void WhenShown(const QString& name, std::function<void(QWidget*)> f)
{
    QTimer::singleShot(0, [name, f] {
        QWidget* dialog = nullptr;
        gytest::WaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == name && w->isVisible())
                    dialog = w;
            return dialog != nullptr;
        });
        ASSERT_NE(dialog, nullptr) << name.toStdString();
        f(dialog);
    });
}

template <class T>
T* Child(QWidget* dialog, int id)
{
    T* w = dialog->findChild<T*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

void SetEdits(QWidget* dialog, const int ids[3], int r, int g, int b)
{
    Child<QLineEdit>(dialog, ids[0])->setText(QString::number(r));
    Child<QLineEdit>(dialog, ids[1])->setText(QString::number(g));
    Child<QLineEdit>(dialog, ids[2])->setText(QString::number(b));
}

// A document command through the registry, as the menus run it: the
// document's routine, which runs the dialog through the hook the 2D view fills.
void RunCommand(CGyroluxDoc& doc, int id)
{
    RegisterDocument();
    RegisterView2D();
    ASSERT_TRUE(GyRegistry().ExecuteDocumentCommand(doc, id)) << id;
}

QString s_chosenDisplayFile;
void ChooseDisplayFile(QFileDialog* dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_chosenDisplayFile);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// A 3 x 3 x 3 blob at the threshold around (19, 15, 10): palette index 226
// at pixel (19, 15) of the sagittal plane.
void AddMap(ShownVolume& v)
{
    CGyroluxDoc& doc = *v.doc;
    doc.m_nMapXStart = doc.m_nMapYStart = doc.m_nMapZStart = 0;
    doc.m_nMapXEnd = viewtools::kX - 1;
    doc.m_nMapYEnd = viewtools::kY - 1;
    doc.m_nMapZEnd = viewtools::kZ - 1;
    doc.m_pMap3D = GyAlloc<float>(static_cast<std::size_t>(viewtools::kX) * viewtools::kY * viewtools::kZ);
    doc.m_nMaps = 1;
    doc.m_nMapType = 1;
    for (int z = 9; z <= 11; ++z)
        for (int y = 14; y <= 16; ++y)
            for (int x = 18; x <= 20; ++x)
                doc.m_pMap3D[(static_cast<std::size_t>(z) * viewtools::kY + y) * viewtools::kX + x] = 2.0f;
    doc.m_nClusterSize = 6;
    doc.m_bShowPositive = 1;
    doc.m_bShowNegative = 1;
    doc.ApplyMapThresholds(2.0f, 6.0f);
    v.view.RebuildDisplayBuffer();
    v.view.RenderAndDraw();
    ASSERT_EQ(v.BufferAt(19, 15), 226);
}

TEST(ContrastBrightnessDialog, SlidersAndResetRecolourTheGreys)
{
    // Why: moving a slider with "Apply" ticked applies at once; the grey
    // levels of the picture take the new table; "Reset" goes back to an angle of 44.
    ShownVolume v;
    const int index = v.BufferAt(5, 5);
    ASSERT_GE(index, 10);
    ASSERT_LE(index, 225);
    const QRgb before = DisplayColorAt(v.view, 5, 5);
    QRgb brighter = 0, reset = 0;
    int openedContrast = -1;
    WhenShown(QStringLiteral("164"), [&](QWidget* d) {
        openedContrast = Child<QSlider>(d, 1384)->value();
        Child<QSlider>(d, 1385)->setValue(-100);  // the top gives 0: brightness +100
        brighter = DisplayColorAt(v.view, 5, 5);
        Child<QPushButton>(d, 1208)->click();
        reset = DisplayColorAt(v.view, 5, 5);
        Child<QPushButton>(d, 2)->click();
    });
    RunCommand(*v.doc, ID_OPTIONS_CONTRAST_BRIGHTNESS);

    EXPECT_EQ(openedContrast, 44);
    gy::GreySettings s;
    s.brightness = 100;
    gy::GreyTable expected;
    gy::ComputeGreyTable(s, gy::GreyTable{}, expected);
    const int g = expected.r[index - 10];
    EXPECT_EQ(brighter, qRgb(g, g, g));
    EXPECT_NE(brighter, before);
    s = gy::GreySettings{};
    s.angle = 44;
    gy::ComputeGreyTable(s, gy::GreyTable{}, expected);
    const int r = expected.r[index - 10];
    EXPECT_EQ(reset, qRgb(r, r, r));
    EXPECT_EQ(v.doc->m_nContrastAngle, 44);
    EXPECT_EQ(v.doc->m_nBrightnessOffset, 0);
}

TEST(ContrastBrightnessDialog, LoadedIntensityTableIsShown)
{
    // Why: "Load..." reads an .ilt into the loaded table, ticks "Use loaded"
    // and applies: every grey level shows its loaded colour; a bad file
    // changes nothing.
    ShownVolume v;
    const std::string good = v.dir.filePath("warm.ilt").toStdString();
    {
        std::ofstream f(good);
        for (int i = 0; i < 216; ++i)
            f << 200 << " " << i << " " << 50 << "\n";
    }
    const std::string bad = v.dir.filePath("short.ilt").toStdString();
    std::ofstream(bad) << "1 2 3\n";
    const int index = v.BufferAt(5, 5);
    bool ticked = false;
    QRgb shown = 0;
    MessageRecorder messages;
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseDisplayFile);
    WhenShown(QStringLiteral("164"), [&](QWidget* d) {
        s_chosenDisplayFile = QString::fromStdString(bad);
        Child<QPushButton>(d, 1442)->click();
        s_chosenDisplayFile = QString::fromStdString(good);
        Child<QPushButton>(d, 1442)->click();
        ticked = Child<QCheckBox>(d, 1443)->isChecked();
        shown = DisplayColorAt(v.view, 5, 5);
        Child<QPushButton>(d, 2)->click();
    });
    RunCommand(*v.doc, ID_OPTIONS_CONTRAST_BRIGHTNESS);
    CFileDialogEx::SetShowHook(previous);

    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.LastText().find("ERROR: The .ilt file"), std::string::npos) << messages.LastText();
    EXPECT_TRUE(ticked);
    EXPECT_EQ(v.doc->m_bUseLoadedLUT, 1);
    EXPECT_EQ(shown, qRgb(200, index - 10, 50));
}

TEST(ContrastBrightnessDialog, InvertAndTheSecondGreyTable)
{
    // Why: ticking "Invert" applies the inverted ramp at once (a dark grey
    // turns light); "Use loaded 3D_2" copies the grey entries shown at that
    // moment (here the loaded table) into the second grey table of the
    // two-volume display, clears "Use loaded" and applies again.
    ShownVolume v;
    const int index = v.BufferAt(5, 5);
    ASSERT_GE(index, 10);
    ASSERT_LE(index, 225);
    for (int c = 0; c < 3; ++c)
        std::fill_n(v.doc->m_LoadedLUT + c * 226, 226, static_cast<unsigned char>(7 + c));
    v.doc->m_bUseLoadedLUT = 1;
    QRgb inverted = 0, loaded = 0;
    bool useLoadedAfter = true;
    WhenShown(QStringLiteral("164"), [&](QWidget* d) {
        Child<QCheckBox>(d, 1443)->click();  // back to the computed ramp
        Child<QCheckBox>(d, 1387)->click();
        inverted = DisplayColorAt(v.view, 5, 5);
        Child<QCheckBox>(d, 1443)->click();
        loaded = DisplayColorAt(v.view, 5, 5);
        Child<QCheckBox>(d, 1102)->click();
        useLoadedAfter = Child<QCheckBox>(d, 1443)->isChecked();
        Child<QPushButton>(d, 2)->click();
    });
    RunCommand(*v.doc, ID_OPTIONS_CONTRAST_BRIGHTNESS);

    gy::GreySettings s;
    s.angle = -45;
    gy::GreyTable expected;
    gy::ComputeGreyTable(s, gy::GreyTable{}, expected);
    const int g = expected.r[index - 10];
    EXPECT_EQ(inverted, qRgb(g, g, g));
    EXPECT_EQ(loaded, qRgb(7, 8, 9));
    EXPECT_EQ(v.doc->m_nContrastAngle, -45);
    EXPECT_FALSE(useLoadedAfter);
    EXPECT_EQ(v.doc->m_bUseLoadedLUT, 0);
    EXPECT_EQ(DisplayColorAt(v.view, 5, 5), qRgb(g, g, g));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 216; ++i)
            ASSERT_EQ(v.doc->m_OverlayLUT[738 + c * 226 + i], 7 + c) << c << " " << i;
    EXPECT_EQ(v.doc->m_OverlayLUT[60], 255);  // the inverted ramp starts at 255
}

TEST(OverlayLUTDialog, OKRecoloursTheMapAndTheSurface)
{
    // Why: "Update" only repaints the buttons; "&OK" puts the 20 colours into
    // the document, the map pixels take them, and with "Update SMP overlay"
    // the linked surface recolours its mesh. A bad field keeps the dialog open.
    ShownVolume v;
    AddMap(v);
    v.doc->m_bSurfaceWindowLinked = 1;
    int recoloured = 0;
    HookScope<void(CGyroluxDoc&)> mesh(g_hookUpdateSurfaceMeshColorsFromMaps, [&](CGyroluxDoc&) { ++recoloured; });
    const QRgb before = DisplayColorAt(v.view, 19, 15);
    QRgb afterUpdate = 0;
    bool surfaceTicked = false, stillOpen = false;
    MessageRecorder messages;
    WhenShown(QStringLiteral("140"), [&](QWidget* d) {
        surfaceTicked = Child<QCheckBox>(d, 1050)->isChecked();
        SetEdits(d, COverlayLUTDlg::kEditIds[0], 0, 0, 255);
        Child<QPushButton>(d, 1)->click();  // Update
        afterUpdate = DisplayColorAt(v.view, 19, 15);
        Child<QLineEdit>(d, 1040)->setText(QStringLiteral("300"));
        Child<QPushButton>(d, 1822)->click();  // refused
        stillOpen = d->isVisible();
        Child<QLineEdit>(d, 1040)->setText(QStringLiteral("30"));
        Child<QPushButton>(d, 1822)->click();
    });
    RunCommand(*v.doc, ID_OPTIONS_OVERLAY_LUT);

    EXPECT_TRUE(surfaceTicked);
    EXPECT_EQ(afterUpdate, before);  // the document changes only with OK
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages.LastText(), "Please enter an integer between 0 and 255.");
    EXPECT_EQ(DisplayColorAt(v.view, 19, 15), qRgb(0, 0, 255));
    EXPECT_EQ(v.doc->m_OverlayLUT[3], 30);  // colour 4 red
    EXPECT_EQ(recoloured, 1);
}

TEST(OverlayLUTDialog, LoadedFileFillsTheFieldsAndCancelKeepsTheDocument)
{
    // Why: a loaded .olt shows in the fields; Cancel leaves the document as it was.
    ShownVolume v;
    AddMap(v);
    const std::string path = v.dir.filePath("map.olt").toStdString();
    gy::OverlayColors colors;
    colors.r[0] = 1;
    colors.g[0] = 2;
    colors.b[0] = 3;
    std::string message;
    ASSERT_TRUE(gy::WriteOltFile(path, colors, message)) << message;
    s_chosenDisplayFile = QString::fromStdString(path);
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseDisplayFile);
    QString field;
    const QRgb before = DisplayColorAt(v.view, 19, 15);
    WhenShown(QStringLiteral("140"), [&](QWidget* d) {
        d->findChild<QAction*>(QStringLiteral("LoadOLT"))->trigger();
        field = Child<QLineEdit>(d, 1179)->text();
        Child<QPushButton>(d, 2)->click();
    });
    RunCommand(*v.doc, ID_OPTIONS_OVERLAY_LUT);
    EXPECT_EQ(field, QStringLiteral("3"));
    EXPECT_EQ(DisplayColorAt(v.view, 19, 15), before);

    WhenShown(QStringLiteral("140"), [&](QWidget* d) {
        d->findChild<QAction*>(QStringLiteral("LoadOLT"))->trigger();
        Child<QPushButton>(d, 1822)->click();
    });
    RunCommand(*v.doc, ID_OPTIONS_OVERLAY_LUT);
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(DisplayColorAt(v.view, 19, 15), qRgb(1, 2, 3));
}

// Keeps the program-wide multi-map colours of the other tests.
struct MultiMapScope {
    gy::MultiMapColors saved = CurrentMultiMapColors();
    ~MultiMapScope()
    {
        for (int k = 0; k < gy::kMolColors; ++k) {
            g_MultiMapLUT.R[k] = saved.r[k];
            g_MultiMapLUT.G[k] = saved.g[k];
            g_MultiMapLUT.B[k] = saved.b[k];
        }
    }
};

TEST(MultiMapLUTDialog, OKRecoloursCombinedMapsAndCancelChangesNothing)
{
    // Why: with more than one map shown the first map colours come from the
    // multi-map table; OK puts the dialog's colours there, Cancel after a
    // loaded file leaves the table unchanged.
    MultiMapScope keep;
    ShownVolume v;
    AddMap(v);
    v.doc->m_bShowMap1 = v.doc->m_bShowMap2 = 1;  // two maps shown
    v.view.RebuildDisplayBuffer();
    v.view.RenderAndDraw();
    ASSERT_EQ(v.BufferAt(19, 15), 226);
    EXPECT_EQ(DisplayColorAt(v.view, 19, 15), qRgb(g_MultiMapLUT.R[0], g_MultiMapLUT.G[0], g_MultiMapLUT.B[0]));

    gy::MultiMapColors fileColors;
    fileColors.r[0] = 99;
    const std::string path = v.dir.filePath("multi.mol").toStdString();
    std::string message;
    ASSERT_TRUE(gy::WriteMolFile(path, fileColors, message)) << message;
    s_chosenDisplayFile = QString::fromStdString(path);
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseDisplayFile);
    const gy::MultiMapColors start = CurrentMultiMapColors();
    QString loaded;
    WhenShown(QStringLiteral("226"), [&](QWidget* d) {
        d->findChild<QAction*>(QStringLiteral("LoadMOL"))->trigger();
        loaded = Child<QLineEdit>(d, 1739)->text();
        Child<QPushButton>(d, 2)->click();
    });
    RunCommand(*v.doc, ID_OPTIONS_MULTI_MAP_LUT);
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(loaded, QStringLiteral("99"));
    EXPECT_TRUE(CurrentMultiMapColors() == start);

    WhenShown(QStringLiteral("226"), [&](QWidget* d) {
        SetEdits(d, CMultiMapLUTDlg::kEditIds[0], 10, 20, 30);
        Child<QPushButton>(d, 1)->click();
    });
    RunCommand(*v.doc, ID_OPTIONS_MULTI_MAP_LUT);
    EXPECT_EQ(g_MultiMapLUT.B[0], 30);
    EXPECT_EQ(DisplayColorAt(v.view, 19, 15), qRgb(10, 20, 30));
}

int DisplayCountIndex(CGyroluxView& view, int index)
{
    const CDIB* b = view.GetBuffer();
    int n = 0;
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x)
            n += *b->GetPixelAddress(x, y) == index ? 1 : 0;
    return n;
}

TEST(TextLabelsDialog, RemoveAllLoadAndSave)
{
    // Why: the dialog changes the document at once: "Remove All" takes the
    // labels off the picture (Cancel does not bring them back), a loaded .lbl
    // puts its labels on it, and saving without labels says so.
    ShownVolume v;
    CGyroluxDoc& doc = *v.doc;
    doc.m_astrTextLabels = {"motor"};
    doc.m_anTextLabelPoints = {0, 5, 5, 0, 30, 25, 0};
    doc.m_nTextLabels = 1;
    // The text is drawn over its pointer line: in a font of the test's own,
    // so that the pixels of the line left in view do not depend on the
    // machine's fonts.
    doc.m_strLabelFontName = gytest::TestSansFamily().toStdString();
    ASSERT_FALSE(doc.m_strLabelFontName.empty());
    v.view.RenderAndDraw();
    const int pen = gy::NearestColorIndex(*v.view.GetBuffer(), 255, 255, 0);
    const int withLabel = DisplayCountIndex(v.view, pen);
    ASSERT_GT(withLabel, 20);

    // Saved first, to load it back below.
    const std::string path = v.dir.filePath("labels.lbl").toStdString();
    ASSERT_TRUE(SaveTextLabels(doc, path));

    int afterRemove = -1;
    MessageRecorder messages;
    WhenShown(QStringLiteral("222"), [&](QWidget* d) {
        Child<QPushButton>(d, 1720)->click();
        afterRemove = DisplayCountIndex(v.view, pen);
        d->findChild<QAction*>(QString::number(ID_TEXT_LABELS_SAVE))->trigger();
        Child<QPushButton>(d, 2)->click();
    });
    OnOptionsTextLabels(doc);
    EXPECT_EQ(afterRemove, 0);
    EXPECT_EQ(doc.m_nTextLabels, 0);
    EXPECT_EQ(messages.LastText(), "No text labels to save!");

    s_chosenDisplayFile = QString::fromStdString(path);
    const CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&ChooseDisplayFile);
    WhenShown(QStringLiteral("222"), [&](QWidget* d) {
        d->findChild<QAction*>(QString::number(ID_TEXT_LABELS_LOAD))->trigger();
        Child<QPushButton>(d, 1)->click();
    });
    OnOptionsTextLabels(doc);
    CFileDialogEx::SetShowHook(previous);
    ASSERT_EQ(doc.m_nTextLabels, 1);
    EXPECT_EQ(doc.m_astrTextLabels[0], "motor");
    EXPECT_EQ(DisplayCountIndex(v.view, pen), withLabel);
    EXPECT_EQ(messages.Count(), 1u) << messages.LastText();  // same project: no warning
}

TEST(TextLabelsDialog, LabelsOfAnotherProjectWarnAndLoad)
{
    ShownVolume v;
    gy::TextLabelSet set;
    set.sourceFile = "other.vmr";
    set.texts = {"x"};
    set.points = {0, 1, 2, 0, 3, 4, 0};
    set.fontHeight = 20;
    const std::string path = v.dir.filePath("other.lbl").toStdString();
    std::string message;
    ASSERT_TRUE(gy::WriteTextLabelFile(path, set, message));
    MessageRecorder messages;
    EXPECT_TRUE(LoadTextLabels(*v.doc, path));
    EXPECT_EQ(messages.LastText(), gy::kLabelSourceWarning);
    EXPECT_EQ(v.doc->m_nTextLabels, 1);
    EXPECT_EQ(v.doc->m_nLabelFontHeight, 20);

    // A malformed file changes nothing.
    std::ofstream(path) << "\nSourceFile: x\n\nFontName: Arial\nFontColor: 1 2\n";
    EXPECT_FALSE(LoadTextLabels(*v.doc, path));
    EXPECT_EQ(v.doc->m_nTextLabels, 1);
    EXPECT_EQ(v.doc->m_nLabelFontHeight, 20);
}

TEST(TextLabelsDialog, ChangeFontTakesTheChosenFont)
{
    // Why: the chooser is preset with a pixel height of trunc(14 x 1.4) = 19;
    // 12 points chosen store 12, a semi-bold weight stores 400.
    ShownVolume v;
    int presetPixels = 0;
    HookScope<bool(QFont&, std::uint32_t&)> choose(g_hookChooseLabelFont, [&](QFont& f, std::uint32_t& color) {
        presetPixels = f.pixelSize();
        f = QFont(QStringLiteral("Serif"));
        f.setPointSize(12);
        f.setWeight(QFont::DemiBold);
        color = 0x0000FF;
        return true;
    });
    EXPECT_TRUE(ChangeTextLabelFont(*v.doc, &v.view));
    EXPECT_EQ(presetPixels, 19);
    EXPECT_EQ(v.doc->m_nLabelFontHeight, 12);
    EXPECT_EQ(v.doc->m_nLabelFontWeight, 400);
    EXPECT_EQ(v.doc->m_strLabelFontName, "Serif");
    EXPECT_EQ(v.doc->m_crLabelFontColor, 0x0000FFu);
}

TEST(DisplayDialogCommands, AreRegisteredEnabledAndInTheOptionsMenu)
{
    // Why: the document's look-up-table commands are disabled until the 2D
    // view fills their dialog hooks; the view's own commands are always enabled.
    RegisterDocument();
    RegisterView2D();
    CGyroluxDoc doc;
    doc.m_bAutoDelete = false;
    const int ids[] = {ID_OPTIONS_CONTRAST_BRIGHTNESS, ID_OPTIONS_OVERLAY_LUT, ID_OPTIONS_MULTI_MAP_LUT,
                       ID_OPTIONS_TEXT_LABELS, ID_BESA_CALLED};
    for (int id : ids) {
        EXPECT_TRUE(GyRegistry().HasDocumentCommand(id)) << id;
        CCmdUI ui(id);
        ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(doc, ui)) << id;
        EXPECT_TRUE(ui.m_bEnabled) << id;
    }
    int found = 0;
    for (const GyMenuEntry& e : GyRegistry().MenuEntries(kMenuVMR))
        if (e.menu == "&Options" && (e.text == "Contrast/Brightness/Color..." || e.text == "Change overlay LUT..." ||
                                     e.text == "Change multi map LUT..." || e.text == "Text labels..."))
            ++found;
    EXPECT_EQ(found, 4);
}

}  // namespace
