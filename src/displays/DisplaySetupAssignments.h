#pragma once

#include "displays/DisplaySetup.h"

#include <QByteArray>
#include <QSet>
#include <QUuid>

#include <optional>

namespace lunessa {

// The preset last made active with each display setup, in the order first recorded.
struct DisplaySetupAssignments {
    struct Entry {
        QString key;     // DisplaySetup::key()
        QString summary; // DisplaySetup::summary() at the last assignment, for showing only
        QUuid presetId;

        bool operator==(const Entry&) const = default;
    };

    QList<Entry> entries;

    // The preset of the first entry with this key.
    std::optional<QUuid> presetId(const QString& key) const;
    // Updates the first entry of the setup's key (preset and summary) or appends one.
    void assign(const QUuid& presetId, const DisplaySetup& setup);
    void removeEntries(const QString& key);
    // Removes every entry whose preset is not in `presetIds`.
    void removeEntries(const QSet<QUuid>& keeping);

    // Compact JSON {"entries":[{"key","summary","presetId"}]}, ids in upper case.
    QByteArray toJsonData() const;
    // None when a member is missing or of the wrong kind, or an id is not a UUID.
    static std::optional<DisplaySetupAssignments> fromJsonData(const QByteArray& data);

    bool operator==(const DisplaySetupAssignments&) const = default;
};

} // namespace lunessa
