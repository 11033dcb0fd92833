// What a JSON reader costs on the worst shapes its size bound lets in, next
// to an honest document of the same size: CPU time and peak resident memory
// of a fresh process that reads the file and decodes it, median of the runs,
// and the ratio shape / honest.
//
//   build/bench/bench_JsonShapesBench [--repeats N]
//
// Two readers: the presets list (presets file, archive, earlier library) at
// the presets bound, filled with sixteen-picture wallpapers of long names;
// and a remembered-setups record of the settings at 2.5 MB, filled with
// honest entries.

#include "displays/DisplaySetupAssignments.h"
#include "model/PresetJson.h"
#include "platform/formats/Uuid.h"

#include "BenchCompare.h"
#include "support/LinearTime.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace lunessa;

namespace {

// Decimal megabytes: 2,500,000 bytes, somewhat less than 2.5 MiB.
constexpr qint64 settingsBytes = qint64(2500) * 1000;

// Builds one wallpaper whose text is long in every record: the name is padded to 200 characters
// and each of the 16 file names carries 214 filler letters. The ids are new on each call, so two
// runs give different text of the same form.
SavedPreset sixteenPictures(int index)
{
    SavedPreset preset;
    preset.id = newUuid();
    preset.name = QStringLiteral("Wallpaper %1 ").arg(index).leftJustified(200, QLatin1Char('w'));
    preset.isDynamic = true;
    preset.offsetX = 12.5;
    preset.offsetY = -3.25;
    preset.scale = 0.4321;
    preset.previewScale = 0.25;
    for (int i = 0; i < 16; ++i) {
        TimeVariant v;
        v.id = newUuid();
        v.imageFilename = uuidString(v.id) + QLatin1Char('_') + QString(214, QLatin1Char('p')) + QStringLiteral(".jpeg");
        v.hour = i;
        v.minute = 30;
        v.name = QStringLiteral("Hour %1").arg(i);
        v.offsetX = 1.5 * i;
        v.offsetY = -0.5 * i;
        v.scale = 0.3125;
        v.previewScale = 0.25;
        preset.timeVariants.append(v);
    }
    return preset;
}

// The longest list of such wallpapers within `bytes`, padded with spaces to it.
QByteArray honestPresets(qint64 bytes)
{
    QList<SavedPreset> presets;
    QByteArray text = "[]";
    for (int i = 0;; ++i) {
        // Encoded as a list of one, so the record arrives inside its own brackets. Joining it
        // costs its size less those two brackets plus a comma, which is the "- 1" in the bound
        // check; the first record has no comma and is overestimated by one byte.
        const QByteArray record = encodePresetList({sixteenPictures(i)});
        if (text.size() + record.size() - 1 > bytes)
            break;
        // Goes in before the closing bracket, so the text is a complete array after each round and
        // the loop can stop at any point.
        text.insert(text.size() - 1, (i > 0 ? "," : "") + record.mid(1, record.size() - 2));
    }
    // The loop never lets the text pass the bound, so the padding is not negative as long as
    // `bytes` is at least 2. JSON permits the trailing spaces.
    return text + QByteArray(bytes - text.size(), ' ');
}

// Adds entries until the next would pass the bound, keeping a running size instead of encoding the
// growing list each round, then pads with spaces to exactly `bytes`.
QByteArray honestSetups(qint64 bytes)
{
    const qint64 envelope = DisplaySetupAssignments().toJsonData().size();
    DisplaySetupAssignments assignments;
    qint64 size = envelope;
    for (int i = 0;; ++i) {
        // The running index is part of the key, so no two entries share one.
        const QString key = QStringLiteral("1552-%1-%2+1552-41008-%3").arg(40000 + i % 999).arg(i).arg(i * 7);
        DisplaySetupAssignments one;
        one.entries.append({key, QStringLiteral("Built-in Display, Studio Display %1").arg(i), newUuid(), quint64(i + 1)});
        // An entry's own size is a one-entry record less the empty record, plus the comma that
        // joins it to the one before. With an envelope of 20 bytes and a one-entry record of 120,
        // the first entry counts 100 and later ones 101.
        const qint64 entryBytes = one.toJsonData().size() - envelope + (i > 0 ? 1 : 0);
        if (size + entryBytes > bytes)
            break;
        size += entryBytes;
        assignments.entries.append(one.entries.first());
    }
    const QByteArray text = assignments.toJsonData();
    return text + QByteArray(bytes - text.size(), ' ');
}

// `unit` repeated inside an array until the text has `bytes` bytes.
QByteArray filledArray(const QByteArray& unit, qint64 bytes)
{
    // Each unit takes its size plus a comma, and the brackets take 2. For "0" in 10 bytes that is
    // 8 / 2 = 4 units, "[0,0,0,0]", 9 bytes and one space of padding. A unit wider than the bound
    // is still written once, and the text then exceeds `bytes`.
    const qint64 count = std::max<qint64>(1, (bytes - 2) / (unit.size() + 1));
    QByteArray text;
    text.reserve(bytes);
    text += '[';
    for (qint64 i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += unit;
    }
    text += ']';
    return text + QByteArray(std::max<qint64>(0, bytes - text.size()), ' ');
}

struct Shape {
    const char* name;
    std::function<QByteArray(qint64 bytes, const QByteArray& honest)> make;
    // Set when `make` reads its second argument; otherwise that argument is empty, which spares
    // building the honest document.
    bool needsHonest = false;
};

// The honest shape has to stay first: textOf() takes index 0 for a complete document, and main()
// takes its medians as the divisor for the rows that follow.
const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {
        {"honest", [](qint64, const QByteArray& honest) { return honest; }, true},
        {"[ repeated", [](qint64 bytes, const QByteArray&) { return QByteArray(bytes, '['); }},
        {"[[[...15 deep...]]] items",
         [](qint64 bytes, const QByteArray&) {
             return filledArray(QByteArray(15, '[') + QByteArray(15, ']'), bytes);
         }},
        {"[0,0,0,...]", [](qint64 bytes, const QByteArray&) { return filledArray("0", bytes); }},
        {"[[],[],...]", [](qint64 bytes, const QByteArray&) { return filledArray("[]", bytes); }},
        {"[{},{},...]", [](qint64 bytes, const QByteArray&) { return filledArray("{}", bytes); }},
        {"[{\"a\":0},...]", [](qint64 bytes, const QByteArray&) { return filledArray("{\"a\":0}", bytes); }},
        {"[\"\",\"\",...]", [](qint64 bytes, const QByteArray&) { return filledArray("\"\"", bytes); }},
        {"[{\"name\":\"\"},...]", [](qint64 bytes, const QByteArray&) { return filledArray("{\"name\":\"\"}", bytes); }},
        {"objects of 10,000 members",
         [](qint64 bytes, const QByteArray&) {
             return filledArray("{" + test::wideMembers(int(json::maxObjectMembers)) + "}", bytes);
         }},
        {"one record with a huge extra member",
         [](qint64 bytes, const QByteArray& honest) {
             // The honest text's first record, carrying an array of zeros.
             const Json document = Json::parse(honest.cbegin(), honest.cend());
             // The presets text is a bare array, while the setups text keeps its records under
             // "entries".
             const Json& first = document.is_array() ? document.at(0) : document.at("entries").at(0);
             const std::string record = first.dump();
             QByteArray text = "[{\"x\":[0";
             // What follows the zeros: "]," and the closing "]" are 3 bytes, and the record
             // without its opening brace is its size less 1. The loop therefore ends with a text 1
             // or 2 bytes below the bound.
             const qint64 rest = qint64(record.size()) + 2;
             while (text.size() + rest + 2 < bytes)
                 text += ",0";
             // Dropping the record's opening brace lets its members continue the object that "x"
             // began.
             return text + "]," + QByteArray::fromStdString(record.substr(1)) + "]";
         },
         true},
    };
    return all;
}

QByteArray honestFor(const char* reader, qint64 bytes)
{
    return std::strcmp(reader, "presets") == 0 ? honestPresets(bytes) : honestSetups(bytes);
}

qint64 bytesFor(const char* reader)
{
    return std::strcmp(reader, "presets") == 0 ? maxPresetListBytes : settingsBytes;
}

// Shapes are bare arrays, which suits the presets reader; for the settings they are wrapped as the
// "entries" member, adding 12 bytes to the text. The honest record already has its envelope.
QByteArray textOf(const char* reader, std::size_t shapeIndex)
{
    const qint64 bytes = bytesFor(reader);
    const Shape& shape = shapes()[shapeIndex];
    QByteArray text = shape.make(bytes, shape.needsHonest ? honestFor(reader, bytes) : QByteArray());
    if (std::strcmp(reader, "presets") == 0 || shapeIndex == 0)
        return text;
    return "{\"entries\":" + text + "}";
}

// Reads the file as the program reads it (whole, then decoded); the outcome
// goes to stderr.
int child(const char* reader, const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray text = file.readAll();
    if (std::strcmp(reader, "presets") == 0) {
        try {
            std::fprintf(stderr, "%lld bytes: %lld wallpapers\n", qlonglong(text.size()),
                         qlonglong(decodePresetList(text).size()));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%lld bytes: refused: %.80s\n", qlonglong(text.size()), e.what());
        }
    } else {
        const auto read = DisplaySetupAssignments::fromJsonData(text);
        std::fprintf(stderr, "%lld bytes: %s\n", qlonglong(text.size()),
                     read ? qPrintable(QStringLiteral("%1 entries").arg(read->entries.size())) : "refused");
    }
    // A refused document is a valid outcome and also exits with 0; 1 means that the file could not
    // be opened.
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before any Qt application object exists, so the measured process does not carry one.
    // The reader and path are the two arguments given to bench::self() below.
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[3], argv[4]);
    const int repeats = argc == 3 && std::strcmp(argv[1], "--repeats") == 0 ? std::max(1, std::atoi(argv[2])) : 5;
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    bench::printLoad();
    for (const char* reader : {"presets", "settings"}) {
        std::printf("\n%s reader, %lld bytes, median of %d runs (each a fresh process that reads the file and "
                    "decodes it)\n",
                    reader, qlonglong(bytesFor(reader)), repeats);
        std::printf("%-38s %9s %9s %9s %9s\n", "shape", "cpu ms", "peak MB", "cpu x", "peak x");
        double honestCpu = 0;
        double honestPeak = 0;
        for (std::size_t s = 0; s < shapes().size(); ++s) {
            const QString path = folder.filePath(QStringLiteral("shape.json"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(textOf(reader, s)) < 0)
                return 1;
            // Closing flushes the buffered bytes, so the child processes find the whole text.
            file.close();
            std::vector<double> cpu;
            std::vector<double> peak;
            bool ok = true;
            // A process's peak memory never goes down, so a reused one would report the largest
            // shape it had read so far.
            for (int r = 0; r < repeats; ++r) {
                const bench::RunStats stats = bench::runMeasured(
                    bench::self(QStringLiteral("shape"), {QString::fromLatin1(reader), path}));
                ok = ok && stats.ok;
                cpu.push_back(stats.cpuMs);
                peak.push_back(stats.peakMB);
            }
            const double c = bench::median(cpu);
            const double p = bench::median(peak);
            if (s == 0) {
                // Taken from the first shape before its row is printed, so the honest row shows
                // 1.00 in both ratios. If it takes 40 ms and a later shape 100 ms, that shape
                // shows 2.50.
                honestCpu = c;
                honestPeak = p;
            }
            std::printf("%-38s %9.0f %9.1f %9.2f %9.2f%s\n", shapes()[s].name, c, p, c / honestCpu, p / honestPeak,
                        ok ? "" : "  (a run failed)");
            std::fflush(stdout);
        }
    }
    return 0;
}
