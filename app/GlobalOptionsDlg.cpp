#include "app/GlobalOptionsDlg.h"

#include "app/BrowseForFolder.h"
#include "app/DialogControls.h"
#include "app/FileDialogEx.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

GyHook<CFrameSettingMembers*()> g_hookFrameSettingMembers;
GyHook<void()> g_hookGlobalOptionsApplied;

namespace {

QCheckBox* MakeCheck(QWidget* parent, const char* id, const char* text)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    return box;
}

QLineEdit* MakeEdit(QWidget* parent, const char* id, int maxWidth = 0)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    if (maxWidth > 0)
        edit->setMaximumWidth(maxWidth);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* id, const char* text)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setAutoDefault(false);
    return button;
}

// A float as the dialog's number fields show it (six significant digits; -0 as 0).
QString FloatText(float value)
{
    return gyui::NumberText(static_cast<double>(value));
}

} // namespace

CGlobalOptionsDlg::CGlobalOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("196"));
    setWindowTitle(QStringLiteral("Global options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // General
    auto* general = new QGroupBox(QStringLiteral("General"), this);
    m_pWorkingDirectory = MakeEdit(general, "1567");
    QPushButton* browseDir = MakeButton(general, "1566", "Browse...");
    m_pSaveExitDirectory = MakeCheck(general, "1085", "Save exit directory");
    m_pBackgroundImage = MakeCheck(general, "2266", "Background image");
    m_pStartUpScript = MakeEdit(general, "2382");
    QPushButton* browseScript = MakeButton(general, "2381", "Browse..");
    auto* generalGrid = new QGridLayout(general);
    generalGrid->addWidget(new QLabel(QStringLiteral("Working directory:"), general), 0, 0);
    generalGrid->addWidget(m_pWorkingDirectory, 0, 1);
    generalGrid->addWidget(browseDir, 0, 2);
    generalGrid->addWidget(m_pSaveExitDirectory, 1, 1);
    generalGrid->addWidget(m_pBackgroundImage, 1, 2);
    generalGrid->addWidget(new QLabel(QStringLiteral("Start-up script:"), general), 2, 0);
    generalGrid->addWidget(m_pStartUpScript, 2, 1);
    generalGrid->addWidget(browseScript, 2, 2);

    // Create project / load images
    auto* display = new QGroupBox(QStringLiteral("Create project / Load images: Display parameters"), this);
    auto* func = new QGroupBox(QStringLiteral("Functional projects (.fmr)"), display);
    m_pFuncDevScale = MakeEdit(func, "1592", 80);
    m_pFuncBrightnessScale = MakeEdit(func, "1601", 80);
    m_pFuncIntensityThreshold = MakeEdit(func, "1600", 80);
    auto* funcForm = new QFormLayout(func);
    funcForm->addRow(QStringLiteral("Standard dev scale:"), m_pFuncDevScale);
    funcForm->addRow(QStringLiteral("Brightness scale:"), m_pFuncBrightnessScale);
    funcForm->addRow(QStringLiteral("Intensity threshold:"), m_pFuncIntensityThreshold);
    auto* anat = new QGroupBox(QStringLiteral("Anatomical projects (.vmr, .amr)"), display);
    m_pAnatDevScale = MakeEdit(anat, "1932", 80);
    m_pAnatBrightnessScale = MakeEdit(anat, "1931", 80);
    m_pAnatIntensityThreshold = MakeEdit(anat, "1591", 80);
    auto* anatForm = new QFormLayout(anat);
    anatForm->addRow(QStringLiteral("Standard dev scale:"), m_pAnatDevScale);
    anatForm->addRow(QStringLiteral("Brightness scale:"), m_pAnatBrightnessScale);
    anatForm->addRow(QStringLiteral("Intensity threshold:"), m_pAnatIntensityThreshold);
    m_pAutoThreshold = MakeCheck(display, "1110", "Auto threshold");
    m_pSetHighBitToZero = MakeCheck(display, "2020", "Set high bit to 0");
    auto* displayGrid = new QGridLayout(display);
    displayGrid->addWidget(func, 0, 0);
    displayGrid->addWidget(anat, 0, 1);
    displayGrid->addWidget(m_pAutoThreshold, 1, 0);
    displayGrid->addWidget(m_pSetHighBitToZero, 1, 1);

    // OpenGL / surface module
    auto* opengl = new QGroupBox(QStringLiteral("OpenGL / Surface module"), this);
    m_pDoubleBuffering = MakeCheck(opengl, "1982", "Double buffering");
    m_pPartialDrawing = new QComboBox(opengl);
    m_pPartialDrawing->setObjectName(QStringLiteral("1983"));
    m_pPartialDrawing->setEditable(true);
    m_pPartialDrawing->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : kPartialDrawingItems)
        m_pPartialDrawing->addItem(QString::fromLatin1(item));
    connect(m_pPartialDrawing->lineEdit(), &QLineEdit::textEdited, this, [this] { OnPartialDrawingEdited(); });
    m_pColorTracking = MakeCheck(opengl, "2285", "Color tracking");
    m_pFlipMeshLeftRight = MakeCheck(opengl, "2024", "Flip mesh left / right");
    m_pFlipMeshByDocument = MakeCheck(opengl, "2272", "Flip L / R based on Doc setting");
    m_pPerspectiveViewing = MakeCheck(opengl, "1054", "Perspective viewing as default");
    auto* openglGrid = new QGridLayout(opengl);
    openglGrid->addWidget(m_pDoubleBuffering, 0, 0);
    auto* partial = new QHBoxLayout;
    partial->addWidget(new QLabel(QStringLiteral("Partial drawing:"), opengl));
    partial->addWidget(m_pPartialDrawing);
    openglGrid->addLayout(partial, 0, 1);
    openglGrid->addWidget(m_pColorTracking, 1, 0);
    openglGrid->addWidget(m_pPerspectiveViewing, 1, 1);
    openglGrid->addWidget(m_pFlipMeshLeftRight, 2, 0);
    openglGrid->addWidget(m_pFlipMeshByDocument, 2, 1);

    // Save position of time course windows
    auto* positions = new QGroupBox(QStringLiteral("Save position of time course windows"), this);
    m_pSaveROITCWindows = MakeCheck(positions, "1050", "ROI TC windows");
    m_pSaveErAVGWindows = MakeCheck(positions, "2000", "Event-related AVG windows");
    QPushButton* reset = MakeButton(positions, "2446", "Reset positions");
    auto* positionsRow = new QHBoxLayout(positions);
    positionsRow->addWidget(m_pSaveROITCWindows);
    positionsRow->addWidget(m_pSaveErAVGWindows);
    positionsRow->addWidget(reset);

    // Multi-threading: three check boxes that act as one choice.
    auto* threads = new QGroupBox(QStringLiteral("Multi-threading options   (Optimum:  # of threads  =  # of processors)"), this);
    m_p1Thread = MakeCheck(threads, "2108", "1 thread");
    m_p2Threads = MakeCheck(threads, "2109", "2 threads");
    m_p4Threads = MakeCheck(threads, "2110", "4 threads");
    m_pThreads = new QButtonGroup(this);
    m_pThreads->addButton(m_p1Thread);
    m_pThreads->addButton(m_p2Threads);
    m_pThreads->addButton(m_p4Threads);
    m_pThreads->setExclusive(true);
    auto* threadsRow = new QHBoxLayout(threads);
    threadsRow->addWidget(m_p1Thread);
    threadsRow->addWidget(m_p2Threads);
    threadsRow->addWidget(m_p4Threads);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browseDir, &QPushButton::clicked, this, [this] { OnBrowseWorkingDirectory(); });
    connect(browseScript, &QPushButton::clicked, this, [this] { OnBrowseStartUpScript(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnResetPositions(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(display);
    layout->addWidget(opengl);
    layout->addWidget(positions);
    layout->addWidget(threads);
    layout->addWidget(buttons);
}

bool CGlobalOptionsDlg::UpdateData(bool save)
{
    CGlobalOptions& v = m_values;
    const struct {
        QCheckBox* box;
        bool* value;
    } checks[] = {
        {m_pSaveExitDirectory, &v.m_bSaveExitDirectory}, {m_pBackgroundImage, &v.m_bBackgroundImage},
        {m_pAutoThreshold, &v.m_bAutoThreshold},         {m_pSetHighBitToZero, &v.m_bSetHighBitToZero},
        {m_pDoubleBuffering, &v.m_bDoubleBuffering},     {m_pColorTracking, &v.m_bColorTracking},
        {m_pFlipMeshLeftRight, &v.m_bFlipMeshLeftRight}, {m_pFlipMeshByDocument, &v.m_bFlipMeshByDocument},
        {m_pPerspectiveViewing, &v.m_bPerspectiveViewing}, {m_pSaveROITCWindows, &v.m_bSaveROITCWindows},
        {m_pSaveErAVGWindows, &v.m_bSaveErAVGWindows},
    };
    const struct {
        QLineEdit* edit;
        float* value;
    } numbers[] = {
        {m_pFuncDevScale, &v.m_fFuncDevScale},
        {m_pFuncBrightnessScale, &v.m_fFuncBrightnessScale},
        {m_pFuncIntensityThreshold, &v.m_fFuncIntensityThreshold},
        {m_pAnatDevScale, &v.m_fAnatDevScale},
        {m_pAnatBrightnessScale, &v.m_fAnatBrightnessScale},
        {m_pAnatIntensityThreshold, &v.m_fAnatIntensityThreshold},
    };
    if (!save) {
        m_pWorkingDirectory->setText(QString::fromStdString(v.m_strWorkingDirectory));
        m_pStartUpScript->setText(QString::fromStdString(v.m_strStartUpScript));
        for (const auto& c : checks)
            c.box->setChecked(*c.value);
        for (const auto& n : numbers)
            n.edit->setText(FloatText(*n.value));
        m_pPartialDrawing->setEditText(QString::fromStdString(v.m_strPartialDrawing));
        // An exclusive group keeps one box checked; the record may check none.
        m_pThreads->setExclusive(false);
        m_p1Thread->setChecked(v.m_b1Thread);
        m_p2Threads->setChecked(v.m_b2Threads);
        m_p4Threads->setChecked(v.m_b4Threads);
        m_pThreads->setExclusive(true);
        return true;
    }
    float values[6];
    for (int i = 0; i < 6; ++i) {
        values[i] = *numbers[i].value;
        if (!gyui::ExchangeFloat(numbers[i].edit, values[i]))
            return false;
    }
    for (int i = 0; i < 6; ++i)
        *numbers[i].value = values[i];
    v.m_strWorkingDirectory = m_pWorkingDirectory->text().toStdString();
    v.m_strStartUpScript = m_pStartUpScript->text().toStdString();
    for (const auto& c : checks)
        *c.value = c.box->isChecked();
    v.m_strPartialDrawing = m_pPartialDrawing->currentText().toStdString();
    v.m_b1Thread = m_p1Thread->isChecked();
    v.m_b2Threads = m_p2Threads->isChecked();
    v.m_b4Threads = m_p4Threads->isChecked();
    return true;
}

int CGlobalOptionsDlg::DoModal()
{
    UpdateData(false);
    if (m_values.m_strStartUpScript.size() > 10)
        ShowEndOfStartUpScript();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CGlobalOptionsDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

void CGlobalOptionsDlg::ShowEndOfStartUpScript()
{
    const int length = static_cast<int>(m_pStartUpScript->text().size());
    if (length > 0)
        m_pStartUpScript->setSelection(length - 1, 1);
}

void CGlobalOptionsDlg::OnPartialDrawingEdited()
{
    // Typing does not count: the item of the stored setting comes back.
    const int index = PartialDrawingItemIndex(g_strOpenGLPartialDrawing);
    m_pPartialDrawing->setCurrentIndex(index);
    m_pPartialDrawing->setEditText(m_pPartialDrawing->itemText(index));
}

void CGlobalOptionsDlg::OnBrowseWorkingDirectory()
{
    if (!UpdateData(true))
        return;
    BrowseForFolder(m_values.m_strWorkingDirectory, this, 0, "Specify working directory:");
    // The process changes to the folder at once, also after Cancel (a folder
    // that does not exist leaves it where it is).
    std::error_code ec;
    if (!m_values.m_strWorkingDirectory.empty())
        std::filesystem::current_path(m_values.m_strWorkingDirectory, ec);
    UpdateData(false);
}

void CGlobalOptionsDlg::OnBrowseStartUpScript()
{
    CFileDialogEx dlg(true, std::string(), std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "VBScript files (*.vbs)|*.vbs|JScript files (*.js)|*.js|PerlScript files (*.pl)|*.pl||", this);
    if (dlg.DoModal() != IDOK)
        return;
    m_pStartUpScript->setText(QString::fromStdString(dlg.GetPathName()));
    ShowEndOfStartUpScript();
}

void CGlobalOptionsDlg::OnResetPositions()
{
    ResetWindowPositions();
}

void OnGlobalOptions()
{
    static CFrameSettingMembers s_noFrame;  // the frame's members when no frame exists
    CFrameSettingMembers* frame = g_hookFrameSettingMembers();
    if (!frame)
        frame = &s_noFrame;
    CGlobalOptionsDlg dlg(QApplication::activeWindow());
    dlg.m_values = ReadGlobalOptions(*frame);
    if (dlg.DoModal() != IDOK)
        return;
    ApplyGlobalOptions(dlg.m_values, *frame);
    g_hookGlobalOptionsApplied();
}

#include "moc_GlobalOptionsDlg.cpp"
