#include "view2d/timecourses/ActivationMovieDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/core/FileHelpers.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "view2d/timecourses/ActivationMovieData.h"
#include "view2d/GyroluxView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QPushButton* Button(QWidget* parent, const char* text, const char* id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setAutoDefault(false);
    return b;
}

QCheckBox* Check(QWidget* parent, const char* text, const char* id)
{
    auto* c = new QCheckBox(QString::fromLatin1(text), parent);
    c->setObjectName(QString::fromLatin1(id));
    return c;
}

QLineEdit* Edit(QWidget* parent, const char* id)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(id));
    return e;
}

} // namespace

CActivationMovieDlg::CActivationMovieDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("291"));
    setWindowTitle(QStringLiteral("Activation Movie"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* movie = new QGroupBox(QStringLiteral("Movie file"), this);
    auto* gm = new QGridLayout(movie);
    m_pMovieFile = Edit(movie, "2204");
    gm->addWidget(m_pMovieFile, 0, 0, 1, 2);
    auto* browseMovie = Button(movie, "Browse movie...", "2203");
    gm->addWidget(browseMovie, 0, 2);
    m_pSurfaceMovie = Check(movie, "Surface movie", "2006");
    m_pSliceMovie = Check(movie, "Slice movie", "1059");
    m_pVertexMovie = Check(movie, "Create vertex movie (SMV)", "2230");
    m_pSaliency = Check(movie, "Increase on/off saliency", "2250");
    gm->addWidget(m_pSurfaceMovie, 1, 0);
    gm->addWidget(m_pSliceMovie, 1, 1);
    gm->addWidget(m_pVertexMovie, 2, 0);
    gm->addWidget(m_pSaliency, 2, 1);
    gm->addWidget(new QLabel(QStringLiteral("Inter-frame delay:")), 3, 0);
    m_pDelay = Edit(movie, "2231");
    gm->addWidget(m_pDelay, 3, 1);
    gm->addWidget(new QLabel(QStringLiteral("Inter-frame interpolation:")), 4, 0);
    m_pInterpolation = Edit(movie, "2249");
    gm->addWidget(m_pInterpolation, 4, 1);

    auto* frames = new QGroupBox(QStringLiteral("Stimulus frames"), this);
    auto* gf = new QGridLayout(frames);
    gf->addWidget(new QLabel(QStringLiteral("Movie frame:")), 0, 0);
    m_pFrame = new QSpinBox(frames);
    m_pFrame->setObjectName(QStringLiteral("2232"));
    gf->addWidget(m_pFrame, 0, 1);
    gf->addWidget(new QLabel(QStringLiteral("Image:")), 1, 0);
    m_pFrameImage = Edit(frames, "2236");
    gf->addWidget(m_pFrameImage, 1, 1);
    auto* browseFrame = Button(frames, "Browse frame...", "2234");
    gf->addWidget(browseFrame, 1, 2);
    auto* add = Button(frames, "Add", "2235");
    auto* clear = Button(frames, "Clear all", "2237");
    gf->addWidget(add, 2, 1);
    gf->addWidget(clear, 2, 2);
    m_pFrames = new QListWidget(frames);
    m_pFrames->setObjectName(QStringLiteral("1164"));
    gf->addWidget(m_pFrames, 3, 0, 1, 3);

    auto* create = new QGroupBox(QStringLiteral("Create activation movie"), this);
    auto* gc = new QGridLayout(create);
    m_pUseVTC = Check(create, "Use current VTC", "2248");
    m_pUseAVG = Check(create, "Use .AVG file", "2246");
    m_pAVGFile = Edit(create, "2247");
    auto* createButton = Button(create, "Create .AMV file", "2229");
    gc->addWidget(m_pUseVTC, 0, 0);
    gc->addWidget(m_pUseAVG, 1, 0);
    gc->addWidget(m_pAVGFile, 1, 1);
    gc->addWidget(createButton, 2, 1);

    auto* run = new QPushButton(QStringLiteral("Run..."), this);
    run->setObjectName(QStringLiteral("1"));
    run->setDefault(true);
    auto* quit = new QPushButton(QStringLiteral("Quit"), this);
    quit->setObjectName(QStringLiteral("2"));
    quit->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(run);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(movie);
    layout->addWidget(frames);
    layout->addWidget(create);
    layout->addLayout(buttons);

    connect(run, &QPushButton::clicked, this, [this] {
        if (UpdateData(true))
            accept();
    });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(browseMovie, &QPushButton::clicked, this, [this] { OnBrowseMovie(); });
    connect(createButton, &QPushButton::clicked, this, [this] { OnCreateAMVFile(); });
    connect(browseFrame, &QPushButton::clicked, this, [this] { OnBrowseFrame(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAddFrame(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearAllFrames(); });
    connect(m_pUseAVG, &QCheckBox::clicked, this, [this] { OnUseAVGFile(); });
    connect(m_pUseVTC, &QCheckBox::clicked, this, [this] { OnUseCurrentVTC(); });
    OnInitDialog();
}

bool CActivationMovieDlg::OnInitDialog()
{
    m_aFrames.clear();
    m_pFrame->setRange(kMovieFrameMin, kMovieFrameMax);
    ApplyControls(InitActivationMovieControls(*this));
    UpdateData(false);
    return true;
}

int CActivationMovieDlg::DoModal()
{
    // The creator's presets (movie file, delay, saliency) decide the boxes.
    ApplyControls(InitActivationMovieControls(*this));
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CActivationMovieDlg::ApplyControls(const ActivationMovieControls& c)
{
    m_controls = c;
    m_pSurfaceMovie->setEnabled(c.surfaceMovie);
    m_pVertexMovie->setEnabled(c.createVertexMovie);
    m_pSliceMovie->setEnabled(c.sliceMovie);
    m_pSaliency->setEnabled(c.increaseSaliency);
    m_pAVGFile->setEnabled(c.avgEdit);
}

bool CActivationMovieDlg::UpdateData(bool save)
{
    if (!save) {
        m_pMovieFile->setText(QString::fromStdString(m_strMovieFile));
        m_pVertexMovie->setChecked(m_bCreateVertexMovie != 0);
        m_pSliceMovie->setChecked(m_bSliceMovie != 0);
        m_pSurfaceMovie->setChecked(m_bSurfaceMovie != 0);
        m_pSaliency->setChecked(m_bIncreaseSaliency != 0);
        m_pDelay->setText(QString::number(m_nInterFrameDelay));
        m_pInterpolation->setText(QString::number(m_nInterFrameInterpolation));
        m_pFrame->setValue(std::clamp(m_nMovieFrame, kMovieFrameMin, kMovieFrameMax));
        m_pFrameImage->setText(QString::fromStdString(m_strFrameImage));
        m_pUseVTC->setChecked(m_bUseCurrentVTC != 0);
        m_pUseAVG->setChecked(m_bUseAVGFile != 0);
        m_pAVGFile->setText(QString::fromStdString(m_strAVGFile));
        m_pFrames->clear();
        for (const std::string& f : m_aFrames)
            m_pFrames->addItem(QString::fromStdString(f));
        return true;
    }
    // The numbers first, both or none: a refused one leaves every value as it was.
    int delay = m_nInterFrameDelay, interpolation = m_nInterFrameInterpolation;
    if (!gyui::ExchangeInt(m_pDelay, delay) || !gyui::ExchangeInt(m_pInterpolation, interpolation))
        return false;
    m_nInterFrameDelay = delay;
    m_nInterFrameInterpolation = interpolation;
    m_strMovieFile = m_pMovieFile->text().toStdString();
    m_bCreateVertexMovie = m_pVertexMovie->isChecked() ? 1 : 0;
    m_bSliceMovie = m_pSliceMovie->isChecked() ? 1 : 0;
    m_bSurfaceMovie = m_pSurfaceMovie->isChecked() ? 1 : 0;
    m_bIncreaseSaliency = m_pSaliency->isChecked() ? 1 : 0;
    m_nMovieFrame = m_pFrame->value();
    m_strFrameImage = m_pFrameImage->text().toStdString();
    m_bUseCurrentVTC = m_pUseVTC->isChecked() ? 1 : 0;
    m_bUseAVGFile = m_pUseAVG->isChecked() ? 1 : 0;
    m_strAVGFile = m_pAVGFile->text().toStdString();
    return true;
}

void CActivationMovieDlg::OnBrowseMovie()
{
    if (!UpdateData(true))
        return;
    CFileDialogEx dlg(true, "amv", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Activation movie files (*.amv;*.smv)|*.amv;*.smv||", this);
    if (dlg.DoModal() != IDOK)
        return;
    m_strMovieFile = dlg.GetPathName();
    ApplyControls(BrowsedMovieControls(*this, GetFileExtension(m_strMovieFile), m_controls));
    UpdateData(false);
}

bool CActivationMovieDlg::CreateAMVFile(const std::string& path)
{
    CGyroluxDoc* doc = m_pDocument.data();
    if (!doc)
        return false;
    IDocumentView* docView = doc->GetView();
    auto* view = docView ? dynamic_cast<CGyroluxView*>(docView) : nullptr;
    if (!view)
        return false;
    return CreateActivationMovieFile(*view, path, m_bUseAVGFile ? m_strAVGFile : std::string(), m_aFrames);
}

void CActivationMovieDlg::OnCreateAMVFile()
{
    if (!UpdateData(true))
        return;
    CFileDialogEx dlg(false, "amv", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "Activation movie files (*.amv)|*.amv||", this);
    if (dlg.DoModal() != IDOK)
        return;
    CreateAMVFile(dlg.GetPathName());
    UpdateData(false);
}

void CActivationMovieDlg::OnBrowseFrame()
{
    if (!m_pDocument || !UpdateData(true))
        return;
    CFileDialogEx dlg(true, "bmp", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "Frame image (*.bmp)|*.bmp||", this);
    if (dlg.DoModal() != IDOK)
        return;
    m_strFrameImage = StripCurrentDirectory(dlg.GetPathName());
    UpdateData(false);
}

void CActivationMovieDlg::OnAddFrame()
{
    if (!UpdateData(true))
        return;
    AddMovieFrame(*this);
    UpdateData(false);
}

void CActivationMovieDlg::OnClearAllFrames()
{
    if (!UpdateData(true))
        return;
    m_aFrames.clear();
    UpdateData(false);
}

void CActivationMovieDlg::OnUseAVGFile()
{
    if (!UpdateData(true)) {
        // The click is undone with the refused field.
        m_pUseAVG->setChecked(m_bUseAVGFile != 0);
        m_pUseVTC->setChecked(m_bUseCurrentVTC != 0);
        return;
    }
    CFileDialogEx dlg(true, "avg", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Event-related averaging file (*.avg)|*.avg||", this);
    if (dlg.DoModal() != IDOK)
        return;
    m_strAVGFile = dlg.GetPathName();
    m_controls.avgEdit = true;
    ApplyControls(m_controls);
    m_bUseAVGFile = 1;
    m_bUseCurrentVTC = 0;
    UpdateData(false);
}

void CActivationMovieDlg::OnUseCurrentVTC()
{
    if (!UpdateData(true)) {
        // The click is undone with the refused field.
        m_pUseAVG->setChecked(m_bUseAVGFile != 0);
        m_pUseVTC->setChecked(m_bUseCurrentVTC != 0);
        return;
    }
    m_bUseAVGFile = 0;
    m_bUseCurrentVTC = 1;
    m_controls.avgEdit = false;
    ApplyControls(m_controls);
    UpdateData(false);
}

#include "moc_ActivationMovieDlg.cpp"
