#pragma once

#include "platform/screens/PortRegistry.h"

namespace lunessa {

// A registry with dictionaries set by hand, for tests.
class SimulatedPortRegistry : public PortRegistry {
public:
    void setServices(std::optional<QList<QVariantMap>> services) { m_services = std::move(services); }
    std::optional<QList<QVariantMap>> displayPortServices() const override { return m_services; }

private:
    std::optional<QList<QVariantMap>> m_services = QList<QVariantMap>();
};

} // namespace lunessa
