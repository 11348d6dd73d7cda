#pragma once
// Opening the surface window of a document, and the view factory of the
// document template 130.

class CDocument;
class CGyroluxDoc;
class COpenGLView;
class QWidget;

#include <string>

// Activates the document's surface window, or opens it through template 130
// and records it in the document (m_bSurfaceWindowLinked, m_pSurfaceView);
// shows the "Meshbox" bar; hides the volume tools. The window, or null when
// none could be made. Where the display cannot show an OpenGL window (the
// offscreen platform, with or without a display server beside it) or no
// OpenGL context can be made, and the window would be drawn on screen (a
// window of the program is shown: a batch run or a start on the offscreen
// platform), the surface window cannot be drawn and its drawing would end the
// program: no window is opened and the reason (SurfaceWindowUnavailableReason)
// is shown as an "ERROR:" message.
COpenGLView* SwitchToSurfaceModule(CGyroluxDoc& doc);

// Why no surface window can be drawn here: "" when the display platform shows
// OpenGL widgets and an OpenGL context can be made (found out once), else the
// message naming the display platform.
std::string SurfaceWindowUnavailableReason();

// The view of a template-130 frame: a surface window of the document.
QWidget* CreateSurfaceView(CDocument* pDoc);
