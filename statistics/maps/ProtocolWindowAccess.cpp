#include "statistics/maps/ProtocolWindowAccess.h"

#include "document/GyroluxDoc.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "view2d/plots/DocumentPlotProtocol.h"

#include <QDialog>
#include <QPointer>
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
    if (!window || window->parentWidget() == &dialog)
        return;
    // A window of the modal dialog takes input while the dialog runs.
    window->setProperty(kProtocolOwnerProperty, QVariant::fromValue(static_cast<QObject*>(window->parentWidget())));
    const Qt::WindowFlags flags = window->windowFlags();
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

}  // namespace gy
