#pragma once

#include "gallery/GalleryCardState.h"

#include <QCache>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <mutex>

namespace lunessa {

// The pixels of the previews the gallery's cards draw. A preview is kept
// compressed; decoding one takes milliseconds, so a grid that brings a dozen
// new cards into view at once (a scroll, a search, a filter) decodes them on
// threads of its own instead of holding the GUI thread, the cards in view
// first, and keeps the pixels of the last ones shown, so that cards coming
// back draw at once. Lives on the GUI thread.
class CardPixmaps : public QObject {
    Q_OBJECT

public:
    // At most this many bytes of decoded pixels are kept besides those the
    // cards hold.
    static constexpr qsizetype kKeptBytes = qsizetype(64) * 1024 * 1024;

    explicit CardPixmaps(QObject* parent = nullptr);
    ~CardPixmaps() override;

    // The pixels of a preview when they are decoded; none (a null pixmap)
    // otherwise.
    QPixmap find(const GalleryThumbnail& thumbnail);
    // Decodes these previews (skipping those decoded or on their way), in
    // the order given, in place of the ones asked for before and not begun.
    void request(const QList<GalleryThumbnail>& thumbnails);
    // Previews decoded since the owner was created.
    int decodeCount() const { return m_decodes; }
    // Waits until no decode runs or waits (tests).
    void waitForDecodes();

Q_SIGNALS:
    // The pixels of the preview with this serial are there (find() has them).
    void decoded(quint64 serial);

private:
    struct Queue;
    void takeDecoded();

    std::shared_ptr<Queue> m_queue;
    QCache<quint64, QPixmap> m_kept;
    QSet<quint64> m_failed;
    QThreadPool m_threads;
    int m_decodes = 0;
};

} // namespace lunessa
