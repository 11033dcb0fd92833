/*
 * Maps picture identifiers to resource files and decodes them to RGB32. The sized overload decodes
 * anew on each call; the other keeps one image per enumerator in static arrays and returns a
 * reference into them. Both register the resources first, which resourcePath() alone does not.
 */
#include "ui/ImageResource.h"

#include <QImageReader>

static void initPhotoResources()
{
    // The resources live in a static library; make sure they are registered.
    Q_INIT_RESOURCE(photos);
}

namespace lunessa {

QString resourceName(ImageResource resource)
{
    switch (resource) {
    case ImageResource::heroBeach:
        return QStringLiteral("HeroBeach");
    case ImageResource::heroBeachNight:
        return QStringLiteral("HeroBeachNight");
    case ImageResource::heroDay1:
        return QStringLiteral("HeroDay1");
    case ImageResource::heroDay2:
        return QStringLiteral("HeroDay2");
    case ImageResource::heroDay3:
        return QStringLiteral("HeroDay3");
    case ImageResource::heroDay4:
        return QStringLiteral("HeroDay4");
    }
    return {};
}

QString resourcePath(ImageResource resource)
{
    return QStringLiteral(":/photos/%1.jpg").arg(resourceName(resource));
}

namespace {

void ensurePhotoResources()
{
    static bool initialized = (initPhotoResources(), true);
    Q_UNUSED(initialized);
}

} // namespace

QImage resourceImage(ImageResource resource, QSize size)
{
    ensurePhotoResources();
    QImageReader reader(resourcePath(resource));
    // Must be set before read(), which then delivers the picture at this size.
    reader.setScaledSize(size);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

const QImage& resourceImage(ImageResource resource)
{
    ensurePhotoResources();
    // Indexed by enumerator value, so the enumerators must stay contiguous from 0 and all be
    // listed in allImageResources.
    static std::array<QImage, allImageResources.size()> images;
    static std::array<bool, allImageResources.size()> loaded{};
    const auto index = std::size_t(resource);
    if (!loaded[index]) {
        // Set before reading, so a failed read leaves a null image and is not tried again.
        loaded[index] = true;
        QImageReader reader(resourcePath(resource));
        images[index] = reader.read().convertToFormat(QImage::Format_RGB32);
    }
    return images[index];
}

} // namespace lunessa
