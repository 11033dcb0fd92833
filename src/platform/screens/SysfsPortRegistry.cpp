/*
 * Builds the port list in two passes over a directory of connector folders. Folder names are
 * parsed, filtered and sorted first; then the attribute files of the connectors that remain are
 * read into dictionaries. Nothing is cached, so each call reads the directory again. A missing
 * root gives std::nullopt, while a root with no matching folder gives an empty list.
 */
#include "platform/screens/SysfsPortRegistry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace lunessa {

namespace {

// sysfs attributes are small; an EDID holds at most 256 blocks of 128 bytes.
constexpr qint64 kMaxAttributeSize = qint64(256) * 128;

// A file that cannot be opened gives the same empty result as an empty one, so a connector with
// unreadable attributes stays in the list as inactive.
QByteArray readAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxAttributeSize);
}

// Trimming removes the newline that ends sysfs text; with it, the exact comparisons of the status
// below would fail.
QString readText(const QString& path)
{
    return QString::fromLatin1(readAttribute(path)).trimmed();
}

bool isSkippedType(const QString& type)
{
    static const QStringList skipped = {QStringLiteral("eDP"), QStringLiteral("LVDS"), QStringLiteral("DSI"),
                                        QStringLiteral("Writeback"), QStringLiteral("Virtual")};
    return skipped.contains(type);
}

} // namespace

SysfsPortRegistry::SysfsPortRegistry(QString root) : m_root(std::move(root)) {}

std::optional<QList<QVariantMap>> SysfsPortRegistry::displayPortServices() const
{
    QDir dir(m_root);
    if (!dir.exists())
        return std::nullopt;

    // The type may contain hyphens itself: "card0-HDMI-A-1" splits into card 0, type "HDMI-A" and
    // number 1, because the last group must be the digits at the end.
    static const QRegularExpression pattern(QStringLiteral("^card(\\d+)-(.+)-(\\d+)$"));
    struct Connector {
        qulonglong card;
        QString type;
        qulonglong number;
        QString path;
    };
    QList<Connector> connectors;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        // The pattern admits digits of any length, so a conversion that overflows drops the folder
        // here.
        bool cardOk = false;
        bool numberOk = false;
        const qulonglong card = match.captured(1).toULongLong(&cardOk);
        const qulonglong number = match.captured(3).toULongLong(&numberOk);
        const QString type = match.captured(2);
        if (!cardOk || !numberOk || number > 0xFFFFFFFFull || isSkippedType(type))
            continue;
        connectors.append({card, type, number, dir.filePath(name)});
    }
    // Comparing numbers puts card2 before card10, which the name order of the directory listing
    // does not.
    std::sort(connectors.begin(), connectors.end(), [](const Connector& l, const Connector& r) {
        if (l.card != r.card)
            return l.card < r.card;
        if (l.type != r.type)
            return l.type < r.type;
        return l.number < r.number;
    });

    QList<QVariantMap> services;
    for (const Connector& c : connectors) {
        const QString status = readText(c.path + QStringLiteral("/status"));
        const QString enabled = readText(c.path + QStringLiteral("/enabled"));
        QVariantMap properties;
        properties.insert(QStringLiteral("Active"),
                          status == QLatin1String("connected") && enabled == QLatin1String("enabled"));
        properties.insert(QStringLiteral("EDID"), readAttribute(c.path + QStringLiteral("/edid")));
        properties.insert(QStringLiteral("ParentPortTypeDescription"),
                          c.card == 0 ? c.type : QStringLiteral("card%1:%2").arg(c.card).arg(c.type));
        properties.insert(QStringLiteral("ParentPortNumber"), QVariant::fromValue<qulonglong>(c.number));
        services.append(properties);
    }
    return services;
}

} // namespace lunessa
