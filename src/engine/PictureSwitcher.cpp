#include "engine/PictureSwitcher.h"

#include "platform/desktop/ColorSchemeWatch.h"
#include "platform/system/Clock.h"
#include "platform/system/Log.h"

#include <algorithm>
#include <cmath>

namespace lunessa {

namespace {

constexpr int kSecondsPerDay = 86400;

int secondOfDay(double fraction)
{
    if (!std::isfinite(fraction))
        return 0;
    return std::clamp(int(std::lround(fraction * kSecondsPerDay)), 0, kSecondsPerDay - 1);
}

} // namespace

PictureSwitcher::PictureSwitcher(Clock& clock, ColorSchemeWatch* scheme, Setter set, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_scheme(scheme)
    , m_set(std::move(set))
{
    if (m_scheme) {
        connect(m_scheme, &ColorSchemeWatch::prefersDarkChanged, this, &PictureSwitcher::evaluateNow);
        connect(m_scheme, &ColorSchemeWatch::ready, this, &PictureSwitcher::evaluateNow);
    }
}

PictureSwitcher::~PictureSwitcher()
{
    stop();
}

QString PictureSwitcher::pictureAt(const QList<TimedPicture>& schedule, const QDateTime& now)
{
    if (schedule.isEmpty())
        return {};
    const QTime time = now.toLocalTime().time();
    const int second = time.msecsSinceStartOfDay() / 1000;
    // The latest entry at or before now; of equal times the later one.
    qsizetype best = -1;
    qsizetype latest = 0;
    for (qsizetype i = 0; i < schedule.size(); ++i) {
        const int s = secondOfDay(schedule[i].dayFraction);
        if (s <= second && (best < 0 || s >= secondOfDay(schedule[best].dayFraction)))
            best = i;
        if (s >= secondOfDay(schedule[latest].dayFraction))
            latest = i;
    }
    return schedule[best >= 0 ? best : latest].file;
}

QDateTime PictureSwitcher::nextChange(const QList<TimedPicture>& schedule, const QDateTime& now)
{
    const QString current = pictureAt(schedule, now);
    const QDateTime local = now.toLocalTime();
    // The entry times of today and tomorrow after now, earliest first, up to
    // the first one whose picture differs from the present one.
    QList<QDateTime> candidates;
    for (int day = 0; day <= 1; ++day) {
        for (const TimedPicture& p : schedule) {
            const QDateTime at(local.date().addDays(day), QTime(0, 0).addSecs(secondOfDay(p.dayFraction)), Qt::LocalTime);
            if (at > local)
                candidates.append(at);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    for (const QDateTime& at : candidates) {
        if (pictureAt(schedule, at) != current)
            return at;
    }
    return {};
}

QString PictureSwitcher::pictureFor(const DisplayPictures& display, const QDateTime& now, bool prefersDark)
{
    if (!display.schedule.isEmpty())
        return pictureAt(display.schedule, now);
    return prefersDark && !display.dark.isEmpty() ? display.dark : display.light;
}

void PictureSwitcher::follow(const QList<DisplayPictures>& displays, const QHash<quint32, QString>& shown)
{
    stop();
    m_displays = displays;
    m_shown = shown;
    if (m_displays.isEmpty())
        return;
    m_loop = std::make_shared<TaskHandle>();
    if (waitsForScheme()) {
        // The time counts from the watch's start: the application starts it
        // only once its window is on screen, which a busy login may delay.
        if (m_scheme->isStarted()) {
            boundSchemeWait(m_loop);
        } else {
            connect(
                m_scheme, &ColorSchemeWatch::started, this,
                [this, token = m_loop] {
                    if (!token->isCancelled())
                        boundSchemeWait(token);
                },
                Qt::SingleShotConnection);
        }
    }
    run(m_loop);
}

QCoro::Task<void> PictureSwitcher::boundSchemeWait(TaskHandlePtr token)
{
    Clock& clock = m_clock;
    co_await clock.sleep(kSchemeWait);
    // `this` may be gone once the token is cancelled.
    if (token->isCancelled() || !waitsForScheme())
        co_return;
    qCInfo(lcWallpaper) << "The colour scheme is not known yet: light until it is";
    m_schemeWaitOver = true;
    evaluateNow();
}

void PictureSwitcher::displaysChanged(const QSet<quint32>& connected)
{
    if (!m_loop)
        return;
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (connected.contains(it.key()))
            ++it;
        else
            it = m_shown.erase(it);
    }
    evaluateNow();
}

bool PictureSwitcher::waitsForScheme() const
{
    if (!m_scheme || m_scheme->isKnown() || m_schemeWaitOver)
        return false;
    return std::any_of(m_displays.cbegin(), m_displays.cend(),
                       [](const DisplayPictures& d) { return d.schedule.isEmpty() && !d.dark.isEmpty(); });
}

void PictureSwitcher::stop()
{
    if (m_loop)
        m_loop->cancel();
    m_loop.reset();
    m_displays.clear();
    m_shown.clear();
    m_schemeWaitOver = false;
    // A setting under way belongs to the cancelled token and touches nothing more.
    m_setting = false;
    m_again = false;
}

void PictureSwitcher::evaluateNow()
{
    if (m_loop)
        evaluate(m_loop);
}

QCoro::Task<void> PictureSwitcher::evaluate(TaskHandlePtr token)
{
    if (m_setting) {
        m_again = true;
        co_return;
    }
    m_setting = true;
    do {
        m_again = false;
        // The colour scheme's ready() evaluates again.
        if (m_displays.isEmpty() || waitsForScheme())
            break;
        const QDateTime now = m_clock.now();
        const bool dark = m_scheme && m_scheme->prefersDark();
        QHash<quint32, QString> changes;
        for (const DisplayPictures& display : std::as_const(m_displays)) {
            const QString file = pictureFor(display, now, dark);
            if (!file.isEmpty() && m_shown.value(display.displayID) != file)
                changes.insert(display.displayID, file);
        }
        if (changes.isEmpty())
            continue;
        QCoro::Task<QSet<quint32>> setting = m_set(changes);
        const QSet<quint32> done = co_await std::move(setting);
        // `this` may be gone once the token is cancelled.
        if (token->isCancelled())
            co_return;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (done.contains(it.key()))
                m_shown.insert(it.key(), it.value());
        }
        qCInfo(lcWallpaper).noquote() << QStringLiteral("Switched the desktop picture of %1 of %2 displays")
                                             .arg(done.size())
                                             .arg(changes.size());
        Q_EMIT switched(changes);
        // The clock may have moved on (a jump, a wake) while the desktop was busy.
        const QDateTime after = m_clock.now();
        for (const DisplayPictures& display : std::as_const(m_displays)) {
            const QString file = pictureFor(display, after, m_scheme && m_scheme->prefersDark());
            if (!file.isEmpty() && m_shown.value(display.displayID) != file && changes.value(display.displayID) != file)
                m_again = true;
        }
    } while (m_again);
    m_setting = false;
}

QCoro::Task<void> PictureSwitcher::run(TaskHandlePtr token)
{
    // `this` is touched only while the token is live: stop() and the
    // destructor cancel it before the switcher goes away.
    for (;;) {
        QCoro::Task<void> evaluating = evaluate(token);
        co_await std::move(evaluating);
        if (token->isCancelled())
            co_return;
        QDateTime next;
        for (const DisplayPictures& display : std::as_const(m_displays)) {
            const QDateTime at = nextChange(display.schedule, m_clock.now());
            if (at.isValid() && (!next.isValid() || at < next))
                next = at;
        }
        if (!next.isValid())
            co_return;  // light/dark only: the colour scheme's signal drives it
        Clock& clock = m_clock;
        co_await clock.sleepUntil(next);
        if (token->isCancelled())
            co_return;
    }
}

} // namespace lunessa
