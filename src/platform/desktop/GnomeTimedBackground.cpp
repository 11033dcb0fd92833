// GNOME's timed backgrounds: a time-of-day wallpaper as composed pictures and
// the XML slideshow that GNOME's own time-of-day wallpapers use.

#include "platform/desktop/GnomeDesktopPictureSetter.h"

#include "platform/images/LargeImage.h"

#include "platform/desktop/PictureCanvas.h"
#include "platform/system/Log.h"
#include "platform/system/WorkerRun.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

namespace lunessa {

namespace {

constexpr int kSecondsPerDay = 86400;

// A schedule entry with its time in whole seconds since midnight, from 0 to 86399.
struct Entry {
    int second = 0;
    QString file;
};

} // namespace

// Two entries at 06:00 and 18:00 with a five-second transition give static 43195, transition 5,
// static 43195, transition 5, which is 86400 seconds. The start time belongs to the first entry,
// so the slideshow must begin with that one.
QByteArray GnomeDesktopPictureSetter::timedBackgroundXml(const QList<TimedPicture>& schedule, const QDateTime& now,
                                                         int transitionSeconds)
{
    QList<Entry> sorted;
    for (const TimedPicture& picture : schedule) {
        // Rounding a NaN or an infinity has no defined result, so such a time counts as midnight.
        const double fraction = std::isfinite(picture.dayFraction) ? picture.dayFraction : 0.0;
        // 0.25 becomes 21600, which is 06:00. A fraction of 1.0 gives 86400 and is held at 86399,
        // because QTime would wrap it round to midnight while the durations still counted it as
        // the day's end.
        sorted.append({std::clamp(int(std::lround(fraction * kSecondsPerDay)), 0, kSecondsPerDay - 1), picture.file});
    }
    // The sort must be stable: entries at the same second keep their order in the schedule, and
    // the next loop relies on that to let the later one win.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.second < b.second; });
    // Of entries at the same second the later one shows; a picture that
    // follows itself just goes on showing.
    QList<Entry> entries;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        // Looks ahead rather than back, so of three entries at one second only the third remains.
        // After this the seconds strictly increase.
        if (i + 1 < sorted.size() && sorted[i + 1].second == sorted[i].second)
            continue;
        // With a at 06:00, a at 09:00 and b at 12:00, the second entry is dropped and a runs from
        // 06:00 to 12:00 without a fade into itself.
        if (!entries.isEmpty() && entries.back().file == sorted[i].file)
            continue;
        entries.append(sorted[i]);
    }
    if (entries.size() > 1 && entries.back().file == entries.front().file)
        entries.removeLast();
    // The last sorted entry is either added or merged into an equal neighbour, so this happens
    // only for an empty schedule.
    if (entries.isEmpty())
        return {};

    // The slideshow repeats every day from its start: the latest time of the
    // first entry at or before now, so the start lies in the past.
    const QTime firstTime = QTime(0, 0).addSecs(entries.front().second);
    QDateTime start(now.toLocalTime().date(), firstTime, Qt::LocalTime);
    // If the first entry is at 06:00 and it is now 03:00, today's start lies ahead and yesterday's
    // 06:00 is taken. The date is stepped back rather than 86400 seconds, which keeps the
    // wall-clock time across a clock change.
    if (start > now)
        start = QDateTime(start.date().addDays(-1), firstTime, Qt::LocalTime);

    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("background"));
    writer.writeStartElement(QStringLiteral("starttime"));
    writer.writeTextElement(QStringLiteral("year"), QString::number(start.date().year()));
    writer.writeTextElement(QStringLiteral("month"), QString::number(start.date().month()));
    writer.writeTextElement(QStringLiteral("day"), QString::number(start.date().day()));
    writer.writeTextElement(QStringLiteral("hour"), QString::number(start.time().hour()));
    writer.writeTextElement(QStringLiteral("minute"), QString::number(start.time().minute()));
    writer.writeTextElement(QStringLiteral("second"), QString::number(start.time().second()));
    writer.writeEndElement();

    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const bool last = i + 1 == entries.size();
        // The last entry runs past midnight to the first one of the next day. From 18:00 (64800)
        // to 06:00 this is 21600 + 86400 = 108000, a gap of 43200. A single entry gets the whole
        // 86400.
        const int end = last ? entries.front().second + kSecondsPerDay : entries[i + 1].second;
        const int gap = end - entry.second;
        const QString& next = entries[last ? 0 : i + 1].file;
        // The fade takes at most half the gap, so the picture also stands still for a while: a gap
        // of 4 with a transition of 5 gives 2 and 2, and a gap of 1 gives no fade. Negative
        // transitions count as 0. The next file equals this one only when there is a single entry.
        const int fade = next == entry.file ? 0 : std::clamp(transitionSeconds, 0, gap / 2);

        writer.writeStartElement(QStringLiteral("static"));
        // The fade is taken out of this entry's own time, so it ends exactly when the next entry
        // begins.
        writer.writeTextElement(QStringLiteral("duration"), QString::number(gap - fade));
        writer.writeTextElement(QStringLiteral("file"), entry.file);
        writer.writeEndElement();
        if (fade > 0) {
            writer.writeStartElement(QStringLiteral("transition"));
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("overlay"));
            writer.writeTextElement(QStringLiteral("duration"), QString::number(fade));
            writer.writeTextElement(QStringLiteral("from"), entry.file);
            writer.writeTextElement(QStringLiteral("to"), next);
            writer.writeEndElement();
        }
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// Errors of single displays stay in their outcomes while the others go on. A write or settings
// failure concerns the shared files and therefore fails the remaining requests as well.
QList<DesktopPictureOutcome> GnomeDesktopPictureSetter::applyTimedPictures(const QList<DesktopPictureRequest>& requests)
{
    QList<DesktopPictureOutcome> outcomes = pendingOutcomes(requests);
    const QList<ScreenInfo> screens = layoutScreens(requests);
    const PictureCanvas::Layout layout = PictureCanvas::layout(screens);
    const QSize size = layout.canvasSize;
    if (!canCompose(size))
        return failRemaining(outcomes, composeRefusal(size));

    // Every display follows the schedule of the first request that has one; a
    // display without one shows its picture all day.
    QList<double> times;
    for (const DesktopPictureRequest& r : requests) {
        if (!r.schedule.isEmpty()) {
            for (const TimedPicture& p : r.schedule)
                times.append(p.dayFraction);
            break;
        }
    }
    // The rectangle index of each request's display. It stays -1 for a request that failed here,
    // and the jobs skip those by their empty file name before reading it.
    QList<qsizetype> rectOf(requests.size(), -1);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const DesktopPictureRequest& r = requests[i];
        // Equal length is what lets fileAt use one entry number for every scheduled display.
        // Without this test a shorter schedule would be read past its end.
        if (!r.schedule.isEmpty() && r.schedule.size() != times.size())
            outcomes[i].error = QStringLiteral("the display's schedule does not match the other displays'");
        else if ((rectOf[i] = PictureCanvas::indexOfScreen(screens, r.screen)) < 0)
            outcomes[i].error = QStringLiteral("the display is not among the connected screens");
    }
    auto fileAt = [&](qsizetype request, qsizetype entry) {
        const DesktopPictureRequest& r = requests[request];
        return r.schedule.isEmpty() ? r.file : r.schedule[entry].file;
    };

    // One composed picture per distinct set of display pictures: a rotation
    // shows the same images several times a day.
    QList<QStringList> distinct;
    // Gives the picture number for each schedule entry. If the files over the day are a, b, a, b,
    // `distinct` holds two sets and this list is 0, 1, 0, 1, so two pictures are composed instead
    // of four.
    QList<qsizetype> pictureOfEntry;
    for (qsizetype j = 0; j < times.size(); ++j) {
        QStringList files;
        // A failed request leaves an empty name instead of being left out, so position i in the
        // list still means request i.
        for (qsizetype i = 0; i < requests.size(); ++i)
            files.append(outcomes[i].ok() ? fileAt(i, j) : QString());
        qsizetype index = distinct.indexOf(files);
        if (index < 0) {
            index = distinct.size();
            distinct.append(files);
        }
        pictureOfEntry.append(index);
    }

    QDir().mkpath(m_folder);
    const QDir folder(m_folder);
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    const auto xmlName = [](qint64 s) { return composedPicturePrefix() + QString::number(s) + QStringLiteral(".xml"); };
    while (folder.exists(xmlName(stamp)))
        ++stamp;
    const QString xmlPath = folder.absoluteFilePath(xmlName(stamp));
    QStringList paths;
    // Numbered by distinct picture, as in lunessa_span_<stamp>_0.png. The common prefix is what
    // lets a later removeComposedFilesExcept find them.
    for (qsizetype k = 0; k < distinct.size(); ++k)
        paths.append(folder.absoluteFilePath(composedPicturePrefix() + QStringLiteral("%1_%2.png").arg(stamp).arg(k)));

    // Composed in parallel; each job reports its write error and, per request,
    // the reason a display's picture could not be read.
    struct Composed {
        QString writeError;
        QHash<qsizetype, QString> pictureErrors;
    };
    QList<qsizetype> jobs(distinct.size());
    std::iota(jobs.begin(), jobs.end(), qsizetype(0));
    // Jobs read the shared lists but change only their own result and write only their own
    // paths[k]. The outcomes are updated afterwards on the calling thread, so no lock is needed.
    const QList<Composed> composed = mappedOnWorkers<QList<Composed>>(jobs, [&](qsizetype k) {
        Composed out;
        // Slices of exactly their screen's size are copied row by row while
        // the picture is encoded; anything else is drawn onto a canvas.
        PictureCanvas::Composition picture{size, {}, {}};
        // Runs parallel to picture.parts and remembers which request each part came from, as
        // skipped requests shift the numbering and the scaling option belongs to the request.
        QList<qsizetype> drawnRequests;
        bool direct = true;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            if (distinct[k][i].isEmpty())
                continue;
            QString error;
            const QImage loaded = PictureCanvas::loadPicture(distinct[k][i], &error);
            // An unreadable picture does not end the job: the other displays are still composed
            // and the reason is handed back under the request's index.
            if (loaded.isNull()) {
                out.pictureErrors.insert(i, error);
                continue;
            }
            const QRect& rect = layout.rects[rectOf[i]];
            direct = direct && PictureCanvas::drawsAsCopy(loaded, rect);
            picture.parts.append({loaded, rect});
            drawnRequests.append(i);
        }
        if (!direct) {
            QImage canvas = LargeImage::allocate(size, QImage::Format_RGB32);
            canvas.fill(Qt::black);
            QPainter painter(&canvas);
            for (qsizetype p = 0; p < picture.parts.size(); ++p)
                PictureCanvas::drawPicture(painter, picture.parts[p].picture, picture.parts[p].rect,
                                           requests[drawnRequests[p]].options.scaling);
            painter.end();
            picture.base = canvas;
            // They are painted into the base now, so they must not be copied over it again.
            picture.parts.clear();
        }
        out.writeError = writePicture(picture, paths[k]);
        return out;
    });

    QString writeError;
    for (const Composed& c : composed) {
        if (writeError.isEmpty())
            writeError = c.writeError;
        for (auto it = c.pictureErrors.cbegin(); it != c.pictureErrors.cend(); ++it) {
            // The same display can fail in several pictures; the reason from the first one is
            // kept. A display that fails at one time of day is reported as failed, even if its
            // other pictures loaded.
            if (outcomes[it.key()].ok())
                outcomes[it.key()].error = it.value();
        }
    }
    // Covers files that may not have been written yet. QFile::remove just returns false for those.
    const auto removeWritten = [&] {
        for (const QString& path : paths)
            QFile::remove(path);
        QFile::remove(xmlPath);
    };
    // Tested before the write error, so that callers get the reason of each display. The keys have
    // not been touched, so the desktop keeps what it shows.
    if (std::none_of(outcomes.cbegin(), outcomes.cend(), [](const auto& o) { return o.ok(); })) {
        removeWritten();
        return outcomes;
    }
    if (!writeError.isEmpty()) {
        removeWritten();
        return failRemaining(outcomes, writeError);
    }

    QList<TimedPicture> slides;
    // Back to one slide per schedule entry, each naming its shared composed picture. Neighbouring
    // entries with equal paths are merged by timedBackgroundXml.
    for (qsizetype j = 0; j < times.size(); ++j)
        slides.append({times[j], paths[pictureOfEntry[j]]});
    const QByteArray xml = timedBackgroundXml(slides, QDateTime::currentDateTime());
    QSaveFile file(xmlPath);
    // A short write counts as a failure too, and then commit is not reached, so no truncated
    // slideshow appears under the final name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(xml) != xml.size() || !file.commit()) {
        const QString reason = QStringLiteral("cannot write the timed background %1: %2").arg(xmlPath, file.errorString());
        removeWritten();
        return failRemaining(outcomes, reason);
    }

    // The dark key gets the same slideshow: the wallpaper changes by the time
    // of day in either appearance.
    bool inUse = false;
    const QString error = setKeys(xmlPath, xmlPath, &inUse);
    if (!error.isEmpty()) {
        // When only the dark key failed, the picture key already names the slideshow. Deleting the
        // files would then leave the desktop with a background that no longer exists, so they stay
        // although the call reports a failure.
        if (!inUse)
            removeWritten();
        return failRemaining(outcomes, error);
    }
    // The composed pictures are kept along with the XML, which refers to them by path and needs
    // them for as long as it is set.
    removeComposedFilesExcept(paths + QStringList{xmlPath});
    qCInfo(lcWallpaper) << "Set the timed desktop background" << xmlPath;
    return outcomes;
}

} // namespace lunessa
