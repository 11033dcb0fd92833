/*
 * Answers display queries from a cached reading of the backend's outputs and turns display changes
 * into one planned layout for the backend. The cache is three lists in step, outputs, IDs and
 * EDIDs, where one index means the same output in each. Listing the displays or beginning a
 * transaction reads the outputs again; the other queries read them only if that has not been tried
 * yet. A transaction copies the outputs and IDs, collects its changes by index, and plans and
 * applies them together on completion. Const methods replace the cache without a lock, so calls
 * must not overlap between threads.
 */
#include "platform/compositors/CompositorDisplayServices.h"

#include "platform/screens/DisplayIds.h"
#include "platform/screens/DisplayRearrangement.h"
#include "platform/screens/Edid.h"
#include "platform/system/Log.h"

#include <QHash>
#include <QPoint>

#include <climits>
#include <cmath>

namespace lunessa {

namespace {
// Origins beyond this are refused: every compositor keeps its layout in 16-bit
// or 32-bit integers, and no arrangement of real displays comes near it.
constexpr qint32 kLargestOrigin = 1 << 20;
} // namespace

CompositorDisplayServices::CompositorDisplayServices(std::unique_ptr<CompositorBackend> backend, EdidLookup edidOf)
    : m_backend(std::move(backend))
    , m_edidOf(std::move(edidOf))
{
}

CompositorDisplayServices::~CompositorDisplayServices() = default;

DisplayMode CompositorDisplayServices::displayMode(const CompositorMode& mode) const
{
    DisplayMode m;
    const DisplayID hash = displayIdHash(QStringLiteral("%1@%2").arg(mode.token).arg(mode.scale, 0, 'g', 10));
    // The top bit is dropped so that the ID is never negative as a qint32, and 0 becomes 1 below
    // so that it is never zero.
    m.modeID = qint32(hash & 0x7fffffffu);
    if (m.modeID == 0)
        m.modeID = 1;
    m.pixelWidth = mode.pixelWidth;
    m.pixelHeight = mode.pixelHeight;
    const QSize points = m_backend->pointSize(QSize(mode.pixelWidth, mode.pixelHeight), mode.scale);
    m.width = points.width();
    m.height = points.height();
    m.refreshRate = mode.refreshRate;
    return m;
}

// Returns false with all three lists empty when the backend cannot be read, so no old index
// survives a failed reading.
bool CompositorDisplayServices::refresh() const
{
    std::optional<QList<CompositorOutput>> outputs = m_backend->readOutputs();
    // Set even when the reading fails: later queries then answer from empty lists instead of
    // asking the compositor again on each call.
    m_read = true;
    // Cleared before the IDs are made, because compositorDisplayIds() appends to this list;
    // leftovers would shift every EDID against its output.
    m_edids.clear();
    if (!outputs) {
        m_outputs.clear();
        m_ids.clear();
        return false;
    }
    m_outputs = *outputs;
    m_ids = compositorDisplayIds(m_outputs, m_edidOf, &m_edids);
    return true;
}

// Fills the cache from a given list instead of the backend, with IDs and EDIDs made just as
// refresh() makes them.
void CompositorDisplayServices::adopt(const QList<CompositorOutput>& outputs) const
{
    m_read = true;
    m_outputs = outputs;
    m_edids.clear();
    m_ids = compositorDisplayIds(m_outputs, m_edidOf, &m_edids);
}

void CompositorDisplayServices::ensureRead() const
{
    if (!m_read)
        refresh();
}

// The index fits the outputs, IDs and EDIDs alike; -1 means unknown. ID 0 is never looked up, as
// mirrorsDisplay() uses it for "none". Callers go through here before touching the lists, because
// this is what fills them on first use.
qsizetype CompositorDisplayServices::indexOf(DisplayID display) const
{
    ensureRead();
    return display == 0 ? -1 : m_ids.indexOf(display);
}

// Main display first, then the rest in the compositor's order, mirrors included. An unreadable
// compositor gives std::nullopt, while one without outputs gives an empty list.
std::optional<QList<DisplayID>> CompositorDisplayServices::activeDisplayList() const
{
    if (!refresh())
        return std::nullopt;
    QList<DisplayID> ids;
    const qsizetype main = mainCompositorOutput(m_outputs);
    if (main >= 0)
        ids.append(m_ids[main]);
    for (qsizetype i = 0; i < m_ids.size(); ++i)
        if (i != main)
            ids.append(m_ids[i]);
    return ids;
}

// The backend names the mirrored output by connector, so the name is looked up among the outputs
// to get its ID. A source that is not in the list counts as no mirroring.
DisplayID CompositorDisplayServices::mirrorsDisplay(DisplayID display) const
{
    const qsizetype i = indexOf(display);
    if (i < 0 || m_outputs[i].mirrorOf.isEmpty())
        return 0;
    for (qsizetype j = 0; j < m_outputs.size(); ++j)
        if (m_outputs[j].name == m_outputs[i].mirrorOf)
            return m_ids[j];
    return 0;
}

// An unknown display and an EDID without a usable identity both give a default DisplayIdentity.
DisplayIdentity CompositorDisplayServices::identity(DisplayID display) const
{
    const qsizetype i = indexOf(display);
    const auto identity = i < 0 ? std::nullopt : edidIdentity(m_edids[i]);
    return identity ? *identity : DisplayIdentity{};
}

bool CompositorDisplayServices::isBuiltin(DisplayID display) const
{
    const qsizetype i = indexOf(display);
    return i >= 0 && (m_outputs[i].builtin || isBuiltinConnector(m_outputs[i].name));
}

// Moves the layout rectangle so that the main output's corner is the origin: with the main output
// at (1920, 0), one at (0, 0) is answered as (-1920, 0).
QRectF CompositorDisplayServices::bounds(DisplayID display) const
{
    // Must come before the main output is picked, since it may be the call that fills m_outputs.
    const qsizetype i = indexOf(display);
    const qsizetype main = mainCompositorOutput(m_outputs);
    if (i < 0 || main < 0)
        return {};
    return QRectF(m_outputs[i].rect.translated(-m_outputs[main].rect.topLeft()));
}

QSizeF CompositorDisplayServices::physicalSizeMM(DisplayID display) const
{
    const qsizetype i = indexOf(display);
    return i < 0 ? QSizeF(0, 0) : m_outputs[i].physicalSizeMM;
}

// A mirror has no name of its own here and gives an empty string, like an unknown display.
QString CompositorDisplayServices::localizedName(DisplayID display) const
{
    const qsizetype i = indexOf(display);
    if (i < 0 || !m_outputs[i].mirrorOf.isEmpty())
        return {};
    return compositorOutputName(m_outputs[i], m_edids[i]);
}

std::optional<DisplayMode> CompositorDisplayServices::currentMode(DisplayID display) const
{
    const qsizetype i = indexOf(display);
    if (i < 0 || m_outputs[i].currentMode < 0 || m_outputs[i].currentMode >= m_outputs[i].modes.size())
        return std::nullopt;
    return displayMode(m_outputs[i].modes[m_outputs[i].currentMode]);
}

QList<DisplayMode> CompositorDisplayServices::allModes(DisplayID display) const
{
    const qsizetype i = indexOf(display);
    QList<DisplayMode> modes;
    if (i >= 0)
        for (const CompositorMode& m : m_outputs[i].modes)
            modes.append(displayMode(m));
    return modes;
}

// ---- Transactions ----

class CompositorDisplayServices::Configuration : public DisplayConfiguration {
public:
    // Works on copies, so a later refresh() of the owner cannot shift the indices under which
    // changes are stored. The tag belongs to the backend's last reading, so this must follow
    // directly on the refresh() in beginConfiguration().
    explicit Configuration(const CompositorDisplayServices& owner)
        : m_owner(owner)
        , m_backend(*owner.m_backend)
        , m_before(owner.m_outputs)
        , m_ids(owner.m_ids)
        , m_tag(m_backend.stateTag())
    {
    }

    // Only records the wish, in coordinates relative to the current main output; a second call for
    // the same display replaces the first.
    DisplayError configureOrigin(DisplayID display, qint32 x, qint32 y) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        const qsizetype i = m_ids.indexOf(display);
        // Widened to 64 bits first, because the absolute value of the smallest qint32 does not fit
        // in 32.
        if (i < 0 || std::abs(qint64(x)) > kLargestOrigin || std::abs(qint64(y)) > kLargestOrigin)
            return kDisplayErrorIllegalArgument;
        m_origins.insert(i, QPoint(x, y));
        return kDisplayErrorNone;
    }

    // Only the mode ID of the argument counts. It is compared with freshly computed IDs of the
    // output's own modes, and the first match is stored as an index.
    DisplayError configureMode(DisplayID display, const DisplayMode& mode) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        const qsizetype i = m_ids.indexOf(display);
        if (i < 0)
            return kDisplayErrorIllegalArgument;
        const QList<CompositorMode>& modes = m_before[i].modes;
        for (qsizetype m = 0; m < modes.size(); ++m) {
            if (m_owner.displayMode(modes[m]).modeID == mode.modeID) {
                m_modes.insert(i, int(m));
                return kDisplayErrorNone;
            }
        }
        return kDisplayErrorIllegalArgument;
    }

    DisplayError complete(DisplayConfigureOption option) override
    {
        if (m_finished)
            return kDisplayErrorInvalidOperation;
        // Set before planning, so a failed attempt closes the transaction too; another try needs a
        // new beginConfiguration().
        m_finished = true;
        if (m_origins.isEmpty() && m_modes.isEmpty())
            return kDisplayErrorNone;
        const std::optional<QList<CompositorOutput>> planned = plan();
        if (!planned) {
            qCWarning(lcDisplays).noquote()
                << QStringLiteral("No %1 display layout keeps the displays together after this change").arg(m_backend.name());
            return kDisplayErrorNoLayout;
        }
        // The session change usually put this very layout in place already;
        // a permanent one must still be stored where the compositor keeps it apart.
        if (*planned == m_before
            && (option == DisplayConfigureOption::ForSession || !m_backend.keepsPermanentChanges()))
            return kDisplayErrorNone;
        // On an error the owner's cache is left alone; only a successful change replaces it.
        const DisplayError error = m_backend.apply(m_before, *planned, option, m_tag);
        if (error != kDisplayErrorNone) {
            qCWarning(lcDisplays).noquote()
                << QStringLiteral("The %1 display configuration was not applied").arg(m_backend.name());
            return error;
        }
        // From now on the displays are answered as the compositor has them,
        // or as planned when they cannot be read back.
        if (!m_owner.refresh())
            m_owner.adopt(*planned);
        return kDisplayErrorNone;
    }

    // Nothing has reached the backend before complete(), so there is nothing to undo.
    void cancel() override { m_finished = true; }

private:
    // New sizes come first, since the arrangement depends on them; then mirrors follow their
    // sources, the main output is marked and the whole layout is shifted. Output order stays that
    // of m_before, and std::nullopt means no arrangement was found.
    std::optional<QList<CompositorOutput>> plan() const
    {
        QList<CompositorOutput> planned = m_before;
        const qsizetype main = mainCompositorOutput(m_before);
        const QPoint mainOrigin = main >= 0 ? m_before[main].rect.topLeft() : QPoint();
        qsizetype newMain = -1;
        for (qsizetype i = 0; i < planned.size(); ++i) {
            CompositorOutput& o = planned[i];
            // An output whose mode stays the same keeps its exact rectangle and is not rounded
            // anew.
            if (auto mode = m_modes.constFind(i); mode != m_modes.constEnd() && *mode != o.currentMode) {
                const CompositorMode& m = o.modes[*mode];
                // Takes the output as it was, because the default layoutSize() tells rotation from
                // the old pixel size and old mode together.
                o.rect.setSize(m_backend.layoutSize(m_before[i], m));
                // Pixels follow the orientation of the layout rectangle: a 1920x1080 mode in a
                // 1080x1920 rectangle is stored as 1080x1920.
                o.pixelSize = (o.rect.width() >= o.rect.height()) == (m.pixelWidth >= m.pixelHeight)
                                  ? QSize(m.pixelWidth, m.pixelHeight)
                                  : QSize(m.pixelHeight, m.pixelWidth);
                o.scale = m.scale;
                o.currentMode = *mode;
            }
            // Asking for exactly (0, 0) is how a display becomes the main one. If several ask, the
            // last in output order wins; a mirror cannot.
            if (auto origin = m_origins.constFind(i); origin != m_origins.constEnd() && *origin == QPoint(0, 0)
                                                       && o.mirrorOf.isEmpty())
                newMain = i;
        }
        // The displays that show a picture of their own keep together; mirrors
        // show their source's picture at its place.
        QList<DisplayPlacement> placements;
        QList<qsizetype> placed;
        qsizetype anchor = -1;
        for (qsizetype i = 0; i < planned.size(); ++i) {
            if (!planned[i].mirrorOf.isEmpty())
                continue;
            // The anchor counts placements, not outputs: with a mirror at index 0 and the main
            // output at index 1, it is 0.
            if (i == main)
                anchor = placements.size();
            std::optional<QPoint> origin;
            // Back from main-relative to layout coordinates: with the main output at (1920, 0), a
            // request for (-1920, 0) becomes (0, 0).
            if (auto o = m_origins.constFind(i); o != m_origins.constEnd())
                origin = *o + mainOrigin;
            placements.append({m_before[i].rect, planned[i].rect.size(), origin});
            placed.append(i);
        }
        const std::optional<QList<QRect>> arranged = rearrangeDisplays(placements, anchor);
        if (!arranged)
            return std::nullopt;
        // Results come in placement order; placed leads each back to its output.
        for (qsizetype k = 0; k < placed.size(); ++k)
            planned[placed[k]].rect = (*arranged)[k];
        // Mirrors take only the position of their source and keep their own size.
        for (CompositorOutput& o : planned)
            for (const CompositorOutput& source : planned)
                if (!o.mirrorOf.isEmpty() && source.name == o.mirrorOf)
                    o.rect.moveTopLeft(source.rect.topLeft());
        if (newMain < 0)
            newMain = main;
        for (qsizetype i = 0; i < planned.size(); ++i)
            planned[i].primary = i == newMain;
        // The layout starts at (0, 0), as every compositor expects.
        int minX = INT_MAX, minY = INT_MAX;
        // Rectangles starting at x = -1920 and x = 0 end up at 0 and 1920; their distances stay
        // the same.
        for (const CompositorOutput& o : planned) {
            minX = std::min(minX, o.rect.x());
            minY = std::min(minY, o.rect.y());
        }
        for (CompositorOutput& o : planned)
            o.rect.translate(-minX, -minY);
        return planned;
    }

    // Held by reference, so the display services must outlive the transaction.
    const CompositorDisplayServices& m_owner;
    CompositorBackend& m_backend;
    QList<CompositorOutput> m_before;
    QList<DisplayID> m_ids;
    // Both hashes are keyed by the index in m_before; the int in m_modes is an index into that
    // output's modes.
    QHash<qsizetype, QPoint> m_origins;
    QHash<qsizetype, int> m_modes;
    QVariant m_tag;
    bool m_finished = false;
};

// The permission is asked before the outputs are read, and the reading must succeed before the
// transaction copies it. When given, error is written on success too, so no old code remains in
// it.
std::unique_ptr<DisplayConfiguration> CompositorDisplayServices::beginConfiguration(DisplayError* error)
{
    const auto fail = [error](DisplayError code) -> std::unique_ptr<DisplayConfiguration> {
        if (error)
            *error = code;
        return nullptr;
    };
    if (const DisplayError refused = m_backend->canConfigure(); refused != kDisplayErrorNone)
        return fail(refused);
    if (!refresh())
        return fail(kDisplayErrorFailure);
    if (error)
        *error = kDisplayErrorNone;
    return std::make_unique<Configuration>(*this);
}

} // namespace lunessa
