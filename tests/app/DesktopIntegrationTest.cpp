#include <gtest/gtest.h>

#include <QFile>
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

} // namespace
} // namespace lunessa
