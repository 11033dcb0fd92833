#pragma once

#include <QByteArray>
#include <QString>

namespace lunessa::test {

// A 128-byte EDID base block with the given identity and, unless empty, a
// monitor-name descriptor (0xFC) holding `name` ended by a line feed.
inline QByteArray makeEdid(quint16 vendor, quint16 model, quint32 serial, const QByteArray& name)
{
    QByteArray e(128, '\0');
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i)
        e[i] = char(header[i]);
    e[8] = char(vendor >> 8);
    e[9] = char(vendor & 0xFF);
    e[10] = char(model & 0xFF);
    e[11] = char(model >> 8);
    for (int i = 0; i < 4; ++i)
        e[12 + i] = char((serial >> (8 * i)) & 0xFF);
    e[18] = 1;
    e[19] = 4;
    // Descriptor 1: a dummy (tag 0x10), descriptor 2: the name.
    e[54 + 3] = char(0x10);
    if (!name.isEmpty()) {
        const int d = 72;
        e[d + 3] = char(0xFC);
        QByteArray text = name.left(13);
        if (text.size() < 13)
            text += '\n';
        while (text.size() < 13)
            text += ' ';
        for (int i = 0; i < 13; ++i)
            e[d + 5 + i] = text[i];
    }
    int sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += quint8(e[i]);
    e[127] = char((256 - sum % 256) % 256);
    return e;
}

} // namespace lunessa::test
