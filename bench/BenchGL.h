#pragma once
// The OpenGL benchmarks' set-up: the program's application (QtBenchMain.cpp),
// then an offscreen surface with a compatibility-profile 2.1 context and a
// depth framebuffer of the benchmark's size, made current. Without a display
// the benchmarks skip.

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <cstdlib>
#include <memory>

namespace gybench {

// True when there is a display and the program's application (llvmpipe on 2
// threads unless set); false without a display.
inline bool HaveGLDisplay()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return false;
    setenv("LP_NUM_THREADS", "2", 0);
    return QGuiApplication::instance() != nullptr;
}

struct GLBenchContext {
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;

    // The context, current, with a framebuffer of width x height; false when
    // no context could be made.
    bool Create(int width, int height)
    {
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        format.setDepthBufferSize(24);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::Depth);
        return true;
    }
};

} // namespace gybench
