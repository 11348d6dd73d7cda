/*
 * Opens an empty maximized Qt window and runs the event loop.
 */
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Gyrolux"));
    frame.showMaximized();
    return app.exec();
}
