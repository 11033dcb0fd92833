// EDID blocks and the kernel's connector records: the input is split at the
// first two 0xFF 0x00 pairs into status, enabled and edid of one connector.
#include "FuzzSupport.h"

#include "displays/PortConnection.h"
#include "platform/Edid.h"
#include "platform/SysfsPortRegistry.h"

#include <QDir>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lunessa;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    (void)edidIdentity(bytes);
    (void)edidMonitorName(bytes);

    const QList<QByteArray> parts = bytes.split('\xff');
    const QString root = fuzz::scratch() + QStringLiteral("/drm");
    const QString connector = QStringLiteral("card0-DP-1");
    QDir().mkpath(root + QLatin1Char('/') + connector);
    fuzz::writeScratchFile(QStringLiteral("drm/") + connector + QStringLiteral("/status"), parts.value(0));
    fuzz::writeScratchFile(QStringLiteral("drm/") + connector + QStringLiteral("/enabled"), parts.value(1));
    fuzz::writeScratchFile(QStringLiteral("drm/") + connector + QStringLiteral("/edid"),
                           parts.size() > 2 ? bytes.mid(parts.value(0).size() + parts.value(1).size() + 2) : QByteArray());
    const SysfsPortRegistry registry(root);
    (void)PortConnection::scanAll(registry);
    (void)readConnectorEdid(connector, root);
    return 0;
}
