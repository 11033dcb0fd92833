// The real program with a large library: a library of static wallpapers made
// with the program's own encoder, each with its own 3000 x 2000 JPEG, and the
// program started on it as a user starts it (its window, the gallery filling
// in). A plugin of the bench's own (plugins/GuiHeartbeat.cpp) watches the GUI
// thread from inside; the program has no hook for it.
//
//   cmake -B build -DLUNESSA_BUILD_BENCH=ON && cmake --build build --target bench_RealGalleryBench
//   xvfb-run -a -s "-screen 0 8320x1440x24" build/bench/bench_RealGalleryBench [--size N]
//            [--home DIR] [--pictures DIR]
//
// Without DISPLAY it runs the program on the offscreen platform. --home keeps
// the made library there (and reuses it on the next run of the same size);
// --pictures takes the JPEGs from a folder (sorted by name) instead of making
// them. Figures, each beside its target:
// - the window: from the start until a window is exposed;
// - the fill: until the program's CPU stays idle; its CPU time, the longest
//   wait of the GUI thread from the window on, and the peak memory (VmHWM);
// - a launch during the fill: until it has handed over and ended;
// - a one-wallpaper import (an archive opened with the program while it runs):
//   the program's CPU until idle again, the longest wait of its GUI thread;
// - a quit (SIGTERM) during the fill and after it: until the program ended.
// Pictures of the window during and after the fill go next to the home.

#include "BenchRig.h"
#include "model/PresetJson.h"
#include "model/SavedPreset.h"
#include "model/WallpaperArchive.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <numeric>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace lunessa;

namespace {

constexpr double kWindowTargetS = 1.0;
constexpr double kStallTargetMs = 100;
constexpr double kMemoryTargetMb = 1024;
constexpr double kImportCpuTargetS = 2.0;
constexpr double kQuitTargetS = 1.0;
constexpr double kLaunchTargetS = 1.0;

double nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, std::max<int>(1, ms - int(t.elapsed())));
}

// CPU seconds (user + system) of a process, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct Home {
    QString root;
    QString path(const QString& relative) const { return root + u'/' + relative; }
    QString library() const { return path(QStringLiteral("data/Lunessa")); }
};

QStringList makePictures(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QList<int> indexes(count);
    std::iota(indexes.begin(), indexes.end(), 0);
    QtConcurrent::blockingMap(indexes, [&folder](int i) {
        const QString file = QStringLiteral("%1/picture%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        if (QFile::exists(file))
            return;
        QImage image(3000, 2000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 3000, 2000);
        gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 200));
        gradient.setColorAt(1, QColor::fromHsv((i * 91 + 120) % 360, 200, 90));
        painter.fillRect(image.rect(), gradient);
        for (int k = 0; k < 40; ++k)
            painter.fillRect((i * 13 + k * 71) % 2900, (k * 53 + i) % 1900, 100, 100,
                             QColor::fromHsv((i + k * 29) % 360, 200, 230));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Sans"), 120));
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        image.save(file + QStringLiteral(".part"), "JPEG", 85);
        QFile::rename(file + QStringLiteral(".part"), file);
    });
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QStringLiteral("%1/picture%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
    return files;
}

// The library of `count` static wallpapers, with the wizard done. Reused when
// the home already holds one of that size.
void makeLibrary(const Home& home, const QStringList& pictures, int count)
{
    const QString presetsFile = home.library() + QStringLiteral("/lunessa_presets.json");
    QFile existing(presetsFile);
    if (existing.open(QIODevice::ReadOnly) && decodePresetList(existing.readAll()).size() == count) {
        std::printf("library: reusing %d wallpapers in %s\n", count, qPrintable(home.library()));
        return;
    }
    existing.close();
    QDir(home.path(QStringLiteral("data"))).removeRecursively();
    QDir(home.path(QStringLiteral("config"))).removeRecursively();
    QDir().mkpath(home.library());
    QList<SavedPreset> presets;
    for (int i = 0; i < count; ++i) {
        SavedPreset preset;
        preset.id = QUuid::createUuid();
        preset.name = QStringLiteral("Wallpaper %1").arg(i + 1);
        preset.imageFilename = WallpaperArchive::renamedFileName(QFileInfo(pictures[i]).fileName());
        const QString stored = home.library() + u'/' + preset.imageFilename;
        if (::link(QFile::encodeName(pictures[i]).constData(), QFile::encodeName(stored).constData()) != 0)
            QFile::copy(pictures[i], stored);
        presets << preset;
    }
    QFile out(presetsFile);
    out.open(QIODevice::WriteOnly);
    out.write(encodePresetList(presets));
    out.close();
    QDir().mkpath(home.path(QStringLiteral("config/Lunessa")));
    UserDefaults(home.path(QStringLiteral("config/Lunessa/settings.plist")))
        .set(QStringLiteral("hasCompletedWizard"), DefaultsValue(true));
    std::printf("library: made %d wallpapers in %s\n", count, qPrintable(home.library()));
}

// One running program, with what its heartbeat says.
class Program {
public:
    Program(const Home& home, const QString& watchFolder)
        : m_watch(watchFolder)
    {
        QProcessEnvironment env = environment(home);
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(LUNESSA_BENCH_PLUGINS));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("lunessa-heartbeat:") + watchFolder);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(LUNESSA_APP_BINARY));
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { take(); });
        m_started = nowMs();
        m_process.start();
        m_process.waitForStarted();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    static QProcessEnvironment environment(const Home& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path(QStringLiteral("cache")));
        if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    qint64 pid() const { return m_process.processId(); }
    double started() const { return m_started; }
    std::optional<double> shown() const { return m_shown; }
    // The longest GUI wait reported in beats ending after `from` (monotonic ms).
    double longestSince(double from) const
    {
        double longest = 0;
        for (const auto& [at, gap] : m_beats)
            if (at - gap >= from)
                longest = std::max(longest, gap);
        return longest;
    }
    bool waitShown(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!m_shown && t.elapsed() < timeoutMs && m_process.state() == QProcess::Running)
            pause(20);
        return bool(m_shown);
    }
    // Until the program's CPU use stays under 5% of a core for two seconds (the
    // heartbeat itself costs about 1%).
    void waitIdle(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        int quiet = 0;
        double last = cpuSeconds(pid());
        while (t.elapsed() < timeoutMs && quiet < 4) {
            pause(500);
            const double cpu = cpuSeconds(pid());
            quiet = cpu - last < 0.025 ? quiet + 1 : 0;
            last = cpu;
        }
    }
    void grab(const QString& target)
    {
        QFile request(m_watch + QStringLiteral("/grab"));
        request.open(QIODevice::WriteOnly);
        request.write(target.toUtf8());
        request.close();
        QElapsedTimer t;
        t.start();
        while (QFile::exists(request.fileName()) && t.elapsed() < 10000)
            pause(50);
        pause(300);
    }
    // SIGTERM; the seconds until the program ended, and its status.
    std::pair<double, int> terminate()
    {
        const double from = nowMs();
        ::kill(pid_t(pid()), SIGTERM);
        m_process.waitForFinished(60000);
        return {(nowMs() - from) / 1000, m_process.exitCode()};
    }
    QString log() const { return m_log; }

private:
    void take()
    {
        m_buffer += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const QList<QByteArray> f = line.split(' ');
            if (line.startsWith("lunessa-heartbeat: beat"))
                m_beats.push_back({f.value(2).toDouble(), f.value(3).toDouble()});
            else if (line.startsWith("lunessa-heartbeat: shown"))
                m_shown = f.value(2).toDouble();
            else if (!line.startsWith("lunessa-heartbeat"))
                m_log += QString::fromUtf8(line) + u'\n';
        }
    }

    QProcess m_process;
    QString m_watch;
    QByteArray m_buffer;
    QString m_log;
    double m_started = 0;
    std::optional<double> m_shown;
    std::vector<std::pair<double, double>> m_beats;
};

void row(const char* what, double value, const char* unit, double target, bool lowerIsBetter = true)
{
    const bool ok = lowerIsBetter ? value <= target : value >= target;
    std::printf("  %-46s %10.2f %-3s (target %s %.2f) %s\n", what, value, unit, lowerIsBetter ? "<=" : ">=", target,
                ok ? "ok" : "MISSED");
}

// A launch that runs to its end (the second instance handing over).
double launch(const Home& home, const QStringList& arguments)
{
    QProcess second;
    second.setProcessEnvironment(Program::environment(home));
    second.setProgram(QStringLiteral(LUNESSA_APP_BINARY));
    second.setArguments(arguments);
    const double from = nowMs();
    second.start();
    second.waitForFinished(120000);
    return (nowMs() - from) / 1000;
}

} // namespace

int main(int argc, char** argv)
{
    // The pictures carry their number in text, which needs a GUI application;
    // the bench's own stays off screen, whatever the program it starts uses.
    std::vector<char*> guiArgv(argv, argv + argc);
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    guiArgv.insert(guiArgv.begin() + 1, {platformOption, offscreen});
    int guiArgc = int(guiArgv.size());
    QGuiApplication app(guiArgc, guiArgv.data());
    const QStringList args = app.arguments();
    auto option = [&args](const char* name) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };
    const int size = option("--size").isEmpty() ? 10000 : option("--size").toInt();
    QTemporaryDir scratch;
    const QString root = option("--home").isEmpty() ? scratch.path() : QDir(option("--home")).absolutePath();
    const Home home {root};
    for (const char* folder : {"data", "config", "runtime", "cache", "watch"}) {
        QDir().mkpath(home.path(QString::fromLatin1(folder)));
        QFile::setPermissions(home.path(QString::fromLatin1(folder)),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QStringList pictures;
    if (!option("--pictures").isEmpty()) {
        const QDir folder(option("--pictures"));
        for (const QString& name : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
            pictures << folder.filePath(name);
        if (pictures.size() < size + 1) {
            std::fprintf(stderr, "%s holds %lld pictures, %d are needed\n", qPrintable(folder.path()),
                         qlonglong(pictures.size()), size + 1);
            return 2;
        }
    } else {
        std::printf("making %d pictures of 3000 x 2000...\n", size + 1);
        std::fflush(stdout);
        pictures = makePictures(home.path(QStringLiteral("pictures")), size + 1);
    }
    makeLibrary(home, pictures, size);
    const QString watch = home.path(QStringLiteral("watch"));
    std::printf("%d wallpapers, platform %s\n", size,
                qPrintable(Program::environment(home).value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"))));

    // The fill, from the start.
    double fillCpu = 0, fillStall = 0, fillSeconds = 0, peak = 0, resident = 0, windowSeconds = 0;
    double launchSeconds = 0, importCpu = 0, importStall = 0, importSeconds = 0;
    int afterImport = 0;
    std::pair<double, int> quitIdle, quitFill;
    {
        Program program(home, watch);
        if (!program.waitShown(60000)) {
            std::fprintf(stderr, "no window within a minute\n%s", qPrintable(program.log()));
            return 1;
        }
        windowSeconds = (*program.shown() - program.started()) / 1000;
        pause(1500);
        program.grab(root + QStringLiteral("/during-fill.png"));
        launchSeconds = launch(home, {});
        program.waitIdle(600000);
        fillSeconds = (nowMs() - *program.shown()) / 1000 - 2; // less the idle wait
        fillCpu = cpuSeconds(program.pid());
        fillStall = program.longestSince(*program.shown() + 50);
        peak = statusMb("VmHWM:", QString::number(program.pid()));
        resident = statusMb("VmRSS:", QString::number(program.pid()));
        program.grab(root + QStringLiteral("/after-fill.png"));

        // One wallpaper opened with the program while it runs.
        QTemporaryDir source;
        SavedPreset one;
        one.id = QUuid::createUuid();
        one.name = QStringLiteral("Imported");
        one.imageFilename = QStringLiteral("imported.jpg");
        QFile::copy(pictures[size], source.filePath(one.imageFilename));
        const QString archive = source.filePath(QStringLiteral("one.lunessawallpapers"));
        WallpaperArchive::exportArchive({one}, source.path(), archive);
        const double cpuBefore = cpuSeconds(program.pid());
        const double from = nowMs();
        launch(home, {archive});
        program.waitIdle(600000);
        importSeconds = (nowMs() - from) / 1000 - 2;
        importCpu = cpuSeconds(program.pid()) - cpuBefore;
        importStall = program.longestSince(from);
        QFile presets(home.library() + QStringLiteral("/lunessa_presets.json"));
        presets.open(QIODevice::ReadOnly);
        afterImport = int(decodePresetList(presets.readAll()).size());
        program.grab(root + QStringLiteral("/after-import.png"));
        quitIdle = program.terminate();
        if (!program.log().trimmed().isEmpty())
            std::printf("program's log:\n%s", qPrintable(program.log()));
    }
    {
        // The imported wallpaper goes again, so the next run is of the same size.
        QFile presets(home.library() + QStringLiteral("/lunessa_presets.json"));
        presets.open(QIODevice::ReadOnly);
        QList<SavedPreset> list = decodePresetList(presets.readAll());
        presets.close();
        list.resize(std::min<qsizetype>(list.size(), size));
        presets.open(QIODevice::WriteOnly | QIODevice::Truncate);
        presets.write(encodePresetList(list));
    }
    {
        Program program(home, watch);
        program.waitShown(60000);
        pause(3000);
        quitFill = program.terminate();
    }

    std::printf("\nreal program, %d wallpapers (3000 x 2000 JPEGs):\n", size);
    row("window shown after start (s)", windowSeconds, "s", kWindowTargetS);
    std::printf("  %-46s %10.2f s\n", "fill until idle", fillSeconds);
    std::printf("  %-46s %10.2f s\n", "program CPU until the fill ended", fillCpu);
    row("longest GUI wait during the fill (ms)", fillStall, "ms", kStallTargetMs);
    row("peak memory (VmHWM)", peak, "MiB", kMemoryTargetMb);
    std::printf("  %-46s %10.2f MiB\n", "resident after the fill (VmRSS)", resident);
    row("a launch during the fill, until it ended", launchSeconds, "s", kLaunchTargetS);
    row("one-wallpaper import: program CPU", importCpu, "s", kImportCpuTargetS);
    std::printf("  %-46s %10.2f s (%d wallpapers after it)\n", "one-wallpaper import until idle", importSeconds,
                afterImport);
    row("longest GUI wait during the import (ms)", importStall, "ms", kStallTargetMs);
    row("quit (SIGTERM) when idle", quitIdle.first, "s", kQuitTargetS);
    std::printf("  %-46s %10d\n", "  its exit status", quitIdle.second);
    row("quit (SIGTERM) 3 s into a fill", quitFill.first, "s", kQuitTargetS);
    std::printf("  %-46s %10d\n", "  its exit status", quitFill.second);
    std::printf("pictures of the window: %s/{during-fill,after-fill,after-import}.png\n", qPrintable(root));
    return 0;
}
