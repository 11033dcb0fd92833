#pragma once

#include "platform/screens/ScreenSource.h"

namespace lunessa {

// A screen list set by hand, for tests.
class SimulatedScreenSource : public ScreenSource {
    Q_OBJECT
public:
    using ScreenSource::ScreenSource;
    QList<ScreenInfo> screens() const override { return m_screens; }
    void setScreens(QList<ScreenInfo> screens)
    {
        m_screens = std::move(screens);
        Q_EMIT screensChanged();
    }

private:
    QList<ScreenInfo> m_screens;
};

} // namespace lunessa
