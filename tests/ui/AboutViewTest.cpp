/*
 * Checks the about window against the values that AboutContent reports, so the expected texts and
 * links follow the build's own data. The tests search the view's labels and compare them with the
 * model. The last test needs no window: it triggers the menu action and counts the calls of its
 * callback.
 */
#include "model/AboutContent.h"
#include "ui/AboutView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>

using namespace lunessa;

TEST(AboutView, FixedSizeScrollsItsTallContent)
{
    AboutView view;
    view.show();
    EXPECT_EQ(view.size(), QSize(460, 560));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(view.minimumSize(), view.maximumSize());
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The licence makes the content taller than the window: it scrolls.
    EXPECT_GT(view.widget()->height(), 560);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
}

TEST(AboutView, OnlyTheVersionAndLicenceAreSelectable)
{
    AboutView view;
    EXPECT_EQ(view.versionLabel()->text(), AboutContent::versionText(AboutContent::applicationInfo()));
    EXPECT_TRUE(view.versionLabel()->text().startsWith(QStringLiteral("Version ")));
    EXPECT_TRUE(view.licenseLabel()->text().contains(QStringLiteral("MIT License")));

    int selectable = 0, links = 0, linkable = 0;
    for (QLabel* label : view.widget()->findChildren<QLabel*>()) {
        const auto flags = label->textInteractionFlags();
        if (flags & Qt::TextSelectableByMouse) {
            ++selectable;
            EXPECT_TRUE(label == view.versionLabel() || label == view.licenseLabel()) << label->text().toStdString();
        }
        // Either sign makes a label count as a link, so one that has an address but does not open
        // it still enters the comparison below.
        if (label->openExternalLinks() || label->text().contains(QLatin1String("href"))) {
            ++links;
            // No link leads to a placeholder address.
            const QString href = label->text().section(QLatin1Char('"'), 1, 1);
            // The address is the text between the first two double quotes, so href must be the
            // first quoted attribute and each label is checked for one link.
            EXPECT_TRUE(AboutContent::isLinkable(QUrl(href))) << href.toStdString();
        }
    }
    EXPECT_EQ(selectable, 2);
    // A link for each address the build set, and none for the others.
    for (const QUrl& url : {AboutContent::authorURL(), AboutContent::repositoryURL()})
        linkable += AboutContent::isLinkable(url);
    for (const auto& ack : AboutContent::acknowledgements())
        linkable += AboutContent::isLinkable(ack.url);
    // Each linkable address added 1: an author address, no repository address and two
    // acknowledgements with addresses would require three link labels.
    EXPECT_EQ(links, linkable);
    for (const auto& ack : AboutContent::acknowledgements()) {
        bool shown = false;
        bool named = false;
        for (QLabel* label : view.widget()->findChildren<QLabel*>()) {
            // A note must be a label's whole text. A name may sit inside rich text, so it is
            // searched for in escaped form; otherwise a name with an ampersand would not match.
            shown = shown || label->text() == ack.note;
            named = named || label->text().contains(ack.name.toHtmlEscaped());
        }
        EXPECT_TRUE(shown) << ack.note.toStdString();
        EXPECT_TRUE(named) << ack.name.toStdString();
    }
}

TEST(AboutView, MenuItemOpensTheWindow)
{
    int opened = 0;
    QObject owner;
    QAction* item = makeAboutMenuItem(&owner, [&] { ++opened; });
    EXPECT_EQ(item->text(), QStringLiteral("About Lunessa"));
    item->trigger();
    EXPECT_EQ(opened, 1);
}
