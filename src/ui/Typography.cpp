/*
 * Chooses the interface's font family once, builds fonts from text styles or pixel sizes, and sets
 * digits in equal cells. Each font() call goes through family(), which triggers loadFonts() on
 * first use. The digit functions measure and draw with the same split into digits and runs of
 * other characters, so a width from one matches the drawing of the other.
 */
#include "ui/Typography.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace lunessa::Typography {

namespace {

const QString kInter = QStringLiteral("Inter");

// Folders where the Debian package of the Inter family puts its files.
const char* const kInterFolders[] = {"/usr/share/fonts/opentype/inter", "/usr/share/fonts/truetype/inter"};

bool s_loaded = false;
QString s_family;

} // namespace

void loadFonts()
{
    // The search runs once per process, even when it finds no Inter files, so fonts installed
    // later go unnoticed. QFontDatabase needs a QGuiApplication, so the first call must come after
    // one exists.
    if (s_loaded)
        return;
    s_loaded = true;
    if (!QFontDatabase::families().contains(kInter)) {
        for (const char* folder : kInterFolders) {
            const QDir dir(QString::fromLatin1(folder));
            const auto files = dir.entryList({QStringLiteral("Inter-*.otf"), QStringLiteral("Inter-*.ttf")}, QDir::Files);
            for (const QString& file : files)
                QFontDatabase::addApplicationFont(dir.filePath(file));
        }
    }
    // The families are queried again because the files just added may have made Inter available;
    // otherwise the system's general font is used.
    s_family = QFontDatabase::families().contains(kInter) ? kInter : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString family()
{
    loadFonts();
    return s_family;
}

qreal pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline:
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::subheadline: return 11;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2: return 10;
    }
    // Reached only by a value outside the cases above, which gets the body size.
    return 13;
}

QFont font(TextStyle style, QFont::Weight weight)
{
    return font(pixelSize(style), weight);
}

// A size of 13 is set as 13 pixels, while 13.5 becomes 10.125 points, which is 13.5 pixels at 96
// dpi.
QFont font(qreal px, QFont::Weight weight)
{
    QFont f(family());
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    // setPixelSize takes whole pixels; fractional sizes (13.5) go through the
    // point size at the 72-dpi equivalence Qt uses for pixel fonts.
    if (px == qRound(px))
        f.setPixelSize(qRound(px));
    else
        f.setPointSizeF(px * 72.0 / 96.0);
    f.setWeight(weight);
    return f;
}

QFont monospacedFont(TextStyle style, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(qRound(pixelSize(style)));
    f.setWeight(weight);
    return f;
}

namespace {

// The widest of the ten digits sets the cell, so a changing number such as a counter does not
// shift the text around it.
qreal widestDigit(const QFontMetricsF& metrics)
{
    qreal widest = 0;
    for (char c = '0'; c <= '9'; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QChar::fromLatin1(c)));
    return widest;
}

} // namespace

qreal monospacedDigitsWidth(const QFont& f, const QString& text)
{
    const QFontMetricsF metrics(f);
    const qreal cell = widestDigit(metrics);
    qreal width = 0;
    QString run;
    for (const QChar c : text) {
        if (c.isDigit()) {
            // Other characters are measured as a whole run, which keeps the kerning between them.
            // With a cell of 8 and a colon 3 wide, "1:23" measures 8 + 3 + 8 + 8 = 27.
            width += metrics.horizontalAdvance(run);
            run.clear();
            // isDigit() also accepts decimal digits of other scripts, which may be wider than the
            // cell taken from 0 to 9.
            width += std::max(cell, metrics.horizontalAdvance(c));
        } else {
            run += c;
        }
    }
    return width + metrics.horizontalAdvance(run);
}

void drawMonospacedDigits(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(painter.font());
    const qreal cell = widestDigit(metrics);
    const qreal total = monospacedDigitsWidth(painter.font(), text);
    qreal x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - total / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - total;
    // This centres the span from ascent to descent: with centre 10, ascent 12 and descent 4 the
    // baseline is 14, and the text runs from 2 to 18.
    const qreal baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    QString run;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        painter.drawText(QPointF(x, baseline), run);
        x += metrics.horizontalAdvance(run);
        run.clear();
    };
    for (const QChar c : text) {
        if (c.isDigit()) {
            // Pending text must be drawn first, since it moves x to where this digit's cell
            // begins.
            flush();
            const qreal w = std::max(cell, metrics.horizontalAdvance(c));
            // A digit narrower than its cell is centred in it: 5 wide in a cell of 8 starts 1.5
            // further right.
            painter.drawText(QPointF(x + (w - metrics.horizontalAdvance(c)) / 2, baseline), QString(c));
            x += w;
        } else {
            run += c;
        }
    }
    // Text after the last digit is still waiting in run and would not be drawn without this call.
    flush();
}

} // namespace lunessa::Typography
