/*
 * Builds three playback dialogs: a replay of recorded viewpoints that can be written to an AVI
 * file, a 2D tool that steps through images or correlation lags, and a replay of a recorded cursor
 * path. Each keeps its playing state in the view or document itself: a step changes an index or
 * cursor there, updates the dialog's numbers and asks for a redraw. The first two are driven by a
 * QTimer, the path replay by a plain loop. Sliders are set with their signals blocked, so a
 * valueChanged handler runs for the user's moves alone. The registration at the end connects the
 * dialogs to a menu command and two hooks.
 */
#include "surface/movies/MovieToolDlgs.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "document/DocumentHooks.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/AviFile.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "surface/movies/FrameBitmap.h"
#include "surface/window/OpenGLView.h"
#include "view2d/GyroluxView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kMtdReadBackFailed = "Unable to get OpenGL bitmap from screen!";

// A button of a tool whose id the tool does not fix: named by its function.
QPushButton* MtdButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so without this Enter in an edit field could
    // press Play or a clear button.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* MtdReadOnly(QWidget* parent, int id)
{
    QLineEdit* e = gyui::MakeEdit(parent, id, 56);
    e->setReadOnly(true);
    return e;
}

// A field that holds no number gives the fallback quietly, with no message to the user.
int MtdEditInt(const QLineEdit* edit, int fallback)
{
    int v = fallback;
    return gyui::ReadEditInt(edit, v) ? v : fallback;
}

void MtdSetNumber(QLineEdit* edit, int v)
{
    gyui::SetEditTextQuietly(edit, std::to_string(v));
}

void MtdOkCancel(QDialog* dlg, QBoxLayout* layout, const QString& okText, const QString& cancelText)
{
    auto* row = new QHBoxLayout;
    QPushButton* ok = gyui::MakeButton(dlg, IDOK, okText);
    QPushButton* cancel = gyui::MakeButton(dlg, IDCANCEL, cancelText);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
}

// The slider and the row of Play, Stop, "<" and ">" of a replay tool.
struct MtdPlayerControls {
    // The widgets belong to the dialog through their Qt parent, so this struct only lends pointers
    // and may be a local of the constructor.
    QSlider* slider;
    QHBoxLayout* row;
    QPushButton *play, *stop, *back, *next;
};
// The row is handed back along with the buttons so that a dialog can append its own last button,
// as the callers do with "Clear movie" and "&Quit".
MtdPlayerControls MtdPlayerRow(QDialog* dlg, QBoxLayout* top, int sliderId)
{
    MtdPlayerControls c{};
    c.slider = new QSlider(Qt::Horizontal, dlg);
    c.slider->setObjectName(gyui::IdName(sliderId));
    c.slider->setTickPosition(QSlider::TicksBelow);
    top->addWidget(c.slider);
    c.row = new QHBoxLayout;
    c.play = MtdButton(dlg, "Play", QStringLiteral("Play"));
    c.stop = MtdButton(dlg, "Stop", QStringLiteral("Stop"));
    c.back = MtdButton(dlg, "Previous", QStringLiteral("<"));
    c.next = MtdButton(dlg, "Next", QStringLiteral(">"));
    for (QPushButton* b : {c.play, c.stop, c.back, c.next})
        c.row->addWidget(b);
    top->addLayout(c.row);
    return c;
}

// The positions are counted from 1, and an empty recording still gets the valid range 1 to 1. The
// tick interval is a tenth of the count but at least 1: 57 frames give 5, and 5 frames give 0,
// raised to 1. The signals are blocked because the constructors call this after connecting
// valueChanged, and the handler would jump to a frame and redraw.
void MtdSliderRange(QSlider* slider, int count, int at)
{
    const QSignalBlocker block(slider);
    slider->setRange(1, std::max(count, 1));
    slider->setTickInterval(std::max(count / 10, 1));
    slider->setValue(at);
}

}  // namespace

// ---- viewpoint movie --------------------------------------------------------------------------

CViewpointMovieDlg::CViewpointMovieDlg(COpenGLView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Viewpoint Movie"));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_pRecord = gyui::MakeCheck(this, 1724, QStringLiteral("Record Movie"));
    m_pFrames = MtdReadOnly(this, 1725);
    m_pFrame = MtdReadOnly(this, 1726);
    m_pLoop = gyui::MakeCheck(this, 1078, QStringLiteral("Loop"));
    m_pDelay = gyui::MakeEdit(this, 1733, 56);
    m_pAvi = gyui::MakeCheck(this, 1734, QStringLiteral("AVI movie"));
    grid->addWidget(m_pRecord, 0, 0, 1, 2);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("NrOfFrames:")), 1, 0);
    grid->addWidget(m_pFrames, 1, 1);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Frame:")), 2, 0);
    grid->addWidget(m_pFrame, 2, 1);
    grid->addWidget(m_pLoop, 3, 0);
    grid->addWidget(m_pAvi, 3, 1);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Delay time:")), 4, 0);
    grid->addWidget(m_pDelay, 4, 1);
    top->addLayout(grid);
    const MtdPlayerControls player = MtdPlayerRow(this, top, 1732);
    m_pSlider = player.slider;
    QPushButton* clear = MtdButton(this, "ClearMovie", QStringLiteral("Clear movie"));
    player.row->addWidget(clear);
    QPushButton *play = player.play, *stop = player.stop, *back = player.back, *next = player.next;
    MtdOkCancel(this, top, QStringLiteral("OK"), QStringLiteral("Cancel"));
    gyui::SetEditTextQuietly(m_pDelay, "10");
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    // The dialog's Play button only collects the file name; the checks and the start are in Play,
    // which reads the delay again for itself.
    connect(play, &QPushButton::clicked, this, [this] {
        // A delay that is no number is refused before the movie's file is asked for.
        int delay = 0;
        if (!gyui::ExchangeInt(m_pDelay, delay))
            return;
        std::string path;
        if (m_pAvi->isChecked()) {
            CFileDialogEx dlg(false, "avi", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "AVI Files (*.avi)|*.avi||",
                              this);
            if (dlg.DoModal() == IDOK)
                path = dlg.GetPathName();
        }
        // A cancelled file dialog leaves the path empty. With the AVI box still ticked, Play takes
        // this as a refusal, unticks the box and does not start.
        Play(path);
    });
    connect(stop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(back, &QPushButton::clicked, this, [this] { OnStep(-1); });
    connect(next, &QPushButton::clicked, this, [this] { OnStep(1); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearMovie(); });
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) { OnSliderMoved(v); });
    m_view.m_bAnimate = 0;
    MtdSetNumber(m_pFrames, m_view.m_nPathFrames);
    // Frame 0 stands for no viewpoint shown yet, while the slider cannot go below 1.
    MtdSetNumber(m_pFrame, 0);
    MtdSliderRange(m_pSlider, m_view.m_nPathFrames, 1);
}

// The view is held by reference and must outlive the dialog, since its play flag is cleared here.
// Closing the AVI again is harmless: after DoModal the writer is already gone.
CViewpointMovieDlg::~CViewpointMovieDlg()
{
    m_pTimer->stop();
    m_view.m_bPlayPath = 0;
    CloseAvi();
}

// Both ways out stop the playback first, so the timer is off and the AVI file closed before OnOK
// touches the recording state. The Record box is applied only on OK; Cancel leaves the view's
// recording as it was.
int CViewpointMovieDlg::DoModal()
{
    if (exec() != QDialog::Accepted) {
        OnStop();
        return IDCANCEL;
    }
    OnStop();
    OnOK();
    return IDOK;
}

void CViewpointMovieDlg::OnOK()
{
    SetViewpointRecording(m_view, m_pRecord->isChecked());
    m_view.Redraw();
}

bool CViewpointMovieDlg::IsPlaying() const
{
    return m_pTimer->isActive();
}

int CViewpointMovieDlg::FramesWritten() const
{
    return m_nWritten;
}

// The view counts frames from 0, the dialog from 1: index 4 is shown as 5. Without the blocker the
// slider would call OnSliderMoved, which takes the viewpoint and redraws a second time.
void CViewpointMovieDlg::ShowFrameNumbers()
{
    MtdSetNumber(m_pFrame, m_view.m_nFrameIndex + 1);
    const QSignalBlocker block(m_pSlider);
    m_pSlider->setValue(m_view.m_nFrameIndex + 1);
}

// Draws the viewpoint at the view's current frame index, and with an open writer also appends the
// picture to the AVI. The record has to be taken before the drawing, or the picture would show the
// viewpoint before it.
void CViewpointMovieDlg::DrawCurrent()
{
    TakeViewpointRecord(m_view);
    if (!m_pAviMovie) {
        m_view.Redraw();
        return;
    }
    // The movie's frame is the picture of this viewpoint: drawn now, then read.
    m_view.grabFramebuffer();
    FrameBitmap frame;
    std::string message;
    if (!m_view.ReadFrameBufferToDIB(frame))
        message = kMtdReadBackFailed;
    else if (m_pAviMovie->AddFrame(AviFrameViewOf(frame), message))
        ++m_nWritten;
    // Both kinds of failure are recognised by the text they leave in message. The timer is stopped
    // before the message box, because a modal box lets timer events through and a further tick
    // could come in behind it.
    if (!message.empty()) {
        m_pTimer->stop();
        m_view.m_bPlayPath = 0;
        // At the size limit the file is closed properly, so the frames written so far remain a
        // finished movie. After another failure the writer is dropped without Close.
        if (m_pAviMovie->ReachedSizeLimit())
            CloseAvi();
        else
            m_pAviMovie.reset();  // a failed write leaves no file
        m_pAvi->setChecked(false);
        GyMessageBox(message, MB_OK | MB_ICONERROR);
    }
}

// May be called any number of times: the first call releases the writer and later ones return at
// once. The writer is reset before the message box, so a call that arrives while the box is open
// finds nothing left to close.
void CViewpointMovieDlg::CloseAvi()
{
    if (!m_pAviMovie)
        return;
    std::string message;
    const bool ok = !m_pAviMovie->IsOpen() || m_pAviMovie->Close(message);
    m_pAviMovie.reset();
    if (!ok)
        GyMessageBox(message, MB_OK | MB_ICONERROR);
}

// Starts the replay and returns whether it runs; a call during playback changes nothing and
// returns true. Delay, path, read-back and file are checked before StartViewpointPlayback, so a
// refusal leaves the view's playback state alone. Each refusal on the AVI side also unticks the
// AVI box.
bool CViewpointMovieDlg::Play(const std::string& aviPath)
{
    if (IsPlaying())
        return true;
    int delay = 10;
    if (!gyui::ExchangeInt(m_pDelay, delay))
        return false;
    if (m_pAvi->isChecked()) {
        if (aviPath.empty()) {
            m_pAvi->setChecked(false);
            return false;
        }
        // This picture serves only to derive the movie's format and is not added as a frame. The
        // dialog's delay is not passed on to the writer.
        FrameBitmap first;
        if (!m_view.ReadFrameBufferToDIB(first)) {
            GyMessageBox(kMtdReadBackFailed, MB_OK | MB_ICONERROR);
            m_pAvi->setChecked(false);
            return false;
        }
        auto writer = std::make_unique<CAviWriter>();
        std::string message;
        if (!writer->Open(aviPath, AviFormatOf(first, 10, 0), message)) {
            GyMessageBox(message, MB_OK | MB_ICONERROR);
            m_pAvi->setChecked(false);
            return false;
        }
        // The member takes over the writer only after Open succeeded, because DrawCurrent treats a
        // non-null writer as one to add frames to. The counter restarts here and not for a replay
        // without AVI, so FramesWritten keeps the number of the last movie.
        m_pAviMovie = std::move(writer);
        m_nWritten = 0;
    }
    StartViewpointPlayback(m_view);
    ShowFrameNumbers();
    // With nothing recorded, OnStop clears the play flag and closes a writer opened just above.
    if (m_view.m_nPathFrames <= 0) {
        OnStop();
        return false;
    }
    // The movie starts with the first viewpoint's picture.
    DrawCurrent();
    // A negative delay such as -5 becomes 0, and Qt fires a timer of 0 whenever the event loop has
    // nothing else to do.
    m_pTimer->start(std::max(0, delay));
    return true;
}

// The Loop box is read on every tick, so changing it during playback takes effect at once. When
// there is no further frame, OnStop also closes the AVI. While looping, each tick goes on
// appending a frame to an open AVI.
void CViewpointMovieDlg::OnTimer()
{
    if (!AdvanceViewpointPlayback(m_view, m_pLoop->isChecked())) {
        OnStop();
        return;
    }
    ShowFrameNumbers();
    DrawCurrent();
}

void CViewpointMovieDlg::OnStop()
{
    m_pTimer->stop();
    m_view.m_bPlayPath = 0;
    CloseAvi();
}

// Redraws directly instead of through DrawCurrent, so single steps are not added to an open AVI.
// The slider handler does the same.
void CViewpointMovieDlg::OnStep(int delta)
{
    if (m_view.m_nPathFrames <= 0)
        return;
    StepViewpoint(m_view, delta);
    ShowFrameNumbers();
    TakeViewpointRecord(m_view);
    m_view.Redraw();
}

void CViewpointMovieDlg::OnSliderMoved(int position)
{
    if (m_view.m_nPathFrames <= 0)
        return;
    // Slider position 8 is frame index 7. The return above for an empty recording also keeps the
    // upper bound from becoming -1, which std::clamp does not allow below a lower bound of 0.
    m_view.m_nFrameIndex = std::clamp(position - 1, 0, m_view.m_nPathFrames - 1);
    MtdSetNumber(m_pFrame, m_view.m_nFrameIndex + 1);
    TakeViewpointRecord(m_view);
    m_view.Redraw();
}

void CViewpointMovieDlg::OnClearMovie()
{
    // Refused while playing, because the next tick would draw from a recording that has just been
    // emptied.
    if (IsPlaying())
        return;
    ClearViewpointMovie(m_view);
    MtdSetNumber(m_pFrames, 0);
    MtdSetNumber(m_pFrame, 0);
    MtdSliderRange(m_pSlider, 0, 1);
}

// ---- 2D movie tool ------------------------------------------------------------------------------

CMovieToolDlg::CMovieToolDlg(CGyroluxDoc& doc, QWidget* parent) : QDialog(parent), m_pDoc(&doc)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Movie Tool"));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_pDelay = gyui::MakeEdit(this, 1337, 56);
    m_pLoop = gyui::MakeCheck(this, 1336, QStringLiteral("Loop"));
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Delay time:")), 0, 0);
    grid->addWidget(m_pDelay, 0, 1);
    grid->addWidget(m_pLoop, 0, 2);
    top->addLayout(grid);
    auto* lags = new QGroupBox(QStringLiteral("CrossCorr Lag Movie"), this);
    auto* lg = new QGridLayout(lags);
    m_pEnable = gyui::MakeCheck(lags, 1345, QStringLiteral("Enable"));
    m_pStartLag = gyui::MakeEdit(lags, 1346, 48);
    m_pEndLag = gyui::MakeEdit(lags, 1347, 48);
    m_pInterval = gyui::MakeEdit(lags, 1348, 48);
    lg->addWidget(m_pEnable, 0, 0, 1, 2);
    lg->addWidget(gyui::MakeLabel(lags, QStringLiteral("Start lag:")), 1, 0);
    lg->addWidget(m_pStartLag, 1, 1);
    lg->addWidget(gyui::MakeLabel(lags, QStringLiteral("End lag:")), 2, 0);
    lg->addWidget(m_pEndLag, 2, 1);
    lg->addWidget(gyui::MakeLabel(lags, QStringLiteral("Interval:")), 3, 0);
    lg->addWidget(m_pInterval, 3, 1);
    top->addWidget(lags);
    const MtdPlayerControls player = MtdPlayerRow(this, top, 1335);
    m_pSlider = player.slider;
    QPushButton* quit = gyui::MakeButton(this, IDCANCEL, QStringLiteral("&Quit"));
    player.row->addWidget(quit);
    QPushButton *play = player.play, *stop = player.stop, *back = player.back, *next = player.next;
    gyui::SetEditTextQuietly(m_pDelay, "100");
    gyui::SetEditTextQuietly(m_pStartLag, "0");
    gyui::SetEditTextQuietly(m_pEndLag, "0");
    gyui::SetEditTextQuietly(m_pInterval, "0");
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    connect(play, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(stop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(back, &QPushButton::clicked, this, [this] { OnStep(-1); });
    connect(next, &QPushButton::clicked, this, [this] { OnStep(1); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pEnable, &QCheckBox::toggled, this, [this] { OnEnable(); });
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) { OnSliderMoved(v); });

    // Opening: the plain images, no automatic intensity window.
    m_bSavedShowAMRFile = doc.m_bShowAMRFile;
    doc.m_bShowAMRFile = 0;
    // Unlike m_bShowAMRFile, the previous value of this flag is not kept; OnQuit sets it to 1.
    doc.m_bAutoImageScaling = 0;
    m_steps.range = MovieToolRange(doc.IsVMR(), doc.m_nDimZ, doc.m_nVolumes, doc.m_nSlices);
    // The start index is kept for OnQuit, which returns the document to this image; position is
    // the one that moves during playback.
    m_steps.start = doc.m_nImageIndex;
    // At least 1, so the stepping functions that share m_steps are not handed a slice count of 0.
    m_steps.slices = std::max(doc.m_nSlices, 1);
    m_steps.position = doc.m_nImageIndex;
    MtdSliderRange(m_pSlider, m_steps.range, doc.m_nImageIndex + 1);
    Redisplay();
}

// Covers a dialog that is destroyed without DoModal; after DoModal the document is already
// restored and this only stops the timer again.
CMovieToolDlg::~CMovieToolDlg()
{
    OnQuit();
}

int CMovieToolDlg::DoModal()
{
    exec();
    OnQuit();
    return IDCANCEL;
}

bool CMovieToolDlg::IsPlaying() const
{
    return m_pTimer->isActive();
}

void CMovieToolDlg::Redisplay()
{
    if (!m_pDoc)
        return;
    if (IDocumentView* view = m_pDoc->GetView())
        view->RefreshFromDocument(false);
}

// The common end of image ticks, steps and slider moves: position counts from 0 and the slider
// from 1, so image 4 puts the slider on 5. The slider is blocked because OnSliderMoved calls back
// into this method. m_steps.position is not written here; the caller's side has to keep it in
// step.
void CMovieToolDlg::ShowPosition(int position)
{
    if (!m_pDoc)
        return;
    {
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(position + 1);
    }
    m_pDoc->m_nImageIndex = position;
    Redisplay();
}

// Every field is checked before the timer starts, the lag fields even when the lag movie is off,
// so a bad lag also holds back an image movie. Images go on from the one on display, while the lag
// begins again at the start lag. Pressing Play during playback restarts the timer with the delay
// now in the field.
void CMovieToolDlg::OnPlay()
{
    if (!m_pDoc)
        return;
    int delay = 100, startLag = 0, endLag = 0, interval = 0;
    if (!gyui::ExchangeInt(m_pDelay, delay) || !gyui::ExchangeInt(m_pStartLag, startLag) ||
        !ReadLagRange(endLag, interval))
        return;
    m_steps.position = m_pDoc->m_nImageIndex;
    m_steps.lag = startLag;
    m_pTimer->start(std::max(0, delay));
}

// Called on Play and on each lag tick, so the end lag and interval can be edited while the movie
// runs; the start lag is read on Play alone. The quiet read comes first, and ExchangeInt repeats
// it only after a failure, to tell the user. With the timer still running, ticks arriving behind
// that message would fail in the same way.
bool CMovieToolDlg::ReadLagRange(int& endLag, int& interval)
{
    if (gyui::ReadEditInt(m_pEndLag, endLag) && gyui::ReadEditInt(m_pInterval, interval))
        return true;
    // Changed while playing to no number: the movie stops before the refusal.
    m_pTimer->stop();
    return gyui::ExchangeInt(m_pEndLag, endLag) && gyui::ExchangeInt(m_pInterval, interval);
}

void CMovieToolDlg::OnTimer()
{
    if (!m_pDoc) {
        m_pTimer->stop();
        return;
    }
    const bool loop = m_pLoop->isChecked();
    // The box is looked at on each tick, so the movie can change its kind while it runs. With it
    // ticked, the lag window moves and the image stays; otherwise the image moves and the lag
    // window stays. A false from either tick function ends the playback.
    if (m_pEnable->isChecked()) {
        int from = 0, to = 0, endLag = 0, interval = 0;
        if (!ReadLagRange(endLag, interval) || !MovieToolLagTick(m_steps, endLag, interval, loop, from, to)) {
            m_pTimer->stop();
            return;
        }
        m_pDoc->m_nLagWindowFrom = from;
        m_pDoc->m_nLagWindowTo = to;
        Redisplay();
        return;
    }
    int shown = 0;
    if (!MovieToolImageTick(m_steps, loop, shown)) {
        m_pTimer->stop();
        return;
    }
    ShowPosition(shown);
}

void CMovieToolDlg::OnStop()
{
    m_pTimer->stop();
}

void CMovieToolDlg::OnStep(int delta)
{
    ShowPosition(MovieToolStep(m_steps, delta));
}

void CMovieToolDlg::OnSliderMoved(int position)
{
    // The inner maximum keeps the bounds in order for an empty range: with 20 images slider
    // position 20 gives index 19, with 0 images the result is 0. Storing the position makes a
    // running image movie go on from here.
    m_steps.position = std::clamp(position - 1, 0, std::max(m_steps.range - 1, 0));
    ShowPosition(m_steps.position);
}

// Writes the flag the constructor cleared. What the document had before is restored by OnQuit from
// the saved value, not from this box.
void CMovieToolDlg::OnEnable()
{
    if (!m_pDoc)
        return;
    m_pDoc->m_bShowAMRFile = m_pEnable->isChecked() ? 1 : 0;
    Redisplay();
}

// Runs after exec() and again from the destructor. m_bRestored lets the document be restored once
// only, so the second call cannot overwrite changes made after the dialog ended. The timer is
// stopped before that test, because a later tick would move the image or lag window again.
void CMovieToolDlg::OnQuit()
{
    m_pTimer->stop();
    if (m_bRestored || !m_pDoc)
        return;
    m_bRestored = true;
    m_pDoc->m_nImageIndex = m_steps.start;
    m_pDoc->m_bShowAMRFile = m_bSavedShowAMRFile;
    // The overlay's lag range and each image's own intensity window again.
    m_pDoc->m_nLagWindowFrom = 0;
    m_pDoc->m_nLagWindowTo = -1;
    m_pDoc->m_bAutoImageScaling = 1;
    Redisplay();
}

// ---- 3D path movie ------------------------------------------------------------------------------

C3dPathMovieDlg::C3dPathMovieDlg(CGyroluxDoc& doc, QWidget* parent) : QDialog(parent), m_pDoc(&doc)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("3d Path Movie"));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_pRecord = gyui::MakeCheck(this, 1491, QStringLiteral("Record path"));
    m_pFrames = MtdReadOnly(this, 1492);
    m_pFrame = MtdReadOnly(this, 1496);
    grid->addWidget(m_pRecord, 0, 0, 1, 2);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("NrOfFrames:")), 1, 0);
    grid->addWidget(m_pFrames, 1, 1);
    grid->addWidget(gyui::MakeLabel(this, QStringLiteral("Frame:")), 2, 0);
    grid->addWidget(m_pFrame, 2, 1);
    top->addLayout(grid);
    auto* buttons = new QGridLayout;
    QPushButton* play = MtdButton(this, "Play", QStringLiteral("Play"));
    QPushButton* back = MtdButton(this, "Previous", QStringLiteral("<"));
    QPushButton* next = MtdButton(this, "Next", QStringLiteral(">"));
    QPushButton* clear = MtdButton(this, "ClearPath", QStringLiteral("Clear path"));
    QPushButton* save = MtdButton(this, "SavePath", QStringLiteral("Save path..."));
    QPushButton* load = MtdButton(this, "LoadPath", QStringLiteral("Load path..."));
    buttons->addWidget(play, 0, 0);
    buttons->addWidget(back, 0, 1);
    buttons->addWidget(next, 0, 2);
    buttons->addWidget(clear, 1, 0);
    buttons->addWidget(save, 1, 1);
    buttons->addWidget(load, 1, 2);
    top->addLayout(buttons);
    MtdOkCancel(this, top, QStringLiteral("OK"), QStringLiteral("Cancel"));
    connect(play, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(back, &QPushButton::clicked, this, [this] { OnStep(-1); });
    connect(next, &QPushButton::clicked, this, [this] { OnStep(1); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearPath(); });
    connect(save, &QPushButton::clicked, this, [this] {
        // Asked here so that the user need not choose a file name in vain; SavePath tests it again
        // for callers that come without this button.
        if (Frames() <= 0) {
            GyMessageBox("No frames recorded!", MB_OK | MB_ICONWARNING);
            return;
        }
        CFileDialogEx dlg(false, "3dp", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                          "3D path files (*.3dp)|*.3dp||", this);
        if (dlg.DoModal() == IDOK)
            SavePath(dlg.GetPathName());
    });
    m_pRecord->setChecked(doc.m_bRecordCursorPath != 0);
    MtdSetNumber(m_pFrames, Frames());
    MtdSetNumber(m_pFrame, 0);
    connect(load, &QPushButton::clicked, this, [this] {
        CFileDialogEx dlg(true, "3dp", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "3D path files (*.3dp)|*.3dp||",
                          this);
        if (dlg.DoModal() == IDOK)
            LoadPath(dlg.GetPathName());
    });
}

// The values come in for display, and only the Record flag goes back, on OK alone. Cancel does not
// undo what the buttons did: playing, stepping, loading and clearing change the document at once.
int C3dPathMovieDlg::DoModal(PathMovieDialogValues& values)
{
    m_pRecord->setChecked(values.bRecordCursorPath != 0);
    MtdSetNumber(m_pFrames, values.nCursorPathFrames);
    MtdSetNumber(m_pFrame, 0);
    if (exec() != QDialog::Accepted)
        return IDCANCEL;
    values.bRecordCursorPath = m_pRecord->isChecked() ? 1 : 0;
    return IDOK;
}

// The stored count is limited to what the position array can hold, so loops and lookups stay
// inside it: a count of 1200 with room for 1000 gives 1000. Without a document the answer is 0,
// which the play and step handlers take as nothing to do.
int C3dPathMovieDlg::Frames() const
{
    return m_pDoc ? std::clamp(m_pDoc->m_nCursorPathFrames, 0, CursorPathCapacity(m_pDoc->m_aCursorPath)) : 0;
}

// The read-only field is itself the record of the current frame, counted from 1; 0 means none has
// been shown.
int C3dPathMovieDlg::CurrentFrame() const
{
    return MtdEditInt(m_pFrame, 0);
}

// Box and document flag are cleared together, because DoModal reports the box on OK. Clearing the
// flag alone would hand back a request to record.
void C3dPathMovieDlg::RecordingOff()
{
    m_pRecord->setChecked(false);
    if (m_pDoc)
        m_pDoc->m_bRecordCursorPath = 0;
}

// Takes an index from 0 and does nothing when the path has no such position. The cursor and the
// frame number are updated even when the document has no view.
void C3dPathMovieDlg::ShowPosition(int i)
{
    int xyz[3];
    if (!m_pDoc || !CursorPathPosition(m_pDoc->m_aCursorPath, Frames(), i, xyz))
        return;
    m_pDoc->m_fCursorX = static_cast<float>(xyz[0]);
    m_pDoc->m_fCursorY = static_cast<float>(xyz[1]);
    m_pDoc->m_fCursorZ = static_cast<float>(xyz[2]);
    MtdSetNumber(m_pFrame, i + 1);
    IDocumentView* view = m_pDoc->GetView();
    if (!view)
        return;
    // The marks go only onto a CGyroluxView; another kind of view is just redrawn. Their size
    // follows the zoom: level 3 with cursor size 5 gives 15, and a zoom level of 0 counts as 1.
    view->RenderAndDraw();
    // The position marked in each plane of the view, over its cursor.
    if (auto* view2d = dynamic_cast<CGyroluxView*>(view))
        view2d->SetOverlayCrosses(view2d->CursorPointsInPlanes(),
                                  std::max(m_pDoc->m_nZoomLevel, 1) * m_pDoc->m_nCursorSize, QColor::fromRgb(kPathMarkColor));
}

void C3dPathMovieDlg::OnPlay()
{
    if (Frames() <= 0)
        return;
    RecordingOff();
    // Plays as fast as the views can draw, without a timer. processEvents lets the pending
    // painting through, and user input is held back so that a click on Clear path or Play cannot
    // run inside this loop. Frames() is asked again each round, so a count that shrinks ends it.
    for (int i = 0; i < Frames(); ++i) {
        ShowPosition(i);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void C3dPathMovieDlg::OnStep(int delta)
{
    if (Frames() <= 0)
        return;
    RecordingOff();
    // StepCursorPathFrame works with frames counted from 1, ShowPosition with indexes from 0. From
    // frame 4 of 10, ">" gives 5, so index 4 is shown and the field reads 5.
    ShowPosition(StepCursorPathFrame(CurrentFrame(), delta, Frames()) - 1);
}

void C3dPathMovieDlg::OnClearPath()
{
    // Only the count is reset. The positions stay in the array but can no longer be reached
    // through Frames().
    if (m_pDoc)
        m_pDoc->m_nCursorPathFrames = 0;
    MtdSetNumber(m_pFrames, 0);
    MtdSetNumber(m_pFrame, 0);
}

bool C3dPathMovieDlg::SavePath(const std::string& path)
{
    if (!m_pDoc)
        return false;
    if (Frames() <= 0) {
        GyMessageBox("No frames recorded!", MB_OK | MB_ICONWARNING);
        return false;
    }
    std::string message;
    // The document's own path goes into the file as the source volume, which LoadPath compares
    // when the file is read back.
    if (!WriteCursorPathFile(path, CursorPathOf(m_pDoc->m_aCursorPath, Frames(), m_pDoc->GetPathName()), message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool C3dPathMovieDlg::LoadPath(const std::string& path)
{
    if (!m_pDoc)
        return false;
    // Read into a local first, so a file that is refused leaves the document's present path
    // untouched. The array's capacity is passed as the limit, so a longer path is refused instead
    // of being cut.
    CursorPathFile p;
    std::string message;
    if (!ReadCursorPathFile(path, CursorPathCapacity(m_pDoc->m_aCursorPath), p, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    // A different volume brings only a warning and the path is loaded all the same. The names are
    // compared as plain text, so the same volume opened from another folder also counts as
    // different.
    if (p.sourceFile != m_pDoc->GetPathName())
        GyMessageBox(kPathOtherVolume, MB_OK | MB_ICONWARNING);
    StoreCursorPath(p, m_pDoc->m_aCursorPath, m_pDoc->m_nCursorPathFrames);
    RecordingOff();
    MtdSetNumber(m_pFrames, p.Count());
    // The field is set to 1 without moving the cursor; the display changes with the next step or
    // Play.
    MtdSetNumber(m_pFrame, 1);
    return true;
}

// ---- registration -------------------------------------------------------------------------------

void RegisterMovieTools()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_MESHES_VIEWPOINT_MOVIE,
        [](CDocument& d) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            // The surface view is looked up again when the command runs and may be missing, in
            // which case nothing happens. The dialog lives only for this block, so its destructor
            // has ended the playback before the command returns.
            if (COpenGLView* v = doc ? SurfaceViewOf(*doc) : nullptr) {
                CViewpointMovieDlg dlg(*v, v);
                dlg.DoModal();
            }
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && SurfaceViewOf(*doc));
        });
    r.AddMenuEntry({"&Meshes", ID_MESHES_VIEWPOINT_MOVIE, "Viewpoint movie...", "", kMenuVMR, 52, ""});
    g_hookRunMovieTool.Set([](CGyroluxDoc& doc) {
        CMovieToolDlg dlg(doc, doc.GetViewWidget());
        dlg.DoModal();
    });
    // True means OK, and only then has the dialog written the Record flag into values.
    g_hookRun3DPathMovieDialog.Set([](CGyroluxDoc& doc, PathMovieDialogValues& values) {
        C3dPathMovieDlg dlg(doc, doc.GetViewWidget());
        return dlg.DoModal(values) == IDOK;
    });
}
