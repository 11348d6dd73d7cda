#include "surface/window/OpenGLView.h"

#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "platform/AviFile.h"
#include "platform/HeapTrim.h"
#include "platform/StatusText.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceHooks.h"
#include "surface/eeg/EegCommands.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/window/OutlineFont.h"
#include "surface/window/SurfaceScene.h"
#include "view2d/display/ContrastBrightness.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QSurfaceFormat OglFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setSwapBehavior(g_bOpenGLDoubleBuffering ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::SingleBuffer);
    return format;
}

// Set when a surface window has closed since the last look at the memory.
bool g_bSurfaceWindowClosed = false;
// The free heap goes back once the process has grown by 8 MB over its size
// at the first look after the last time (which holds what a window's buffers
// took, which the allocator keeps for the next window): the remnants of the
// windows closed since have added up.
HeapGrowthWatch g_surfaceHeapWatch(8 * 1024);

// The angle rounded to an integer and taken modulo 360 (keeping its sign).
float OglRoundAngle(float angle)
{
    return static_cast<float>(static_cast<int>(std::floor(angle + 0.5f)) % 360);
}

}  // namespace

COpenGLView::COpenGLView(CGyroluxDoc* pDoc, QWidget* parent) : QOpenGLWidget(parent), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("COpenGLView"));
    setFormat(OglFormat());
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 64);
    m_bHasDocument = pDoc ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        m_afHomeTranslation[i] = m_afTranslation[i];
        m_afHomeRotation[i] = m_afRotation[i];
    }
    if (m_bTrackball)
        ApplyTrackballOrientationRule(*this);
    m_dwCreateTime = SurfaceTimeMs();
    m_drawSlicingPlanes = [this](SurfaceModel&, SurfaceMesh& mesh) { DrawTextureSlicingPlanes(*this, mesh); };

    OnCommand(ID_SURFACE_ANIMATE, [this] { OnAnimate(); });
    OnUpdate(ID_SURFACE_ANIMATE, [this](CCmdUI& ui) { ui.SetCheck(m_bAnimate ? 1 : 0); });
    OnCommand(ID_SURFACE_TRACKBALL_NAVIGATION, [this] { OnTrackballNavigation(); });
    OnUpdate(ID_SURFACE_TRACKBALL_NAVIGATION, [this](CCmdUI& ui) { ui.SetCheck(m_bTrackball ? 1 : 0); });
    OnCommand(ID_SURFACE_VIEWPOINT_SETTINGS, [this] { OnViewpointSettings(); });
    OnUpdate(ID_SURFACE_VIEWPOINT_SETTINGS,
             [](CCmdUI& ui) { ui.Enable(g_hookRunViewpointSettingsDialog.IsSet()); });
    RegisterSteeringCommands();
    SetUpEegWindow(*this);
}

COpenGLView::~COpenGLView()
{
    // A movie being recorded keeps the frames so far.
    if (m_pAviFile && m_pAviFile->IsOpen()) {
        std::string message;
        m_pAviFile->Close(message);
    }
    // The widget destroys its context after this: what the context holds is
    // freed here, and the signal must not reach the window half destroyed.
    QObject::disconnect(m_contextGone);
    ReleaseContextResources();
    // The document forgets its window: a later caller finds no window rather
    // than a dangling one.
    if (m_pDoc && m_pDoc->m_pSurfaceView == this) {
        m_pDoc->m_bSurfaceWindowLinked = 0;
        m_pDoc->m_pSurfaceView = nullptr;
    }
    if (!m_pDoc || !m_pDoc->m_bSurfaceWindowLinked)
        g_hookShowMeshBox(false);
    // The widget frees its context and framebuffers after this: their memory
    // goes back once they are gone.
    g_bSurfaceWindowClosed = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &ReturnMemoryOfClosedSurfaceWindows);
}

CGyroluxDoc* COpenGLView::GetDocument() const
{
    return m_pDoc.data();
}

CCmdTarget* COpenGLView::GetDocumentTarget() const
{
    return m_pDoc.data();
}

void COpenGLView::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    if (m_bCreated)
        return;
    m_bCreated = true;
    if (QWidget* frame = parentWidget())
        m_strTitle = frame->windowTitle().toStdString();
    if (m_bAnimate)
        m_dwLastFrameTime = m_dwCreateTime;
    // Without a usable context the window shows why and the program goes on.
    QTimer::singleShot(0, this, [this] {
        if (!context() || !context()->isValid())
            ShowContextError();
    });
}

void COpenGLView::ShowContextError()
{
    SetError(4);
    if (!m_pErrorLabel) {
        m_pErrorLabel = new QLabel(this);
        m_pErrorLabel->setObjectName(QStringLiteral("SurfaceGLError"));
        m_pErrorLabel->setAlignment(Qt::AlignCenter);
        m_pErrorLabel->setAutoFillBackground(true);
    }
    m_pErrorLabel->setText(QString::fromStdString(m_pszLastError));
    m_pErrorLabel->setGeometry(rect());
    m_pErrorLabel->show();
}

void COpenGLView::initializeGL()
{
    if (!context() || !context()->isValid()) {
        ShowContextError();
        return;
    }
    // The widget makes a new context whenever the window is reparented (into
    // the MDI area, for one) and runs this again in it: what each context is
    // given here is freed when that context goes.
    QObject::disconnect(m_contextGone);
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { ReleaseContextResources(); },
                            Qt::DirectConnection);
    m_nOutlineFontBase = CreateOutlineFontLists("Ariel");
    m_nBitmapFontBase = CreateBitmapFontLists("Ariel");
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    for (int i = 0; i < 3; ++i) {
        m_afHomeTranslation[i] = m_afTranslation[i];
        m_afHomeRotation[i] = m_afRotation[i];
    }
    if (m_bTrackball)
        ApplyTrackballOrientationRule(*this);
    m_bGLReady = true;
}

void COpenGLView::ReleaseContextResources()
{
    if (!context() || !context()->isValid())
        return;
    makeCurrent();
    DeleteFontLists(m_nOutlineFontBase);
    DeleteFontLists(m_nBitmapFontBase);
    m_nOutlineFontBase = 0;
    m_nBitmapFontBase = 0;
    for (int i = 0; i < m_nMeshes && i < static_cast<int>(m_pMeshes.size()); ++i) {
        SurfaceMesh& mesh = m_pMeshes[static_cast<std::size_t>(i)];
        if (mesh.DisplayListExists)
            glDeleteLists(mesh.DisplayList, 1);
        mesh.DisplayListExists = 0;
        mesh.DisplayListCompiled = 0;
    }
    m_accumulator.Release();
    doneCurrent();
    // Until the next context is set up nothing is drawn or compiled.
    m_bGLReady = false;
}

void COpenGLView::resizeGL(int w, int h)
{
    m_Trackball.SetWindowSize(static_cast<float>(w), static_cast<float>(h));
    if (m_pErrorLabel)
        m_pErrorLabel->setGeometry(rect());
    if (w <= 0 || h <= 0)
        return;
    m_nViewWidth = w;
    m_nViewHeight = h;
    m_dAspect = static_cast<double>(w) / static_cast<double>(h);
    m_projection = SurfaceProjection(*this, m_dAspect);
}

void COpenGLView::paintGL()
{
    if (!m_bGLReady) {
        SetError(5);
        return;
    }
    const bool recordedAhead = std::exchange(m_bFrameRecordedAhead, false);
    // 2. Animation: frames keep coming, at least 35 ms apart.
    if (m_bAnimate) {
        m_dwFrameTime = SurfaceTimeMs();
        const std::int64_t since = m_dwFrameTime - m_dwLastFrameTime;
        if (since < 35) {
            QTimer::singleShot(static_cast<int>(35 - since), this, [this] { update(); });
            return;
        }
        QTimer::singleShot(0, this, [this] { update(); });
        IntegrateMotion(*this);
        m_bAntialias = 0;
    } else {
        for (float& v : m_afVelocity)
            v = 0.0f;
    }
    // Turning on its own, every paint is a new picture.
    const bool repeat = recordedAhead && !m_bAnimate;
    const std::int32_t recordPath = m_bRecordPath;
    if (repeat)
        m_bRecordPath = 0;
    CopyFromDocument();
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, static_cast<int>(m_nViewWidth * ratio), static_cast<int>(m_nViewHeight * ratio));
    glMatrixMode(GL_PROJECTION);
    LoadGlMatrix(m_projection.data());
    glMatrixMode(GL_MODELVIEW);
    const std::string title = DrawSurfaceFrame(*this, defaultFramebufferObject(), m_accumulator);
    if (g_bOpenGLDoubleBuffering)
        glFinish();
    else
        glFlush();
    if (repeat)
        m_bRecordPath = recordPath;
    else if (m_bRecordMovie) {
        m_bPainting = true;
        RecordMovieFrame();
        m_bPainting = false;
    }
    // The frame rate stands in the title while the window animates; the
    // first frame after the animation ended (however it ended: a movie, a
    // tool, the Animate command) gives the title back.
    if (QWidget* frame = parentWidget()) {
        if (!title.empty()) {
            frame->setWindowTitle(QString::fromStdString(title));
            m_bFrameRateInTitle = true;
        } else if (!m_bAnimate && m_bFrameRateInTitle) {
            frame->setWindowTitle(QString::fromStdString(m_strTitle));
            m_bFrameRateInTitle = false;
        }
    }
    m_dwLastFrameTime = m_dwFrameTime;
}

void COpenGLView::CopyFromDocument()
{
    m_a3DLabels.clear();
    if (!m_pDoc)
        return;
    const CGyroluxDoc& doc = *m_pDoc;
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(doc.m_nTextLabels, 0)),
                                    doc.m_astrTextLabels.size(), doc.m_anTextLabelPoints.size() / 7});
    for (std::size_t i = 0; i < n; ++i) {
        const int* p = &doc.m_anTextLabelPoints[7 * i];
        if (p[0] != 2)
            continue;
        Surface3DLabel l;
        l.xpos = static_cast<float>(p[1]);
        l.ypos = static_cast<float>(p[2]);
        l.zpos = static_cast<float>(p[3]);
        l.seedX = static_cast<float>(p[4]);
        l.seedY = static_cast<float>(p[5]);
        l.seedZ = static_cast<float>(p[6]);
        l.text = doc.m_astrTextLabels[i];
        m_a3DLabels.push_back(std::move(l));
    }
    gy::OverlayColors colors;
    gy::OverlayColorsFromDisplayLUT(doc.m_OverlayLUT, colors);
    for (int i = 0; i < kOverlayColors; ++i) {
        m_OverlayColors[0][i] = colors.r[i];
        m_OverlayColors[1][i] = colors.g[i];
        m_OverlayColors[2][i] = colors.b[i];
    }
}

void COpenGLView::Redraw()
{
    const int recorded = m_bRecordMovie && m_pAviFile ? m_pAviFile->FrameCount() : -1;
    m_bFrameRecordedAhead = false;
    repaint();
    // While a movie is recorded every redraw is a frame, also when the window
    // system holds back the repaint (repeated redraws from one script call):
    // the picture is then drawn at once into the window's framebuffer, and
    // the paint held back only shows it. The repaint has marked the window
    // for that paint already; asking for another would draw, and record, the
    // picture a second time whenever the two do not fall together.
    if (recorded >= 0 && m_bRecordMovie && m_pAviFile && m_pAviFile->FrameCount() == recorded && m_bGLReady) {
        grabFramebuffer();
        m_bFrameRecordedAhead = true;
    }
    setFocus();
}

void COpenGLView::RefreshMesh()
{
    SurfaceMesh* mesh = CurrentMesh();
    if (mesh && mesh->DisplayListExists) {
        if (m_bGLReady) {
            makeCurrent();
            glDeleteLists(mesh->DisplayList, 1);
            doneCurrent();
        }
        mesh->DisplayListExists = 0;
        mesh->DisplayListCompiled = 0;
    }
    Redraw();
}

void COpenGLView::FreeAllMeshes()
{
    const bool current = m_bGLReady;
    if (current)
        makeCurrent();
    SurfaceModel::FreeAllMeshes([current](std::uint32_t list) {
        if (current)
            glDeleteLists(list, 1);
    });
    if (current)
        doneCurrent();
}

void COpenGLView::UpdateProjection()
{
    m_projection = SurfaceProjection(*this, m_dAspect);
}

void COpenGLView::ApplyViewpoint()
{
    UpdateProjection();
    if (m_bTrackball)
        ApplyTrackballOrientationRule(*this);
}

void COpenGLView::OnAnimate()
{
    if (m_bAnimate) {
        m_bAnimate = 0;
        if (QWidget* frame = parentWidget())
            frame->setWindowTitle(QString::fromStdString(m_strTitle));
        m_bFrameRateInTitle = false;
        return;
    }
    m_bAnimate = 1;
    m_dwLastFrameTime = SurfaceTimeMs();
    repaint();
}

void COpenGLView::OnTrackballNavigation()
{
    m_bTrackball = 0;
    for (float& a : m_afRotation)
        a = std::floor(a + 0.5f);
    g_bVirtualTrackBallNavigation = 0;
}

void COpenGLView::OnViewpointSettings()
{
    for (float& a : m_afRotation)
        a = OglRoundAngle(a);
    if (!g_hookRunViewpointSettingsDialog.IsSet())
        return;
    const int trackball = m_bTrackball;
    const int animate = m_bAnimate;
    m_bAnimate = 0;
    m_bTrackball = 0;
    g_hookRunViewpointSettingsDialog(*this);
    m_bTrackball = trackball;
    m_bAnimate = animate;
    if (m_bTrackball)
        ApplyTrackballOrientationRule(*this);
}

SurfaceKey COpenGLView::KeyOf(int qtKey, bool keypad)
{
    switch (qtKey) {
    case Qt::Key_Clear:
        return SurfaceKey::Clear;
    case Qt::Key_PageUp:
        return SurfaceKey::PageUp;
    case Qt::Key_PageDown:
        return SurfaceKey::PageDown;
    case Qt::Key_Minus:
        return keypad ? SurfaceKey::PageUp : SurfaceKey::Other;
    case Qt::Key_Plus:
        return keypad ? SurfaceKey::PageDown : SurfaceKey::Other;
    case Qt::Key_Home:
        return SurfaceKey::Home;
    case Qt::Key_Left:
        return SurfaceKey::Left;
    case Qt::Key_Right:
        return SurfaceKey::Right;
    case Qt::Key_Up:
        return SurfaceKey::Up;
    case Qt::Key_Down:
        return SurfaceKey::Down;
    case Qt::Key_A:
        return SurfaceKey::A;
    case Qt::Key_M:
        return SurfaceKey::M;
    case Qt::Key_R:
        return SurfaceKey::R;
    case Qt::Key_P:
        return SurfaceKey::P;
    case Qt::Key_U:
        return SurfaceKey::U;
    case Qt::Key_V:
        return SurfaceKey::V;
    case Qt::Key_X:
        return SurfaceKey::X;
    case Qt::Key_Y:
        return SurfaceKey::Y;
    case Qt::Key_Z:
        return SurfaceKey::Z;
    default:
        return SurfaceKey::Other;
    }
}

void COpenGLView::keyPressEvent(QKeyEvent* event)
{
    const SurfaceKey key = KeyOf(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0);
    if (key == SurfaceKey::Other) {
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    const SurfaceKeyResult r = HandleSurfaceKey(*this, key, (event->modifiers() & Qt::ShiftModifier) != 0);
    if (r.focusMarkedDipole)
        g_hookFocusMarkedDipole(*this);
    if (!r.statusText.empty())
        GySetStatusText(r.statusText);
    if (r.updateProjection)
        UpdateProjection();
    if (r.applyViewpoint)
        ApplyViewpoint();
    for (int i = 0; i < r.refreshMesh; ++i)
        RefreshMesh();
    if (r.invalidate)
        repaint();
    if (r.redraw)
        Redraw();
    if (r.viewpointSettings)
        OnViewpointSettings();
}

COpenGLView* SurfaceViewOf(CGyroluxDoc& doc)
{
    if (!doc.m_bSurfaceWindowLinked)
        return nullptr;
    return doc.m_pSurfaceView;
}

void ReturnMemoryOfClosedSurfaceWindows()
{
    if (!std::exchange(g_bSurfaceWindowClosed, false))
        return;
    if (g_surfaceHeapWatch.Due(ResidentMemoryKb()))
        ReturnFreedHeapMemory();
}

#include "moc_OpenGLView.cpp"
