/*
 * Builds the names under which renders are stored, reads display IDs and timestamps back out of
 * such names, and picks the names to delete. Both kinds of folder share one path:
 * staleWallpaperFiles and staleDynamicFiles fill in a FolderRules and hand it to staleFiles, which
 * collects the names to spare through filesToKeep and newestFilePerDisplay, then judges the
 * listing name by name. Age comes from the timestamp inside a name, not from the file system, so
 * the writing and the parsing functions must agree on the format.
 */
#include "model/WallpaperFilenames.h"

#include "platform/formats/Uuid.h"

#include <QMap>

#include <algorithm>
#include <limits>

namespace lunessa::WallpaperFilenames {

namespace {

const QString kPng = QStringLiteral(".png");
const QString kHeic = QStringLiteral(".heic");
const QString kTmp = QStringLiteral(".tmp");
// Used both to build static names and to recognise them; after a change, renders already on disk
// would no longer match and would be left alone.
const QString kStaticWord = QStringLiteral("lunessa_wall_");

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept digits of other scripts, for which the subtraction of '0'
    // in the parsers gives wrong values.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text)
{
    // True for empty text as well, so callers check for emptiness themselves.
    return std::all_of(text.begin(), text.end(), isAsciiDigit);
}

// Whole-match of "<word>(\d+)_\d{minTimestampDigits,}<suffix>"; gives the captured digits.
std::optional<QStringView> matchRenderName(QStringView name, const QString& word, qsizetype minTimestampDigits,
                                           const QString& suffix)
{
    // The size test keeps the length passed to sliced() from going negative if word and suffix
    // were to overlap in a short name.
    if (!name.startsWith(word) || !name.endsWith(suffix) || name.size() < word.size() + suffix.size())
        return std::nullopt;
    const QStringView middle = name.sliced(word.size(), name.size() - word.size() - suffix.size());
    const qsizetype underscore = middle.indexOf(QLatin1Char('_'));
    // Rejects both a missing underscore (-1) and an empty display ID (0).
    if (underscore < 1)
        return std::nullopt;
    const QStringView id = middle.first(underscore);
    const QStringView stamp = middle.sliced(underscore + 1);
    if (stamp.size() < std::max<qsizetype>(minTimestampDigits, 1) || !allDigits(id) || !allDigits(stamp))
        return std::nullopt;
    // A view into the characters of name, valid only as long as the caller's string lives.
    return id;
}

std::optional<quint32> parseDisplayID(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        value = value * 10 + static_cast<quint64>(c.unicode() - u'0');
        // Checked after each digit, so value is at most 4294967295 before the next multiplication
        // and 64 bits cannot overflow. "4294967295" passes, "4294967296" gives none.
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
    }
    return static_cast<quint32>(value);
}

// What distinguishes the static folder from a HEIC folder.
struct FolderRules {
    // Empty for the HEIC folder, whose names begin with the display ID itself.
    QString word;        // text before the display ID in a render name
    QString suffix;
    qsizetype minTimestampDigits;
    bool hasTemporaryFiles;
    std::optional<quint32> (*displayID)(const QString&);
};

QStringList staleFiles(const FolderRules& rules, const QStringList& names, const QList<quint32>& connected,
                       const QHash<quint32, QString>& keeping, bool allSucceeded)
{
    // Step 1: each connected display's own files and the ones it keeps.
    QSet<QString> owned;
    QSet<QString> keep;
    for (const quint32 id : connected) {
        // The closing underscore keeps display 1 from claiming the files of display 12.
        const QString prefix = rules.word + QString::number(id) + QLatin1Char('_');
        QStringList files;
        for (const QString& name : names) {
            if (name.startsWith(prefix) && name.endsWith(rules.suffix))
                files.append(name);
        }
        for (const QString& f : files)
            owned.insert(f);
        const auto current = keeping.constFind(id);
        // A display without an entry in keeping got no new picture; passing none makes filesToKeep
        // spare its oldest file too.
        keep.unite(filesToKeep(files, current == keeping.cend() ? std::nullopt : std::optional(*current), rules.suffix));
    }

    // Step 2: the other displays' newest files, protected while sweeping.
    const bool sweep = !connected.isEmpty() && allSucceeded;
    const QSet<quint32> connectedSet(connected.cbegin(), connected.cend());
    QSet<QString> protectedNames;
    if (sweep) {
        const QString suffix = rules.suffix;
        protectedNames = newestFilePerDisplay(names, connectedSet, rules.displayID,
                                              [&suffix](const QString& n) { return renderTimestamp(n, suffix); });
    }

    // Step 3: decide each name; the first rule that applies wins.
    const auto isStale = [&](const QString& name) {
        // Recovers the target from a temporary name: ".1_1700000000000.heic.<UUID>.tmp" yields
        // "1_1700000000000.heic". This comes before the sweep test, so leftovers go even when some
        // display failed. Without ".heic" inside, the name falls through to the suffix test and is
        // left alone.
        if (rules.hasTemporaryFiles && name.startsWith(QLatin1Char('.')) && name.endsWith(kTmp)) {
            const QStringView rest = QStringView(name).sliced(1);
            const qsizetype at = rest.indexOf(kHeic);
            if (at >= 0)
                return !keep.contains(rest.first(at + kHeic.size()).toString());
        }
        if (!name.endsWith(rules.suffix))
            return false;
        // Must precede the owned test, since the kept files of a connected display are owned as
        // well.
        if (keep.contains(name))
            return false;
        if (owned.contains(name))
            return true;
        if (!sweep)
            return false;
        // Compares the parsed number, so a name with leading zeros such as
        // "lunessa_wall_007_5.png" still counts for connected display 7, although the text prefix
        // in step 1 did not match it.
        if (const auto id = rules.displayID(name))
            return !(connectedSet.contains(*id) || protectedNames.contains(name));
        // A malformed render name. One of the right shape whose display number
        // does not fit 32 bits is left alone.
        if (!name.startsWith(rules.word))
            return false;
        // With the empty word of the HEIC folder, any other ".heic" name gets here, so
        // "notes.heic" is swept, while "holiday.png" in the static folder was already spared
        // above.
        return !matchRenderName(name, rules.word, rules.minTimestampDigits, rules.suffix);
    };

    QStringList out;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (!seen.contains(name) && isStale(name)) {
            out.append(name);
            seen.insert(name);
        }
    }
    return out;
}

} // namespace

QString staticRenderName(quint32 displayID, qint64 timestamp)
{
    return kStaticWord + QString::number(displayID) + QLatin1Char('_') + QString::number(timestamp) + kPng;
}

QString dynamicRenderName(quint32 displayID, qint64 timestamp)
{
    return QString::number(displayID) + QLatin1Char('_') + QString::number(timestamp) + kHeic;
}

QString temporaryName(const QString& targetName, const QUuid& id)
{
    return QLatin1Char('.') + targetName + QLatin1Char('.') + uuidString(id) + kTmp;
}

std::optional<qint64> renderTimestamp(const QString& name, const QString& suffix)
{
    if (!name.endsWith(suffix))
        return std::nullopt;
    const QStringView stem = QStringView(name).chopped(suffix.size());
    // The last underscore, so that the display ID and any word before it are ignored.
    const qsizetype underscore = stem.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return std::nullopt;
    QStringView digits = stem.sliced(underscore + 1);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.sliced(1);
    }
    if (digits.isEmpty() || !allDigits(digits))
        return std::nullopt;
    // Accumulate towards the negative side, which holds one more value.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (const QChar c : digits) {
        const int d = c.unicode() - u'0';
        // Tests for overflow before it happens. Division truncates towards zero, so the bound is
        // exact: at -922337203685477580 a further 8 reaches the minimum and passes, a further 9 is
        // refused.
        if (value < (minimum + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" without a minus sign
        // does not fit.
        if (value == minimum)
            return std::nullopt;
        value = -value;
    }
    return value;
}

QStringList sortNewestFirst(const QStringList& names, const QString& suffix)
{
    QList<std::pair<qint64, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& name : names)
        keyed.append({renderTimestamp(name, suffix).value_or(0), name});
    // Stable, so that names with equal timestamps stay in listing order; filesToKeep relies on
    // this order for its cut-off.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    out.reserve(keyed.size());
    for (const auto& [stamp, name] : keyed)
        out.append(name);
    return out;
}

QSet<QString> filesToKeep(const QStringList& names, const std::optional<QString>& current, const QString& suffix)
{
    const QStringList sorted = sortNewestFirst(names, suffix);
    QSet<QString> keep;
    for (qsizetype i = 0; i < std::min<qsizetype>(kFilesKeptPerDisplay, sorted.size()); ++i)
        keep.insert(sorted[i]);
    // With 20 files and no current name, 17 are kept: the 16 newest and the 20th. A current name
    // is added even if the listing lacks it.
    if (current)
        keep.insert(*current);
    else if (!sorted.isEmpty())
        keep.insert(sorted.last());
    return keep;
}

std::optional<quint32> displayIDFromRenderName(const QString& name)
{
    const auto digits = matchRenderName(name, kStaticWord, 1, kPng);
    return digits ? parseDisplayID(*digits) : std::nullopt;
}

std::optional<quint32> displayIDFromDynamicName(const QString& name)
{
    // No word before the ID and at least 10 timestamp digits: "12_1700000000000.heic" gives 12,
    // "12_123456789.heic" none.
    const auto digits = matchRenderName(name, QString(), 10, kHeic);
    return digits ? parseDisplayID(*digits) : std::nullopt;
}

QSet<QString> newestFilePerDisplay(const QStringList& names, const QSet<quint32>& excluding,
                                   const std::function<std::optional<quint32>(const QString&)>& displayID,
                                   const std::function<std::optional<qint64>(const QString&)>& timestamp)
{
    QHash<quint32, std::pair<QString, qint64>> newest;
    for (const QString& name : names) {
        const auto id = displayID(name);
        if (!id || excluding.contains(*id))
            continue;
        const qint64 stamp = timestamp(name).value_or(0);
        const auto it = newest.find(*id);
        // Strictly greater, so the first listed name wins a tie.
        if (it == newest.end())
            newest.insert(*id, {name, stamp});
        else if (stamp > it->second)
            *it = {name, stamp};
    }
    QSet<QString> out;
    for (const auto& entry : std::as_const(newest))
        out.insert(entry.first);
    return out;
}

QStringList staleWallpaperFiles(const QStringList& names, const QList<quint32>& connected,
                                const QHash<quint32, QString>& keeping, bool allSucceeded)
{
    // Members are filled by position, so the order here must follow the declaration of
    // FolderRules.
    const FolderRules rules{kStaticWord, kPng, 1, false, &displayIDFromRenderName};
    return staleFiles(rules, names, connected, keeping, allSucceeded);
}

QStringList staleDynamicFiles(const QStringList& names, const QList<quint32>& connected,
                              const QHash<quint32, QString>& keeping, bool allSucceeded)
{
    const FolderRules rules{QString(), kHeic, 10, true, &displayIDFromDynamicName};
    return staleFiles(rules, names, connected, keeping, allSucceeded);
}

QStringList orphanRenderFolders(const QStringList& names, const QList<QUuid>& presetIds)
{
    const QSet<QUuid> known(presetIds.cbegin(), presetIds.cend());
    QStringList out;
    for (const QString& name : names) {
        // Compared as UUID values rather than as text. With no preset IDs given, every name that
        // parses as a UUID is returned.
        const auto id = parseUuid(name);
        if (id && !known.contains(*id) && !out.contains(name))
            out.append(name);
    }
    return out;
}

} // namespace lunessa::WallpaperFilenames
