/*
 * Builds routes through named factories. Each starts from a default route and sets only its own
 * kind and payload, so payloads of other cases stay absent.
 */
#include "model/AppRoute.h"

namespace lunessa {

AppRoute AppRoute::editor(std::optional<QUuid> presetId)
{
    AppRoute route;
    route.m_kind = Kind::editor;
    route.m_presetId = presetId;
    return route;
}

AppRoute AppRoute::editorNew(WallpaperType type)
{
    AppRoute route;
    route.m_kind = Kind::editorNew;
    route.m_type = type;
    return route;
}

AppRoute AppRoute::wizard()
{
    AppRoute route;
    route.m_kind = Kind::wizard;
    return route;
}

AppRoute AppRoute::gallery()
{
    return AppRoute();
}

} // namespace lunessa
