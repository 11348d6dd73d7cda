#pragma once
// The program of the scripted benchmarks (bench_qt): a hidden main window
// with an MDI area and the document manager with the 2D view's and the
// surface window's templates, through which documents are opened as a
// script's OpenDocument opens them.

#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "scripting/ScriptingRegistration.h"
#include "scripting/automation/AutomationObjects.h"
#include "surface/window/SurfaceModule.h"
#include "view2d/GyroluxView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace gybench {

// The program as far as a scripted pipeline needs it: a hidden main window with an
// MDI area, the document manager with the 2D view's template and the surface
// window's.
class BenchProgram {
public:
    BenchProgram()
    {
        RegisterDocument();
        RegisterScripting();
        m_window.setCentralWidget(m_area);
        QMdiArea* mdi = m_area;
        const auto frame = [mdi](CDocument*, QWidget* view, CMultiDocTemplate*) -> QWidget* {
            auto* sub = new QMdiSubWindow;
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->setWidget(view);
            mdi->addSubWindow(sub);
            return sub;
        };
        m_manager.AddDocTemplate(new CMultiDocTemplate(
            127, "Gyrolux\nGyrolux\nGyrolux\nGyrolux Files (*.bmp)\n.bmp\nGyrolux.Document\nGyrolux Document",
            [](CDocument* doc) -> QWidget* {
                auto* view = new CGyroluxView;
                view->SetDocument(AsGyroluxDoc(doc));
                return view;
            },
            frame));
        m_manager.AddDocTemplate(new CMultiDocTemplate(IDR_OPENGLTYPE, "OpenGL\nGyrolux\n\n\n\n\n", CreateSurfaceView, frame));
        QMainWindow* w = &m_window;
        g_hookAutomationMainWindow.Set([w]() -> QMainWindow* { return w; });
    }
    ~BenchProgram()
    {
        g_hookAutomationMainWindow.Reset();
        CloseAll();
    }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    CDocManagerEx& Manager() { return m_manager; }
    // Shows the main window at the given size: its windows then draw (on a
    // platform with a window system).
    void Show(int width, int height)
    {
        m_window.resize(width, height);
        m_window.show();
    }
    void CloseAll()
    {
        m_manager.CloseAllDocuments(true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QMainWindow m_window;
    QMdiArea* m_area = new QMdiArea;
    CDocManagerEx m_manager;
};

}  // namespace gybench
