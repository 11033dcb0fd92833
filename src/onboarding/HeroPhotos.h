#pragma once

#include "ui/ImageResource.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <array>

namespace lunessa {

// The beach pictures of the light/dark loop, in order: day, then night.
enum class HeroPhoto { day, night };
inline constexpr std::array allHeroPhotos{HeroPhoto::day, HeroPhoto::night};

// Who made a picture and where to read about it.
struct PhotoCreditInfo {
    QString author;
    QUrl profile;
    QUrl page;
    bool operator==(const PhotoCreditInfo&) const = default;
};

ImageResource resource(HeroPhoto photo);
PhotoCreditInfo credit(HeroPhoto photo);
// The credit's opacity at t: the day credit fades out while the night picture
// fades in to half, the night credit fades in over the other half.
double appearanceCreditOpacity(HeroPhoto photo, double t);

// One picture of the day loop, standing for an hour of the day.
struct HeroDayPhoto {
    int hour = 0;
    ImageResource resource = ImageResource::heroDay1;
    PhotoCreditInfo credit;

    bool operator==(const HeroDayPhoto&) const = default;

    // Its start on the 12-second day loop: hour x 12 / 24 seconds.
    double start() const { return hour * 12.0 / 24.0; }

    // The fixed list: 6, 12, 18 and 23 o'clock.
    static const QList<HeroDayPhoto>& all();
    // The day-loop time of the photo nearest to noon (the first of equally
    // near ones): the still frame shown when motion is reduced.
    static double midday();
};

// The name shown as the second link of every credit line.
QString photoServiceName();

} // namespace lunessa
