/*
 * Tries font candidates in turn and returns the first that resolves to a fixed-pitch font, sizing
 * each before the check so that the font tested matches the one returned.
 */
#include "platform/FixedPitchFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

// Common monospace families, in the order they are tried.
const char* const kMonospaceFamilies[] = {
    "DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Courier New", "Nimbus Mono PS", "Cousine",
    "FreeMono",         "Ubuntu Mono",     "Source Code Pro", "Inconsolata", "Courier 10 Pitch",
};

QFont SizedFont(QFont font, int pixelSize)
{
    // Qt accepts only pixel sizes above zero, so 0 or less keeps the font's own size.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

bool IsFixedPitchFont(const QFont& font)
{
    // QFontInfo describes the font actually matched, while QFont holds only the request.
    return QFontInfo(font).fixedPitch();
}

QFont FixedPitchFont(int pixelSize, const QString& preferredFamily)
{
    if (!preferredFamily.isEmpty()) {
        const QFont preferred = SizedFont(QFont(preferredFamily), pixelSize);
        if (IsFixedPitchFont(preferred))
            return preferred;
    }
    const QFont system = SizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixelSize);
    if (IsFixedPitchFont(system))
        return system;

    // The database's own families only: a family name that fontconfig merely
    // substitutes would resolve to whatever the substitute is.
    const QStringList installed = QFontDatabase::families();
    // A family listed as fixed pitch may still resolve to another font, so both are checked.
    auto fixedFamily = [&](const QString& family) -> bool {
        return QFontDatabase::isFixedPitch(family) && IsFixedPitchFont(SizedFont(QFont(family), pixelSize));
    };
    for (const char* name : kMonospaceFamilies) {
        const QString family = QString::fromLatin1(name);
        if (installed.contains(family, Qt::CaseInsensitive) && fixedFamily(family))
            return SizedFont(QFont(family), pixelSize);
    }
    // Private families, such as macOS interface fonts, are passed over.
    for (const QString& family : installed)
        if (!QFontDatabase::isPrivateFamily(family) && fixedFamily(family))
            return SizedFont(QFont(family), pixelSize);
    // This font failed the check above; a caller that needs equal widths can test the result with
    // IsFixedPitchFont.
    return system;
}
