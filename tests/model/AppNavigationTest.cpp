/*
 * Pins how AppNavigation holds the current route, the creation modal and the images waiting for
 * the editor, and when it announces a change to each. The tests drive it through its public calls
 * and count or log its signals, since both the order of the signals and the absence of needless
 * ones matter. AppRoute equality is tested first because the later route checks rest on it; the
 * gallery filter's raw values and labels close the file.
 */
#include "model/AppNavigation.h"
#include "model/GalleryFilter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lunessa;

namespace {

// Records, in order, which property announced a change and whether it came
// inside an animated change.
struct EventLog {
    std::vector<std::string> events;
    // Only changes made after construction are logged, so a test sets up its starting state first.
    // The connected lambdas hold this and nav, so the log must stay in place and outlive the last
    // change made to nav.
    explicit EventLog(AppNavigation& nav)
    {
        auto record = [this, &nav](const char* name) {
            // The name is captured by value because record's parameter is gone once it returns.
            // isAnimating is asked while the signal is being delivered, so "route~" means the
            // route changed inside the animated change, not merely before or after one.
            return [this, &nav, name] { events.push_back(std::string(name) + (nav.isAnimating() ? "~" : "")); };
        };
        QObject::connect(&nav, &AppNavigation::routeChanged, record("route"));
        QObject::connect(&nav, &AppNavigation::showCreationModalChanged, record("modal"));
        QObject::connect(&nav, &AppNavigation::pendingImageURLsChanged, record("pending"));
    }
};

const QUuid idA = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
const QUuid idB = QUuid::fromString(QStringLiteral("7A0F1B2C-8B86-D011-B42D-00C04FC964FF"));

} // namespace

TEST(AppRoute, EqualityComparesCaseAndPayload)
{
    EXPECT_EQ(AppRoute(), AppRoute::gallery());
    EXPECT_EQ(AppRoute::editor(idA), AppRoute::editor(idA));
    EXPECT_NE(AppRoute::editor(idA), AppRoute::editor(idB));
    EXPECT_EQ(AppRoute::editor(std::nullopt), AppRoute::editor(std::nullopt));
    EXPECT_NE(AppRoute::editor(std::nullopt), AppRoute::editor(idA));
    EXPECT_NE(AppRoute::editor(std::nullopt), AppRoute::editor(QUuid())) << "a present null UUID is still present";
    EXPECT_EQ(AppRoute::editorNew(WallpaperType::dynamic), AppRoute::editorNew(WallpaperType::dynamic));
    EXPECT_NE(AppRoute::editorNew(WallpaperType::dynamic), AppRoute::editorNew(WallpaperType::appearance));
    EXPECT_NE(AppRoute::wizard(), AppRoute::gallery());
    // Neither route carries a payload here, so only the case can tell them apart.
    EXPECT_NE(AppRoute::editor(std::nullopt), AppRoute::gallery());
    EXPECT_EQ(AppRoute::editorNew(WallpaperType::standard).type(), WallpaperType::standard);
    // Asking a route for the payload of another case gives an empty result, not a default type or
    // a null id.
    EXPECT_FALSE(AppRoute::editor(idA).type());
    EXPECT_FALSE(AppRoute::editorNew(WallpaperType::standard).presetId());
}

TEST(AppNavigation, StartsAtTheGalleryWithNothingPending)
{
    AppNavigation nav;
    EXPECT_EQ(nav.route(), AppRoute::gallery());
    EXPECT_FALSE(nav.showCreationModal());
    EXPECT_TRUE(nav.pendingImageURLs().isEmpty());
    EXPECT_FALSE(nav.isAnimating());
}

TEST(AppNavigation, RouteOperationsNotifyOnlyForANewRoute)
{
    AppNavigation nav;
    QSignalSpy spy(&nav, &AppNavigation::routeChanged);
    nav.showGallery();
    EXPECT_EQ(spy.count(), 0) << "already at the gallery";
    nav.openEditor(idA);
    nav.openEditor(idA);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(nav.route(), AppRoute::editor(idA));
    nav.openEditor(idB);
    EXPECT_EQ(spy.count(), 2);
    nav.openNewEditor(WallpaperType::appearance);
    EXPECT_EQ(nav.route(), AppRoute::editorNew(WallpaperType::appearance));
    nav.showGallery();
    // Covers two changes since the last count: the new editor made it 3 and the return to the
    // gallery 4.
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(nav.route(), AppRoute::gallery());

    // The property system sees the same route.
    nav.setProperty("route", QVariant::fromValue(AppRoute::wizard()));
    EXPECT_EQ(nav.route(), AppRoute::wizard());
    EXPECT_EQ(nav.property("route").value<AppRoute>(), AppRoute::wizard());
    // A write through the property notifies just as the methods do, taking the count from 4 to 5.
    EXPECT_EQ(spy.count(), 5);
}

TEST(AppNavigation, BeginCreationClosesTheModalThenKeepsTheImagesThenOpensTheEditorAnimated)
{
    AppNavigation nav;
    // Opened before the log is attached, so the first event logged below is the modal closing.
    nav.setShowCreationModal(true);
    EventLog log(nav);
    const QList<QUrl> urls{QUrl::fromLocalFile("/p/a.jpg"), QUrl::fromLocalFile("/p/b.png"),
                           QUrl::fromLocalFile("/p/c.heic")};
    nav.beginCreation(WallpaperType::dynamic, urls);
    // The images are announced before the route, so whoever reacts to the new route already finds
    // them in pendingImageURLs. Only the route change carries the animation mark.
    EXPECT_EQ(log.events, (std::vector<std::string>{"modal", "pending", "route~"}));
    EXPECT_FALSE(nav.showCreationModal());
    EXPECT_EQ(nav.pendingImageURLs(), urls);
    EXPECT_EQ(nav.route(), AppRoute::editorNew(WallpaperType::dynamic));
    EXPECT_FALSE(nav.isAnimating()) << "the animated change has ended";
}

TEST(AppNavigation, BeginCreationWithNothingToChangeOnlyMovesTheRoute)
{
    AppNavigation nav;
    EventLog log(nav);
    nav.beginCreation(WallpaperType::standard, {});
    // The modal was already closed and the list already empty, so setting them to the same values
    // again stays silent.
    EXPECT_EQ(log.events, (std::vector<std::string>{"route~"}));

    // The editor takes the pending images and clears the list.
    nav.setPendingImageURLs({QUrl::fromLocalFile("/p/a.jpg")});
    nav.setPendingImageURLs({});
    nav.setPendingImageURLs({});
    // Three calls give two events: filling the list and clearing it each notify, while clearing
    // the empty list does not.
    EXPECT_EQ(log.events, (std::vector<std::string>{"route~", "pending", "pending"}));
}

TEST(GalleryFilter, RawValuesAndLabels)
{
    EXPECT_EQ(galleryFilterFromRawValue(3), GalleryFilter::appearance);
    EXPECT_FALSE(galleryFilterFromRawValue(4));
    EXPECT_FALSE(galleryFilterFromRawValue(-1));
    // The order is part of the contract: the loop below uses the raw value as an index into this
    // array, so entry 3 has to be the filter with raw value 3.
    const std::array<GalleryFilter, 4> expectedOrder{GalleryFilter::all, GalleryFilter::standard,
                                                     GalleryFilter::dynamic, GalleryFilter::appearance};
    EXPECT_EQ(allGalleryFilters, expectedOrder);
    const char* labels[] = {"All Wallpapers", "Static", "Dynamic", "Light & Dark"};
    for (int raw = 0; raw < 4; ++raw) {
        // Dereferencing is fine for 0 to 3, which all name a filter; the values just outside, -1
        // and 4, give an empty result.
        EXPECT_EQ(rawValue(*galleryFilterFromRawValue(raw)), raw);
        EXPECT_EQ(label(allGalleryFilters[raw]), QString::fromUtf8(labels[raw]));
    }
}
