/*
 * Runs command-line HEIF and metadata tools on a finished HEIC file and turns what they print into
 * values a test can compare, so the check does not rest on the code that wrote the file. run()
 * starts the tools; the parsers above it work on the text it returns and keep no state between
 * calls. expectColourDescriptionAndBrandsOnce() sets the readings of two tools against each other.
 * desktopProperty() yields JSON in which numbers carry their type, and the small builders at the
 * end produce expected values in that same form.
 */
#pragma once

// Independent checks of written HEIC files: heif-info lists the images, and
// exiftool with Python's plistlib reads the desktop-picture property back.

#include "engine/DynamicMetadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace lunessa::testing {

struct Output {
    // Stays -1 when the program could not be started, so a missing tool fails the callers' check
    // for 0 instead of passing as empty output.
    int exitCode = -1;
    QByteArray out;
};

inline Output run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    // The Python script reads its standard input to the end; without this close it would wait for
    // more until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput()};
}

// One top-level image as heif-info lists it.
struct HeifImageInfo {
    QString size;
    bool primary = false;
    bool hasXmp = false;
    QString colorProfile;  // "nclx", "prof", "rICC" or "no"
};

inline std::vector<HeifImageInfo> heifInfo(const QString& file)
{
    const Output o = run(QStringLiteral("heif-info"), {file});
    EXPECT_EQ(o.exitCode, 0) << o.out.toStdString();
    std::vector<HeifImageInfo> images;
    // Anchored at the line start, so indented detail lines never open a new entry. "image:
    // 3840x2160 (id=5), primary" gives the size "3840x2160" and a non-empty second capture, which
    // marks the primary image.
    static const QRegularExpression imageLine(QStringLiteral("^image: (\\d+x\\d+) \\(id=\\d+\\)(, primary)?"));
    static const QRegularExpression xmpLine(QStringLiteral("^\\s+XMP: \\d+ bytes"));
    static const QRegularExpression profileLine(QStringLiteral("^\\s+color profile: (\\w+)"));
    // An image line opens an entry and the detail lines after it belong to the latest one; details
    // before the first image are dropped, as back() needs a non-empty vector.
    for (const QString& line : QString::fromUtf8(o.out).split(QLatin1Char('\n'))) {
        const auto m = imageLine.match(line);
        if (m.hasMatch())
            images.push_back({m.captured(1), !m.captured(2).isEmpty(), false, {}});
        else if (xmpLine.match(line).hasMatch() && !images.empty())
            images.back().hasXmp = true;
        else if (const auto p = profileLine.match(line); p.hasMatch() && !images.empty())
            images.back().colorProfile = p.captured(1);
    }
    return images;
}

// The compatible brands as heif-info lists them, in file order.
inline QStringList heifBrands(const QString& file)
{
    const Output o = run(QStringLiteral("heif-info"), {file});
    // The pattern runs over the whole output at once, so ^ and $ have to match at line breaks.
    // Without a match the capture is empty and the result is an empty list, which the caller has
    // to check.
    static const QRegularExpression brandsLine(QStringLiteral("^compatible brands: (.*)$"),
                                               QRegularExpression::MultilineOption);
    return brandsLine.match(QString::fromUtf8(o.out)).captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

// What exiftool reads of the colour descriptions and the brand list: every
// tag's values in file order (-a keeps the repeated ones).
inline QHash<QString, QStringList> exifColourAndBrands(const QString& file)
{
    const Output o = run(QStringLiteral("exiftool"),
                         {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-ColorProfiles"),
                          QStringLiteral("-ColorPrimaries"), QStringLiteral("-TransferCharacteristics"),
                          QStringLiteral("-MatrixCoefficients"), QStringLiteral("-VideoFullRangeFlag"),
                          QStringLiteral("-CompatibleBrands"), file});
    EXPECT_EQ(o.exitCode, 0) << o.out.toStdString();
    QHash<QString, QStringList> tags;
    for (const QString& line : QString::fromUtf8(o.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only the first colon separates name from value, so a value may itself contain colons.
        // Lines without a colon or without a name are skipped.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            tags[line.left(colon).trimmed()].append(line.mid(colon + 1).trimmed());
    }
    return tags;
}

// Every image carries the nclx colour description of 8-bit sRGB (BT.709
// primaries, sRGB transfer, BT.601 full-range matrix), and the file names
// each compatible brand once.
inline void expectColourDescriptionAndBrandsOnce(const QString& file, std::size_t imageCount)
{
    const std::vector<HeifImageInfo> images = heifInfo(file);
    // A wrong count ends this function only; the calling test goes on.
    ASSERT_EQ(images.size(), imageCount);
    for (std::size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(images[i].colorProfile, QStringLiteral("nclx")) << "image " << i;
    const QStringList brands = heifBrands(file);
    EXPECT_FALSE(brands.isEmpty());
    // A repeated brand makes the set smaller than the list.
    EXPECT_EQ(QSet<QString>(brands.cbegin(), brands.cend()).size(), brands.size()) << brands.join(u',').toStdString();

    const QHash<QString, QStringList> exif = exifColourAndBrands(file);
    // One entry per image is required: for two images the list must be exactly "nclx", "nclx".
    EXPECT_EQ(exif.value(QStringLiteral("ColorProfiles")), QStringList(qsizetype(imageCount), QStringLiteral("nclx")));
    EXPECT_EQ(exif.value(QStringLiteral("ColorPrimaries")).value(0), QStringLiteral("BT.709"));
    EXPECT_EQ(exif.value(QStringLiteral("TransferCharacteristics")).value(0), QStringLiteral("sRGB or sYCC"));
    EXPECT_EQ(exif.value(QStringLiteral("MatrixCoefficients")).value(0), QStringLiteral("BT.601"));
    // Exactly one brand list is expected, with the same brands in the same order as the other tool
    // printed.
    EXPECT_EQ(exif.value(QStringLiteral("CompatibleBrands")), QStringList{brands.join(QStringLiteral(", "))});
}

// The property apple_desktop:<tag> as exiftool reads it, Base64-decoded and
// parsed by Python's plistlib; numbers come back tagged "int" or "real".
inline QJsonValue desktopProperty(const QString& file, const QString& tag)
{
    const Output exif = run(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-apple_desktop:") + tag, file});
    // An absent property comes back as Undefined, which a test can tell from a property that is
    // present but empty.
    if (exif.exitCode != 0 || exif.out.trimmed().isEmpty())
        return QJsonValue::Undefined;
    EXPECT_EQ(exif.out.trimmed().count('\n'), 0) << "the Base64 value spans several lines";
    // JSON alone would blur 1 and 1.0, so the script wraps each scalar with its type. bool is
    // tested before int because Python's bool is a subclass of int. Strict Base64 decoding and the
    // header assertion make malformed data end the script with a non-zero exit code.
    static const char* script = R"(
import base64, json, plistlib, sys
data = base64.b64decode(sys.stdin.read().strip(), validate=True)
assert data.startswith(b"bplist00"), data[:8]
def tag(o):
    if isinstance(o, dict): return {k: tag(v) for k, v in o.items()}
    if isinstance(o, list): return [tag(v) for v in o]
    if isinstance(o, bool): return {"bool": o}
    if isinstance(o, int): return {"int": o}
    if isinstance(o, float): return {"real": o}
    return {"other": repr(o)}
print(json.dumps(tag(plistlib.loads(data, fmt=plistlib.FMT_BINARY))))
)";
    const Output py = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script)},
                          exif.out);
    EXPECT_EQ(py.exitCode, 0);
    return QJsonDocument::fromJson(py.out).object();
}

// The keys must stay equal to those the script's tag() writes: integer(1) is {"int": 1},
// real(0.25) is {"real": 0.25}.
inline QJsonObject integer(qint64 v) { return {{QStringLiteral("int"), v}}; }
inline QJsonObject real(double v) { return {{QStringLiteral("real"), v}}; }

inline QJsonObject appearanceJson(qint64 d, qint64 l)
{
    return {{QStringLiteral("d"), integer(d)}, {QStringLiteral("l"), integer(l)}};
}

inline QJsonObject h24Json(const std::vector<TimeBasedItem>& items, qint64 d, qint64 l)
{
    QJsonArray ti;
    for (const auto& item : items)
        ti.append(QJsonObject{{QStringLiteral("t"), real(item.time)}, {QStringLiteral("i"), integer(item.imageIndex)}});
    return {{QStringLiteral("ti"), ti}, {QStringLiteral("ap"), appearanceJson(d, l)}};
}

} // namespace lunessa::testing
