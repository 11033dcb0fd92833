// Start-up to the first drawn frame: the application (lunessa --first-frame)
// against a bare Qt Widgets window (a main window with a label) started the
// same way: a fresh process of a program of the same build, the same
// platform plugin, the same probe (ui/FirstFrame.h), timed from the
// fork to the moment the first frame was flushed.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_StartupBench [--repeats N]
//
// The application runs with its own empty XDG folders: first runs (library
// created, starter wallpapers copied), each in new folders, then the runs
// after it.

#include "ui/FirstFrame.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int bareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
    window.resize(1100, 720);
    window.show();
    lunessa::exitAfterFirstFrame(&window);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return bareWindow(argc, argv);
    const int repeats = argc == 3 && std::strcmp(argv[1], "--repeats") == 0 ? std::max(1, std::atoi(argv[2])) : 31;
    QCoreApplication app(argc, argv);
    bench::printLoad();
    std::printf("platform: %s\n", qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                                      ? qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM"))
                                      : qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "default");

    // Empty XDG folders of its own for every first run; the comparisons below
    // run in the last one.
    auto freshHome = [] {
        auto home = std::make_unique<QTemporaryDir>();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = home->filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(name, folder.toLocal8Bit());
        }
        return home;
    };
    const QStringList lunessa = {QStringLiteral(LUNESSA_APP_BINARY), QStringLiteral("--first-frame")};
    const QStringList bare = bench::self(QStringLiteral("bare"));

    // A first run happens once per user, so each is timed alone in new folders.
    constexpr int firstRuns = 7;
    std::unique_ptr<QTemporaryDir> homeDir;
    std::vector<double> firstFrames;
    bool firstOk = true;
    for (int i = 0; i < firstRuns; ++i) {
        homeDir = freshHome();
        const bench::RunStats first = bench::runMeasured(lunessa, true);
        firstOk = firstOk && first.ok;
        firstFrames.push_back(first.firstFrameMs);
    }
    std::sort(firstFrames.begin(), firstFrames.end());
    std::printf("first run (library created, welcome wizard): %s median %.0f ms to the first frame "
                "(%d runs in new folders, %.0f to %.0f)\n",
                firstOk ? "" : "FAILED", bench::median(firstFrames), firstRuns, firstFrames.front(), firstFrames.back());
    const QTemporaryDir& home = *homeDir;
    bool ok = bench::compare("Start-up to the first frame: welcome wizard (until it is completed)", "lunessa",
                             lunessa, "bare Qt Widgets window", bare, repeats, true);
    // A returning user: the wizard is done, the gallery opens.
    QFile settings(home.filePath(QStringLiteral("XDG_CONFIG_HOME/Lunessa/settings.plist")));
    QDir().mkpath(QFileInfo(settings).absolutePath());
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>hasCompletedWizard</key><true/></dict></plist>\n");
    settings.close();
    ok = bench::compare("Start-up to the first frame: gallery (later runs)", "lunessa", lunessa,
                        "bare Qt Widgets window", bare, repeats, true)
        && ok;
    return ok && firstOk ? 0 : 1;
}
