#pragma once
// The stimulation protocol window beside the modal analysis dialogs: the
// commands close it before their dialog opens and the dialog opens it again,
// over itself, so that its condition clicks reach the dialog while the dialog
// holds the input. When the dialog closes the window goes back to its owner.

#include "view2d/plots/PlotTypes.h"

#include <functional>

class CGyroluxDoc;
class QDialog;
class QObject;
class QTimer;

namespace gy {

// Closes the document's protocol window as its OK does; true when one was open.
bool CloseProtocolWindowForDialog(CGyroluxDoc& doc);
// "&Protocol": for an FMR project, or a volume with a VTC, opens the
// protocol window unless it is open, and makes it a window of the dialog.
void OpenProtocolWindowOverDialog(CGyroluxDoc& doc, QDialog& dialog);
// The window, when it is one of the dialog's, back to its owner.
void ReturnProtocolWindow(CGyroluxDoc& doc, QDialog& dialog);

// The document's protocol as the plot control shows it.
PlotProtocol DialogPlotProtocol(const CGyroluxDoc& doc);

class IPlotProtocolWindow;

// What the analysis dialogs that draw the protocol share: the protocol their
// plot shows, the document's protocol window, that window opened over the
// dialog at its first showing (when the command closed it) and returned
// when the dialog closes.
class ProtocolDialogLink {
public:
    explicit ProtocolDialogLink(CGyroluxDoc& doc) : m_doc(doc) {}
    const PlotProtocol& Protocol() const;
    IPlotProtocolWindow* Window() const;
    // "&Protocol".
    void Open(QDialog& dialog) const { OpenProtocolWindowOverDialog(m_doc, dialog); }
    // From the dialog's showEvent: reopens the window the first time only.
    void Shown(QDialog& dialog, bool reopen);
    // From the dialog's done().
    void Closing(QDialog& dialog) const { ReturnProtocolWindow(m_doc, dialog); }

private:
    CGyroluxDoc& m_doc;
    mutable PlotProtocol m_protocol;
    bool m_bShown = false;
};

// One redraw half a second after a burst of size changes began.
class DeferredRedraw {
public:
    DeferredRedraw(QObject* owner, std::function<void()> redraw);
    // A size change: starts the wait unless one runs.
    void Resized();
    void Stop();
    bool Pending() const { return m_bPending; }

private:
    QTimer* m_pTimer = nullptr;
    std::function<void()> m_redraw;
    bool m_bPending = false;
};

}  // namespace gy
