#pragma once

#include <QList>
#include <QString>

namespace lunessa {

// The boundaries of the user-perceived characters (extended grapheme clusters)
// of a text, as UTF-16 offsets: 0 first, the text's size last. An empty text
// gives {0}.
QList<qsizetype> graphemeBoundaries(const QString& text);

// The number of user-perceived characters of a text.
qsizetype graphemeCount(const QString& text);

} // namespace lunessa
