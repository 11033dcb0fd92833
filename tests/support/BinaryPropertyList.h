#pragma once

#include <QByteArray>
#include <QList>

namespace lunessa::testing {

// A binary property list from its objects' encoded bodies (one-byte
// references), the first object at the top.
inline QByteArray binaryPropertyList(const QList<QByteArray>& objects)
{
    QByteArray out = "bplist00";
    QList<int> offsets;
    for (const QByteArray& body : objects) {
        offsets.append(int(out.size()));
        out += body;
    }
    const int table = int(out.size());
    const int offsetSize = table < 256 ? 1 : 2;
    for (int offset : offsets) {
        if (offsetSize == 2)
            out += char(offset >> 8);
        out += char(offset & 0xFF);
    }
    QByteArray trailer(32, '\0');
    trailer[6] = char(offsetSize);
    trailer[7] = 1;
    trailer[15] = char(objects.size());
    trailer[30] = char(table >> 8);
    trailer[31] = char(table & 0xFF);
    return out + trailer;
}

// `depth` arrays, each holding the next one twice: a few bytes per level that
// a reader building every reference separately grows into 2^depth values.
// `first` is the object number the first array will have in the list.
inline QList<QByteArray> doublingArrayObjects(int depth, qsizetype first = 0)
{
    QList<QByteArray> objects;
    for (int i = 0; i < depth; ++i) {
        const char next = char(first + i + 1);
        objects.append(i + 1 < depth ? QByteArray("\xA2") + next + next : QByteArray("\xA0"));
    }
    return objects;
}

inline QByteArray doublingArrays(int depth)
{
    return binaryPropertyList(doublingArrayObjects(depth));
}

} // namespace lunessa::testing
