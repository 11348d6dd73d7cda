#pragma once
// Shows the program's message boxes as QMessageBox, on the user-interface
// thread also when a worker thread asks.

class QWidget;

// Installs the on-screen handler behind GyMessageBox. Call once a QApplication
// with a display exists; without one (offscreen platform) the headless outlet
// stays in place.
void InstallQtMessageBoxHandler();

// The window message boxes are parented to (the main frame once it exists).
void SetMessageBoxParent(QWidget* parent);
