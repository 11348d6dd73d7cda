#include "surface/window/SurfaceModule.h"

#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceHooks.h"
#include "surface/window/OpenGLView.h"
#include "volume/tools/3DPropertyFrame.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>

namespace {

CMultiDocTemplate* SmdSurfaceTemplate()
{
    CDocManagerEx* manager = CDocManagerEx::Instance();
    if (!manager)
        return nullptr;
    for (CMultiDocTemplate* t : manager->GetTemplates())
        if (t && t->GetResourceID() == static_cast<unsigned>(IDR_OPENGLTYPE))
            return t;
    return nullptr;
}

COpenGLView* SmdFirstSurfaceView(CGyroluxDoc& doc, bool last)
{
    COpenGLView* found = nullptr;
    for (QWidget* view : doc.GetViews())
        if (auto* v = qobject_cast<COpenGLView*>(view)) {
            found = v;
            if (!last)
                break;
        }
    return found;
}

void SmdActivate(COpenGLView* view)
{
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            if (QMdiArea* area = sub->mdiArea())
                area->setActiveSubWindow(sub);
            return;
        }
}

// Whether a window of the program is on screen, so that a new surface window
// in its MDI area would be drawn.
bool SmdProgramWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<QMdiArea*>())
            return true;
    return false;
}

}  // namespace

std::string SurfaceWindowUnavailableReason()
{
    static const std::string reason = [] {
        const std::string platform = "(platform \"" + QGuiApplication::platformName().toStdString() + "\")";
        // The surface window is an OpenGL widget: the platform composes its
        // picture into the window (the widgets' own rendering) and must offer
        // OpenGL. The offscreen platform offers neither to widgets, also where
        // it makes OpenGL contexts through a display server it finds (DISPLAY
        // set): there the widget would stay without a picture and the program
        // would crash when it ends.
        const QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
        if (!integration || !integration->hasCapability(QPlatformIntegration::RhiBasedRendering) ||
            !integration->hasCapability(QPlatformIntegration::OpenGL))
            return "ERROR: The surface window can not be opened: this display " + platform +
                   " can not show OpenGL windows.";
        QOpenGLContext context;
        bool usable = context.create();
        if (usable) {
            QOffscreenSurface surface;
            surface.setFormat(context.format());
            surface.create();
            usable = surface.isValid() && context.makeCurrent(&surface);
            if (usable)
                context.doneCurrent();
        }
        if (usable)
            return std::string();
        return "ERROR: The surface window can not be opened: no OpenGL context can be made on this display " +
               platform + ".";
    }();
    return reason;
}

COpenGLView* SwitchToSurfaceModule(CGyroluxDoc& doc)
{
    COpenGLView* view = nullptr;
    if (!doc.m_bSurfaceWindowLinked && SmdProgramWindowShown()) {
        // A surface window drawn without a context takes the program down
        // with it (the window system's compositing of its picture fails).
        const std::string reason = SurfaceWindowUnavailableReason();
        if (!reason.empty()) {
            GyMessageBox(reason, MB_OK | MB_ICONERROR);
            return nullptr;
        }
    }
    if (doc.m_bSurfaceWindowLinked) {
        view = SmdFirstSurfaceView(doc, false);
        SmdActivate(view);
    } else {
        ReturnMemoryOfClosedSurfaceWindows();
        CMultiDocTemplate* t = SmdSurfaceTemplate();
        QWidget* frame = t ? t->CreateNewFrame(&doc) : nullptr;
        if (!frame)
            return nullptr;
        frame->show();
        view = SmdFirstSurfaceView(doc, true);
        if (!view)
            return nullptr;
        doc.m_bSurfaceWindowLinked = 1;
        doc.m_pSurfaceView = view;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame))
            sub->showMaximized();
        g_hookShowMeshBox(true);
    }
    Hide3DVolumeTools(doc);
    return view;
}

QWidget* CreateSurfaceView(CDocument* pDoc)
{
    return new COpenGLView(AsGyroluxDoc(pDoc));
}
