#include "volume/tools/3DPropertyFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "platform/ScreenPlacement.h"
#include "document/GyroluxDoc.h"
#include "view2d/GyroluxView.h"
#include "volume/tools/3DPropertySheet.h"

C3DPropertyFrame::C3DPropertyFrame(QWidget* pParent) : QWidget(pParent, Qt::Tool)
{
    setObjectName(QStringLiteral("3DPropertyFrame"));
    setWindowTitle(QStringLiteral("3D Volume Tools"));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

C3DPropertyFrame::~C3DPropertyFrame() = default;

bool C3DPropertyFrame::OnCreate()
{
    auto* sheet = new C3DPropertySheet(this);
    sheet->m_pDoc = m_pDoc;
    sheet->m_pView = m_pView;
    m_pSheet = sheet;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    setFocusProxy(sheet);
    sheet->InitFromDocument();
    adjustSize();
    return true;
}

void C3DPropertyFrame::OnClose() { hide(); }

void C3DPropertyFrame::closeEvent(QCloseEvent* pEvent)
{
    pEvent->ignore();
    OnClose();
}

namespace {

QMdiSubWindow* ChildFrameOf(QWidget* view)
{
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}

C3DPropertyFrame* ToolsFrame(CGyroluxDoc& doc) { return qobject_cast<C3DPropertyFrame*>(doc.m_p3DToolsFrame.data()); }

}  // namespace

void OnOptions3DVolumeTools(CGyroluxDoc& doc)
{
    if (!doc.IsVMR())
        return;
    auto* view = dynamic_cast<CGyroluxView*>(doc.GetView());
    QMdiSubWindow* child = view ? ChildFrameOf(view) : nullptr;
    C3DPropertyFrame* frame = ToolsFrame(doc);
    if (!frame) {
        QWidget* mainWindow = view && view->window() != view ? view->window() : nullptr;
        frame = new C3DPropertyFrame(mainWindow);
        frame->m_pDoc = &doc;
        frame->m_pView = view;
        if (!frame->OnCreate()) {
            delete frame;
            return;
        }
        frame->setWindowTitle(QString::fromStdString("3D Volume Tools - " + doc.m_strFileName));
        // Beside the volume's child window, but wholly on the screen (the
        // tools of a second volume would start near the screen's right edge).
        if (child)
            MoveOntoScreen(frame, child->mapToGlobal(QPoint(0, 0)) + QPoint(523, 0));
        doc.m_p3DToolsFrame = frame;
    }
    if (!frame->isVisible()) {
        frame->show();
        if (child && child->mdiArea())
            child->mdiArea()->setActiveSubWindow(child);
    }
}

bool VolumeToolsVisible(CGyroluxDoc& doc)
{
    C3DPropertyFrame* frame = ToolsFrame(doc);
    return frame && frame->isVisible();
}

void OnToggle3DTools(CGyroluxDoc& doc)
{
    if (!doc.IsVMR())
        return;
    if (VolumeToolsVisible(doc))
        ToolsFrame(doc)->OnClose();
    else
        OnOptions3DVolumeTools(doc);
}

void Show3DVolumeTools(CGyroluxDoc& doc)
{
    if (doc.IsVMR() && !VolumeToolsVisible(doc))
        OnOptions3DVolumeTools(doc);
}

void Hide3DVolumeTools(CGyroluxDoc& doc)
{
    if (doc.IsVMR() && VolumeToolsVisible(doc))
        ToolsFrame(doc)->OnClose();
}

#include "moc_3DPropertyFrame.cpp"
