/*
 * Splits text into user-perceived characters with ICU's root-locale rules, falling back to
 * surrogate pairs when no break iterator can be made.
 */
#include "platform/system/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace lunessa {

QList<qsizetype> graphemeBoundaries(const QString& text)
{
    QList<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // Without break data every UTF-16 unit outside a surrogate pair counts alone.
        for (qsizetype i = 1; i <= text.size(); ++i) {
            // Offset i would split a pair. For one emoji stored as two units, 1 is skipped and 2
            // is added, giving {0, 2}.
            if (i < text.size() && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
                continue;
            out.append(i);
        }
        return out;
    }
    // Aliases the text's buffer without copying, so `text` must stay unchanged while the iterator
    // is in use.
    const icu::UnicodeString u(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    it->setText(u);
    it->first();
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        out.append(b);
    return out;
}

qsizetype graphemeCount(const QString& text)
{
    // There is one more boundary than characters: an empty text gives {0}, hence 0.
    return graphemeBoundaries(text).size() - 1;
}

} // namespace lunessa
