/*
 * Answers display queries by searching the screen source's list, which is requested again on each
 * call, so no state is kept here beyond the reference to the source. An ID that is not in the list
 * yields an empty or zero value instead of an error.
 */
#include "platform/screens/ScreenListDisplayServices.h"

#include "platform/screens/Edid.h"
#include "platform/screens/ScreenSource.h"

namespace lunessa {

namespace {
std::optional<ScreenInfo> screenOf(const ScreenSource& source, DisplayID id)
{
    for (const ScreenInfo& s : source.screens())
        if (s.displayID == id)
            return s;
    return std::nullopt;
}
} // namespace

std::optional<QList<DisplayID>> ScreenListDisplayServices::activeDisplayList() const
{
    QList<DisplayID> ids;
    for (const ScreenInfo& s : m_screens.screens())
        ids.append(s.displayID);
    return ids;
}

// A display that is not listed and one whose EDID gives no identity both end in the same default
// identity.
DisplayIdentity ScreenListDisplayServices::identity(DisplayID display) const
{
    const auto s = screenOf(m_screens, display);
    const auto identity = s ? edidIdentity(s->edid) : std::nullopt;
    return identity ? *identity : DisplayIdentity{};
}

bool ScreenListDisplayServices::isBuiltin(DisplayID display) const
{
    const auto s = screenOf(m_screens, display);
    return s && isBuiltinConnector(s->connectorName);
}

QRectF ScreenListDisplayServices::bounds(DisplayID display) const
{
    // Screen frames have y up from the main display's lower-left corner;
    // bounds have y down from its upper-left corner.
    const QList<ScreenInfo> screens = m_screens.screens();
    if (screens.isEmpty())
        return {};
    // The flip relies on the main display coming first. With a main height of 1080, a screen 1200
    // high at y = -120 gets the top 1080 + 120 - 1200 = 0, level with the main one.
    const double mainHeight = screens.first().frame.height();
    for (const ScreenInfo& s : screens)
        if (s.displayID == display)
            return QRectF(s.frame.x(), mainHeight - s.frame.y() - s.frame.height(), s.frame.width(), s.frame.height());
    return {};
}

QSizeF ScreenListDisplayServices::physicalSizeMM(DisplayID display) const
{
    const auto s = screenOf(m_screens, display);
    return s ? s->physicalSize : QSizeF(0, 0);
}

QString ScreenListDisplayServices::localizedName(DisplayID display) const
{
    const auto s = screenOf(m_screens, display);
    return s ? s->localizedName : QString();
}

std::unique_ptr<DisplayConfiguration> ScreenListDisplayServices::beginConfiguration(DisplayError* error)
{
    // Callers may pass no error pointer, so the null result alone must tell them of the refusal.
    if (error)
        *error = kDisplayErrorNotSupported;
    return nullptr;
}

} // namespace lunessa
