/*
 * Answers display queries from a cached RandR reading and runs configuration transactions.
 * refresh() replaces the cached snapshot and display list together, and the queries look a display
 * up in that list by id. A transaction takes its own copies of both when it begins, stages
 * requests, and on completion plans them, applies the plan and refreshes the owner's cache. It
 * holds a reference to the services object, which must outlive it.
 */
#include "platform/x11/XRandrDisplayServices.h"

#include "platform/system/Log.h"
#include "platform/x11/RandrPlan.h"
#include "platform/x11/X11Connection.h"

namespace lunessa {

namespace {
// Positions travel as 16-bit numbers in the X protocol.
constexpr qint32 kMaxCoordinate = 32767;
} // namespace

// One transaction. Nothing reaches the server before complete(), and m_finished is never reset, so
// after complete() or cancel() every further stage or completion is refused as an invalid
// operation.
class XRandrDisplayServices::Configuration : public DisplayConfiguration {
public:
    Configuration(const XRandrDisplayServices& owner, RandrSnapshot snapshot, QList<RandrDisplay> displays)
        : m_owner(owner), m_snapshot(std::move(snapshot)), m_displays(std::move(displays))
    {
    }

    DisplayError configureOrigin(DisplayID display, qint32 x, qint32 y) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        // The limit itself is allowed: 32767 and -32767 pass, 32768 is refused.
        if (!find(display) || qAbs(x) > kMaxCoordinate || qAbs(y) > kMaxCoordinate)
            return kDisplayErrorIllegalArgument;
        // Staging the same display again replaces its earlier origin.
        m_request.origins.insert(display, QPoint(x, y));
        return kDisplayErrorNone;
    }

    DisplayError configureMode(DisplayID display, const DisplayMode& mode) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        const RandrDisplay* d = find(display);
        // A mode is recognised by its modeID alone; the other fields of the argument are not
        // compared.
        if (!d || std::none_of(d->modes.begin(), d->modes.end(),
                               [&](const DisplayMode& m) { return m.modeID == mode.modeID; })) {
            return kDisplayErrorIllegalArgument;
        }
        // The step through quint32 makes an id with its top bit set widen with zeros, not with a
        // sign, into the possibly 64-bit XId.
        m_request.modes.insert(display, RandrSnapshot::XId(quint32(mode.modeID)));
        return kDisplayErrorNone;
    }

    DisplayError complete(DisplayConfigureOption) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        // Set before planning, so a failed attempt cannot be repeated on the same object; the
        // caller has to begin a new transaction with a fresh snapshot.
        m_finished = true;
        QString why;
        bool noLayout = false;
        const std::optional<RandrPlan> plan = planRandrChanges(m_snapshot, m_displays, m_request, &why, &noLayout);
        // Planning failed, so nothing was sent. A missing layout gets its own code; the other
        // reasons count as bad arguments.
        if (!plan) {
            qCWarning(lcDisplays) << "The display change cannot be made:" << why;
            return noLayout ? kDisplayErrorNoLayout : kDisplayErrorIllegalArgument;
        }
        const bool ok = applyRandrPlan(m_owner.m_connection->display(), m_snapshot, *plan, &why);
        // Refreshes after success and failure alike, since even a refused change may have been
        // sent in part and put back. m_snapshot here is the transaction's own copy and stays as it
        // was.
        m_owner.refresh();
        if (!ok) {
            qCWarning(lcDisplays) << "The X server refused the display change:" << why;
            return kDisplayErrorCannotComplete;
        }
        return kDisplayErrorNone;
    }

    // Staged requests were never sent, so there is nothing to undo.
    void cancel() override { m_finished = true; }

private:
    // Searches the transaction's copy, so ids are judged by the displays present when it began,
    // even if the owner has refreshed since.
    const RandrDisplay* find(DisplayID id) const
    {
        for (const RandrDisplay& d : m_displays)
            if (d.id == id)
                return &d;
        return nullptr;
    }

    const XRandrDisplayServices& m_owner;
    RandrSnapshot m_snapshot;
    QList<RandrDisplay> m_displays;
    RandrRequest m_request;
    bool m_finished = false;
};

// A failed connection is only logged. The object remains usable: read() returns nothing for a null
// display, so queries give empty answers.
XRandrDisplayServices::XRandrDisplayServices(const QString& displayName, bool configurable)
    : m_connection(std::make_unique<X11Connection>(displayName)), m_configurable(configurable)
{
    if (!m_connection->isOpen())
        qCWarning(lcDisplays) << "Cannot connect to the X server" << displayName;
}

// Defined here because the header only declares X11Connection, and unique_ptr needs the complete
// type to delete it.
XRandrDisplayServices::~XRandrDisplayServices() = default;

bool XRandrDisplayServices::isConnected() const
{
    return m_connection->isOpen();
}

// Const because the cache members are mutable. A failed read empties both, so no outdated displays
// are served. Pointers from find() do not survive this call.
bool XRandrDisplayServices::refresh() const
{
    m_snapshot = RandrSnapshot::read(m_connection->display());
    m_displays = m_snapshot ? randrDisplays(*m_snapshot) : QList<RandrDisplay>();
    return m_snapshot.has_value();
}

QList<RandrDisplay> XRandrDisplayServices::displays() const
{
    if (!m_snapshot)
        refresh();
    return m_displays;
}

// Reads only while no snapshot is held, so after a failed read each lookup tries again. Use the
// pointer before the next refresh().
const RandrDisplay* XRandrDisplayServices::find(DisplayID display) const
{
    if (!m_snapshot)
        refresh();
    for (const RandrDisplay& d : m_displays)
        if (d.id == display)
            return &d;
    return nullptr;
}

std::optional<QList<DisplayID>> XRandrDisplayServices::activeDisplayList() const
{
    if (!refresh())
        return std::nullopt;
    QList<DisplayID> ids;
    for (const RandrDisplay& d : std::as_const(m_displays))
        ids.append(d.id);
    return ids;
}

// 0 means either that the display mirrors nothing or that it is unknown.
DisplayID XRandrDisplayServices::mirrorsDisplay(DisplayID display) const
{
    const RandrDisplay* d = find(display);
    return d ? d->mirrorOf : 0;
}

DisplayIdentity XRandrDisplayServices::identity(DisplayID display) const
{
    const RandrDisplay* d = find(display);
    return d && d->identity ? *d->identity : DisplayIdentity{};
}

bool XRandrDisplayServices::isBuiltin(DisplayID display) const
{
    const RandrDisplay* d = find(display);
    return d && d->builtin;
}

QRectF XRandrDisplayServices::bounds(DisplayID display) const
{
    const RandrDisplay* d = find(display);
    if (!d)
        return {};
    // The first display in the list serves as the origin. If it sits at (1920, 0) on the root
    // window, a display at (0, 0) is reported at (-1920, 0). first() has an element here, because
    // find() just returned one.
    return QRectF(d->rect.translated(-m_displays.first().rect.topLeft()));
}

QSizeF XRandrDisplayServices::physicalSizeMM(DisplayID display) const
{
    const RandrDisplay* d = find(display);
    return d ? QSizeF(d->mm) : QSizeF(0, 0);
}

QString XRandrDisplayServices::localizedName(DisplayID display) const
{
    // Mirrors are not in the screen list, so they have no screen name.
    const RandrDisplay* d = find(display);
    return d && !d->mirrorOf ? d->localizedName : QString();
}

std::optional<DisplayMode> XRandrDisplayServices::currentMode(DisplayID display) const
{
    const RandrDisplay* d = find(display);
    // An empty result covers both an unknown display and one without a current mode.
    return d ? d->currentMode : std::nullopt;
}

QList<DisplayMode> XRandrDisplayServices::allModes(DisplayID display) const
{
    const RandrDisplay* d = find(display);
    return d ? d->modes : QList<DisplayMode>();
}

// Returns null on refusal, with the reason in `error` when given; on success `error` is set to
// kDisplayErrorNone.
std::unique_ptr<DisplayConfiguration> XRandrDisplayServices::beginConfiguration(DisplayError* error)
{
    auto result = [&](DisplayError code) {
        if (error)
            *error = code;
    };
    if (!m_configurable) {
        result(kDisplayErrorNotSupported);
        return nullptr;
    }
    // The refresh gives the transaction a current snapshot to plan against, and its success is
    // what makes dereferencing m_snapshot below valid.
    if (!m_connection->isOpen() || !refresh()) {
        result(kDisplayErrorFailure);
        return nullptr;
    }
    result(kDisplayErrorNone);
    return std::make_unique<Configuration>(*this, *m_snapshot, m_displays);
}

} // namespace lunessa
