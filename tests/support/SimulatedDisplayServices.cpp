/*
 * Answers display queries from a list held in memory and applies configuration transactions to
 * that list. beginConfiguration() hands out a Configuration, which stages origins and modes
 * without touching the displays. complete() passes them to apply(), which changes the list, while
 * cancel() discards them; both leave a record for the test to inspect. A Configuration refers back
 * to its services, so it must not outlive them.
 */
#include "support/SimulatedDisplayServices.h"

#include "platform/screens/DisplayRearrangement.h"

namespace lunessa {

class SimulatedDisplayServices::Configuration : public DisplayConfiguration {
public:
    explicit Configuration(SimulatedDisplayServices& owner) : m_owner(owner) {}
    // Dropping an unfinished transaction counts as a cancel and is recorded; after complete() this
    // does nothing.
    ~Configuration() override { cancel(); }

    DisplayError configureOrigin(DisplayID display, qint32 x, qint32 y) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        if (!m_owner.find(display))
            return kDisplayErrorIllegalArgument;
        // An injected error returns before staging, so the refused call does not appear in the
        // recorded transaction.
        if (auto error = m_owner.m_originErrors.value(display, kDisplayErrorNone))
            return error;
        m_staged.origins.append({display, QPoint(x, y)});
        return kDisplayErrorNone;
    }

    DisplayError configureMode(DisplayID display, const DisplayMode& mode) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        const Display* d = m_owner.find(display);
        if (!d)
            return kDisplayErrorIllegalArgument;
        if (auto error = m_owner.m_modeErrors.value(display, kDisplayErrorNone))
            return error;
        // Only the mode ID is compared; apply() later takes the other values from the display's
        // own list, not from the argument.
        const bool offered = std::any_of(d->modes.begin(), d->modes.end(),
                                         [&](const DisplayMode& m) { return m.modeID == mode.modeID; });
        if (!offered)
            return kDisplayErrorIllegalArgument;
        m_staged.modes.append({display, mode.modeID});
        return kDisplayErrorNone;
    }

    DisplayError complete(DisplayConfigureOption option) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        m_finished = true;
        m_staged.completion = option;
        // An injected error skips apply() and leaves the displays as they were, yet the
        // transaction is still recorded with its option and this result.
        m_staged.result = m_owner.m_completeError ? m_owner.m_completeError : m_owner.apply(m_staged);
        m_owner.record(m_staged);
        return m_staged.result;
    }

    void cancel() override
    {
        if (m_finished)
            return;
        m_finished = true;
        // The completion stays empty, which marks the record as cancelled; the staged calls are
        // kept in it.
        m_owner.record(m_staged);
    }

private:
    SimulatedDisplayServices& m_owner;
    Transaction m_staged;
    bool m_finished = false;
};

// The pointer leads into the list itself, so a test can edit a display in place; adding or
// replacing displays can invalidate it.
SimulatedDisplayServices::Display* SimulatedDisplayServices::display(DisplayID id)
{
    for (Display& d : m_displays)
        if (d.id == id)
            return &d;
    return nullptr;
}

const SimulatedDisplayServices::Display* SimulatedDisplayServices::find(DisplayID id) const
{
    for (const Display& d : m_displays)
        if (d.id == id)
            return &d;
    return nullptr;
}

std::optional<QList<DisplayID>> SimulatedDisplayServices::activeDisplayList() const
{
    // A failed query gives nullopt, which callers can tell from an empty list.
    if (m_listFails)
        return std::nullopt;
    QList<DisplayID> ids;
    for (const Display& d : m_displays)
        ids.append(d.id);
    return ids;
}

DisplayID SimulatedDisplayServices::mirrorsDisplay(DisplayID display) const
{
    const Display* d = find(display);
    return d ? d->mirrorOf : 0;
}

DisplayIdentity SimulatedDisplayServices::identity(DisplayID display) const
{
    const Display* d = find(display);
    return d ? d->identity : DisplayIdentity{};
}

bool SimulatedDisplayServices::isBuiltin(DisplayID display) const
{
    const Display* d = find(display);
    return d && d->builtin;
}

QRectF SimulatedDisplayServices::bounds(DisplayID display) const
{
    const Display* d = find(display);
    return d ? d->bounds : QRectF();
}

QSizeF SimulatedDisplayServices::physicalSizeMM(DisplayID display) const
{
    const Display* d = find(display);
    return d ? d->physicalSizeMM : QSizeF(0, 0);
}

QString SimulatedDisplayServices::localizedName(DisplayID display) const
{
    const Display* d = find(display);
    return d ? d->name : QString();
}

std::optional<DisplayMode> SimulatedDisplayServices::currentMode(DisplayID display) const
{
    const Display* d = find(display);
    return d ? d->currentMode : std::nullopt;
}

QList<DisplayMode> SimulatedDisplayServices::allModes(DisplayID display) const
{
    const Display* d = find(display);
    return d ? d->modes : QList<DisplayMode>();
}

std::unique_ptr<DisplayConfiguration> SimulatedDisplayServices::beginConfiguration(DisplayError* error)
{
    // Failed attempts are counted too, though they leave no entry in transactions().
    ++m_beginCount;
    if (error)
        *error = m_beginError;
    if (m_beginError)
        return nullptr;
    return std::make_unique<Configuration>(*this);
}

DisplayError SimulatedDisplayServices::apply(const Transaction& staged)
{
    // Modes change sizes; the displays then keep together by the rule every
    // display system shares, and go where they were placed.
    QHash<DisplayID, QSizeF> sizes;
    // Staged displays must still be in the list: they were looked up at staging and are not
    // checked again here.
    for (const auto& [id, modeID] : staged.modes) {
        Display* d = display(id);
        for (const DisplayMode& m : d->modes) {
            if (m.modeID == modeID) {
                d->currentMode = m;
                // The new size reaches the bounds only through the arrangement below. If a display
                // was staged twice, the last mode wins.
                sizes.insert(id, QSizeF(m.width, m.height));
                break;
            }
        }
    }
    QHash<DisplayID, QPointF> origins;
    DisplayID newMain = 0;
    for (const auto& [id, origin] : staged.origins) {
        const QPointF before = display(id)->bounds.topLeft();
        // Bounds are written only after the arrangement, so the filter gets the origin from before
        // the transaction.
        const QPointF landed = m_originFilter ? m_originFilter(id, QPointF(origin), before) : QPointF(origin);
        origins.insert(id, landed);
        // The display that lands on (0, 0) becomes the main one, the last staged if several do;
        // zero means that none did.
        if (landed == QPointF(0, 0))
            newMain = id;
    }
    // first() below needs a list that is not empty.
    if (m_displays.isEmpty())
        return kDisplayErrorNone;
    // Placements follow the order of m_displays, so result i belongs to display i. A display that
    // was not staged passes no origin.
    QList<DisplayPlacement> placements;
    for (const Display& d : std::as_const(m_displays)) {
        std::optional<QPoint> origin;
        if (origins.contains(d.id))
            origin = origins.value(d.id).toPoint();
        placements.append({d.bounds.toRect(), sizes.value(d.id, d.bounds.size()).toSize(), origin});
    }
    const std::optional<QList<QRect>> arranged = rearrangeDisplays(placements, 0);
    if (!arranged)
        return kDisplayErrorCannotComplete;
    for (qsizetype i = 0; i < m_displays.size(); ++i)
        m_displays[i].bounds = QRectF((*arranged)[i]);
    // Re-base the space on the main display, which is listed first.
    if (newMain && m_displays.first().id != newMain) {
        for (qsizetype i = 0; i < m_displays.size(); ++i) {
            if (m_displays[i].id == newMain) {
                m_displays.move(i, 0);
                break;
            }
        }
    }
    // Shifting all displays alike puts the first at (0, 0) and keeps their relative places: if it
    // stands at (-1920, 0), a display at (0, 0) moves to (1920, 0).
    const QPointF shift = m_displays.first().bounds.topLeft();
    for (Display& d : m_displays)
        d.bounds.translate(-shift);
    return kDisplayErrorNone;
}

} // namespace lunessa
