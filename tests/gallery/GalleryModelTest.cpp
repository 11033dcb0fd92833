/*
 * Checks GalleryModel on its own, with no window: each test calls the model's public methods and
 * compares its answers with what the fake engine, the navigation and the recording workspace were
 * left holding. The fixture gives every test the same five presets, and several tests pick them by
 * index. The reader it passes yields no image, so previews never come from disk. Where a test
 * needs the loading phase to end, it reports the end of the run itself, and most engine calls are
 * checked straight after they return.
 */
#include "FakeGalleryEngine.h"

#include "gallery/GalleryModel.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "platform/system/UserDefaults.h"
#include "support/RecordingWorkspace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

using namespace lunessa;
using namespace lunessa::test;

namespace {

// Reduces presets to their names, so one comparison covers both which presets are in a list and
// their order, and a failure prints something readable.
QStringList namesOf(const QList<SavedPreset>& presets)
{
    QStringList names;
    for (const SavedPreset& p : presets)
        names.append(p.name);
    return names;
}

class GalleryModelTest : public ::testing::Test {
protected:
    // The model is built from the members declared above it and is declared last, so it would also
    // be destroyed first.
    FakeGalleryEngine engine;
    AppNavigation navigation;
    ThumbnailPassGate gate;
    QThreadPool pool;
    RecordingWorkspace workspace;
    std::unique_ptr<GalleryModel> model;

    void SetUp() override
    {
        // Order and flags matter to the tests: three presets carry no flag, "Day" carries the
        // first flag only, and "Both" carries both.
        engine.m_presets = {makePreset("Sunset"), makePreset("Beach"), makePreset("Day", "d.jpg", true),
                            makePreset("Both", "b.jpg", true, true), makePreset("Café")};
        GalleryModel::Settings settings;
        settings.run.reader = [](const QString&, int, bool) { return std::optional<QImage>(); };
        settings.run.pool = &pool;
        settings.workspace = &workspace;
        model = std::make_unique<GalleryModel>(engine, navigation, gate, settings);
    }
    void TearDown() override
    {
        // The model goes first, then the pool finishes its reads, and only then are the events
        // still queued by those reads run. In another order a late read could meet members that
        // are already gone.
        model.reset();
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(GalleryModelTest, FiltersAndSearch)
{
    // The table goes through the static overload, which takes the list, filter and query as
    // arguments, so no case depends on state left in the model by another.
    const auto& all = engine.m_presets;
    struct Case {
        int filter;
        QString query;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {0, "", {"Sunset", "Beach", "Day", "Both", "Café"}},
        {7, "", {"Sunset", "Beach", "Day", "Both", "Café"}}, // no such filter: everything
        {-1, "", {"Sunset", "Beach", "Day", "Both", "Café"}},
        {1, "", {"Sunset", "Beach", "Café"}},
        {2, "", {"Day"}},                 // both flags count as light/dark only
        {3, "", {"Both"}},
        {0, " \n\t", {"Sunset", "Beach", "Day", "Both", "Café"}},
        {0, " sun\n", {"Sunset"}},        // trimmed, case ignored
        {0, "CAFÉ", {"Café"}},
        {0, "cafe", {}},                  // diacritics count as different
        {1, "day", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(GalleryModel::filteredPresets(all, c.filter, c.query)), c.expected)
            << c.filter << " " << c.query.toStdString();

    // The sidebar counts cover the whole library, whatever the search.
    model->setSearchQuery("sun");
    // Filters 0 to 3 give 5, 3, 1 and 1. The last three add up to 5 because "Both" is counted
    // once, under light/dark, although it has the dynamic flag as well.
    std::vector<qsizetype> counts;
    counts.reserve(allGalleryFilters.size());
    for (GalleryFilter f : allGalleryFilters)
        counts.push_back(model->presetsFor(f).size());
    EXPECT_EQ(counts, (std::vector<qsizetype>{5, 3, 1, 1}));
    // The overload without arguments uses the model's own filter and search, so here the query
    // "sun" does narrow the list.
    EXPECT_EQ(namesOf(model->filteredPresets()), QStringList{"Sunset"});
}

TEST_F(GalleryModelTest, NoMatchMessagesAndClearFilters)
{
    // A query of nothing but spaces counts as no query, so the message speaks of the filter alone.
    // Otherwise the trimmed query is quoted. Index 9 is no filter and falls back to All
    // Wallpapers, just as filtering does.
    EXPECT_EQ(GalleryModel::noMatchMessage(2, ""), "You don't have any Dynamic wallpapers yet.");
    EXPECT_EQ(GalleryModel::noMatchMessage(0, "  sun  "), "No wallpapers match \"sun\" in All Wallpapers.");
    EXPECT_EQ(GalleryModel::noMatchMessage(3, "   "), "You don't have any Light & Dark wallpapers yet.");
    EXPECT_EQ(GalleryModel::noMatchMessage(9, "x"), "No wallpapers match \"x\" in All Wallpapers.");

    model->appeared();
    QCoreApplication::processEvents();
    model->tap(engine.m_presets[1]);
    // Filter 2 leaves only "Day" and "zzz" matches no name, so the selected "Beach" is out of the
    // list when the filters are cleared.
    model->setFilterIndex(2);
    model->setSearchQuery("zzz");
    ASSERT_TRUE(model->filteredPresets().isEmpty());
    model->clearFilters();
    EXPECT_EQ(model->filterIndex(), 0);
    EXPECT_EQ(model->searchQuery(), "");
    EXPECT_EQ(model->selectedPresetId(), engine.m_presets[1].id); // the selection stays
}

TEST_F(GalleryModelTest, ContentStateFollowsTheRunAndTheLists)
{
    EXPECT_EQ(model->contentState(), GalleryModel::ContentState::loading);
    model->setSearchQuery("nothing like it");
    EXPECT_EQ(model->contentState(), GalleryModel::ContentState::loading); // whatever the search
    // Passes the model's current run id and ends the run by hand. From here on the state depends
    // on the lists and no longer on the loading.
    model->finishThumbnailRun(model->loadRun(), 0, 0, 5, false);
    EXPECT_EQ(model->contentState(), GalleryModel::ContentState::noMatch);
    model->setSearchQuery("");
    EXPECT_EQ(model->contentState(), GalleryModel::ContentState::grid);
    // The list is emptied directly in the fake, without going through its setter, so the state has
    // to be worked out from the engine's list when it is asked for.
    engine.m_presets.clear();
    EXPECT_EQ(model->contentState(), GalleryModel::ContentState::empty);
}

TEST_F(GalleryModelTest, EscapeClearsSearchThenSelectionAndAlwaysDropsFocus)
{
    // Selection, search text and focus are all set, so the first Escape has three things it could
    // clear. It takes the text and the focus and leaves the selection to the second Escape.
    model->tap(engine.m_presets[0]);
    model->setSearchQuery("sun");
    model->setSearchFocused(true);
    model->handleEscape();
    EXPECT_EQ(model->searchQuery(), "");
    EXPECT_TRUE(model->selectedPresetId());
    EXPECT_FALSE(model->searchFocused());
    model->handleEscape();
    EXPECT_FALSE(model->selectedPresetId());
}

TEST_F(GalleryModelTest, TapTogglesSelection)
{
    const auto& a = engine.m_presets[0];
    const auto& b = engine.m_presets[1];
    // At most one preset is selected: tapping another moves the selection, and tapping the
    // selected one again clears it.
    model->tap(a);
    EXPECT_EQ(model->selectedPresetId(), a.id);
    model->tap(b);
    EXPECT_EQ(model->selectedPresetId(), b.id);
    model->tap(b);
    EXPECT_FALSE(model->selectedPresetId());
    // Selects again first, since the background tap needs a selection to clear.
    model->tap(a);
    model->tapBackground();
    EXPECT_FALSE(model->selectedPresetId());
}

TEST_F(GalleryModelTest, ApplyMarksTheActivePresetOnlyOnSuccess)
{
    // Copies rather than references, so they stay as they were whatever the engine does to its
    // list.
    const SavedPreset a = engine.m_presets[0];
    const SavedPreset b = engine.m_presets[1];
    model->tap(a);
    model->apply(a);
    EXPECT_EQ(engine.applied, QList<QUuid>{a.id});
    EXPECT_EQ(engine.m_active, a.id);
    // The fake has answered by the time apply returns, so the applying mark is already gone and
    // the selection with it.
    EXPECT_FALSE(model->applyingPresetId());
    EXPECT_FALSE(model->selectedPresetId());

    engine.applyResult = false;
    model->apply(b);
    EXPECT_EQ(engine.m_active, a.id); // the mark stays where it was
    EXPECT_FALSE(model->applyingPresetId());

    // While the engine applies anything, the other cards' Apply is disabled,
    // and an apply asked for anyway (context menu) leaves the running one alone.
    engine.setApplying(true);
    EXPECT_TRUE(model->cardState(b).applyDisabled);
    model->apply(b);
    // The two entries are the successful apply of a and the failed one of b. The last call reached
    // the engine not at all, or there would be three.
    EXPECT_EQ(engine.applied.size(), 2);
}

TEST_F(GalleryModelTest, DuplicateAppendsACopyThatNamesTheSameImages)
{
    SavedPreset beach = engine.m_presets[1];
    // Gives the preset a time variant and writes it back to the engine, so that the copy can be
    // checked for its variants as well as its main image.
    beach.timeVariants = {makeVariant("v.jpg", 3)};
    engine.m_presets[1] = beach;
    model->duplicate(beach);
    // Five presets plus the copy, which goes to the end of the list rather than next to its
    // source.
    ASSERT_EQ(engine.m_presets.size(), 6);
    SavedPreset copy = engine.m_presets.last();
    EXPECT_EQ(copy.name, "Beach copy");
    EXPECT_NE(copy.id, beach.id);
    EXPECT_EQ(copy.imageFilename, beach.imageFilename);
    EXPECT_EQ(copy.timeVariants, beach.timeVariants);
    EXPECT_EQ(engine.writes, 1);
    EXPECT_FALSE(model->selectedPresetId());
    EXPECT_NE(engine.m_active, copy.id);
    // The suffix is simply added again: a copy of "Beach copy" is not numbered.
    model->duplicate(copy);
    EXPECT_EQ(engine.m_presets.last().name, "Beach copy copy");
}

TEST_F(GalleryModelTest, RenameTrimsSpacesAndTabsOnly)
{
    const SavedPreset a = engine.m_presets[0];
    model->beginRename(a);
    EXPECT_EQ(model->renameDraft(), "Sunset");
    // Spaces and tabs go from both ends, and the commit costs one write.
    model->setRenameDraft(" \tDusk  ");
    model->commitRename();
    EXPECT_EQ(engine.m_presets[0].name, "Dusk");
    EXPECT_EQ(engine.writes, 1);
    EXPECT_FALSE(model->presetPendingRename());

    model->beginRename(engine.m_presets[0]);
    // A draft that is blank after trimming closes the rename without touching the engine: the name
    // stays and the write count is still 1.
    model->setRenameDraft("   ");
    model->commitRename();
    EXPECT_EQ(engine.m_presets[0].name, "Dusk");
    EXPECT_EQ(engine.writes, 1);

    model->beginRename(engine.m_presets[0]);
    // The newline inside the name survives and only the trailing space is cut.
    model->setRenameDraft("Two\nlines ");
    model->commitRename();
    EXPECT_EQ(engine.m_presets[0].name, "Two\nlines");
}

TEST_F(GalleryModelTest, DeleteRevealEditAndExportRequests)
{
    const SavedPreset a = engine.m_presets[0];
    // Deleting takes two steps: the request only marks the preset as pending, and nothing reaches
    // the engine before confirmDelete.
    model->requestDelete(a);
    EXPECT_EQ(model->presetPendingDelete(), a);
    model->cancelDelete();
    EXPECT_TRUE(engine.deleted.isEmpty());
    model->requestDelete(a);
    model->confirmDelete();
    EXPECT_EQ(engine.deleted, QList<QUuid>{a.id});
    EXPECT_FALSE(model->presetPendingDelete());

    const SavedPreset d = engine.m_presets[1]; // now "Day" is index 1
    // With "Sunset" deleted, index 2 is "Both", whose image is b.jpg in the fake's library folder.
    model->revealInFileManager(engine.m_presets[2]);
    ASSERT_EQ(workspace.revealed.size(), 1);
    EXPECT_EQ(workspace.revealed[0], QStringList{"/library/b.jpg"});

    // Selected first, so that the check after edit shows the selection being cleared.
    model->tap(d);
    model->edit(d);
    EXPECT_FALSE(model->selectedPresetId());
    EXPECT_EQ(navigation.route(), AppRoute::editor(d.id));

    // requestExport only emits the signal; the export itself happens in runExport, once a path is
    // known.
    QSignalSpy exportAsked(model.get(), &GalleryModel::exportRequested);
    model->requestExport(d);
    ASSERT_EQ(exportAsked.size(), 1);

    model->runExport({d}, "/tmp/x.lunessawallpapers");
    EXPECT_EQ(model->toastMessage(), "Exported Day.");
    // One preset is named in the message, several are counted: here "Beach", "Day" and "Both" make
    // 3.
    model->runExport(engine.m_presets.mid(0, 3), "/tmp/y.lunessawallpapers");
    EXPECT_EQ(model->toastMessage(), "Exported 3 wallpapers.");
    engine.exportResult = false;
    // Emptied first, or the message of the previous export would still be there and hide whether
    // the failed one added its own.
    model->setToastMessage(std::nullopt);
    model->runExport({d}, "/tmp/z.lunessawallpapers");
    EXPECT_FALSE(model->toastMessage());

    model->newWallpaper();
    EXPECT_TRUE(navigation.showCreationModal());
}

TEST_F(GalleryModelTest, ImportNoticeIsToastedAndCleared)
{
    engine.setImportNotice(QStringLiteral("Imported 2 wallpapers."));
    EXPECT_EQ(model->toastMessage(), "Imported 2 wallpapers.");
    EXPECT_FALSE(engine.m_importNotice);
    // Emptied so that the next check can't pass on the first toast. The same text has to show a
    // second time.
    model->setToastMessage(std::nullopt);
    engine.setImportNotice(QStringLiteral("Imported 2 wallpapers."));
    EXPECT_EQ(model->toastMessage(), "Imported 2 wallpapers.");

    // A notice left while no gallery was on screen is shown when one appears.
    model->setToastMessage(std::nullopt);
    model.reset();
    engine.setImportNotice(QStringLiteral("Those wallpapers are already in your gallery."));
    GalleryModel::Settings settings;
    settings.run.reader = [](const QString&, int, bool) { return std::optional<QImage>(); };
    settings.run.pool = &pool;
    model = std::make_unique<GalleryModel>(engine, navigation, gate, settings);
    model->appeared();
    EXPECT_EQ(model->toastMessage(), "Those wallpapers are already in your gallery.");
    EXPECT_FALSE(engine.m_importNotice);
}

TEST_F(GalleryModelTest, LegacyBannerStates)
{
    engine.setNeedsLegacyImport(true);
    EXPECT_TRUE(model->showsLegacyBanner());
    model->dismissLegacyBanner();
    EXPECT_FALSE(model->showsLegacyBanner());
    EXPECT_TRUE(engine.m_hasDismissedLegacyImport);

    // Resets the dismissal by hand; otherwise the banner would already be hidden and suppressing
    // it would prove nothing.
    engine.m_hasDismissedLegacyImport = false;
    model->suppressLegacyBanner();
    EXPECT_EQ(engine.legacySuppressions, 1);
    EXPECT_FALSE(model->showsLegacyBanner());

    // A count of 0 is still a result and gets its toast, while no count at all, as further down,
    // leaves the toast empty.
    engine.legacyCount = 0;
    model->importLegacy("/old");
    EXPECT_FALSE(model->isImportingLegacy());
    EXPECT_EQ(model->toastMessage(), "Imported 0 wallpapers.");
    model->setToastMessage(std::nullopt);
    engine.legacyCount = std::nullopt;
    model->importLegacy("/empty");
    EXPECT_FALSE(model->toastMessage());
}
