/*
 * Lends the document's protocol window to a modal dialog by changing its parent, hands it back
 * afterwards, and delays redraws after size changes. The former parent travels as a property on
 * the window itself, written on opening and read on return. ProtocolDialogLink ties both halves to
 * a dialog's first showing and its closing.
 */
#include "statistics/maps/ProtocolWindowAccess.h"

#include "document/GyroluxDoc.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "view2d/plots/DocumentPlotProtocol.h"
#include "view2d/plots/PlotHosts.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QVariant>

namespace gy {

namespace {
// The owner a protocol window had before a dialog took it over.
const char* const kProtocolOwnerProperty = "gyProtocolOwner";
}  // namespace

bool CloseProtocolWindowForDialog(CGyroluxDoc& doc)
{
    auto* window = qobject_cast<QDialog*>(doc.m_pProtocolWindow.data());
    if (!window)
        return false;
    window->done(QDialog::Accepted);
    return true;
}

void OpenProtocolWindowOverDialog(CGyroluxDoc& doc, QDialog& dialog)
{
    if (!doc.IsFMR() && !(doc.IsVMR() && doc.m_nVTCVolumes > 0))
        return;
    QWidget* window = doc.m_pProtocolWindow.data();
    if (!window) {
        if (!CanOpenStimulationProtocol(doc))
            return;
        window = OnStimulationProtocol(doc);
    }
    // A window already lent stops here; going on would record the dialog itself as the owner.
    if (!window || window->parentWidget() == &dialog)
        return;
    // A window of the modal dialog takes input while the dialog runs.
    window->setProperty(kProtocolOwnerProperty, QVariant::fromValue(static_cast<QObject*>(window->parentWidget())));
    const Qt::WindowFlags flags = window->windowFlags();
    // Passing the old flags keeps it a separate window; setParent also hides it, hence the show()
    // after it.
    window->setParent(&dialog, flags);
    window->show();
}

void ReturnProtocolWindow(CGyroluxDoc& doc, QDialog& dialog)
{
    QWidget* window = doc.m_pProtocolWindow.data();
    if (!window || window->parentWidget() != &dialog)
        return;
    auto* owner = qobject_cast<QWidget*>(window->property(kProtocolOwnerProperty).value<QObject*>());
    const Qt::WindowFlags flags = window->windowFlags();
    window->setParent(owner, flags);
    window->show();
}

PlotProtocol DialogPlotProtocol(const CGyroluxDoc& doc)
{
    return MakePlotProtocol(doc, doc.m_fTR);
}

const PlotProtocol& ProtocolDialogLink::Protocol() const
{
    // Rebuilt on each call, so a reference from an earlier call shows the new content too.
    m_protocol = DialogPlotProtocol(m_doc);
    return m_protocol;
}

IPlotProtocolWindow* ProtocolDialogLink::Window() const
{
    return dynamic_cast<IPlotProtocolWindow*>(m_doc.m_pProtocolWindow.data());
}

void ProtocolDialogLink::Shown(QDialog& dialog, bool reopen)
{
    if (m_bShown)
        return;
    // Set even when nothing is reopened, so a later showing does not open the window either.
    m_bShown = true;
    if (reopen)
        OpenProtocolWindowOverDialog(m_doc, dialog);
}

DeferredRedraw::DeferredRedraw(QObject* owner, std::function<void()> redraw)
    : m_pTimer(new QTimer(owner)), m_redraw(std::move(redraw))
{
    m_pTimer->setSingleShot(true);
    QObject::connect(m_pTimer, &QTimer::timeout, owner, [this] {
        m_bPending = false;
        m_redraw();
    });
}

void DeferredRedraw::Resized()
{
    // The running wait is not restarted: size changes at 0, 200 and 400 ms give one redraw at
    // about 500 ms.
    if (m_bPending)
        return;
    m_bPending = true;
    m_pTimer->start(500);
}

void DeferredRedraw::Stop()
{
    m_pTimer->stop();
    m_bPending = false;
}

}  // namespace gy
