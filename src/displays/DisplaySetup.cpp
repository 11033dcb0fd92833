/*
 * Describes the connected displays by their hardware identities, so the same set can be recognised
 * again. The constructor reads the identities; key() and summary() both go through
 * sortedByIdentity(), which keeps their orders in step.
 */
#include "displays/DisplaySetup.h"

#include "platform/system/Translations.h"

#include <algorithm>

namespace lunessa {

QString DisplaySetup::Display::identity() const
{
    return QStringLiteral("%1-%2-%3").arg(vendor).arg(model).arg(serial);
}

DisplaySetup::DisplaySetup(const QMap<DisplayID, QString>& names, const DisplayServices& services)
{
    // QMap iterates in ascending key order: the displays come out sorted by ID.
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        const DisplayIdentity identity = services.identity(it.key());
        displays.append({identity.vendor, identity.model, identity.serial,
                         it->isEmpty() ? tr("Display") : *it});
    }
}

namespace {

QList<DisplaySetup::Display> sortedByIdentity(QList<DisplaySetup::Display> displays)
{
    // The order is that of text, not numbers: "10-1-1" comes before "9-1-1". Stored keys depend on
    // it. Displays with equal identities keep their order in the list, so their names follow the
    // display IDs.
    std::stable_sort(displays.begin(), displays.end(),
                     [](const auto& l, const auto& r) { return l.identity() < r.identity(); });
    return displays;
}

} // namespace

QString DisplaySetup::key() const
{
    QStringList parts;
    for (const Display& d : sortedByIdentity(displays))
        parts.append(d.identity());
    return parts.join(u'+');
}

QString DisplaySetup::summary() const
{
    QStringList names;
    for (const Display& d : sortedByIdentity(displays))
        names.append(d.name);
    return names.join(QStringLiteral(", "));
}

} // namespace lunessa
