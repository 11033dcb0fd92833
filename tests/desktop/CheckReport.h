#pragma once

// What the real-desktop check programs share: one "PASS ..." or "FAIL ..."
// line per check, waiting with the event loop running, and comparing what a
// display shows with a picture.

#include <QEventLoop>
#include <QImage>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace lunessa::desktopcheck {

inline int failures = 0;
inline QString desktopName;

inline void report(bool ok, const QString& what)
{
    std::printf("%s %s: %s\n", ok ? "PASS" : "FAIL", qPrintable(desktopName), qPrintable(what));
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Mean difference per channel (0-255) of two pictures brought to one small size.
inline double difference(const QImage& a, const QImage& b)
{
    const QSize small(64, 36);
    const QImage x = a.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < small.height(); ++row) {
        for (int col = 0; col < small.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * small.width() * small.height());
}

} // namespace lunessa::desktopcheck
