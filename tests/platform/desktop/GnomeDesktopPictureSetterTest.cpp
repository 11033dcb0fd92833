/*
 * Checks how one picture per display becomes a single canvas that gsettings spans over the
 * screens, and how requests with a schedule become an XML slideshow of such canvases. The
 * GnomeKeyfile tests run the real gsettings command on private settings, then read back the keys
 * and the pixels they point to. The other tests use a recording runner, to see the exact commands
 * and to answer with a failure, or call the static text functions directly. Composed files go to a
 * subfolder apart from the source pictures, and the file counts rely on that.
 */
#include "platform/desktop/GnomeDesktopPictureSetter.h"
#include "support/TestScreens.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

using namespace lunessa;
using lunessa::test::screen;

namespace {

// Saves a picture of one colour and returns its path. PNG is lossless, so the tests can compare
// colours exactly. A second call with the same name in the same folder overwrites the first file,
// so names must differ within a test.
QString solid(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Real gsettings against GLib's keyfile backend in a private folder.
class GnomeKeyfile : public ::testing::Test {
protected:
    // The private XDG_CONFIG_HOME keeps the settings of the person running the tests out of reach.
    // A missing gsettings is a fatal failure here, so the test body does not run at all.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("gsettings").isEmpty())
            GTEST_FAIL() << "gsettings is missing (libglib2.0-bin)";
        QProcessEnvironment env;
        env.insert("GSETTINGS_BACKEND", "keyfile");
        env.insert("XDG_CONFIG_HOME", config.path());
        runner = std::make_shared<ProcessCommandRunner>(env);
        // A folder name that needs quoting in GVariant text.
        composed = dir.filePath("composed it's here");
    }

    // Reads a key through the same runner the setter writes with, so both see the same keyfile.
    // Output that is not a GVariant string gives "?", which matches none of the expected values
    // and so fails the calling check without stopping the test.
    QString get(const QString& key)
    {
        const auto result = runner->run("gsettings", {"get", "org.gnome.desktop.background", key}, 10000);
        EXPECT_TRUE(result.succeeded()) << result.failureReason("gsettings").toStdString();
        return GnomeDesktopPictureSetter::parseGVariantString(QString::fromUtf8(result.standardOutput)).value_or("?");
    }
    // Follows the URI in the key to the file on disk, so the pixels checked are those the desktop
    // has been told to show.
    QImage pictureAt(const QString& key) { return QImage(QUrl(get(key)).toLocalFile()); }

    QTemporaryDir config;
    QTemporaryDir dir;
    QString composed;
    std::shared_ptr<ProcessCommandRunner> runner;
    // y up: B stands higher than A, C lower and to the left (see the layout test).
    QList<ScreenInfo> screens = {screen(1, "A", {0, 0, 1920, 1080}), screen(2, "B", {1920, 200, 1280, 1024}),
                                 screen(3, "C", {-1024, -300, 1024, 768})};
};

// QRect's corner points are the last pixels inside it: for QRect(1024, 144, 1920, 1080) the bottom
// right is 2943,1223. A slice that is one pixel off or too small therefore fails at a corner,
// without a scan of the whole area.
void expectFilled(const QImage& image, const QRect& rect, QColor colour, const char* what)
{
    for (const QPoint p : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight(), rect.center()})
        EXPECT_EQ(QColor(image.pixel(p)), colour) << what << " at " << p.x() << "," << p.y();
}

} // namespace

TEST_F(GnomeKeyfile, ComposesTheSlicesAtTheirFramesAndSpansThem)
{
    GnomeDesktopPictureSetter setter(GnomeDesktopPictureSetter::gnomeSchema(), runner, composed, [this] { return screens; });
    const QList<DesktopPictureOutcome> outcomes = setter.setDesktopImages({
        {screens[0], solid(dir, "a.png", {1920, 1080}, Qt::red), {}, {}},
        {screens[1], solid(dir, "b.png", {1280, 1024}, Qt::green), {}, {}},
        {screens[2], solid(dir, "c.png", {1024, 768}, Qt::blue), {}, {}},
    });
    for (const auto& o : outcomes)
        EXPECT_TRUE(o.ok()) << o.error.toStdString();

    EXPECT_EQ(get("picture-options"), "spanned");
    const QString uri = get("picture-uri");
    EXPECT_TRUE(uri.startsWith("file://")) << uri.toStdString();
    EXPECT_EQ(QFileInfo(QUrl(uri).toLocalFile()).absolutePath(), composed);
    EXPECT_EQ(get("picture-uri-dark"), uri);  // no dark pictures given: dark shows the same

    const QImage canvas = pictureAt("picture-uri");
    ASSERT_EQ(canvas.size(), QSize(4224, 1524));
    expectFilled(canvas, QRect(1024, 144, 1920, 1080), Qt::red, "A");
    expectFilled(canvas, QRect(2944, 0, 1280, 1024), Qt::green, "B");
    expectFilled(canvas, QRect(0, 756, 1024, 768), Qt::blue, "C");
    // Just outside each slice: the uncovered parts of the bounding box are black.
    for (const QPoint p : {QPoint(1023, 143), QPoint(1024, 143), QPoint(2944, 1024), QPoint(1023, 755), QPoint(2943, 1224)})
        EXPECT_EQ(QColor(canvas.pixel(p)), QColor(Qt::black)) << p.x() << "," << p.y();
}

TEST_F(GnomeKeyfile, WritesALightAndADarkPictureAndKeepsOtherDisplaysOnALaterSet)
{
    GnomeDesktopPictureSetter setter(GnomeDesktopPictureSetter::gnomeSchema(), runner, composed, [this] { return screens; });
    const auto first = setter.setDesktopImages({
        {screens[0], solid(dir, "a.png", {1920, 1080}, Qt::red), solid(dir, "a-dark.png", {1920, 1080}, Qt::darkRed), {}},
        {screens[1], solid(dir, "b.png", {1280, 1024}, Qt::green), {}, {}},
        {screens[2], solid(dir, "c.png", {1024, 768}, Qt::blue), {}, {}},
    });
    for (const auto& o : first)
        EXPECT_TRUE(o.ok()) << o.error.toStdString();
    // Both paths are kept now, because the next set points the keys at new files and the old names
    // could no longer be looked up.
    const QString firstLight = QUrl(get("picture-uri")).toLocalFile();
    const QString firstDark = QUrl(get("picture-uri-dark")).toLocalFile();
    EXPECT_NE(firstLight, firstDark);
    QImage dark(firstDark);
    expectFilled(dark, QRect(1024, 144, 1920, 1080), Qt::darkRed, "A dark");
    expectFilled(dark, QRect(2944, 0, 1280, 1024), Qt::green, "B dark (no dark picture: the light one)");

    // Only B changes; A and C keep what they show, and the old pictures go.
    const QString error = setter.setDesktopImage({screens[1], solid(dir, "b2.png", {1280, 1024}, Qt::yellow), {}, {}});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QImage light = pictureAt("picture-uri");
    expectFilled(light, QRect(1024, 144, 1920, 1080), Qt::red, "A kept");
    expectFilled(light, QRect(2944, 0, 1280, 1024), Qt::yellow, "B new");
    expectFilled(light, QRect(0, 756, 1024, 768), Qt::blue, "C kept");
    // A was given its dark picture in the first call only, so finding it here shows that the dark
    // canvas is carried over by itself and not rebuilt from the light one.
    dark = pictureAt("picture-uri-dark");
    expectFilled(dark, QRect(1024, 144, 1920, 1080), Qt::darkRed, "A dark kept");
    EXPECT_FALSE(QFile::exists(firstLight));
    EXPECT_FALSE(QFile::exists(firstDark));
    EXPECT_EQ(QDir(composed).entryList(QDir::Files).size(), 2);  // the new light and dark pictures
}

namespace {

// A timed background read back: its start and its slides in order.
struct Slide {
    QString kind;  // "static" or "transition"
    double seconds = 0;
    QString file;  // static: the picture; transition: the picture it fades to
};
struct Slideshow {
    QTime start;
    QList<Slide> slides;
    double total() const
    {
        double sum = 0;
        for (const Slide& s : slides)
            sum += s.seconds;
        return sum;
    }
};

// Walks the XML and remembers the name of the last opened element, so that a text node can be
// assigned by it. Text goes to the newest slide, which means duration, file and to must come after
// their static or transition has opened. Other text, such as the picture a transition starts from,
// is ignored, and of the start only the time of day is kept, not the date.
Slideshow parseSlideshow(const QByteArray& text)
{
    Slideshow show;
    QXmlStreamReader xml(text);
    // A part of the start time that is never found stays -1, which makes the QTime invalid, so the
    // comparison with the expected start fails.
    int hour = -1, minute = -1, second = -1;
    QString element;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            element = xml.name().toString();
            if (element == "static" || element == "transition")
                show.slides.append({element, 0, {}});
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            const QString t = xml.text().toString();
            if (element == "hour")
                hour = t.toInt();
            else if (element == "minute")
                minute = t.toInt();
            else if (element == "second")
                second = t.toInt();
            else if (element == "duration")
                show.slides.back().seconds = t.toDouble();
            else if (element == "file" || element == "to")
                show.slides.back().file = t;
        }
    }
    // The loop also ends on malformed XML, since atEnd is true after an error, so this check is
    // what tells a broken document from a finished one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    show.start = QTime(hour, minute, second);
    return show;
}

} // namespace

TEST(GnomeTimedBackground, SlidesStartAtTheScheduleTimesAndFillTheDay)
{
    // A fixed current time keeps the result independent of when the tests run. At 10:00 the first
    // case has already begun at 6:00, while the second case begins later, at 12:00.
    const QDateTime now(QDate(2026, 3, 10), QTime(10, 0), Qt::LocalTime);
    struct Case {
        const char* name;
        QList<TimedPicture> schedule;
        QTime start;
        QList<std::pair<QString, double>> statics;  // picture and its static seconds
    };
    // Schedule times are fractions of a day: 0.25 is 6:00, and 0.3 is 25920 seconds, or 7:12. A
    // picture stays until the next time less the five-second fade, so 6:00 to 12:00 gives 21600 -
    // 5, and the last one runs past midnight: 18:00 to 6:00 is 43200 - 5. A single picture has
    // nothing to fade into and gets the full 86400.
    const QList<Case> cases = {
        {"own times", {{0.25, "/m.png"}, {0.5, "/n.png"}, {0.75, "/e.png"}}, QTime(6, 0),
         {{"/m.png", 21600 - 5}, {"/n.png", 21600 - 5}, {"/e.png", 43200 - 5}}},
        // Out of order and a first time after now: the start is yesterday's 12:00.
        {"first time after now", {{0.75, "/e.png"}, {0.5, "/n.png"}}, QTime(12, 0),
         {{"/n.png", 21600 - 5}, {"/e.png", 64800 - 5}}},
        // Equal times: the later one shows; a rotation's repeated picture fades again.
        {"equal times, rotation", {{0, "/a.png"}, {0, "/b.png"}, {0.25, "/c.png"}, {0.5, "/b.png"}, {0.75, "/c.png"}},
         QTime(0, 0), {{"/b.png", 21595}, {"/c.png", 21595}, {"/b.png", 21595}, {"/c.png", 21595}}},
        {"one picture", {{0.3, "/only.png"}}, QTime(7, 12), {{"/only.png", 86400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Slideshow show = parseSlideshow(GnomeDesktopPictureSetter::timedBackgroundXml(c.schedule, now));
        EXPECT_EQ(show.start, c.start);
        // Static times and fades must add up to exactly one day; otherwise the repeating show
        // would drift away from the clock.
        EXPECT_DOUBLE_EQ(show.total(), 86400);
        QList<std::pair<QString, double>> statics;
        for (qsizetype i = 0; i < show.slides.size(); ++i) {
            const Slide& s = show.slides[i];
            if (s.kind == "static") {
                statics.append({s.file, s.seconds});
            } else {
                // A fade of five seconds into the next static picture.
                EXPECT_EQ(s.seconds, GnomeDesktopPictureSetter::kTransitionSeconds);
                // The modulo lets the last fade lead back to the first picture: with three
                // pictures there are six slides, and slide 5 is compared with slide 0.
                EXPECT_EQ(s.file, show.slides.value((i + 1) % show.slides.size()).file);
            }
        }
        EXPECT_EQ(statics, c.statics);
    }
}

TEST_F(GnomeKeyfile, TimeBasedRequestsBecomeATimedBackgroundOfComposedPictures)
{
    GnomeDesktopPictureSetter setter(GnomeDesktopPictureSetter::gnomeSchema(), runner, composed, [this] { return screens; });
    EXPECT_TRUE(setter.followsSchedule() && setter.followsAppearance());
    // Four turns of two pictures: two composed pictures serve them all.
    auto request = [&](int s, QColor first, QColor second) {
        const QSize size = screens[s].pixelSize;
        const QString a = solid(dir, QString("%1a.png").arg(s), size, first);
        const QString b = solid(dir, QString("%1b.png").arg(s), size, second);
        return DesktopPictureRequest{screens[s], a, {}, {}, {{0, a}, {0.25, b}, {0.5, a}, {0.75, b}}};
    };
    const auto outcomes = setter.setDesktopImages(
        {request(0, Qt::red, Qt::darkRed), request(1, Qt::green, Qt::darkGreen), request(2, Qt::blue, Qt::darkBlue)});
    for (const auto& o : outcomes)
        EXPECT_TRUE(o.ok()) << o.error.toStdString();

    const QString xmlPath = QUrl(get("picture-uri")).toLocalFile();
    EXPECT_TRUE(xmlPath.endsWith(".xml")) << xmlPath.toStdString();
    EXPECT_EQ(get("picture-uri-dark"), get("picture-uri"));
    EXPECT_EQ(get("picture-options"), "spanned");
    QFile file(xmlPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Slideshow show = parseSlideshow(file.readAll());
    EXPECT_EQ(show.start, QTime(0, 0));
    EXPECT_DOUBLE_EQ(show.total(), 86400);
    // Four turns give four static slides, each followed by a fade, so the static ones are at even
    // places: slide 0 is 00:00, slide 2 is 06:00 and slide 4 is 12:00, which reuses the file of
    // slide 0.
    ASSERT_EQ(show.slides.size(), 8);
    const QImage first(show.slides[0].file), second(show.slides[2].file);
    EXPECT_EQ(show.slides[4].file, show.slides[0].file);
    EXPECT_EQ(QDir(composed).entryList(QDir::Files).size(), 3);  // two pictures and the slideshow
    expectFilled(first, QRect(1024, 144, 1920, 1080), Qt::red, "A at 00:00");
    expectFilled(first, QRect(0, 756, 1024, 768), Qt::blue, "C at 00:00");
    expectFilled(second, QRect(2944, 0, 1280, 1024), Qt::darkGreen, "B at 06:00");

    // A later plain picture replaces the slideshow and its pictures.
    EXPECT_TRUE(setter.setDesktopImage({screens[0], solid(dir, "plain.png", {1920, 1080}, Qt::yellow), {}, {}, {}}).isEmpty());
    EXPECT_FALSE(QFile::exists(xmlPath));
    EXPECT_EQ(QDir(composed).entryList(QDir::Files).size(), 1);
}

TEST(GnomeDesktopPictureSetter, ReportsWhichDisplayFailedAndWhy)
{
    QTemporaryDir dir;
    auto runner = std::make_shared<RecordingCommandRunner>();
    const QList<ScreenInfo> screens = {screen(1, "A", {0, 0, 100, 50}), screen(2, "B", {100, 0, 100, 50})};
    GnomeDesktopPictureSetter setter(GnomeDesktopPictureSetter::gnomeSchema(), runner, dir.filePath("span"),
                                     [&] { return screens; }); // NOLINT(performance-no-automatic-move): a captured variable
    // The file exists but cannot be decoded, so it gets past a check for a missing file and fails
    // only when the picture is loaded.
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const QString good = solid(dir, "good.png", {100, 50}, Qt::red);

    // Three results in one call: an unreadable picture, a good one, and a display the screen list
    // does not contain. The good one must still be set, which the picture-options command below
    // confirms.
    auto outcomes = setter.setDesktopImages({
        {screens[0], broken.fileName(), {}, {}},
        {screens[1], good, {}, {}},
        {screen(3, "GONE", {200, 0, 100, 50}), good, {}, {}},
    });
    EXPECT_TRUE(outcomes[0].error.contains("broken.png")) << outcomes[0].error.toStdString();
    EXPECT_TRUE(outcomes[1].ok());
    EXPECT_TRUE(outcomes[2].error.contains("not among the connected screens"));
    // The value carries its own single quotes because gsettings parses it as GVariant text.
    const QStringList setCommand = {"set", "org.gnome.desktop.background", "picture-options", "'spanned'"};
    EXPECT_TRUE(runner->commands.contains(RecordingCommandRunner::Command{"gsettings", setCommand}));

    // The desktop refuses: every display of the call carries the reason, and no composed picture stays behind.
    runner->answer("gsettings", {"set"}, RecordingCommandRunner::failure(1, "No such schema “org.gnome.desktop.background”"));
    outcomes = setter.setDesktopImages({{screens[0], good, {}, {}}, {screens[1], good, {}, {}}});
    for (const auto& o : outcomes)
        EXPECT_TRUE(o.error.contains("No such schema")) << o.error.toStdString();
    // The refused call must remove its own canvas but leave the earlier one, which is still the
    // picture last set with success.
    const QStringList left = QDir(dir.filePath("span")).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 1) << left.join(',').toStdString();  // only the first call's picture
}

TEST(GnomeDesktopPictureSetter, ReadsTheShownPictureOnlyForDisplaysLeftOut)
{
    QTemporaryDir dir;
    auto runner = std::make_shared<RecordingCommandRunner>();
    const QList<ScreenInfo> screens = {screen(1, "A", {0, 0, 100, 50}), screen(2, "B", {100, 0, 100, 50})};
    GnomeDesktopPictureSetter setter(GnomeDesktopPictureSetter::gnomeSchema(), runner, dir.filePath("span"),
                                     [&] { return screens; }); // NOLINT(performance-no-automatic-move): a captured variable
    const QString good = solid(dir, "good.png", {100, 50}, Qt::red);
    // Counts the get commands since the runner was made, not since the last call. The total of 2
    // further down belongs to the second set alone because the first one left it at 0.
    const auto reads = [&] {
        return std::count_if(runner->commands.cbegin(), runner->commands.cend(),
                             [](const auto& c) { return c.arguments.value(0) == "get"; });
    };
    // Every display gets a new picture: nothing of the old one can show.
    for (const auto& o : setter.setDesktopImages({{screens[0], good, {}, {}}, {screens[1], good, {}, {}}}))
        EXPECT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_EQ(reads(), 0);
    // One display: the other keeps its part, so both keys are looked up.
    EXPECT_TRUE(setter.setDesktopImage({screens[1], good, {}, {}}).isEmpty());
    EXPECT_EQ(reads(), 2);
}

TEST(GnomeDesktopPictureSetter, UsesTheKeysOfEachDesktopFamily)
{
    QTemporaryDir dir;
    const QString good = solid(dir, "good.png", {10, 10}, Qt::red);
    const ScreenInfo only = screen(1, "A", {0, 0, 10, 10});
    // Each family gets its own runner and its own folder, so commands and composed files of one do
    // not show up in the checks of the other.
    for (const auto& schema : {GnomeDesktopPictureSetter::cinnamonSchema(), GnomeDesktopPictureSetter::mateSchema()}) {
        auto runner = std::make_shared<RecordingCommandRunner>();
        GnomeDesktopPictureSetter setter(schema, runner, dir.filePath("span-" + schema.backend));
        ASSERT_TRUE(setter.setDesktopImage({only, good, {}, {}}).isEmpty());
        QStringList sets;
        QString value;
        // The arguments are set, schema, key and value, so mid(1, 2) joins schema and key. After
        // the loop value belongs to the last set command, which is the picture key, as
        // picture-options is written first.
        for (const auto& c : runner->commands) {
            if (c.arguments.value(0) == "set") {
                sets << c.arguments.mid(1, 2).join(' ');
                value = c.arguments.value(3);
            }
        }
        // The full list is compared, so this also shows that neither family is sent a dark key.
        if (schema.backend == "cinnamon") {
            EXPECT_EQ(sets, (QStringList{"org.cinnamon.desktop.background picture-options",
                                         "org.cinnamon.desktop.background picture-uri"}));
            EXPECT_TRUE(value.startsWith("'file:///"));
        } else {
            EXPECT_EQ(sets, (QStringList{"org.mate.background picture-options", "org.mate.background picture-filename"}));
            EXPECT_TRUE(value.startsWith("'/"));  // a path, not a URI
        }
    }
}

TEST(GnomeDesktopPictureSetter, QuotesGVariantStrings)
{
    // The samples cover both kinds of quote, a backslash, a line break and letters outside ASCII.
    // Writing and then parsing must give back the same string, whatever escapes are used in
    // between.
    const QStringList samples = {"/plain/path.png", "/it's/a \"quoted\" path\\x.png", "/new\nline", "/ünïcödé.png"};
    for (const QString& s : samples) {
        const QString text = GnomeDesktopPictureSetter::gvariantString(s);
        EXPECT_EQ(GnomeDesktopPictureSetter::parseGVariantString(text), s) << text.toStdString();
    }
    // gsettings prints strings with a single quote in double quotes.
    EXPECT_EQ(GnomeDesktopPictureSetter::parseGVariantString("\"it's\"\n"), "it's");
    EXPECT_EQ(GnomeDesktopPictureSetter::parseGVariantString("@as []"), std::nullopt);
}
