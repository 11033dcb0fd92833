/*
 * Supplies the About window's links, credits and version line from compile-time macros, most of
 * which have a fallback here that a build can override. The link and credit functions build their
 * values once, in function-local statics, and return references to them. isLinkable() judges an
 * address separately, and applicationInfo() makes a dictionary in the form versionText() reads.
 */
#include "model/AboutContent.h"

#include "platform/system/Translations.h"

#include <optional>

// Build configuration. An address a build does not set stays empty, and the
// About window shows no link for it rather than one to nowhere.
#ifndef LUNESSA_ABOUT_AUTHOR_URL
#define LUNESSA_ABOUT_AUTHOR_URL ""
#endif
#ifndef LUNESSA_ABOUT_REPOSITORY_URL
#define LUNESSA_ABOUT_REPOSITORY_URL ""
#endif
#ifndef LUNESSA_ABOUT_ICONS_NAME
#define LUNESSA_ABOUT_ICONS_NAME "Phosphor Icons"
#endif
#ifndef LUNESSA_ABOUT_ICONS_URL
#define LUNESSA_ABOUT_ICONS_URL "https://phosphoricons.com"
#endif
#ifndef LUNESSA_ABOUT_METADATA_NAME
#define LUNESSA_ABOUT_METADATA_NAME "Dynamic desktop metadata notes"
#endif
#ifndef LUNESSA_ABOUT_METADATA_URL
#define LUNESSA_ABOUT_METADATA_URL ""
#endif
#ifndef LUNESSA_ABOUT_PHOTO_LICENSE_URL
#define LUNESSA_ABOUT_PHOTO_LICENSE_URL ""
#endif
#ifndef LUNESSA_ABOUT_PHOTOGRAPHERS
#define LUNESSA_ABOUT_PHOTOGRAPHERS "the Lunessa contributors"
#endif

namespace lunessa::AboutContent {

const QUrl& authorURL()
{
    // QStringLiteral needs a string literal, so a build must define these macros with the quotes
    // included.
    static const QUrl url(QStringLiteral(LUNESSA_ABOUT_AUTHOR_URL));
    return url;
}

const QUrl& repositoryURL()
{
    static const QUrl url(QStringLiteral(LUNESSA_ABOUT_REPOSITORY_URL));
    return url;
}

const QList<Acknowledgement>& acknowledgements()
{
    // The tr() calls run only when the list is first built, so a language change after that does
    // not reach these texts.
    static const QList<Acknowledgement> list{
        {QStringLiteral(LUNESSA_ABOUT_ICONS_NAME), QUrl(QStringLiteral(LUNESSA_ABOUT_ICONS_URL)),
         tr("The icon set the app draws its glyphs from (MIT License).")},
        {QStringLiteral(LUNESSA_ABOUT_METADATA_NAME), QUrl(QStringLiteral(LUNESSA_ABOUT_METADATA_URL)),
         tr("The reverse-engineered HEIC metadata format dynamic wallpapers follow (MIT License).")},
        // The pictures of the creation dialog and the welcome screen are our own
        // generated artwork (tools/photos), not photographs of a photo service.
        {tr("Illustrations by %1").arg(QStringLiteral(LUNESSA_ABOUT_PHOTOGRAPHERS)),
         QUrl(QStringLiteral(LUNESSA_ABOUT_PHOTO_LICENSE_URL)),
         tr("The beach and lake pictures of the New Wallpaper dialog and the welcome screen are our own artwork, "
            "drawn by a generator in the project's sources, under Lunessa's licence.")},
    };
    return list;
}

bool isLinkable(const QUrl& url)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    const QString host = url.host().toLower();
    // A single-label host such as "localhost" has no dot and stops here, so the suffixes below
    // need only match names with a leading label.
    if (host.isEmpty() || !host.contains(QLatin1Char('.')))
        return false;
    // Names reserved for documentation and tests never lead anywhere.
    for (const char* reserved : {".example", ".invalid", ".test", ".localhost", ".local"}) {
        if (host.endsWith(QLatin1String(reserved)))
            return false;
    }
    for (const char* reserved : {"example.com", "example.net", "example.org"}) {
        if (host == QLatin1String(reserved) || host.endsWith(QLatin1Char('.') + QLatin1String(reserved)))
            return false;
    }
    return true;
}

QString versionText(const QVariantMap& infoDictionary)
{
    // A missing key yields an invalid QVariant, which fails the same type test as a number;
    // toString() alone would turn 42 into "42".
    const auto textAt = [&](const char* key) -> std::optional<QString> {
        const QVariant value = infoDictionary.value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    // Only a missing or non-text value becomes "?"; an empty text stays empty.
    const QString shortVersion = textAt("CFBundleShortVersionString").value_or(QStringLiteral("?"));
    const std::optional<QString> build = textAt("CFBundleVersion");
    // With "1.2" and "34" this gives "Version 1.2 (34)". The two-argument arg() fills both places
    // in one pass, so a "%2" inside the short version is not replaced.
    if (build && !build->isEmpty())
        return tr("Version %1 (%2)").arg(shortVersion, *build);
    return tr("Version %1").arg(shortVersion);
}

QVariantMap applicationInfo()
{
    QVariantMap info;
    // LUNESSA_VERSION has no fallback here, so the build must define it, as a string literal.
    info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral(LUNESSA_VERSION));
#ifdef LUNESSA_BUILD_NUMBER
    info.insert(QStringLiteral("CFBundleVersion"), QStringLiteral(LUNESSA_BUILD_NUMBER));
#endif
    return info;
}

} // namespace lunessa::AboutContent
