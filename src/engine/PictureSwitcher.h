#pragma once

#include "engine/WallpaperManager.h"
#include "platform/desktop/DesktopPictureSetter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace lunessa {

class Clock;
class ColorSchemeWatch;

// Switches the desktop pictures of a time-based or light/dark wallpaper on
// desktops that do not do it by themselves, while Lunessa runs: at every
// boundary of the day schedule (re-evaluated at once when the wall clock jumps
// or the machine wakes from suspend), whenever the desktop's colour scheme
// changes, and when the connected displays change. It only sets pictures
// written by the apply; nothing is rendered. Light/dark pictures wait until
// the colour scheme is known (or a scheme that does not answer has had its
// time), so a dark desktop never shows the light one first.
class PictureSwitcher : public QObject {
    Q_OBJECT

public:
    // One display's pictures: a day schedule, or a light and a dark picture.
    struct DisplayPictures {
        quint32 displayID = 0;
        QList<TimedPicture> schedule;
        QString light;
        QString dark;
        bool operator==(const DisplayPictures&) const = default;
    };
    // Sets display ID -> picture file; gives the IDs that got their picture.
    // The desktop call runs external commands: the task awaits a worker.
    using Setter = std::function<QCoro::Task<QSet<quint32>>(QHash<quint32, QString>)>;

    // `scheme` may be null (always light).
    PictureSwitcher(Clock& clock, ColorSchemeWatch* scheme, Setter set, QObject* parent = nullptr);
    ~PictureSwitcher() override;

    // Follows these displays from now on, in place of what it followed
    // before. `shown` is what the displays show now (the apply's pictures, or
    // at start what the last run set): only pictures that differ from it are
    // set. A light/dark picture waits until the colour scheme is known, for
    // two seconds at most (then light).
    void follow(const QList<DisplayPictures>& displays, const QHash<quint32, QString>& shown);
    void stop();
    bool isFollowing() const { return !m_displays.isEmpty(); }
    const QList<DisplayPictures>& displays() const { return m_displays; }
    // What each display shows as far as the switcher knows.
    const QHash<quint32, QString>& shown() const { return m_shown; }
    // The connected displays changed: a display that is not among `connected`
    // shows nothing the switcher knows of any more (it gets its picture again
    // when it comes back), and the pictures due are set at once.
    void displaysChanged(const QSet<quint32>& connected);

    // The picture a display should show at `now` with this colour scheme.
    static QString pictureFor(const DisplayPictures& display, const QDateTime& now, bool prefersDark);
    // The schedule's picture at `now` (local time of day): the entry with the
    // latest time at or before it, else the last one (from the day before).
    static QString pictureAt(const QList<TimedPicture>& schedule, const QDateTime& now);
    // The next moment after `now` at which the schedule changes its picture
    // (an entry's time today or tomorrow, local time); invalid when it never does.
    static QDateTime nextChange(const QList<TimedPicture>& schedule, const QDateTime& now);

    // How long light/dark pictures wait for an unknown colour scheme.
    static constexpr std::chrono::milliseconds kSchemeWait{2000};

Q_SIGNALS:
    // Pictures were set (tests and the desktop check follow this).
    void switched(const QHash<quint32, QString>& files);

private:
    // Sets the pictures that should show now and differ from what shows; one
    // setting at a time, a request during one is served when it is done.
    QCoro::Task<void> evaluate(TaskHandlePtr token);
    void evaluateNow();
    QCoro::Task<void> run(TaskHandlePtr token);
    // A light/dark picture is due and the colour scheme is not known yet.
    bool waitsForScheme() const;
    // Ends the wait for the colour scheme after kSchemeWait.
    QCoro::Task<void> boundSchemeWait(TaskHandlePtr token);

    Clock& m_clock;
    ColorSchemeWatch* m_scheme;
    Setter m_set;
    QList<DisplayPictures> m_displays;
    QHash<quint32, QString> m_shown;
    // The colour scheme did not answer in time: light until it does.
    bool m_schemeWaitOver = false;
    TaskHandlePtr m_loop;
    bool m_setting = false;
    bool m_again = false;
};

} // namespace lunessa
