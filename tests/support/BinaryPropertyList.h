#pragma once

#include <QByteArray>
#include <QList>

namespace lunessa::testing {

// `value` as `size` bytes, most significant first.
inline QByteArray bigEndian(quint64 value, int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[size - 1 - i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

// A binary property list from its objects' encoded bodies, the first object at
// the top; the references inside the bodies are `refSize` bytes wide.
inline QByteArray binaryPropertyList(const QList<QByteArray>& objects, int refSize = 1)
{
    QByteArray out = "bplist00";
    QList<qsizetype> offsets;
    for (const QByteArray& body : objects) {
        offsets.append(out.size());
        out += body;
    }
    const qsizetype table = out.size();
    const int offsetSize = table < 0x100 ? 1 : table < 0x10000 ? 2 : 4;
    for (qsizetype offset : offsets)
        out += bigEndian(quint64(offset), offsetSize);
    QByteArray trailer(6, '\0');
    trailer += char(offsetSize);
    trailer += char(refSize);
    trailer += bigEndian(quint64(objects.size()), 8);
    trailer += bigEndian(0, 8);
    trailer += bigEndian(quint64(table), 8);
    return out + trailer;
}

// The marker of an object of `kind` (its high four bits: 0x4 data, 0x5 ASCII
// text, 0xA array, 0xD dictionary) with `count` elements, followed by the
// count as an integer where it does not fit in the marker.
inline QByteArray counted(int kind, quint64 count)
{
    if (count < 15)
        return QByteArray(1, char(kind << 4 | int(count)));
    return QByteArray(1, char(kind << 4 | 0xF)) + char(0x13) + bigEndian(count, 8);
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

// The shapes below are small files that cost a reader far more than their
// size; each is a dictionary whose one key "k" holds the shape.

// One value of `kind` (0x4 data or 0x5 text) of `size` bytes, referred to
// `references` times by an array: libplist copies it for every reference.
inline QByteArray sharedBlob(int kind, int size, int references)
{
    QByteArray array = counted(0xA, quint64(references)) + QByteArray(references, char(3));
    return binaryPropertyList({QByteArray("\xD1\x01\x02"), QByteArray("\x51k"), array,
        counted(kind, quint64(size)) + QByteArray(size, 'x')});
}

// An array of `items` references to one integer.
inline QByteArray flatArray(int items)
{
    QByteArray array = counted(0xA, quint64(items)) + QByteArray(items, char(3));
    return binaryPropertyList({QByteArray("\xD1\x01\x02"), QByteArray("\x51k"), array, QByteArray("\x10\x07")});
}

// A dictionary of `entries` entries that all share one key of `keySize`
// bytes, each holding one integer.
inline QByteArray sharedKey(int entries, int keySize)
{
    const QByteArray dictionary
        = counted(0xD, quint64(entries)) + QByteArray(entries, char(1)) + QByteArray(entries, char(2));
    return binaryPropertyList(
        {dictionary, counted(0x5, quint64(keySize)) + QByteArray(keySize, 'k'), QByteArray("\x10\x07")});
}

// The dictionary {"k": 7} with an offset table of `objects` entries, all but
// the first three pointing at the integer: objects that nothing refers to.
inline QByteArray longOffsetTable(int objects)
{
    QByteArray out = QByteArray("bplist00") + "\xD1\x01\x02" + "\x51k" + "\x10\x07";
    const qsizetype table = out.size();
    out += QByteArray("\x08\x0B\x0D", 3) + QByteArray(objects - 3, char(0x0D));
    return out + QByteArray(6, '\0') + char(1) + char(1) + bigEndian(quint64(objects), 8) + bigEndian(0, 8)
        + bigEndian(quint64(table), 8);
}

// An array of `arrays` references to one array of `items` references to one
// integer: libplist builds each inner array anew, as many values as a flat
// array of arrays * items.
inline QByteArray nestedArrays(int arrays, int items)
{
    QByteArray outer = counted(0xA, quint64(arrays)) + QByteArray(arrays, char(3));
    QByteArray inner = counted(0xA, quint64(items)) + QByteArray(items, char(4));
    return binaryPropertyList({QByteArray("\xD1\x01\x02"), QByteArray("\x51k"), outer, inner, QByteArray("\x10\x07")});
}

// A dictionary of `entries` keys, each holding one integer.
inline QByteArray flatDictionary(int entries)
{
    QByteArray dictionary = counted(0xD, quint64(entries));
    for (int i = 0; i < entries; ++i)
        dictionary += bigEndian(quint64(i) + 4, 2);
    for (int i = 0; i < entries; ++i)
        dictionary += bigEndian(3, 2);
    QList<QByteArray> objects{
        QByteArray("\xD1\x00\x01\x00\x02", 5), QByteArray("\x51k"), dictionary, QByteArray("\x10\x07")};
    for (int i = 0; i < entries; ++i) {
        const QByteArray key = QByteArray::number(i);
        objects.append(counted(0x5, quint64(key.size())) + key);
    }
    return binaryPropertyList(objects, 2);
}

// `rungs` one-element arrays, each holding the next, under an array that
// first holds a side array of every `stride`-th rung, deepest first. Taken in
// order, each rung is first reached from the side array and is finished long
// before the path through the first rung reaches it: the tree libplist builds
// is `rungs` deep, and the side array keeps its values few.
inline QByteArray ladder(int rungs, int stride)
{
    const auto rung = [](int i) { return quint64(i) + 4; };
    QList<int> side;
    for (int i = (rungs - 1) / stride * stride; i >= 0; i -= stride)
        side.append(i);
    QByteArray sideArray = counted(0xA, quint64(side.size()));
    for (int i : side)
        sideArray += bigEndian(rung(i), 2);
    QList<QByteArray> objects{QByteArray("\xD1\x00\x01\x00\x02", 5), QByteArray("\x51k"),
        QByteArray("\xA2\x00\x03", 3) + bigEndian(rung(0), 2), sideArray};
    for (int i = 0; i < rungs; ++i)
        objects.append(i + 1 < rungs ? QByteArray("\xA1") + bigEndian(rung(i + 1), 2) : QByteArray("\xA0"));
    return binaryPropertyList(objects, 2);
}

} // namespace lunessa::testing
