#pragma once
// The tests' own fonts. A test that counts the pixels of drawn text or checks
// font metrics draws in a font it loads itself, by path, from the
// fonts-dejavu-core package that scripts/install-deps.sh installs, instead of
// whatever the machine's font configuration makes of a family name (on a
// desktop with other font packages "Arial" or "monospace" resolve to other
// faces, wider or narrower).

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace gytest {

// Loads one font file of the package into the application's font database
// and returns its family, or an empty string.
inline QString LoadDejaVuFont(const char* file)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                                     QLatin1String(file));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

// "DejaVu Sans", regular and bold, loaded once.
inline QString TestSansFamily()
{
    static const QString family = [] {
        LoadDejaVuFont("DejaVuSans-Bold.ttf");
        return LoadDejaVuFont("DejaVuSans.ttf");
    }();
    return family;
}

// "DejaVu Sans Mono", regular and bold, loaded once.
inline QString TestMonoFamily()
{
    static const QString family = [] {
        LoadDejaVuFont("DejaVuSansMono-Bold.ttf");
        return LoadDejaVuFont("DejaVuSansMono.ttf");
    }();
    return family;
}

}  // namespace gytest
