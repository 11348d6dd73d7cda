#pragma once
// Shows the program's message boxes as QMessageBox, on the user-interface
// thread also when a worker thread asks.

#include <QPixmap>

#include <string>

class QMessageBox;
class QStyle;
class QWidget;

// Installs the on-screen handler behind GyMessageBox. Call once a QApplication
// with a display exists; without one (offscreen platform) the headless outlet
// stays in place.
void InstallQtMessageBoxHandler();

// The window message boxes are parented to (the main frame once it exists).
void SetMessageBoxParent(QWidget* parent);

// Fills a message box as GyMessageBox shows it: caption, text, the icon of
// the MB_ICON... flag of `type` (at the density of the box's screen) and the
// buttons of its MB_... flags with their default.
void PrepareMessageBox(QMessageBox& box, const std::string& text, unsigned type);

// The picture of the icon of a message box (the MB_ICON... flag of `type`;
// null for none) at `side` logical pixels and `ratio` device pixels per
// logical pixel: the style's own icon when it has a form of that many device
// pixels, else the program's drawing of it, so that the icon is sharp at any
// scaling.
QPixmap MessageBoxIconPixmap(unsigned type, const QStyle* style, int side, qreal ratio);
