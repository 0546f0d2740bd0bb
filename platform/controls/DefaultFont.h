#pragma once

// The look every control is laid out for.
//
// The stored positions and sizes of the forms were laid out for another
// platform's default font. At DejaVu Sans 10 px in the Fusion style every
// stored caption fits its control whole ("Restart automatically" with its
// box in 139 px, "Show Log" in 80 px, "ID" in 13 x 13, "waiting for client"
// in 144 px, the button captions in 96 x 28); a pixel size does not change
// with the screen's resolution, so neither does the fit. The font comes
// from the Debian package fonts-dejavu-core.

#include <QString>

inline const QString kDefaultFontFamily = QStringLiteral("DejaVu Sans");
constexpr int kDefaultFontPixelSize = 10;
inline const QString kDefaultStyle = QStringLiteral("Fusion");

// Sets the application's style and font; the Qt application must exist.
void ApplyDefaultLook();
