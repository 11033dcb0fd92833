// A picture file through the image helpers the editor, the gallery and the
// import use: its size, a thumbnail and the full decode (Qt's readers, libheif).
#include "FuzzSupport.h"

#include "model/ImageFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lunessa;
    const QString path = fuzz::writeScratchFile(QStringLiteral("picture"), fuzz::bytesOf(data, size));
    (void)orientedPixelSize(path);
    (void)makeThumbnail(path, 64, true);
    (void)loadImage(path);
    return 0;
}
