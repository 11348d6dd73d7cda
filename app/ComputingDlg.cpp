#include "app/ComputingDlg.h"

#include "app/ComputingTask.h"
#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "platform/QtUnansweredDialogs.h"
#include "platform/SideThread.h"
#include "platform/StatusText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

namespace {

// -1: decided by the platform; 0: never shown; 1: shown.
int g_showWindow = -1;

bool HasUserInterface()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread() && CComputingDlg::ShowsWindow();
}

// The animation of the dialog: one installed in the program folder or its
// share folder, else the program's own.
QString FindAnimation()
{
    QString dir = QString::fromStdString(g_strProgramFolder);
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    for (const QString& candidate : {dir + QStringLiteral("tz_head_8.gif"),
                                     dir + QStringLiteral("../share/gyrolux/tz_head_8.gif")}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return QStringLiteral(":/gyrolux/computing.gif");
}

} // namespace

// The library's resources (the animation) are linked from a static library:
// they must be registered by name.
static void InitAppResources()
{
    Q_INIT_RESOURCE(AppResources);
}

CComputingDlg::CComputingDlg(QWidget* parent) : QDialog(parent)
{
    InitAppResources();
    setObjectName(QStringLiteral("165"));
    setWindowTitle(QStringLiteral("Computing..."));
    setModal(true);
    // It ends by itself when its task has run: no answer to wait for.
    setProperty(kDialogNeedsNoAnswer, true);
    // 177 x 102 dialog units.
    setFixedSize(266, 166);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    m_ctrlAnimate = new QLabel(this);
    m_ctrlAnimate->setObjectName(QStringLiteral("1583"));
    m_ctrlAnimate->setAlignment(Qt::AlignCenter);
    m_ctrlAnimate->setMinimumHeight(80);
    layout->addWidget(m_ctrlAnimate, 1);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("1389"));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    layout->addWidget(m_pProgress);

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(100);
    connect(m_pTimer, &QTimer::timeout, this, &CComputingDlg::OnTimer);
}

CComputingDlg::~CComputingDlg() = default;

bool CComputingDlg::ShowsWindow()
{
    if (g_showWindow < 0)
        return !WindowsReachNobody();
    return g_showWindow != 0;
}

void CComputingDlg::SetShowWindow(bool show)
{
    g_showWindow = show ? 1 : 0;
}

void CComputingDlg::OnInitDialog()
{
    setWindowTitle(m_strCaption);
    ClearComputingStatusText();
    const QString animation = FindAnimation();
    if (!animation.isEmpty()) {
        m_pMovie = new QMovie(animation, QByteArray(), this);
        m_ctrlAnimate->setMovie(m_pMovie);
        m_pMovie->start();
    }
}

int CComputingDlg::DoModal()
{
    m_bTaskDone = false;
    // The task runs on a thread of its own, which waits for the start event.
    const bool window = HasUserInterface();
    std::thread worker;
    std::string noThread;
    const bool started =
        gy::TryStartThread(worker, [this, window] { RunComputingTask(window ? this : nullptr); }, noThread);
    if (!window || !started) {
        // No window: the task runs to its end now. So it does when the system
        // can start no thread for it (no memory or thread left), on this
        // thread then, without the dialog.
        ClearComputingStatusText();
        ComputingStartEvent().Signal();
        if (started)
            worker.join();
        else
            RunComputingTask(nullptr);
        m_bTaskDone = true;
        ShowIdleStatus();
        return IDOK;
    }

    OnInitDialog();
    m_pTimer->start();
    m_nTimer = 1;
    ComputingStartEvent().Signal();
    exec();
    // The thread has posted its notice; wait for its last step (percent to 0).
    worker.join();
    m_pTimer->stop();
    m_nTimer = 0;
    if (m_pMovie)
        m_pMovie->stop();
    ShowIdleStatus();
    return IDOK;
}

void CComputingDlg::ShowIdleStatus()
{
    // The task's last step ("Creating project: slice 16 of 16") is over: the
    // status bar says so instead of showing it on.
    GySetStatusText("Ready");
}

void CComputingDlg::OnTimer()
{
    m_pProgress->setValue(std::clamp(g_ComputingPercent.load(), 0, 100));
    const QString text = QString::fromStdString(GetComputingStatusText());
    if (!text.isEmpty() && text != QLatin1String("<none>"))
        GySetStatusText(text.toStdString());
}

void CComputingDlg::OnTaskDone()
{
    m_bTaskDone = true;
    done(QDialog::Accepted);
}

void CComputingDlg::reject()
{
    // No Cancel: the dialog ends only when the task has run.
    if (m_bTaskDone)
        QDialog::reject();
}

void CComputingDlg::closeEvent(QCloseEvent* event)
{
    if (m_bTaskDone)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

#include "moc_ComputingDlg.cpp"
