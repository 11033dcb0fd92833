#include "platform/system/UserDefaults.h"

#include "displays/LogCapture.h"
#include "platform/formats/SafePropertyList.h"
#include "support/BinaryPropertyList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

using namespace lunessa;
using Type = DefaultsValue::Type;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The most memory this process has held so far, in bytes.
qint64 peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// The CPU time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class UserDefaultsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Lunessa/settings.plist")); }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
};

} // namespace

TEST(DefaultsValue, TypedGettersAnswerOnlyForTheStoredType)
{
    const DefaultsValue no("NO");
    EXPECT_EQ(no.type(), Type::string);
    EXPECT_FALSE(no.toBoolean());
    EXPECT_EQ(no.toString(), QStringLiteral("NO"));

    const DefaultsValue one(1);
    EXPECT_EQ(one.type(), Type::integer);
    EXPECT_FALSE(one.toBoolean());
    EXPECT_FALSE(one.toReal());
    EXPECT_EQ(one.toNumber(), 1.0);

    const DefaultsValue yes(true);
    EXPECT_EQ(yes.type(), Type::boolean);
    EXPECT_FALSE(yes.toNumber());
    EXPECT_FALSE(yes.toInteger());

    EXPECT_EQ(DefaultsValue(2.5).toNumber(), 2.5);
    EXPECT_EQ(DefaultsValue(quint32(4000000000u)).toInteger(), qint64(4000000000)) << "unsigned IDs keep their value";
    EXPECT_FALSE(DefaultsValue(QByteArray("x")).toString());
    EXPECT_EQ(DefaultsValue(DefaultsValue::Dictionary{}).array(), nullptr);
    EXPECT_NE(DefaultsValue(DefaultsValue::Dictionary{}).dictionary(), nullptr);

    // Equality includes the type: the Boolean true is not the integer 1, nor 1 the real 1.0.
    EXPECT_NE(DefaultsValue(true), DefaultsValue(1));
    EXPECT_NE(DefaultsValue(1), DefaultsValue(1.0));
}

TEST(UserDefaults, PlatformReadingsOfBooleanAndNumber)
{
    auto d = UserDefaults::inMemory({{"bTrue", true}, {"int2", 2}, {"int0", 0}, {"real", 0.5},
                                     {"yes", "YES"}, {"data", QByteArray("1")}});
    EXPECT_TRUE(d->boolean("bTrue"));
    EXPECT_TRUE(d->boolean("int2"));
    EXPECT_FALSE(d->boolean("int0"));
    EXPECT_TRUE(d->boolean("real"));
    EXPECT_FALSE(d->boolean("yes")) << "a string is not a Boolean";
    EXPECT_FALSE(d->boolean("data"));
    EXPECT_FALSE(d->boolean("missing"));

    EXPECT_EQ(d->number("int2"), 2.0);
    EXPECT_EQ(d->number("real"), 0.5);
    EXPECT_EQ(d->number("bTrue"), 1.0);
    EXPECT_EQ(d->number("yes"), 0.0);
    EXPECT_EQ(d->number("missing"), 0.0);
}

TEST(UserDefaults, InMemoryStoreWritesNoFile)
{
    auto d = UserDefaults::inMemory();
    d->set("a", 1);
    EXPECT_TRUE(d->filePath().isEmpty());
    EXPECT_TRUE(d->lastWriteSucceeded());
    EXPECT_EQ(d->object("a"), DefaultsValue(1));
    d->remove("a");
    EXPECT_FALSE(d->contains("a"));
}

TEST_F(UserDefaultsFile, EveryTypeSurvivesAWriteAndAReload)
{
    const DefaultsValue::Dictionary inner{{"horizontal", 12.25}, {"vertical", 0}};
    const DefaultsValue::Dictionary values{
        {"bool", false},
        {"int", 1},
        {"negative", qint64(-5)},
        {"huge", std::numeric_limits<qint64>::min()},
        {"realWhole", 5.0},
        {"realFraction", 0.1},
        {"realTiny", 1e-300},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"text", QStringLiteral("Caf\u00e9 <&> ]]> \U0001F600")},
        {"empty", QString()},
        // The file cannot hold U+0000; the stored value never has it.
        {"nul", QStringLiteral("before\u0000after")},
        {"data", QByteArray("\0\1\2\xff", 4)},
        {"array", DefaultsValue::Array{1, "two", 3.5, true}},
        {"map", DefaultsValue::Dictionary{{"5", inner}, {"k\u00e9y", DefaultsValue::Array{}}}},
    };
    {
        UserDefaults d(path());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            d.set(it.key(), it.value());
        EXPECT_TRUE(d.lastWriteSucceeded());
    }
    const QByteArray xml = readFile(path());
    EXPECT_TRUE(xml.startsWith("<?xml")) << "the file is an XML property list";
    EXPECT_TRUE(xml.contains("<key>realWhole</key>"));

    UserDefaults reloaded(path());
    EXPECT_EQ(reloaded.dictionaryRepresentation(), values);
    EXPECT_EQ(reloaded.object("nul"), DefaultsValue(QStringLiteral("beforeafter")));
    EXPECT_EQ(reloaded.object("realWhole")->type(), Type::real) << "5.0 must not come back as an integer";
    EXPECT_EQ(reloaded.object("int")->type(), Type::integer) << "1 must not come back as a Boolean";

    // A NaN has no equal, so check it on its own.
    reloaded.set("nan", std::nan(""));
    UserDefaults again(path());
    ASSERT_TRUE(again.object("nan") && again.object("nan")->toReal());
    EXPECT_TRUE(std::isnan(*again.object("nan")->toReal()));
}

TEST_F(UserDefaultsFile, EveryChangeIsWrittenAtOnceAndAtomically)
{
    UserDefaults d(path());
    EXPECT_FALSE(QFile::exists(path())) << "loading writes nothing";
    d.set("bezelGap", 10.0);
    EXPECT_EQ(UserDefaults(path()).object("bezelGap"), DefaultsValue(10.0));
    d.remove("bezelGap");
    EXPECT_FALSE(UserDefaults(path()).contains("bezelGap"));

    // Removing a key that is not there leaves the file as it is.
    writeFile(path(), readFile(path()) + "\n");
    const QByteArray before = readFile(path());
    d.remove("absent");
    EXPECT_EQ(readFile(path()), before);

    // Nothing but the settings file is left in the folder (no temporary files).
    EXPECT_EQ(QDir(dir.filePath("Lunessa")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.plist")});
}

TEST_F(UserDefaultsFile, LoadingRemovesOnlyTheTemporaryFilesOfInterruptedWrites)
{
    UserDefaults(path()).set("bezelGap", 12.0);
    const QDir folder(dir.filePath("Lunessa"));
    // What a write killed before its rename leaves: the name and six letters or digits.
    const QStringList leftovers{"settings.plist.AbCdEf", "settings.plist.Q1w2E3"};
    // Everything else is not ours to remove, however close its name.
    const QStringList others{"settings.plist.unreadable", "settings.plist.bak",    "settings.plist.AbCdE",
                             "settings.plist.AbCdEfG",    "settings.plist.Ab-dEf", "Settings.plist.AbCdEf",
                             "other.plist.AbCdEf"};
    for (const QString& name : leftovers + others)
        writeFile(folder.filePath(name), "<?xml");
    ASSERT_TRUE(folder.mkdir("settings.plist.FolDer"));
    writeFile(dir.filePath("users-file"), "keep");
    ASSERT_TRUE(QFile::link(dir.filePath("users-file"), folder.filePath("settings.plist.LinkAb")));

    const UserDefaults reloaded(path());
    EXPECT_EQ(reloaded.object("bezelGap"), DefaultsValue(12.0));
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(folder.filePath("settings.plist.FolDer")).isDir());
    EXPECT_TRUE(QFileInfo(folder.filePath("settings.plist.LinkAb")).isSymLink());
    EXPECT_EQ(readFile(dir.filePath("users-file")), "keep");
}

TEST_F(UserDefaultsFile, AFailedWriteKeepsTheValueInMemory)
{
    // The settings folder's place is taken by a file, so the folder cannot be made.
    writeFile(dir.filePath("Lunessa"), "not a folder");
    UserDefaults d(path());
    d.set("a", true);
    EXPECT_FALSE(d.lastWriteSucceeded());
    EXPECT_EQ(d.object("a"), DefaultsValue(true));
}

TEST_F(UserDefaultsFile, UnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"garbage", QByteArray("this is not a property list")},
        {"truncated", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><true/>")},
        {"array root", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>")},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("Lunessa")).removeRecursively();
        QDir().mkpath(dir.filePath("Lunessa"));
        writeFile(path(), c.content);

        UserDefaults d(path());
        EXPECT_TRUE(d.keys().isEmpty());
        EXPECT_EQ(readFile(path()), c.content) << "loading must not touch the file";

        d.set("hasCompletedWizard", true);
        EXPECT_TRUE(d.lastWriteSucceeded());
        EXPECT_EQ(readFile(path() + ".unreadable"), c.content);
        EXPECT_EQ(UserDefaults(path()).object("hasCompletedWizard"), DefaultsValue(true));

        // Later writes replace the file normally and keep no further copies.
        d.set("bezelGap", 4.0);
        EXPECT_FALSE(QFile::exists(path() + ".unreadable-2"));
    }
}

// Files that crashed the application at every start or held it for minutes:
// a binary list whose dictionary key holds U+0000 (libplist asserted on it),
// arrays nested 30,000 deep (the readers recursed off the stack), small
// binary lists that libplist grows into gigabytes, and one whose shared key the
// check read once for each of its entries (4 s). Each is unreadable: the
// store starts from defaults at once, says so in the log, and keeps the file
// aside.
TEST_F(UserDefaultsFile, HostileFilesAreUnreadableNotFatal)
{
    const QByteArray deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>"
        + QByteArray("<array>").repeated(30000) + QByteArray("</array>").repeated(30000) + "</dict></plist>";
    // The same depth in binary form: object i is an array holding object i + 1.
    QByteArray deepBinary = "bplist00";
    const int count = 30000;
    QList<quint32> offsets;
    for (int i = 0; i < count; ++i) {
        offsets.append(quint32(deepBinary.size()));
        deepBinary += char(i + 1 < count ? 0xA1 : 0xA0);
        if (i + 1 < count)
            deepBinary += QByteArray::fromHex(QByteArray::number(i + 1, 16).rightJustified(4, '0'));
    }
    const quint64 table = quint64(deepBinary.size());
    for (quint32 offset : offsets)
        deepBinary += QByteArray::fromHex(QByteArray::number(offset, 16).rightJustified(8, '0'));
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 2;
    const auto put64 = [&](int at, quint64 v) {
        for (int b = 0; b < 8; ++b)
            trailer[at + b] = char((v >> (56 - 8 * b)) & 0xFF);
    };
    put64(8, quint64(count));
    put64(24, table);
    deepBinary += trailer;

    // A dictionary whose one key holds 20 arrays, each holding the next twice:
    // 2^20 values to libplist, a minute of start-up.
    const QByteArray doubling = lunessa::testing::binaryPropertyList(
        QList<QByteArray>{QByteArray("\xD1\x01\x02"), QByteArray("\x51k")} + lunessa::testing::doublingArrayObjects(20, 2));
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"key with NUL", readFile(QStringLiteral(LUNESSA_TEST_DATA_DIR "/settings-key-with-nul.plist"))},
        {"deep XML", deepXml},
        {"deep binary", deepBinary},
        {"doubling arrays", doubling},
        {"64 KiB of data referred to 19,000 times", lunessa::testing::sharedBlob(0x4, 64 * 1024, 19000)},
        {"256 KiB of text referred to 19,000 times", lunessa::testing::sharedBlob(0x5, 256 * 1024, 19000)},
        {"a ladder 1,400 deep", lunessa::testing::ladder(1400, 60)},
        {"a 128 KiB key shared by 100,000 entries", lunessa::testing::sharedKey(100000, 128 * 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.content.isEmpty());
        QDir(dir.filePath("Lunessa")).removeRecursively();
        QDir().mkpath(dir.filePath("Lunessa"));
        writeFile(path(), c.content);

        const qint64 memoryBefore = peakMemory();
        QElapsedTimer timer;
        timer.start();
        UserDefaults d(path());
        EXPECT_LT(timer.elapsed(), 1000);
        EXPECT_LT(peakMemory() - memoryBefore, qint64(100) * 1024 * 1024);
        EXPECT_TRUE(d.keys().isEmpty());
        d.set("hasCompletedWizard", true);
        EXPECT_EQ(readFile(path() + ".unreadable"), c.content);
        EXPECT_EQ(UserDefaults(path()).object("hasCompletedWizard"), DefaultsValue(true));
    }
}

// libplist copies a shared text or data object for every reference: a few
// hundred KB of file that refer to one large object thousands of times are
// refused by what they would cost, while one object of several times the
// largest settings the program writes is read. XML text counts the same.
// Depth counts along every path: a shared object finished through a short path
// is still too deep below a long one.
TEST(SafePropertyList, BoundsTheBytesAndTheDepthLibplistWouldBuild)
{
    const auto xmlText = [](int n) { return "<plist><string>" + QByteArray(n, 'x') + "</string></plist>"; };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* refusal; // a part of the reason; none when read
    } cases[] = {
        {"64 KiB of data, 19,000 times", lunessa::testing::sharedBlob(0x4, 64 * 1024, 19000), "MB"},
        {"256 KiB of text, 19,000 times", lunessa::testing::sharedBlob(0x5, 256 * 1024, 19000), "MB"},
        {"1 MB of data, once", lunessa::testing::sharedBlob(0x4, 1024 * 1024, 1), nullptr},
        {"64 KiB of data, 20 times", lunessa::testing::sharedBlob(0x4, 64 * 1024, 20), nullptr},
        {"XML, 1 MB of text", xmlText(1024 * 1024), nullptr},
        {"XML, 3 MB of text", xmlText(3 * 1024 * 1024), "MB"},
        {"a ladder 1,400 deep", lunessa::testing::ladder(1400, 60), "deep"},
        {"a ladder 60 deep", lunessa::testing::ladder(60, 20), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> why = SafePropertyList::refusal(c.bytes);
        EXPECT_EQ(why.has_value(), c.refusal != nullptr) << why.value_or(QString()).toStdString();
        if (c.refusal && why) {
            EXPECT_TRUE(why->contains(QLatin1String(c.refusal))) << why->toStdString();
        } else if (!c.refusal) {
            EXPECT_NE(SafePropertyList::parse(c.bytes).get(), nullptr);
        }
    }
}

// An array of nearly as many values as a list may hold reads in a time linear
// in its items: no slower than as many values in a hundred shorter arrays.
// (libplist walks an array from its start for each item read by index: the
// flat array took 0.3 s more.)
TEST(UserDefaults, AFlatArrayReadsInLinearTime)
{
    // The least CPU time of a few reads, and the items of the arrays read.
    const auto read = [](const QByteArray& bytes, qsizetype* items) {
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            const double start = threadCpuMs();
            const auto values = UserDefaults::decode(bytes);
            best = std::min(best, threadCpuMs() - start);
            *items = 0;
            const auto k = values ? values->constFind("k") : DefaultsValue::Dictionary::const_iterator();
            if (!values || k == values->cend() || !k->array())
                return best;
            for (const DefaultsValue& item : *k->array())
                *items += item.array() ? item.array()->size() : 1;
        }
        return best;
    };
    qsizetype flatItems = 0, nestedItems = 0;
    const double flat = read(lunessa::testing::flatArray(19990), &flatItems);
    const double nested = read(lunessa::testing::nestedArrays(100, 198), &nestedItems);
    EXPECT_EQ(flatItems, 19990);
    EXPECT_EQ(nestedItems, 19800);
#if defined(__SANITIZE_THREAD__)
    // Under the thread checker an item of the flat array (each read on its
    // own) costs about four times an item of the shared nested one, so linear
    // time is told by doubling the flat array instead.
    qsizetype halfItems = 0;
    const double half = read(lunessa::testing::flatArray(19990 / 2), &halfItems);
    EXPECT_LT(flat, 2.5 * half + 10) << "flat " << flat << " ms, half of it " << half << " ms";
#else
    EXPECT_LT(flat, 1.5 * nested + 10) << "flat " << flat << " ms, nested " << nested << " ms";
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators alone take longer.
    EXPECT_LT(flat, 50.0);
#endif
}

// Values of a type the store does not keep are dropped with one line in the
// log however many there are and however long their keys (19,990 dates under
// a 4 KB key made 19,990 lines of 4 KB each).
TEST(UserDefaults, UnsupportedValuesAreDroppedWithOneLogLine)
{
    using lunessa::testing::counted;
    const QByteArray key(4096, 'k');
    const int dates = 19990;
    const QByteArray bytes
        = lunessa::testing::binaryPropertyList({QByteArray("\xD1\x01\x02"), counted(0x5, quint64(key.size())) + key,
            counted(0xA, dates) + QByteArray(dates, char(3)), QByteArray("\x33") + lunessa::testing::bigEndian(0, 8)});
    lunessa::test::LogCapture log("wallpaper");
    const auto values = UserDefaults::decode(bytes);
    ASSERT_TRUE(values && values->contains(QString::fromLatin1(key)));
    const DefaultsValue& array = values->constFind(QString::fromLatin1(key)).value();
    ASSERT_TRUE(array.array());
    EXPECT_TRUE(array.array()->isEmpty());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages()[0].contains(QStringLiteral("19990 value(s)"))) << log.messages()[0].toStdString();
    EXPECT_LT(log.messages()[0].size(), 200);
}

// libplist builds a value for every reference, so the check counts a shared
// object once per reference: heavy sharing is fine while the values stay in
// bounds, a few bytes more that double them again are not. XML cannot share,
// but is held to the same count.
TEST(SafePropertyList, BoundsTheValuesLibplistWouldBuild)
{
    int accepted = 0;
    while ((quint64(2) << accepted) - 1 <= SafePropertyList::maxValues)
        ++accepted;
    // The list, the array and `n` values inside.
    const auto xml = [](qsizetype n) {
        return "<plist><array>" + QByteArray("<true/>").repeated(n) + "</array></plist>";
    };
    const auto most = qsizetype(SafePropertyList::maxValues) - 2;
    const struct {
        const char* name;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"doubling, in bounds", lunessa::testing::doublingArrays(accepted), false},
        {"doubling, one level more", lunessa::testing::doublingArrays(accepted + 1), true},
        {"doubling, 130 bytes", lunessa::testing::doublingArrays(20), true},
        {"doubling, 210 bytes", lunessa::testing::doublingArrays(40), true},
        {"XML, one value too many", xml(most + 1), true},
        {"XML, in bounds", xml(most), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> why = SafePropertyList::refusal(c.bytes);
        EXPECT_EQ(why.has_value(), c.refused) << why.value_or(QString()).toStdString();
        if (!c.refused) {
            EXPECT_NE(SafePropertyList::parse(c.bytes).get(), nullptr);
        }
    }
}

// The check takes time and memory linear in the file, however often its
// objects are referred to: each object is inspected once, and the bounds apply
// as each reference is read, so a list is refused at the first reference past
// them. Each shape takes no longer than a control of the same size whose one
// dictionary key the check reads to its end, and needs no memory of its own
// beyond 16 MB. (A 128 KiB key shared by 100,000 entries took 4 s, the key
// read once for each entry; 24 million references in one array took 0.9 s and
// 140 MB, an offset table of 24 million objects 1.3 s and 200 MB.)
TEST(SafePropertyList, ChecksInTimeAndMemoryLinearInTheFile)
{
    using lunessa::testing::sharedKey;
    // The least CPU time of a few checks, and whether they refused.
    const auto check = [](const QByteArray& bytes, bool* refused) {
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            const double start = threadCpuMs();
            *refused = SafePropertyList::refusal(bytes).has_value();
            best = std::min(best, threadCpuMs() - start);
        }
        return best;
    };
    const struct {
        const char* name;
        QByteArray (*make)();
        bool refused;
    } cases[] = {
        {"a 128 KiB key shared by 100,000 entries", [] { return sharedKey(100000, 128 * 1024); }, true},
        {"an array of 24 M references", [] { return lunessa::testing::flatArray(24'000'000); }, true},
        {"an offset table of 24 M objects", [] { return lunessa::testing::longOffsetTable(24'000'000); }, false},
    };
    const qsizetype keyOverhead = sharedKey(1, 65536).size() - 65536; // as large as the keys below
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.make();
        const QByteArray control = sharedKey(1, int(bytes.size() - keyOverhead));
        ASSERT_EQ(control.size(), bytes.size());
        bool refused = false, controlRefused = false; // the control is read to its end either way
        const qint64 memoryBefore = peakMemory();
        const double shape = check(bytes, &refused);
        const qint64 memory = peakMemory() - memoryBefore;
        const double linear = check(control, &controlRefused);
        EXPECT_EQ(refused, c.refused);
        EXPECT_LT(shape, 2 * linear + 10) << "shape " << shape << " ms, control " << linear << " ms";
        EXPECT_LT(memory, qint64(16) * 1024 * 1024) << memory / 1024 / 1024 << " MB";
    }
}

TEST_F(UserDefaultsFile, AnEarlierCopyAsideIsNeverReplaced)
{
    QDir().mkpath(dir.filePath("Lunessa"));
    writeFile(path() + ".unreadable", "first");
    writeFile(path(), "second");
    UserDefaults d(path());
    d.set("a", 1);
    EXPECT_EQ(readFile(path() + ".unreadable"), QByteArray("first"));
    EXPECT_EQ(readFile(path() + ".unreadable-2"), QByteArray("second"));
}

TEST_F(UserDefaultsFile, UnreadableFileThatCannotBeKeptAsideIsNeverOverwritten)
{
    // A folder where the file should be: it can be neither read nor copied.
    QDir().mkpath(path());
    QDir().mkpath(path() + "/inside");
    UserDefaults d(path());
    d.set("a", 1);
    EXPECT_FALSE(d.lastWriteSucceeded());
    EXPECT_EQ(d.object("a"), DefaultsValue(1)) << "the value stays in memory";
    EXPECT_TRUE(QDir(path() + "/inside").exists());
    d.set("b", 2);
    EXPECT_FALSE(d.lastWriteSucceeded());
}

TEST(UserDefaults, StandardIsSharedAndReplaceable)
{
    const auto original = UserDefaults::standard();
    EXPECT_EQ(original, UserDefaults::standard());
    EXPECT_EQ(original->filePath(), UserDefaults::defaultFilePath());
    EXPECT_TRUE(UserDefaults::defaultFilePath().endsWith(QStringLiteral("/Lunessa/settings.plist")));
    EXPECT_TRUE(UserDefaults::defaultFilePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));

    auto replacement = UserDefaults::inMemory();
    UserDefaults::setStandard(replacement);
    EXPECT_EQ(UserDefaults::standard(), replacement);
    UserDefaults::setStandard(original);
    EXPECT_EQ(UserDefaults::standard(), original);
}
