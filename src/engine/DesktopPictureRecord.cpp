#include "engine/DesktopPictureRecord.h"

#include "model/LibraryFileNames.h"
#include "platform/system/UserDefaults.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace lunessa {

namespace {
const QString kFile = QStringLiteral("file");
const QString kSession = QStringLiteral("session");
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
        // A session kept by an earlier version as the token's own bytes reads
        // as the text kept now, so the same session is still known.
        if (const auto session = entry->constFind(kSession); session != entry->cend())
            picture.session = sessionText(session->toString().value_or(QString()));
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

bool DesktopPictureRecord::isRenderedPicture(const QString& file, const QString& library)
{
    if (!QDir::isAbsolutePath(file) || library.isEmpty())
        return false;
    // The part below the library folder, as the engine joins it or cleaned.
    const QString root = QDir::cleanPath(library) + QLatin1Char('/');
    QString below;
    if (file.startsWith(library + QLatin1Char('/')))
        below = file.mid(library.size() + 1);
    else if (file.startsWith(root))
        below = file.mid(root.size());
    else
        return false;
    // No ".", ".." or hidden name: the system follows a link before it goes
    // up, so a path is taken as it is or not at all.
    const QStringList parts = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (std::any_of(parts.cbegin(), parts.cend(), [](const QString& p) { return p.startsWith(QLatin1Char('.')); }))
        return false;
    return (parts.size() == 2 && parts[0] == QLatin1String(kStaticRenderFolderName))
        || (parts.size() == 3 && parts[0] == QLatin1String(kDynamicRenderFolderName));
}

QString DesktopPictureRecord::sessionText(const QString& token)
{
    const bool printable
        = std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
    if (printable)
        return token;
    return QStringLiteral("hex:") + QString::fromLatin1(token.toUtf8().toHex());
}

} // namespace lunessa
