/*
 * Sets Xfce desktop pictures by running xfconf-query, one command per property, and gives back one
 * outcome per request in the order of the requests. What concerns every display is checked first:
 * the session bus, the X server's output names and whether the command runs at all; a failure
 * there becomes the outcome of each request. The channel's listing and the workspace count are
 * then read once and shared by the loop over the requests. The output names come from a function
 * passed in, which xServerMonitorNames() can build.
 */
#include "platform/desktop/XfceDesktopPictureSetter.h"

#include "platform/x11/RandrSnapshot.h"
#include "platform/x11/X11Connection.h"

#include <QRegularExpression>

#include <set>

namespace lunessa {

namespace {
constexpr int kCommandTimeoutMs = 10000;
// Bounds the work per display: each workspace costs two commands, and each may take up to 10
// seconds.
constexpr int kMaxWorkspaces = 64;
const QString kXfconf = QStringLiteral("xfconf-query");
const QString kChannel = QStringLiteral("xfce4-desktop");
} // namespace

XfceDesktopPictureSetter::XfceDesktopPictureSetter(std::shared_ptr<CommandRunner> runner, MonitorNames monitorNames)
    : m_runner(std::move(runner))
    , m_monitorNames(std::move(monitorNames))
{
}

QStringList XfceDesktopPictureSetter::monitorNames(const RandrSnapshot& snapshot)
{
    // GTK makes a monitor of each RandR monitor that has an output and names
    // it after its first output; one without an output it leaves out.
    QStringList names;
    for (const RandrSnapshot::Monitor& monitor : snapshot.monitors) {
        if (monitor.outputs.isEmpty())
            continue;
        const RandrSnapshot::Output* first = snapshot.output(monitor.outputs.first());
        // Only the first output counts: if it is missing from the snapshot or is marked
        // non-desktop, the monitor is left out rather than named after its second output.
        if (first && !first->nonDesktop && !names.contains(first->name))
            names.append(first->name);
    }
    return names;
}

XfceDesktopPictureSetter::MonitorNames XfceDesktopPictureSetter::xServerMonitorNames(const QString& displayName)
{
    // The display name is captured by value, and each call makes a new connection and snapshot, so
    // a later call sees monitors that have changed since.
    return [displayName]() -> std::optional<QStringList> {
        X11Connection connection(displayName);
        if (!connection.isOpen())
            return std::nullopt;
        const std::optional<RandrSnapshot> snapshot = RandrSnapshot::read(connection.display());
        if (!snapshot)
            return std::nullopt;
        return monitorNames(*snapshot);
    };
}

int XfceDesktopPictureSetter::imageStyle(PictureScaling scaling)
{
    switch (scaling) {
    case PictureScaling::Center: return 1;   // centered
    case PictureScaling::Stretch: return 3;  // stretched
    case PictureScaling::Fit: return 4;      // scaled
    case PictureScaling::Fill: return 5;     // zoomed
    }
    // Reached only for a value outside the enumerators, which is treated like Fill.
    return 5;
}

QList<DesktopPictureOutcome> XfceDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    QList<DesktopPictureOutcome> outcomes;
    if (!m_runner->sessionBusAnnounced()) {
        for (const DesktopPictureRequest& r : requests)
            outcomes.append({r.screen, noSessionBusReason()});
        return outcomes;
    }
    // An unset function counts as an unreadable server. A list that was read but is empty passes
    // here, and each request then fails on its own name below.
    const std::optional<QStringList> known = m_monitorNames ? m_monitorNames() : std::nullopt;
    if (!known) {
        for (const DesktopPictureRequest& r : requests)
            outcomes.append({r.screen, QStringLiteral("the X server's outputs could not be read")});
        return outcomes;
    }
    const CommandRunner::Result listing =
        m_runner->run(kXfconf, {QStringLiteral("-c"), kChannel, QStringLiteral("-l")}, kCommandTimeoutMs);
    if (!listing.started || listing.timedOut) {
        for (const DesktopPictureRequest& r : requests)
            outcomes.append({r.screen, listing.failureReason(kXfconf)});
        return outcomes;
    }
    // An empty channel (a fresh profile) is not an error: xfconf-query then fails on -l.
    int workspaceCount = 1;
    const CommandRunner::Result count = m_runner->run(
        kXfconf, {QStringLiteral("-c"), QStringLiteral("xfwm4"), QStringLiteral("-p"), QStringLiteral("/general/workspace_count")},
        kCommandTimeoutMs);
    // Without a readable positive count one workspace is assumed; a count of 100 is cut to 64.
    if (count.succeeded()) {
        bool ok = false;
        const int n = QString::fromUtf8(count.standardOutput).trimmed().toInt(&ok);
        if (ok && n > 0)
            workspaceCount = std::min(n, kMaxWorkspaces);
    }

    // Matches at the start of each line: /backdrop/screen0/monitorHDMI-1/workspace2/last-image
    // gives 0, HDMI-1 and 2.
    static const QRegularExpression property(
        QStringLiteral("^/backdrop/screen(\\d+)/monitor([^/]+)/workspace(\\d+)/"), QRegularExpression::MultilineOption);
    const QString listed = listing.succeeded() ? QString::fromUtf8(listing.standardOutput) : QString();

    for (const DesktopPictureRequest& r : requests) {
        const QString monitor = r.screen.connectorName;
        // A slash would split the name over two levels of the property path.
        if (monitor.isEmpty() || monitor.contains(QLatin1Char('/'))) {
            outcomes.append({r.screen, QStringLiteral("the display has no usable output name for xfdesktop")});
            continue;
        }
        if (!known->contains(monitor)) {
            outcomes.append({r.screen, QStringLiteral("the X server has no output named %1, so xfdesktop shows no picture there")
                                           .arg(monitor)});
            continue;
        }
        // Sets drop repeats, as a workspace may be listed once for each of its properties. With a
        // count of 2 and a listed workspace 5 under screen 0, the workspaces are 0, 1 and 5, which
        // makes three paths and six commands.
        std::set<int> screens;
        std::set<int> workspaces;
        for (int w = 0; w < workspaceCount; ++w)
            workspaces.insert(w);
        for (auto it = property.globalMatch(listed); it.hasNext();) {
            const auto match = it.next();
            if (match.captured(2) != monitor)
                continue;
            screens.insert(match.captured(1).toInt());
            const int w = match.captured(3).toInt();
            if (w < kMaxWorkspaces)
                workspaces.insert(w);
        }
        if (screens.empty())
            screens.insert(0);

        QString error;
        for (int screen : screens) {
            for (int w : workspaces) {
                const QString base =
                    QStringLiteral("/backdrop/screen%1/monitor%2/workspace%3/").arg(screen).arg(monitor).arg(w);
                // -n creates the property if the channel lacks it, and -t gives the type that
                // creation needs.
                const CommandRunner::Result style = m_runner->run(
                    kXfconf,
                    {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), base + QStringLiteral("image-style"),
                     QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"), QStringLiteral("-s"),
                     QString::number(imageStyle(r.options.scaling))},
                    kCommandTimeoutMs);
                const CommandRunner::Result image = m_runner->run(
                    kXfconf,
                    {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), base + QStringLiteral("last-image"),
                     QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"), QStringLiteral("-s"), r.file},
                    kCommandTimeoutMs);
                // Keeps the text of the first failure while the loop goes on, so one failing
                // workspace does not keep the others from being tried.
                if (error.isEmpty() && !style.succeeded())
                    error = style.failureReason(kXfconf);
                if (error.isEmpty() && !image.succeeded())
                    error = image.failureReason(kXfconf);
            }
        }
        outcomes.append({r.screen, error});
    }
    return outcomes;
}

} // namespace lunessa
