#pragma once
// The names a screen reader speaks for the controls of a window. A field
// (edit, spin box, list) is spoken by the label beside it in its layout (the
// label of its row, with the heading of its column where the grid has one),
// not by the group box around it; a button that shows no text by its tool
// tip or its row's label; controls of one kind that would still be spoken
// alike get the title of their group or their row's label added. Names given
// by the dialog itself (setAccessibleName, a label's buddy) stay as they are
// unless they clash. The application names every window as it is first shown.

class QApplication;
class QWidget;

namespace gyui {

// Names the controls of `window` (not those of windows inside it).
void NameControlsByTheirLabels(QWidget* window);

// Makes the application name the controls of every window when it is shown.
void InstallAccessibleNaming(QApplication& app);

}  // namespace gyui
