// The settings file as the store loads it at start-up, then written back.
#include "FuzzSupport.h"

#include "platform/UserDefaults.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lunessa;
    const QString path = fuzz::writeScratchFile(QStringLiteral("settings.plist"), fuzz::bytesOf(data, size));
    {
        UserDefaults defaults(path);
        defaults.set(QStringLiteral("fuzz"), DefaultsValue(true));
    }
    // The store keeps an unreadable file aside; drop the copies.
    for (const QString& name : {QStringLiteral(".unreadable"), QStringLiteral(".unreadable-2")})
        QFile::remove(path + name);
    return 0;
}
