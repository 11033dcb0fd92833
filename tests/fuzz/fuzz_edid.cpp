// A display's EDID block: its identity and name, and the port record the
// kernel's connector gives with it.
#include "FuzzSupport.h"

#include "displays/PortConnection.h"
#include "platform/screens/Edid.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lunessa;
    const QByteArray edid = fuzz::bytesOf(data, size);
    if (const auto identity = edidIdentity(edid))
        (void)displayKeyText(*identity);
    (void)edidMonitorName(edid);
    (void)PortConnection::fromProperties(QVariantMap{
        {QStringLiteral("Active"), true},
        {QStringLiteral("EDID"), edid},
        {QStringLiteral("ParentPortTypeDescription"), QStringLiteral("DP")},
        {QStringLiteral("ParentPortNumber"), 1},
    });
    return 0;
}
