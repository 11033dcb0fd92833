#pragma once

#include <QColor>

// The fixed colours of the dark theme. They never follow the system palette:
// the application always draws itself dark.
namespace lunessa::CoolDarkPalette {

inline const QColor fieldBackground{22, 22, 26};
inline const QColor panel{30, 30, 36};
inline const QColor surface{36, 36, 44};
inline const QColor surfaceAlt{42, 42, 52};
inline const QColor border{42, 42, 50};
inline const QColor borderStrong{58, 58, 68};
inline const QColor textPrimary{232, 232, 237};
inline const QColor textSecondary{158, 158, 170};
inline const QColor textTertiary{110, 110, 122};
inline const QColor accent{94, 92, 230};
inline const QColor success{52, 199, 89};
inline const QColor canvasBackground{17, 17, 20};
inline const QColor danger{255, 69, 58};
inline const QColor warning{245, 165, 36};
inline const QColor accentLight{124, 124, 255};
inline const QColor cyan{64, 204, 255};

// Plain black or white at an opacity: alpha = round(255 * opacity).
inline const QColor black55{0, 0, 0, 140};
inline const QColor black45{0, 0, 0, 115};
inline const QColor black40{0, 0, 0, 102};
inline const QColor black60{0, 0, 0, 153};
inline const QColor black8{0, 0, 0, 20};
inline const QColor white15{255, 255, 255, 38};
inline const QColor white6{255, 255, 255, 15};
inline const QColor white5{255, 255, 255, 13};
inline const QColor white8{255, 255, 255, 20};
inline const QColor white{255, 255, 255};
inline const QColor black{0, 0, 0};

// The colour at the given opacity (multiplied into its own alpha).
inline QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlpha(qRound(colour.alpha() * opacity));
    return colour;
}

} // namespace lunessa::CoolDarkPalette
