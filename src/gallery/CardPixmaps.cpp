#include "gallery/CardPixmaps.h"

#include "platform/system/WorkerRun.h"

#include <utility>

namespace lunessa {

// Shared with the decoding threads; everything in it is guarded by `lock`.
struct CardPixmaps::Queue {
    std::mutex lock;
    std::deque<GalleryThumbnail> waiting;
    QSet<quint64> decoding;
    QList<std::pair<quint64, QImage>> done;
    int running = 0;
    // Set while a hand-back to the GUI thread is on its way.
    bool posted = false;
};

CardPixmaps::CardPixmaps(QObject* parent)
    : QObject(parent)
    , m_queue(std::make_shared<Queue>())
{
    m_kept.setMaxCost(kKeptBytes / 1024);
    m_threads.setMaxThreadCount(2);
    m_threads.setObjectName(QStringLiteral("card previews"));
}

CardPixmaps::~CardPixmaps()
{
    {
        std::lock_guard<std::mutex> held(m_queue->lock);
        m_queue->waiting.clear();
    }
    // A decode in progress takes a few milliseconds; its hand-back is
    // dropped with this object.
    m_threads.waitForDone();
}

QPixmap CardPixmaps::find(const GalleryThumbnail& thumbnail)
{
    if (thumbnail.isNull())
        return {};
    if (const QPixmap* kept = m_kept.object(thumbnail.preview.serial()))
        return *kept;
    return {};
}

void CardPixmaps::request(const QList<GalleryThumbnail>& thumbnails)
{
    int start = 0;
    {
        std::lock_guard<std::mutex> held(m_queue->lock);
        std::deque<GalleryThumbnail> wanted;
        QSet<quint64> asked;
        for (const GalleryThumbnail& thumbnail : thumbnails) {
            const quint64 serial = thumbnail.preview.serial();
            if (thumbnail.isNull() || m_kept.contains(serial) || m_failed.contains(serial) || asked.contains(serial)
                || m_queue->decoding.contains(serial))
                continue;
            asked.insert(serial);
            wanted.push_back(thumbnail);
        }
        // What was asked for before and has not begun is asked again only if
        // it is still wanted.
        m_queue->waiting = std::move(wanted);
        start = std::min<int>(int(m_queue->waiting.size()), m_threads.maxThreadCount() - m_queue->running);
        m_queue->running += std::max(0, start);
    }
    for (int i = 0; i < start; ++i) {
        startOnWorker(
            [queue = m_queue, receiver = this] {
                for (;;) {
                    GalleryThumbnail next;
                    {
                        std::lock_guard<std::mutex> held(queue->lock);
                        if (queue->waiting.empty()) {
                            --queue->running;
                            return;
                        }
                        next = std::move(queue->waiting.front());
                        queue->waiting.pop_front();
                        queue->decoding.insert(next.preview.serial());
                    }
                    QImage image = next.preview.toImage();
                    image.setDevicePixelRatio(next.scale);
                    std::lock_guard<std::mutex> held(queue->lock);
                    queue->done.append({next.preview.serial(), std::move(image)});
                    if (!std::exchange(queue->posted, true))
                        QMetaObject::invokeMethod(receiver, &CardPixmaps::takeDecoded, Qt::QueuedConnection);
                }
            },
            &m_threads);
    }
}

void CardPixmaps::takeDecoded()
{
    QList<std::pair<quint64, QImage>> done;
    {
        std::lock_guard<std::mutex> held(m_queue->lock);
        done.swap(m_queue->done);
        m_queue->posted = false;
        // Kept (or known to fail) from here on, so never asked for again.
        for (const auto& item : done)
            m_queue->decoding.remove(item.first);
    }
    for (auto& [serial, image] : done) {
        ++m_decodes;
        if (image.isNull()) {
            m_failed.insert(serial); // the card draws no picture rather than asking again
            continue;
        }
        const qsizetype kilobytes = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        m_kept.insert(serial, new QPixmap(QPixmap::fromImage(std::move(image))), kilobytes);
        Q_EMIT decoded(serial);
    }
}

void CardPixmaps::waitForDecodes()
{
    m_threads.waitForDone();
    takeDecoded();
}

} // namespace lunessa
