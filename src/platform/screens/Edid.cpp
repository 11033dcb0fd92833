#include "platform/screens/Edid.h"

#include <QDir>
#include <QFile>

namespace lunessa {

std::optional<DisplayIdentity> edidIdentity(QByteArrayView edid)
{
    // One reading of the bytes for displays and for the ports they hang on.
    if (edid.size() < 16)
        return std::nullopt;
    const auto b = [&](int i) { return quint32(quint8(edid[i])); };
    if (b(0) != 0x00 || b(1) != 0xFF)
        return std::nullopt;
    DisplayIdentity identity;
    identity.vendor = b(8) * 256 + b(9);
    identity.model = b(10) + b(11) * 256;
    identity.serial = b(12) | (b(13) << 8) | (b(14) << 16) | (b(15) << 24);
    return identity;
}

QString displayKeyText(const DisplayIdentity& identity)
{
    return QStringLiteral("%1-%2-%3").arg(identity.vendor).arg(identity.model).arg(identity.serial);
}

QString edidMonitorName(QByteArrayView edid)
{
    static constexpr unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < 128 || memcmp(edid.data(), header, sizeof header) != 0)
        return {};
    // Four 18-byte descriptors at 54, 72, 90 and 108; a display descriptor
    // starts with 00 00 00, then its tag, then 00, then 13 bytes of data.
    for (int offset = 54; offset <= 108; offset += 18) {
        const auto* d = reinterpret_cast<const unsigned char*>(edid.data()) + offset;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFC)
            continue;
        QByteArray text(reinterpret_cast<const char*>(d + 5), 13);
        const qsizetype lf = text.indexOf('\n');
        if (lf >= 0)
            text.truncate(lf);
        // Only printable ASCII belongs in this field; anything else is noise.
        for (char& c : text)
            if (uchar(c) < 0x20 || uchar(c) > 0x7E)
                c = ' ';
        return QString::fromLatin1(text).trimmed();
    }
    return {};
}

QByteArray readConnectorEdid(const QString& connector, const QString& root)
{
    if (connector.isEmpty() || connector.contains(QLatin1Char('/')))
        return {};
    const QDir dir(root);
    const QStringList entries =
        dir.entryList({QStringLiteral("card*-") + connector}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        // "card0-DP-1" must not match a connector "P-1": the part after the
        // card number has to be the whole connector name.
        const qsizetype dash = entry.indexOf(QLatin1Char('-'));
        if (entry.mid(dash + 1) != connector)
            continue;
        QFile file(dir.filePath(entry + QStringLiteral("/edid")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.read(32768);
        if (!bytes.isEmpty())
            return bytes;
    }
    return {};
}

bool isBuiltinConnector(const QString& connector)
{
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (connector.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace lunessa
