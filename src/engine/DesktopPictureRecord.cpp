#include "engine/DesktopPictureRecord.h"

#include "model/LibraryFileNames.h"
#include "platform/system/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

namespace lunessa {

namespace {
const QString kFile = QStringLiteral("file");
const QString kSession = QStringLiteral("session");
const QString kEscape = QStringLiteral("hex:");

bool isPrintable(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}
} // namespace

QHash<quint32, RecordedPicture> DesktopPictureRecord::read(const UserDefaults& defaults)
{
    QHash<quint32, RecordedPicture> out;
    const std::optional<DefaultsValue> stored = defaults.object(QLatin1String(key));
    const DefaultsValue::Dictionary* displays = stored ? stored->dictionary() : nullptr;
    if (!displays)
        return out;
    for (auto it = displays->cbegin(); it != displays->cend(); ++it) {
        bool number = false;
        const qulonglong id = it.key().toULongLong(&number);
        const DefaultsValue::Dictionary* entry = it.value().dictionary();
        if (!number || id == 0 || id > std::numeric_limits<quint32>::max() || !entry)
            continue;
        const auto file = entry->constFind(kFile);
        const std::optional<QString> path = file != entry->cend() ? file->toString() : std::nullopt;
        if (!path || path->isEmpty())
            continue;
        RecordedPicture picture;
        picture.file = *path;
        // Printable text is kept as it was written (a token, or the escaped
        // form of one); a session an earlier version kept as the token's own
        // bytes reads as the text kept now, so the same session is still known.
        if (const auto session = entry->constFind(kSession); session != entry->cend()) {
            const QString text = session->toString().value_or(QString());
            picture.session = isPrintable(text) ? text : sessionText(text);
        }
        out.insert(quint32(id), picture);
    }
    return out;
}

void DesktopPictureRecord::write(UserDefaults& defaults, const QHash<quint32, RecordedPicture>& pictures)
{
    DefaultsValue::Dictionary displays;
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        DefaultsValue::Dictionary entry{{kFile, DefaultsValue(it->file)}};
        if (!it->session.isEmpty())
            entry.insert(kSession, DefaultsValue(it->session));
        displays.insert(QString::number(it.key()), DefaultsValue(entry));
    }
    defaults.set(QLatin1String(key), DefaultsValue(displays));
}

namespace {

// The parts of `file` below the library folder when it names a picture where
// the engine renders, by the path alone.
std::optional<QStringList> renderedParts(const QString& file, const QString& library)
{
    if (!QDir::isAbsolutePath(file) || library.isEmpty())
        return std::nullopt;
    // The part below the library folder, as the engine joins it or cleaned.
    const QString root = QDir::cleanPath(library) + QLatin1Char('/');
    QString below;
    if (file.startsWith(library + QLatin1Char('/')))
        below = file.mid(library.size() + 1);
    else if (file.startsWith(root))
        below = file.mid(root.size());
    else
        return std::nullopt;
    // No ".", ".." or hidden name: the system follows a link before it goes
    // up, so a path is taken as it is or not at all.
    QStringList parts = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (std::any_of(parts.cbegin(), parts.cend(), [](const QString& p) { return p.startsWith(QLatin1Char('.')); }))
        return std::nullopt;
    if ((parts.size() == 2 && parts[0] == QLatin1String(kStaticRenderFolderName))
        || (parts.size() == 3 && parts[0] == QLatin1String(kDynamicRenderFolderName)))
        return parts;
    return std::nullopt;
}

} // namespace

bool DesktopPictureRecord::isRenderedPicture(const QString& file, const QString& library)
{
    return renderedParts(file, library).has_value();
}

bool DesktopPictureRecord::isRenderedPictureOnDisk(const QString& file, const QString& library)
{
    const std::optional<QStringList> parts = renderedParts(file, library);
    if (!parts)
        return false;
    // The library folder may be reached through a link (a home folder on
    // another disk); below it, every folder and the picture are what they
    // say: a link anywhere there leads the real path somewhere else.
    const QString realLibrary = QFileInfo(library).canonicalFilePath();
    const QString realFile = QFileInfo(file).canonicalFilePath();
    return !realLibrary.isEmpty() && !realFile.isEmpty()
        && realFile == realLibrary + QLatin1Char('/') + parts->join(QLatin1Char('/'));
}

QString DesktopPictureRecord::sessionText(const QString& token)
{
    // A printable token that starts like an escaped one is escaped too, or
    // it and the token it spells would give the same text.
    if (isPrintable(token) && !token.startsWith(kEscape))
        return token;
    return kEscape + QString::fromLatin1(token.toUtf8().toHex());
}

} // namespace lunessa
