/*
 * Pins the version line built from a property map, the rule for which addresses may become links,
 * and the acknowledgements list. The first two tests run tables of inputs through versionText and
 * isLinkable; the last applies the same isLinkable rule to the addresses AboutContent itself
 * supplies.
 */
#include "model/AboutContent.h"

#include <gtest/gtest.h>

using namespace lunessa;

TEST(AboutContent, VersionText)
{
    // An invalid QVariant leaves its key out, while a null QString is still a valid QVariant and
    // goes in as empty text. So the table covers both a missing and an empty build, and both drop
    // the parentheses.
    const auto info = [](const QVariant& shortVersion, const QVariant& build) {
        QVariantMap map;
        if (shortVersion.isValid())
            map.insert(QStringLiteral("CFBundleShortVersionString"), shortVersion);
        if (build.isValid())
            map.insert(QStringLiteral("CFBundleVersion"), build);
        return map;
    };
    // The last row rules out chained arg calls: filling in "%2" as the version first would give
    // "Version %2 (%2)", and the build would then replace both marks.
    const struct {
        QVariantMap dictionary;
        const char* expected;
    } cases[] = {
        {info(QStringLiteral("2.1"), QStringLiteral("57")), "Version 2.1 (57)"},
        {info(QStringLiteral("2.1"), QString()), "Version 2.1"},
        {info(QStringLiteral("2.1"), QVariant()), "Version 2.1"},
        {info(QVariant(), QStringLiteral("57")), "Version ? (57)"},
        {info(QVariant(), QVariant()), "Version ?"},
        {info(QStringLiteral("2.1"), 57), "Version 2.1"},  // a number is no build
        {info(2.1, QVariant()), "Version ?"},             // nor a version
        {info(QStringLiteral("%2"), QStringLiteral("%1")), "Version %2 (%1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutContent::versionText(c.dictionary).toStdString(), c.expected);
    // With position 0, rfind can match only at the start, so a build number may follow the
    // version.
    EXPECT_EQ(AboutContent::versionText(AboutContent::applicationInfo()).toStdString().rfind("Version " LUNESSA_VERSION, 0), 0u);
}

TEST(AboutContent, OnlyRealAddressesAreLinkable)
{
    // A scheme other than http or https fails even with a host that passes under https, as the ftp
    // row shows.
    const struct {
        const char* url;
        bool linkable;
    } cases[] = {
        {"https://phosphoricons.com", true},
        {"http://www.kernel.org/doc/", true},
        {"", false},
        {"https://tilemere.example/", false},
        {"https://docs.example.com/x", false},
        {"https://example.org", false},
        {"https://host.invalid/", false},
        {"https://localhost/", false},
        {"ftp://phosphoricons.com", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutContent::isLinkable(QUrl(QString::fromUtf8(c.url))), c.linkable) << c.url;
}

TEST(AboutContent, LinksAndAcknowledgements)
{
    // An address is either set to a real one by the build or left empty.
    for (const QUrl& url : {AboutContent::authorURL(), AboutContent::repositoryURL()})
        EXPECT_TRUE(url.isEmpty() || AboutContent::isLinkable(url)) << url.toString().toStdString();
    const auto& list = AboutContent::acknowledgements();
    // Must be an ASSERT: the lines below index the list, and a shorter one would be read past its
    // end.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].note, QStringLiteral("The icon set the app draws its glyphs from (MIT License)."));
    EXPECT_EQ(list[1].note,
              QStringLiteral("The reverse-engineered HEIC metadata format dynamic wallpapers follow (MIT License)."));
    for (const auto& entry : list) {
        EXPECT_FALSE(entry.name.isEmpty());
        EXPECT_TRUE(entry.url.isEmpty() || AboutContent::isLinkable(entry.url)) << entry.url.toString().toStdString();
        EXPECT_FALSE(entry.note.contains(QLatin1Char('%')));
    }
}
