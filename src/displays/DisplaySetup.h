#pragma once

#include "platform/screens/DisplayServices.h"

#include <QList>
#include <QMap>
#include <QString>

namespace lunessa {

// The connected displays as a set of physical displays, with a key that does not
// depend on display IDs or the order of connection, and a summary of their names.
struct DisplaySetup {
    struct Display {
        quint32 vendor = 0;
        quint32 model = 0;
        quint32 serial = 0;
        QString name;

        // "vendor-model-serial" in decimal: the display key.
        QString identity() const;

        bool operator==(const Display&) const = default;
    };

    QList<Display> displays; // in ascending display-ID order

    DisplaySetup() = default;
    // Display ID -> name; identities are read from the display services, an
    // empty name becomes "Display".
    DisplaySetup(const QMap<DisplayID, QString>& names, const DisplayServices& services);

    // The identities sorted as text and joined with "+"; "" for no displays.
    QString key() const;
    // The names in the order of the key, joined with ", ".
    QString summary() const;

    bool operator==(const DisplaySetup&) const = default;
};

} // namespace lunessa
