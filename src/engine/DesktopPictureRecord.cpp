#include "engine/DesktopPictureRecord.h"

#include "platform/system/UserDefaults.h"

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
        if (const auto session = entry->constFind(kSession); session != entry->cend())
            picture.session = session->toString().value_or(QString());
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

} // namespace lunessa
