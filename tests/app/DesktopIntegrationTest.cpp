#include "app/TrayIcon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>

#include <cmath>
#include <QStandardPaths>
#include <QSettings>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace lunessa {
namespace {

QString sourceFile(const char* relative)
{
    return QStringLiteral(LUNESSA_SOURCE_DIR "/") + QString::fromUtf8(relative);
}

// The desktop entry, the MIME type and the icon name each other consistently,
// so an installed Lunessa is offered for *.lunessawallpapers files and gets
// them passed as paths.
TEST(DesktopIntegration, DesktopEntryMimeTypeAndIconAgree)
{
    QSettings entry(sourceFile("resources/linux/applications/lunessa.desktop"), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("lunessa %F"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("lunessa"));
    const QString mimeTypes = entry.value(QStringLiteral("MimeType")).toString();

    QFile mimeFile(sourceFile("resources/linux/mime/packages/lunessa.xml"));
    ASSERT_TRUE(mimeFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&mimeFile);
    QStringList types;
    QStringList globs;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("mime-type"))
            types << xml.attributes().value(QStringLiteral("type")).toString();
        else if (xml.name() == QLatin1String("glob"))
            globs << xml.attributes().value(QStringLiteral("pattern")).toString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(types.size(), 1);
    EXPECT_TRUE(mimeTypes.split(QLatin1Char(';'), Qt::SkipEmptyParts).contains(types.first()))
        << mimeTypes.toStdString();
    EXPECT_EQ(globs, QStringList{QStringLiteral("*.lunessawallpapers")});

    QSvgRenderer icon(sourceFile("resources/linux/icons/hicolor/scalable/apps/lunessa.svg"));
    EXPECT_TRUE(icon.isValid());
    QSvgRenderer bundled(QStringLiteral(":/app/lunessa.svg"));
    EXPECT_TRUE(bundled.isValid());
}

// The tray shows Lunessa's glyph of two displays as a symbolic icon that
// desktops recolour to their panel, installed beside the application icon; the
// copy drawn where nothing recolours it reads on light and dark panels alike.
TEST(DesktopIntegration, TrayIconIsASymbolicGlyphOfTwoDisplays)
{
    QFile installed(sourceFile("resources/linux/icons/hicolor/symbolic/apps/lunessa-symbolic.svg"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    const QByteArray svg = installed.readAll();
    EXPECT_TRUE(svg.contains("currentColor") && svg.contains("ColorScheme-Text"));
    EXPECT_EQ(QLatin1String(trayIconName), QLatin1String("lunessa-symbolic"));

    const QImage image = trayIconImage().pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    const auto luminance = [](const QColor& c) {
        const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    int ink = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 250)
                continue;
            ++ink;
            // At least 3:1 against a white and against a black panel.
            const qreal l = luminance(c);
            EXPECT_GE((1.0 + 0.05) / (l + 0.05), 3.0) << x << "," << y;
            EXPECT_GE((l + 0.05) / 0.05, 3.0) << x << "," << y;
        }
    EXPECT_GT(ink, 100);

    // Across the screens: two frames, so four edges, not one monitor's two.
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < 32; ++x) {
        const bool opaque = image.pixelColor(x, 11).alpha() > 128;
        runs += opaque && !inside;
        inside = opaque;
    }
    EXPECT_EQ(runs, 4);
}

// Debian's validator accepts the entry without a single remark: unknown keys
// and several main categories would put Lunessa in odd menus or none.
TEST(DesktopIntegration, DesktopEntryValidatesClean)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is not installed (scripts/deps.sh)";
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(validator, {sourceFile("resources/linux/applications/lunessa.desktop")});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(run.readAll()), QString());
}

} // namespace
} // namespace lunessa
