#pragma once

#include "displays/MacPort.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSet>

#include <optional>

namespace lunessa {

struct PortLayout;

// Where a ported display stood relative to the main display when recorded.
struct PortArrangementsPlacement {
    enum class Side { Left, Right, Above, Below };

    QString name;
    MacPort port;
    Side side = Side::Left;

    static QString sideText(Side side);
    static std::optional<Side> sideFromText(const QString& text);

    bool operator==(const PortArrangementsPlacement&) const = default;
};

// The remembered arrangement per port layout: for each layout key, the origin
// of every display (display-configuration space) and, for showing, the side of
// each ported display. Only the maxEntries most recently used layouts are
// remembered.
struct PortArrangements {
    using Placement = PortArrangementsPlacement;
    using Side = PortArrangementsPlacement::Side;

    // Far more port layouts than one computer meets, and a few hundred KB of
    // settings at most, far inside what a start reads.
    static constexpr qsizetype maxEntries = 300;

    struct Entry {
        QString key;
        QMap<QString, QPointF> origins; // token -> origin
        QList<Placement> placements;
        // When the layout was last recorded or restored: a count that grows
        // with every use and is stored with it, so the order of use survives
        // a restart. 0 for entries from before it was kept.
        quint64 lastUse = 0;

        // Exact comparison of the origins (QPointF's own == tolerates tiny differences).
        bool operator==(const Entry& other) const;
    };

    struct Decision {
        enum class Kind { None, Record, Restore };
        Kind kind = Kind::None;
        QMap<QString, QPointF> origins; // the origins to move back to, for Restore

        bool operator==(const Decision& other) const;
    };

    QList<Entry> entries;

    const Entry* entry(const QString& key) const;
    // Whether an entry holds exactly this layout's origins and placements.
    bool matches(const PortLayout& layout) const;
    // Updates the first entry of the layout's key in place, or appends one, and
    // marks it as the most recently used; an entry appended past maxEntries
    // makes the least recently used ones forgotten.
    void record(const PortLayout& layout);
    // Marks the first entry of the key as the most recently used (an
    // arrangement restored); false when there is none.
    bool markUsed(const QString& key);
    // Forgets the least recently used entries beyond maxEntries (of equal use,
    // the earlier in the list first); the others keep their order.
    void forgetLeastRecentlyUsed();
    // What to do on a display change.
    Decision arrangementToRestore(bool enabled, const std::optional<QString>& lastKey,
                                  const PortLayout& layout) const;

    // The stored JSON form. Encoding fails (none) when a number is not finite, so
    // that a value that could not be read back is never written.
    std::optional<QByteArray> toJsonData() const;
    // None when the data is not exactly the stored form (a missing member, a
    // wrong kind, an unknown side, a number that is not finite).
    // A missing or unreadable "lastUse" is 0.
    static std::optional<PortArrangements> fromJsonData(const QByteArray& data);

    bool operator==(const PortArrangements& other) const { return entries == other.entries; }

private:
    // The largest lastUse given out or read, so a use finds the next one
    // without walking the entries.
    quint64 m_uses = 0;
};

// Exact equality of two origin maps.
bool originsEqual(const QMap<QString, QPointF>& a, const QMap<QString, QPointF>& b);

} // namespace lunessa
