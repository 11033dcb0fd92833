#include "platform/screens/DisplayIds.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace lunessa {

DisplayID displayIdHash(const QString& text)
{
    quint32 hash = 2166136261u;
    for (const char c : text.toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash ? hash : 1u;
}

QList<DisplayID> assignDisplayIds(const QList<DisplayIdSource>& sources)
{
    // Decide "later" in connector-name order, which does not depend on which
    // display is the main one or on the order the system happens to list them.
    QList<qsizetype> order(sources.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return sources[a].connector < sources[b].connector;
    });

    QList<DisplayID> ids(sources.size(), 0);
    QSet<QString> seenKeys;
    QSet<DisplayID> used;
    for (const qsizetype i : order) {
        const DisplayIdSource& s = sources[i];
        QString text;
        if (s.key.isEmpty())
            text = s.connector;
        else if (seenKeys.contains(s.key))
            text = s.key + QLatin1Char('@') + s.connector;
        else
            text = s.key;
        seenKeys.insert(s.key);
        DisplayID id = displayIdHash(text);
        while (used.contains(id))
            id = id == 0xFFFFFFFFu ? 1u : id + 1;
        used.insert(id);
        ids[i] = id;
    }
    return ids;
}

} // namespace lunessa
