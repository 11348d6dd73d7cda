#pragma once
// The stimulation protocol window beside the modal analysis dialogs: the
// commands close it before their dialog opens and the dialog opens it again,
// over itself, so that its condition clicks reach the dialog while the dialog
// holds the input. When the dialog closes the window goes back to its owner.

#include "view2d/plots/PlotTypes.h"

class CGyroluxDoc;
class QDialog;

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

}  // namespace gy
