#include "shell/MainFrame.h"

#include "app/Registry.h"

#include "shell/Artwork.h"
#include "app/DocManagerEx.h"
#include "app/GlobalOptionsDlg.h"
#include "app/WebHelpUpdate.h"
#include "shell/GyroluxApp.h"
#include "shell/MyMDIChildWnd.h"
#include "shell/SplashWnd.h"
#include "shell/UsersGuide.h"
#include "app/core/FileHelpers.h"
#include "document/GyroluxDoc.h"
#include "platform/CommandActions.h"
#include "platform/DrawnPicture.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProfile.h"
#include "platform/StatusText.h"
#include "resources/CommandIds.h"
#include "view2d/GyroluxView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QWhatsThis>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

CMainFrame* g_pMainFrame = nullptr;

struct BarEntry {
    int id;
    const char* prompt;
};

// The main tool bar (0: separator).
const BarEntry kToolBar[] = {
    {ID_FILE_NEW, "New"},
    {ID_FILE_OPEN, "Open"},
    {ID_FILE_SAVE, "Save"},
    {0, nullptr},
    {ID_FILE_PRINT, "Print"},
    {ID_HELP_FINDER, "Help Topics"},
    {ID_CONTEXT_HELP, "Help"},
    {0, nullptr},
    {ID_FILE_SCRIPTS, "Scripts"},
    {0, nullptr},
    {ID_FILE_WIZARDS, "Call a Wizard"},
};

const BarEntry kToolBox[] = {
    {ID_TOOL_SHOW_3D_TOOLS, "Show 3D Tools"},
    {ID_TOOL_SHOW_BORDER, "Show Border"},
    {ID_TOOL_DECREASE_COLUMNS, "Decrease Columns"},
    {ID_TOOL_INCREASE_COLUMNS, "Increase Columns"},
    {ID_TOOL_DECREASE_ROWS, "Decrease Rows"},
    {ID_TOOL_INCREASE_ROWS, "Increase Rows"},
    {ID_TOOL_THRESHOLD_DOWN, "Decrease map threshold"},
    {ID_TOOL_THRESHOLD_UP, "Increase map threshold"},
    {ID_TOOL_FIT_TO_IMAGE, "Adjust window size (Fit to Image)"},
    {ID_TOOL_ADD_TEXT_LABELS, "Add text labels"},
    {ID_TOOL_ZOOM_OUT, "Zoom Out"},
    {ID_TOOL_ZOOM_IN, "Zoom In"},
};

// The Meshbox's 16 buttons carry pictures and numbers only; their tips and
// the names a screen reader speaks say what each does (in the order of
// kMeshboxCommands).
const char* const kMeshboxPrompts[16] = {
    "Morph mesh (Shift: Mesh morphing and coloring...)",
    "Create sphere mesh (Shift: Create mesh...)",
    "Flip side of the selected slicing plane",
    "No slicing plane selected",
    "Transversal slicing plane on/off (Shift: Texture slicing...)",
    "Select transversal slicing plane",
    "Sagittal slicing plane on/off (Shift: Texture slicing...)",
    "Select sagittal slicing plane",
    "Coronal slicing plane on/off (Shift: Texture slicing...)",
    "Select coronal slicing plane",
    "Gouraud shading (Shift: Render quality...)",
    "Wireframe (Shift: Render quality...)",
    "Pick vertex tool",
    "Select mesh tool",
    "Draw path tool",
    "Fill region tool",
};

} // namespace

CMainFrame* GetMainFrame()
{
    return g_pMainFrame;
}

// ---- CPaletteBar ------------------------------------------------------------------

CPaletteBar::CPaletteBar(const QString& title, QWidget* parent) : QToolBar(title, parent)
{
    setObjectName(title);
    setAllowedAreas(Qt::LeftToolBarArea | Qt::RightToolBarArea);
    setMovable(true);
    setFloatable(true);
    setContentsMargins(5, 4, 5, 4);
    m_pGrid = new QWidget(this);
    m_pLayout = new QGridLayout(m_pGrid);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    addWidget(m_pGrid);
}

void CPaletteBar::AddButton(QAction* action)
{
    auto* button = new QToolButton(m_pGrid);
    button->setDefaultAction(action);
    // A picture is all the button shows: a screen reader speaks its tip.
    button->setAccessibleName(action->toolTip());
    button->setFixedSize(28, 27);
    button->setIconSize(QSize(20, 19));
    button->setAutoRaise(true);
    m_buttons.push_back(button);
    Relayout();
}

void CPaletteBar::SetColumns(int n)
{
    m_nColumns = n < 1 ? 1 : n;
    Relayout();
    update();
    if (QMainWindow* frame = qobject_cast<QMainWindow*>(parentWidget()))
        frame->updateGeometry();
}

void CPaletteBar::Relayout()
{
    for (QToolButton* b : m_buttons)
        m_pLayout->removeWidget(b);
    // Button i wraps after itself when (i + 1) is a multiple of the column
    // count: it stands in row i / n, column i % n.
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_pLayout->addWidget(m_buttons[i], static_cast<int>(i) / m_nColumns, static_cast<int>(i) % m_nColumns);
    m_pGrid->adjustSize();
    adjustSize();
}

// ---- CMDIClientWnd -----------------------------------------------------------------

CMDIClientWnd::CMDIClientWnd(QWidget* parent) : QMdiArea(parent), m_picture(MakeBackgroundPicture())
{
    setObjectName(QStringLiteral("MDIClient"));
}

void CMDIClientWnd::SetBackgroundMode(int mode)
{
    m_nBackgroundMode = mode;
    viewport()->update();
}

void CMDIClientWnd::paintEvent(QPaintEvent* event)
{
    if (m_nBackgroundMode == 0) {
        QMdiArea::paintEvent(event);
        return;
    }
    if (m_nBackgroundMode == 2) {
        // The picture is drawn anew for the area's size and density, so that
        // it is not an enlarged copy of a smaller one.
        const qreal ratio = PictureRatio(viewport());
        if (m_picture.deviceIndependentSize().toSize() != viewport()->size() || m_picture.devicePixelRatio() != ratio)
            m_picture = MakeBackgroundPicture(viewport()->size(), ratio);
        QPainter p(viewport());
        p.drawImage(viewport()->rect(), m_picture);
    }
    // Any other mode draws nothing.
}

void CMDIClientWnd::resizeEvent(QResizeEvent* event)
{
    QMdiArea::resizeEvent(event);
    viewport()->update();
}

// ---- CMainFrame ----------------------------------------------------------------

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    g_pMainFrame = this;
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("Gyrolux"));
    // The settings come first, before the window is built and before any
    // document opens.
    LoadSettings();

    m_pCommands = new CCommandDispatcher([this] { return CommandRoute(); }, this);
    connect(m_pCommands, &CCommandDispatcher::CommandsEnded, this, &CMainFrame::RebuildPendingMenu);
    RegisterCommands();

    m_wndMDIClient = new CMDIClientWnd(this);
    m_wndMDIClient->SetBackgroundMode(m_nBackgroundMode);
    setCentralWidget(m_wndMDIClient);
    connect(m_wndMDIClient, &QMdiArea::subWindowActivated, this, [this] {
        RebuildMenu();
        m_pCommands->UpdateAll();
    });

    CreateBars();
    CreateStatusBar();
    RebuildMenu();

    // The number of colours of the screen, for the splash.
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_nScreenColours = (!screen || screen->depth() > 8) ? -1 : (1 << screen->depth());

    const bool scriptWillRun = g_strStartUpScript != kNoneSetting &&
                               !(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) &&
                               FileExists(g_strStartUpScript);
    CSplashWnd::ShowSplash(this, scriptWillRun ? 1000 : 2000);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(m_nTimer); });

    setAcceptDrops(true);
    SetStatusTextHandler([this](const std::string& text) { SetStatusText(text); });
    SetMessageBoxParent(this);
    // The shared services' commands reach the frame's setting members, its
    // repaint and the user's guide through their hooks.
    g_hookFrameSettingMembers.Set([this]() -> CFrameSettingMembers* { return this; });
    g_hookGlobalOptionsApplied.Set([this] { OnGlobalOptionsApplied(); });
    g_hookOpenUsersGuide.Set([] { OpenUsersGuideTopic(GetProgramFolder(), UsersGuideWelcomeTopic()); });
    m_pCommands->SetIdleUpdateInterval(250);
    SetStatusText("Ready");
    // The settings are written when they change (a command, a script, the
    // global options), not only when the frame goes.
    SaveSettingsIfChanged();
    connect(m_pCommands, &CCommandDispatcher::CommandsEnded, this, [this] { SaveSettingsIfChanged(); });
    m_settingsTimer.setInterval(2000);
    connect(&m_settingsTimer, &QTimer::timeout, this, [this] { SaveSettingsIfChanged(); });
    m_settingsTimer.start();
}

CMainFrame::~CMainFrame()
{
    if (!m_bDestroyed)
        OnDestroy();
    // The MDI area outlives this destructor's body (QWidget deletes it later)
    // and signals the closing of its child windows: none of that may reach
    // the frame, which by then is only a QWidget.
    if (m_wndMDIClient)
        m_wndMDIClient->disconnect(this);
    SetStatusTextHandler({});
    g_hookFrameSettingMembers.Reset();
    g_hookGlobalOptionsApplied.Reset();
    g_hookOpenUsersGuide.Reset();
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}

void CMainFrame::OnDestroy()
{
    m_bDestroyed = true;
    m_timer.stop();
    m_settingsTimer.stop();
    SaveSettings();
    if (CGyroluxApp* app = CGyroluxApp::Instance())
        if (!app->m_bRegistrationRun && !app->m_bHandedOver)
            app->SaveRecentFileList();
    GetAppProfile().Flush();
    ReportProfileProblems();
}

void CMainFrame::OnGlobalOptionsApplied()
{
    // The frame is invalidated and updated at once; a surface window redraws
    // itself once the surface module shows one.
    if (m_wndMDIClient) {
        m_wndMDIClient->SetBackgroundMode(m_nBackgroundMode);
        m_wndMDIClient->viewport()->repaint();
    }
    repaint();
}

void CMainFrame::LoadSettings()
{
    LoadSettingsFrom(GetAppProfile(), *this);
}

void CMainFrame::SaveSettings()
{
    SaveSettingsTo(GetAppProfile(), *this);
}

bool CMainFrame::SaveSettingsIfChanged()
{
    if (m_bDestroyed)
        return false;
    CMemoryProfileStore now;
    SaveSettingsTo(now, *this);
    CGyroluxApp* app = CGyroluxApp::Instance();
    const bool ownsRecentFiles = app && !app->m_bRegistrationRun && !app->m_bHandedOver;
    if (ownsRecentFiles)
        app->RecentFiles().WriteList(now);
    auto values = now.Values();
    if (values == m_lastWrittenSettings)
        return false;
    const bool first = m_lastWrittenSettings.empty();
    m_lastWrittenSettings = std::move(values);
    if (first)
        return false;  // what was just read: nothing changed yet
    SaveSettings();
    if (ownsRecentFiles)
        app->SaveRecentFileList();
    GetAppProfile().Flush();
    ReportProfileProblems();
    return true;
}

void CMainFrame::SetStatusText(std::string text)
{
    if (QThread::currentThread() != thread()) {
        QPointer<CMainFrame> self(this);
        QMetaObject::invokeMethod(this, [self, text] {
            if (self)
                self->SetStatusText(text);
        });
        return;
    }
    if (!m_pStatusPane)
        return;
    m_pStatusPane->setText(QString::fromStdString(text));
    m_pStatusPane->repaint();
}

std::string CMainFrame::GetStatusText() const
{
    return m_pStatusPane ? m_pStatusPane->text().toStdString() : std::string();
}

void CMainFrame::CreateBars()
{
    // 2. The tool bar.
    m_wndToolBar = new QToolBar(QStringLiteral("Standard"), this);
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_wndToolBar->setIconSize(QSize(20, 19));
    for (const BarEntry& e : kToolBar) {
        if (!e.id) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* a = m_pCommands->Action(e.id);
        a->setIcon(CommandIcon(e.id));
        a->setToolTip(QString::fromLatin1(e.prompt));
        if (a->statusTip().isEmpty())
            a->setStatusTip(QString::fromLatin1(e.prompt));
        m_wndToolBar->addAction(a);
    }
    // 3. The Toolbox.
    m_wndToolBox = new CPaletteBar(QStringLiteral("Toolbox"), this);
    for (const BarEntry& e : kToolBox) {
        QAction* a = m_pCommands->Action(e.id);
        a->setIcon(CommandIcon(e.id));
        a->setToolTip(QString::fromLatin1(e.prompt));
        a->setStatusTip(QString::fromLatin1(e.prompt));
        m_wndToolBox->AddButton(a);
    }
    // 4. The Meshbox (commands of the surface window).
    m_wndMeshBox = new CPaletteBar(QStringLiteral("Meshbox"), this);
    for (int i = 0; i < 16; ++i) {
        QAction* a = m_pCommands->Action(kMeshboxCommands[i]);
        a->setIcon(CommandIcon(kMeshboxCommands[i]));
        a->setToolTip(QString::fromLatin1(kMeshboxPrompts[i]));
        a->setStatusTip(QString::fromLatin1(kMeshboxPrompts[i]));
        m_wndMeshBox->AddButton(a);
    }
    // 6.-8. Docking: the tool bar anywhere, docked at the top; the Toolbox on
    // the left, the Meshbox on the right and hidden, both in two columns.
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    addToolBar(Qt::LeftToolBarArea, m_wndToolBox);
    m_wndToolBox->SetColumns(2);
    addToolBar(Qt::RightToolBarArea, m_wndMeshBox);
    m_wndMeshBox->SetColumns(2);
    m_wndMeshBox->hide();
}

void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new QStatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("StatusBar"));
    m_pStatusPane = new QLabel(m_wndStatusBar);
    m_pStatusPane->setObjectName(QStringLiteral("StatusPane0"));
    m_pStatusPane->setMinimumWidth(250);
    m_wndStatusBar->addWidget(m_pStatusPane, 1);
    setStatusBar(m_wndStatusBar);
}

void CMainFrame::RegisterCommands()
{
    CCommandDispatcher& c = *m_pCommands;
    // Actions with their menu texts and accelerators.
    c.Action(ID_FILE_NEW, QStringLiteral("&New..."), QKeySequence(QStringLiteral("Ctrl+N")));
    c.Action(ID_FILE_OPEN, QStringLiteral("&Open..."), QKeySequence(QStringLiteral("Ctrl+O")));
    c.Action(ID_FILE_SCRIPTS, QStringLiteral("Scripts..."));
    c.Action(ID_FILE_WIZARDS, QStringLiteral("Wizards..."));
    c.Action(ID_FILE_REGISTER_FILE_FORMAT, QStringLiteral("Register new file format..."));
    c.Action(ID_FILE_RENAME_DICOM, QStringLiteral("Re&name DICOM files..."));
    c.Action(ID_FILE_PRINT_SETUP, QStringLiteral("P&rint Setup..."));
    c.Action(ID_FILE_GLOBAL_OPTIONS, QStringLiteral("&Global Options..."));
    c.Action(ID_APP_EXIT, QStringLiteral("E&xit"));
    c.Action(ID_VIEW_TOOLBAR, QStringLiteral("&Toolbar"));
    c.Action(ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"));
    c.Action(ID_OPTIONS_LAYOUT, QStringLiteral("Layout..."));
    c.Action(ID_OPTIONS_FULLSCREEN, QStringLiteral("Full screen"), QKeySequence(QStringLiteral("Ctrl+F")));
    c.Action(ID_HELP_FINDER, QStringLiteral("User's Guide..."), QKeySequence(Qt::Key_F1));
    c.Action(ID_HELP_WEB_UPDATE, QStringLiteral("Automatic Web update..."));
    c.Action(ID_APP_ABOUT, QStringLiteral("&About Gyrolux..."));
    c.Action(ID_HELP_SYSTEM_INFO, QStringLiteral("System informations..."));
    c.Action(ID_VIEW_TOOLBOX, QStringLiteral("Tool &Box"));
    c.Action(ID_WINDOW_CASCADE, QStringLiteral("&Cascade"));
    c.Action(ID_WINDOW_TILE_HORZ, QStringLiteral("&Tile"));
    c.Action(ID_VIEW_MESHBOX, QStringLiteral("&Mesh Tool Box"));
    // Accelerators without a menu item work through the frame itself.
    QAction* leave = c.Action(ID_LEAVE_FULLSCREEN, QStringLiteral("Leave full screen"),
                              QKeySequence(QStringLiteral("Alt+Esc")));
    QAction* contextHelp = c.Action(ID_CONTEXT_HELP, QStringLiteral("Help"), QKeySequence(QStringLiteral("Shift+F1")));
    for (QAction* a : {leave, contextHelp, c.FindAction(ID_OPTIONS_FULLSCREEN), c.FindAction(ID_FILE_NEW),
                       c.FindAction(ID_FILE_OPEN), c.FindAction(ID_HELP_FINDER)}) {
        a->setShortcutContext(Qt::ApplicationShortcut);
        addAction(a);
    }

    // Handlers of the frame.
    OnCommand(ID_FILE_SCRIPTS, [this] { OnScripts(); });
    OnUpdate(ID_FILE_SCRIPTS, [this](CCmdUI& ui) { ui.Enable(static_cast<bool>(m_scriptsRunner)); });
    OnCommand(ID_OPTIONS_FULLSCREEN, [this] { OnFullScreen(); });
    OnUpdate(ID_OPTIONS_FULLSCREEN, [this](CCmdUI& ui) { ui.SetCheck(m_bFullScreen ? 1 : 0); });
    OnCommand(ID_LEAVE_FULLSCREEN, [this] { OnLeaveFullScreen(); });
    OnCommand(ID_FILE_WIZARDS, [this] { OnWizards(); });
    OnCommand(ID_HELP_FINDER, [] {
        OpenUsersGuideTopic(GetProgramFolder(), UsersGuideWelcomeTopic());
    });
    OnCommand(ID_CONTEXT_HELP, [] { QWhatsThis::enterWhatsThisMode(); });
    OnCommand(ID_WINDOW_CASCADE, [this] { m_wndMDIClient->cascadeSubWindows(); });
    OnUpdate(ID_WINDOW_CASCADE, [this](CCmdUI& ui) { ui.Enable(!ChildFrames().empty()); });
    OnCommand(ID_WINDOW_TILE_HORZ, [this] { m_wndMDIClient->tileSubWindows(); });
    OnUpdate(ID_WINDOW_TILE_HORZ, [this](CCmdUI& ui) { ui.Enable(!ChildFrames().empty()); });
    OnCommand(ID_VIEW_TOOLBAR, [this] { ToggleBar(m_wndToolBar); });
    OnUpdate(ID_VIEW_TOOLBAR, [this](CCmdUI& ui) { ui.SetCheck(m_wndToolBar && m_wndToolBar->isVisibleTo(this)); });
    OnCommand(ID_VIEW_STATUS_BAR, [this] {
        m_wndStatusBar->setVisible(!m_wndStatusBar->isVisibleTo(this));
    });
    OnUpdate(ID_VIEW_STATUS_BAR,
             [this](CCmdUI& ui) { ui.SetCheck(m_wndStatusBar && m_wndStatusBar->isVisibleTo(this)); });
}

void CMainFrame::FillRecentFiles(QMenu* menu)
{
    QAction* end = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("RecentFilesEnd"))
            end = a;
    if (!end)
        return;
    for (QAction* a : menu->actions())
        if (a->property("gyRecentFile").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    CGyroluxApp* app = CGyroluxApp::Instance();
    const std::vector<std::string> entries = app ? app->RecentFiles().Entries() : std::vector<std::string>();
    if (entries.empty()) {
        auto* none = new QAction(QStringLiteral("Recent File"), menu);
        none->setEnabled(false);
        none->setProperty("gyRecentFile", true);
        menu->insertAction(end, none);
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int id = ID_FILE_MRU_FILE1 + static_cast<int>(i);
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(entries[i])), menu);
        a->setObjectName(QString::number(id));
        a->setProperty("gyRecentFile", true);
        connect(a, &QAction::triggered, this, [this, id] { m_pCommands->Execute(id); });
        menu->insertAction(end, a);
    }
}

void CMainFrame::SetTemplateMenuBuilder(int templateId, MenuBuilder builder)
{
    m_menuBuilders[templateId] = std::move(builder);
    m_nShownMenu = -1;
    RebuildMenu();
}

void CMainFrame::RebuildMenu()
{
    // A command chosen from the menu may still run, its modal dialog waiting
    // in an event loop of its own while the menu's code is on the stack below
    // it: a new bar now would delete that menu under it (the old bar goes at
    // the next turn of the innermost loop). The bar is replaced when the
    // command ends.
    if ((m_pCommands && m_pCommands->IsExecuting()) || m_bMenuRebuildsHeld) {
        m_bMenuRebuildPending = true;
        return;
    }
    int want = IDR_MAINFRAME;
    unsigned kind = kMenuNoDocument;
    if (CMyMDIChildWnd* child = MDIGetActive()) {
        const int id = child->GetTemplateId();
        if (m_menuBuilders.count(id)) {
            want = id;
        } else if (id == IDR_GYROLUXTYPE || id == IDR_OPENGLTYPE) {
            want = id;
            kind = ActiveMenuKind();
        }
    }
    // The menu shown is told by its template and its document's kind.
    const int key = want * 64 + static_cast<int>(kind);
    if (key == m_nShownMenu)
        return;
    m_nShownMenu = key;
    QMenuBar* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("Menu%1").arg(want));
    if (want != IDR_MAINFRAME && m_menuBuilders.count(want))
        m_menuBuilders[want](bar, *m_pCommands);
    else
        BuildMenuBar(bar, kind);
    const bool visible = !m_bFullScreen;
    setMenuBar(bar); // deletes the old bar
    bar->setVisible(visible);
    m_pCommands->UpdateAll();
}

void CMainFrame::RebuildPendingMenu()
{
    if (!m_bMenuRebuildPending)
        return;
    m_bMenuRebuildPending = false;
    RebuildMenu();
}

void CMainFrame::HoldMenuRebuilds(bool hold)
{
    m_bMenuRebuildsHeld = hold;
    if (!hold)
        RebuildPendingMenu();
}

unsigned CMainFrame::ActiveMenuKind() const
{
    CMyMDIChildWnd* child = MDIGetActive();
    if (!child)
        return kMenuNoDocument;
    // The document of the frame's view (the 2D view or the surface window).
    CCmdTarget* view = child->GetActiveViewTarget();
    const CGyroluxDoc* doc = view ? dynamic_cast<const CGyroluxDoc*>(view->GetDocumentTarget()) : nullptr;
    if (!doc)
        return kMenuNoDocument;
    if (doc->IsFMR())
        return kMenuFMR;
    if (doc->IsVMR())
        return kMenuVMR;
    if (doc->IsAMR())
        return kMenuAMR;
    if (doc->m_strDataType.empty())
        return kMenuNoDocument;
    return kMenuImage;
}

void CMainFrame::AddRegisteredEntries(QMenu* menu, const std::string& title, unsigned kind)
{
    CCommandDispatcher& c = *m_pCommands;
    std::map<std::string, QMenu*> submenus;
    bool first = true;
    for (const GyMenuEntry& e : GyRegistry().MenuEntries(kind)) {
        if (e.menu != title)
            continue;
        if (first && !menu->isEmpty())
            menu->addSeparator();
        first = false;
        QMenu* target = menu;
        if (!e.submenu.empty()) {
            QMenu*& sub = submenus[e.submenu];
            if (!sub) {
                sub = menu->addMenu(QString::fromStdString(e.submenu));
                c.WatchMenu(sub);
            }
            target = sub;
        }
        if (e.id == 0)
            target->addSeparator();
        else
            target->addAction(c.Action(e.id, QString::fromStdString(e.text),
                                       QKeySequence(QString::fromStdString(e.shortcut))));
    }
}

void CMainFrame::BuildMenuBar(QMenuBar* bar, unsigned kind)
{
    CCommandDispatcher& c = *m_pCommands;
    const bool withDocument = kind != kMenuNoDocument;
    if (withDocument) {
        c.Action(ID_FILE_CLOSE, QStringLiteral("&Close"));
        c.Action(ID_FILE_SAVE, QStringLiteral("&Save"), QKeySequence(QStringLiteral("Ctrl+S")));
        c.Action(ID_FILE_SAVE_AS, QStringLiteral("Save &As..."));
        c.Action(ID_FILE_PRINT, QStringLiteral("&Print..."), QKeySequence(QStringLiteral("Ctrl+P")));
        c.Action(ID_FILE_PRINT_PREVIEW, QStringLiteral("Print Pre&view"));
    }
    auto addItems = [&c](QMenu* menu, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id)
                menu->addAction(c.Action(id));
            else
                menu->addSeparator();
        }
    };

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    addItems(file, {ID_FILE_NEW, ID_FILE_OPEN});
    if (withDocument)
        addItems(file, {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS});
    AddRegisteredEntries(file, "&File", kind);
    addItems(file, {0, ID_FILE_SCRIPTS, ID_FILE_WIZARDS, ID_FILE_REGISTER_FILE_FORMAT, ID_FILE_RENAME_DICOM, 0});
    if (withDocument)
        addItems(file, {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW});
    addItems(file, {ID_FILE_PRINT_SETUP, 0, ID_FILE_GLOBAL_OPTIONS});
    QAction* recentMarker = file->addSeparator();
    recentMarker->setObjectName(QStringLiteral("RecentFilesEnd"));
    file->addAction(c.Action(ID_APP_EXIT));
    connect(file, &QMenu::aboutToShow, this, [this, file] { FillRecentFiles(file); });
    c.WatchMenu(file);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    addItems(view, {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR});
    AddRegisteredEntries(view, "&View", kind);
    c.WatchMenu(view);

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    addItems(options, {ID_OPTIONS_LAYOUT, ID_OPTIONS_FULLSCREEN});
    AddRegisteredEntries(options, "&Options", kind);
    c.WatchMenu(options);

    // The other menus of the kind, in the order of the program's menu bar;
    // titles it does not know follow in the order they were registered.
    static const char* const kOrder[] = {"&Edit", "&Analysis", "&Tools", "&Meshes", "&EEG/MEG", "&Window"};
    std::vector<std::string> titles;
    const std::vector<std::string> registered = GyRegistry().MenuTitles(kind);
    for (const char* t : kOrder)
        if (std::find(registered.begin(), registered.end(), t) != registered.end())
            titles.emplace_back(t);
    for (const std::string& t : registered)
        if (std::find(titles.begin(), titles.end(), t) == titles.end() && t != "&File" && t != "&View" &&
            t != "&Options" && t != "&Help")
            titles.push_back(t);
    titles.erase(std::remove(titles.begin(), titles.end(), std::string("&Window")), titles.end());
    for (const std::string& t : titles) {
        QMenu* menu = bar->addMenu(QString::fromStdString(t));
        menu->setObjectName(QString::fromStdString(t).remove(QLatin1Char('&')) + QStringLiteral("Menu"));
        AddRegisteredEntries(menu, t, kind);
        c.WatchMenu(menu);
    }

    if (withDocument)
        AddWindowMenu(bar, kind);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    addItems(help, {ID_HELP_FINDER, ID_HELP_WEB_UPDATE, 0, ID_APP_ABOUT, ID_HELP_SYSTEM_INFO});
    AddRegisteredEntries(help, "&Help", kind);
    c.WatchMenu(help);
    FillRecentFiles(file);
}

void CMainFrame::AddWindowMenu(QMenuBar* bar, unsigned kind)
{
    CCommandDispatcher& c = *m_pCommands;
    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("WindowMenu"));
    window->addAction(c.Action(ID_WINDOW_CASCADE));
    window->addAction(c.Action(ID_WINDOW_TILE_HORZ));
    AddRegisteredEntries(window, "&Window", kind);
    QAction* listStart = window->addSeparator();
    listStart->setObjectName(QStringLiteral("WindowListStart"));
    connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window); });
    c.WatchMenu(window);
    FillWindowList(window);
}

std::vector<CMyMDIChildWnd*> CMainFrame::ChildFrames() const
{
    std::vector<CMyMDIChildWnd*> frames;
    if (!m_wndMDIClient)
        return frames;
    for (QMdiSubWindow* w : m_wndMDIClient->subWindowList(QMdiArea::CreationOrder))
        if (auto* child = qobject_cast<CMyMDIChildWnd*>(w))
            frames.push_back(child);
    return frames;
}

namespace {
// The document whose view the child frame holds (null: none).
CDocument* DocumentShownIn(const CMyMDIChildWnd* frame)
{
    const CDocManagerEx* manager = CDocManagerEx::Instance();
    QWidget* view = frame->GetActiveView();
    if (!manager || !view)
        return nullptr;
    for (CDocument* doc : manager->GetDocuments()) {
        const std::vector<QWidget*> views = doc->GetViews();
        if (std::find(views.begin(), views.end(), view) != views.end())
            return doc;
    }
    return nullptr;
}
}  // namespace

void CMainFrame::FillWindowList(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->property("gyWindowListEntry").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    const std::vector<CMyMDIChildWnd*> frames = ChildFrames();
    CMyMDIChildWnd* active = MDIGetActive();
    // Nine windows at most, numbered as their mnemonics, like every MDI frame.
    const std::size_t shown = std::min<std::size_t>(frames.size(), 9);
    for (std::size_t i = 0; i < shown; ++i) {
        QPointer<CMyMDIChildWnd> frame(frames[i]);
        QString title = frame->windowTitle().replace(QStringLiteral("[*]"), QString());
        // Two windows of two files of one name are told apart by folder.
        if (CDocument* doc = DocumentShownIn(frame))
            title = QString::fromStdString(doc->NameAmongOpenDocuments(title.toStdString()));
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title), menu);
        a->setObjectName(QString::number(ID_WINDOW_FIRST_CHILD + static_cast<int>(i)));
        a->setProperty("gyWindowListEntry", true);
        a->setCheckable(true);
        a->setChecked(frames[i] == active);
        connect(a, &QAction::triggered, this, [this, frame] {
            if (!frame)
                return;
            if (frame->isMinimized())
                frame->showNormal();
            m_wndMDIClient->setActiveSubWindow(frame);
        });
        menu->addAction(a);
    }
}

bool CMainFrame::ExecuteCommand(int id)
{
    if (CCmdTarget::ExecuteCommand(id))
        return true;
    return GyRegistry().ExecuteProgramCommand(id);
}

bool CMainFrame::UpdateCommand(CCmdUI& ui)
{
    if (CCmdTarget::UpdateCommand(ui))
        return true;
    return GyRegistry().UpdateProgramCommand(ui);
}

bool CMainFrame::HasCommandHandler(int id) const
{
    return CCmdTarget::HasCommandHandler(id) || GyRegistry().HasProgramCommand(id);
}

CMyMDIChildWnd* CMainFrame::MDIGetActive() const
{
    if (!m_wndMDIClient)
        return nullptr;
    // The window the user left current, also while another program's window
    // is the active one (as when that program calls this one over the bus):
    // the area's active window is none then.
    return qobject_cast<CMyMDIChildWnd*>(m_wndMDIClient->currentSubWindow());
}

CMyMDIChildWnd* CMainFrame::AddChildFrame(QWidget* view, int templateId, const QString& title)
{
    auto* child = new CMyMDIChildWnd(view, templateId);
    if (!title.isEmpty())
        child->setWindowTitle(title);
    m_wndMDIClient->addSubWindow(child);
    child->show();
    m_wndMDIClient->setActiveSubWindow(child);
    return child;
}

std::vector<CCmdTarget*> CMainFrame::CommandRoute() const
{
    CCmdTarget* view = nullptr;
    CCmdTarget* doc = nullptr;
    CMyMDIChildWnd* child = MDIGetActive();
    if (child) {
        view = child->GetActiveViewTarget();
        if (view)
            doc = view->GetDocumentTarget();
    }
    return {view, doc, child, const_cast<CMainFrame*>(this), m_pAppTarget};
}

void CMainFrame::SetScriptsDialogRunner(std::function<void()> runner)
{
    m_scriptsRunner = std::move(runner);
}

void CMainFrame::OnScripts()
{
    if (!m_scriptsRunner)
        return;
    m_scriptsRunner();
    if (g_nScriptErrorLine >= 0 && !g_strScriptFileName.empty()) {
        activateWindow();
        setFocus();
        SetTimer(1, 100);
    }
}

void CMainFrame::SetTimer(unsigned id, int milliseconds)
{
    m_nTimer = id;
    m_timer.start(milliseconds);
}

bool CMainFrame::IsTimerActive() const
{
    return m_timer.isActive();
}

void CMainFrame::OnTimer(unsigned id)
{
    // Both timers are one-shot: stop the one last started.
    m_timer.stop();
    if (id == 1)
        OnScripts();
    else if (id == 2)
        SaveSettingsAndExit();
}

void CMainFrame::ToggleBar(QToolBar* bar)
{
    if (!bar)
        return;
    bar->setVisible(!bar->isVisibleTo(this));
    bar->update();
}

void CMainFrame::OnFullScreen()
{
    if (m_bFullScreen) {
        OnLeaveFullScreen();
        return;
    }
    m_bMeshBoxWasVisible = m_wndMeshBox->isVisibleTo(this);
    m_bToolBoxWasVisible = m_wndToolBox->isVisibleTo(this);
    m_bToolBarWasVisible = m_wndToolBar->isVisibleTo(this);
    m_bStatusBarWasVisible = m_wndStatusBar->isVisibleTo(this);
    if (m_bMeshBoxWasVisible)
        m_wndMeshBox->hide();
    if (m_bToolBoxWasVisible)
        m_wndToolBox->hide();
    if (m_bToolBarWasVisible)
        m_wndToolBar->hide();
    if (m_bStatusBarWasVisible)
        m_wndStatusBar->hide();
    m_bWasZoomed = isMaximized() ? 1 : 0;
    // Caption and menu lie outside the screen.
    if (menuBar())
        menuBar()->hide();
    m_bFullScreen = 1;
    showFullScreen();
}

void CMainFrame::OnLeaveFullScreen()
{
    if (!m_bFullScreen)
        return;
    m_bFullScreen = 0;
    if (menuBar())
        menuBar()->show();
    if (m_bMeshBoxWasVisible)
        m_wndMeshBox->show();
    if (m_bToolBoxWasVisible)
        m_wndToolBox->show();
    if (m_bToolBarWasVisible)
        m_wndToolBar->show();
    if (m_bStatusBarWasVisible)
        m_wndStatusBar->show();
    if (m_bWasZoomed)
        showMaximized();
    else
        showNormal();
}

void CMainFrame::OnWizards()
{
    const QString folder = QString::fromStdString(GetProgramFolder());
    const QStringList candidates = {folder + QStringLiteral("Wizards/CreateProjectWizard"),
                                    folder + QStringLiteral("CreateProjectWizard")};
    for (const QString& program : candidates) {
        if (QProcess::startDetached(program, {}, QString::fromStdString(GetProgramFolder())))
            return;
    }
    GyMessageBox("Launching Wizard failed!");
}

bool CMainFrame::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The first OpenGL view (the surface window) makes the window system give
    // the frame a new native window, which comes up above every other window
    // of the program: without a window manager a modal dialog then sits
    // hidden behind the frame that it blocks, and the program seems to hang.
    // The windows the frame owns also lose it as their owner in the window
    // system (a window manager keeps an owned window above its owner, so the
    // 3D volume tools went behind the frame at its next click). Once the new
    // window is there, they are the frame's again and on top.
    if (event->type() == QEvent::WinIdChange)
        QTimer::singleShot(0, this, [this] {
            KeepOwnedWindowsOwned();
            if (isVisible())
                RaiseOwnedWindows();
        });
    return handled;
}

namespace {

// Whether the window belongs to the frame: its parent chain reaches it.
bool OwnedBy(const QWidget* frame, const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->window()->parentWidget())
        if (p->window() == frame)
            return true;
    return false;
}

}  // namespace

void CMainFrame::KeepOwnedWindowsOwned()
{
    QWindow* own = windowHandle();
    if (!own)
        return;
    // Showing a window anew may close others (a tool tip, a pop-up).
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->parentWidget() == this)
            windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows) {
        if (!w || !w->windowHandle() || w->windowHandle()->transientParent() == own)
            continue;
        w->windowHandle()->setTransientParent(own);
        // The window system learns a window's owner when the window is shown:
        // a shown tool or plot window is shown anew where it stands (a modal
        // dialog is not, which would end it; it keeps the frame blocked).
        if (w->isVisible() && !w->isModal() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) {
            const QPoint at = w->pos();
            w->hide();
            w->move(at);
            w->show();
        }
    }
}

void CMainFrame::RaiseOwnedWindows()
{
    QWidget* const modal = QApplication::activeModalWidget();
    std::vector<QWidget*> outerModal;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w == this || w == modal || !w->isVisible() || type == Qt::Popup || type == Qt::ToolTip ||
            type == Qt::Desktop)
            continue;
        if (w->isModal())
            outerModal.push_back(w);
        else if (OwnedBy(this, w))
            w->raise();
    }
    // A modal dialog blocks the frame whoever its parent is: the ones that
    // opened the active one come next, the active one last.
    for (QWidget* w : outerModal)
        w->raise();
    if (modal && modal != this && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    CGyroluxApp* app = CGyroluxApp::Instance();
    CDocManagerEx* manager = app ? app->GetDocManager() : nullptr;
    if (manager && !manager->SaveAllModified()) {
        event->ignore();
        return;
    }
    // What the program holds beside the documents (the script editor's text).
    std::vector<UnsavedWork> program;
    GyRegistry().CollectProgramUnsavedWork(program);
    if (!AskToSaveUnsavedWork(program)) {
        event->ignore();
        return;
    }
    if (manager)
        manager->CloseAllDocuments(false);
    if (m_bFullScreen)
        OnLeaveFullScreen();
    CSplashWnd::HideSplash();
    OnDestroy();
    event->accept();
    emit Closed();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    CGyroluxApp* app = CGyroluxApp::Instance();
    if (!app)
        return;
    activateWindow();
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            app->OpenDocumentFile(url.toLocalFile().toStdString());
    event->acceptProposedAction();
}

#include "moc_MainFrame.cpp"
