#pragma once
// A font whose characters all have one width, on whatever fonts the machine
// has: the reports and the script editor line their columns up with spaces.

#include <QFont>
#include <QString>

// A fixed-pitch font of the given pixel size (0: the application's default
// size). The preferred family is taken
// when it resolves to a fixed-pitch font (a family name the font
// configuration maps onto a fixed-pitch substitute counts); otherwise the
// system's fixed font when it is fixed pitch (some systems map it onto a
// family that is not), then the first installed of the common monospace
// families, then any installed fixed-pitch family. Only when the machine has
// no fixed-pitch family at all is the system's fixed font returned as it is.
QFont FixedPitchFont(int pixelSize, const QString& preferredFamily = QString());

// Whether the font, as the font database resolves it, is fixed pitch.
bool IsFixedPitchFont(const QFont& font);
