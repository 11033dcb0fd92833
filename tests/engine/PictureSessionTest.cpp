// The session token of a plain X server, as the record of the pictures last
// set keeps it in the settings file.

#include "WallpaperEngineFixture.h"

#include "engine/DesktopPictureRecord.h"
#include "platform/desktop/RootPixmapDesktopPictureSetter.h"
#include "support/XvfbServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

class PictureSession : public WallpaperEngineTest {
protected:
    test::XvfbServer server;

    // What another client may leave on the root window where the token is kept.
    void putToken(const QByteArray& bytes)
    {
        Display* x = XOpenDisplay(server.display().toLocal8Bit().constData());
        ASSERT_NE(x, nullptr);
        XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_LUNESSA_PICTURE_SESSION", False), XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
        XCloseDisplay(x);
    }
    std::optional<QString> token() const { return RootPixmapDesktopPictureSetter(server.display()).pictureSession(); }
};

// Python's plistlib (expat underneath) is a strict XML reader: the session the
// file holds for display 11, or the reader's complaint.
std::pair<bool, QString> strictlyReadSession(const QString& settingsFile)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib, sys\n"
                                 "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                 "sys.stdout.write(d['lastDesktopPictures']['11']['session'])\n"),
                  settingsFile});
    if (!python.waitForFinished(30000))
        return {false, QStringLiteral("python3 did not finish")};
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {false, QString::fromUtf8(python.readAllStandardError())};
    return {true, QString::fromUtf8(python.readAllStandardOutput())};
}

} // namespace

// Another client may put any bytes where the X server's session token is
// kept: the settings file stays a property list that every reader takes, and
// the next start knows the same session again (and a different one as new).
TEST_F(PictureSession, AnyBytesOnTheRootWindowAreStoredAsTextAndKnownAgainAfterARestart)
{
    QString why;
    if (!server.start(QSize(128, 48), &why))
        GTEST_SKIP() << "Xvfb cannot start here: " << why.toStdString();
    const QByteArray hostile("a\x01\x1b[2J\x7f\xff\x00<&]]>\r\n b", 16);
    putToken(hostile);
    desktop->session = token();
    ASSERT_TRUE(desktop->session.has_value());

    const QString settingsFile = dir.filePath(QStringLiteral("config/settings.plist"));
    auto stored = std::make_shared<UserDefaults>(settingsFile);
    WallpaperManager::Services s = services();
    s.defaults = stored;
    SavedPreset still;
    still.id = QUuid::createUuid();
    still.imageFilename = libraryImage(QStringLiteral("still.png"), Qt::gray);
    still.scale = 4;
    {
        WallpaperManager first(s, PresetStore(library()));
        first.setPresets({still});
        first.writePresets();
        ASSERT_TRUE(QCoro::waitFor(first.applyPreset(still)));
    }
    const auto [read, session] = strictlyReadSession(settingsFile);
    ASSERT_TRUE(read) << session.toStdString();
    EXPECT_FALSE(session.isEmpty());
    EXPECT_EQ(session, DesktopPictureRecord::read(UserDefaults(settingsFile)).value(11).session);

    struct Case {
        const char* what;
        QByteArray bytes;
        bool recordedAsBytes;  // as an earlier version kept the token
        int calls;
    };
    const QList<Case> cases = {
        {"the same session: nothing is set", hostile, false, 0},
        {"a session an earlier version kept as the token's own bytes is known again",
         QByteArray("b\x02\x1b[0m\x7f\xfe z"), true, 0},
        {"without its control characters it is another session", QByteArray("b[0m\xfe z"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putToken(c.bytes);
        if (c.recordedAsBytes) {
            UserDefaults earlier(settingsFile);
            QHash<quint32, RecordedPicture> record = DesktopPictureRecord::read(earlier);
            for (RecordedPicture& picture : record)
                picture.session = QString::fromLatin1(c.bytes);
            DesktopPictureRecord::write(earlier, record);
        }
        auto later = std::make_shared<RecordingDesktopPictureSetter>();
        later->session = token();
        WallpaperManager::Services restart = services();
        restart.desktop = later;
        restart.defaults = std::make_shared<UserDefaults>(settingsFile);
        WallpaperManager restarted(restart, PresetStore(library()));
        restarted.startPictureSwitching();
        if (c.calls > 0) {
            ASSERT_TRUE(spinUntil([&] { return later->callCount() == c.calls; }));
        }
        EXPECT_FALSE(spinUntil([&] { return later->callCount() > c.calls; }, 300));
    }
}

// Different tokens give different texts, also a printable token that looks
// like the escaped form of another; records written before read as they did,
// so the session they name is known again.
TEST(PictureSessionText, IsOneToOneAndReadsEarlierRecords)
{
    using DesktopPictureRecord::sessionText;
    const QString bytes = QString::fromLatin1("AB\x01" "CD");
    EXPECT_NE(sessionText(QStringLiteral("hex:4142014344")), sessionText(bytes));
    EXPECT_NE(sessionText(QStringLiteral("hex:")), sessionText(QString()));
    EXPECT_EQ(sessionText(QStringLiteral("x11-1700000000")), QStringLiteral("x11-1700000000"));

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.plist")));
    const QList<std::pair<QString, QString>> stored = {
        {QStringLiteral("hex:4142014344"), sessionText(bytes)},  // the escaped bytes, as written before
        {bytes, sessionText(bytes)},                             // the bytes themselves, as written long before
        {QStringLiteral("x11-1700000000"), sessionText(QStringLiteral("x11-1700000000"))},
    };
    QHash<quint32, RecordedPicture> record;
    for (qsizetype i = 0; i < stored.size(); ++i)
        record.insert(quint32(i + 1), RecordedPicture{QStringLiteral("/library/wallpapers/a.png"), stored[i].first});
    DesktopPictureRecord::write(defaults, record);
    const QHash<quint32, RecordedPicture> read = DesktopPictureRecord::read(defaults);
    for (qsizetype i = 0; i < stored.size(); ++i)
        EXPECT_EQ(read.value(quint32(i + 1)).session, stored[i].second) << i;
}
