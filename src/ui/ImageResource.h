#pragma once

#include <QImage>
#include <QString>

#include <array>

namespace lunessa {

// The illustration pictures kept in the application's resources.
enum class ImageResource { heroBeach, heroBeachNight, heroDay1, heroDay2, heroDay3, heroDay4 };

inline constexpr std::array allImageResources{ImageResource::heroBeach, ImageResource::heroBeachNight,
                                              ImageResource::heroDay1,  ImageResource::heroDay2,
                                              ImageResource::heroDay3,  ImageResource::heroDay4};

// "HeroBeach", "HeroBeachNight", "HeroDay1" ... "HeroDay4".
QString resourceName(ImageResource resource);
// The picture's path among the resources (":/photos/<name>.jpg").
QString resourcePath(ImageResource resource);
// The decoded picture, read once on first use and shared afterwards (GUI thread).
const QImage& resourceImage(ImageResource resource);
// The picture decoded straight at `size` (aspect ratio ignored): for drawing it
// smaller than it is, the JPEG decoder skips most of the work. Not cached.
QImage resourceImage(ImageResource resource, QSize size);

} // namespace lunessa
