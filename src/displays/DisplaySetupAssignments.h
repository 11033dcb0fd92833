#pragma once

#include "displays/DisplaySetup.h"

#include <QByteArray>
#include <QSet>
#include <QUuid>

#include <optional>

namespace lunessa {

// The preset last made active with each display setup, in the order first
// recorded. Only the maxEntries most recently used setups are remembered.
struct DisplaySetupAssignments {
    // Far more combinations of displays than one computer meets, and a few
    // hundred KB of settings at most, far inside what a start reads.
    static constexpr qsizetype maxEntries = 300;

    struct Entry {
        QString key;     // DisplaySetup::key()
        QString summary; // DisplaySetup::summary() at the last assignment, for showing only
        QUuid presetId;
        // When the entry was last assigned: a count that grows with every
        // assignment and is stored with it, so the order of use survives a
        // restart. 0 for entries from before it was kept.
        quint64 lastUse = 0;

        bool operator==(const Entry&) const = default;
    };

    QList<Entry> entries;

    // The preset of the first entry with this key.
    std::optional<QUuid> presetId(const QString& key) const;
    // Updates the first entry of the setup's key (preset and summary) or appends
    // one, and marks it as the most recently used; an entry appended past
    // maxEntries makes the least recently used ones forgotten.
    void assign(const QUuid& presetId, const DisplaySetup& setup);
    // Forgets the least recently used entries beyond maxEntries (of equal use,
    // the earlier in the list first); the others keep their order.
    void forgetLeastRecentlyUsed();
    void removeEntries(const QString& key);
    // Removes every entry whose preset is not in `presetIds`.
    void removeEntries(const QSet<QUuid>& keeping);

    // Compact JSON {"entries":[{"key","summary","presetId","lastUse"}]}, ids in
    // upper case; "lastUse" only when not 0.
    QByteArray toJsonData() const;
    // None when a member is missing or of the wrong kind, or an id is not a UUID.
    // A missing or unreadable "lastUse" is 0.
    static std::optional<DisplaySetupAssignments> fromJsonData(const QByteArray& data);

    bool operator==(const DisplaySetupAssignments& other) const { return entries == other.entries; }

private:
    // The largest lastUse given out or read, so an assignment finds the next
    // one without walking the entries.
    quint64 m_uses = 0;
};

} // namespace lunessa
