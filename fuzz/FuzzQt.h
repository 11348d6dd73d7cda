#pragma once
// The offscreen Qt application of the targets that need Qt.

#include "fuzz/FuzzSupport.h"
#include "platform/NumberLocale.h"

#include <QApplication>
#include <QSettings>


namespace gyfuzz {

inline void StartQt()
{
    // Never destroyed: widgets of the last input may outlive it at exit.
    static QApplication* app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;qt.qpa.*=false");
    // Settings of the run stay in the work folder.
    const QString settings = QString::fromStdString((WorkFolder() / "settings").string());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    static int argc = 1;
    static char name[] = "gyrolux-fuzz";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    UseDecimalPointForNumbers();  // as the program's start-up does
}

}  // namespace gyfuzz
