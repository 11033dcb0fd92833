// A whole archive import into an empty library folder, as a document opened
// by the user would run.
#include "FuzzSupport.h"

#include "model/WallpaperArchive.h"

#include <QDir>

#include <exception>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lunessa;
    const QString archive = fuzz::writeScratchFile(QStringLiteral("input.lunessawallpapers"), fuzz::bytesOf(data, size));
    const QString library = fuzz::scratch() + QStringLiteral("/library");
    try {
        (void)WallpaperArchive::importArchive(archive, {}, library);
    } catch (const std::exception&) {
    }
    QDir(library).removeRecursively();
    return 0;
}
