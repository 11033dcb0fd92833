/*
 * Supplies the pictures for both loops of the illustration, with their credits and the opacity of
 * the light/dark credits. The day photos form one list, built on first use and shared by reference
 * afterwards. Their order and hours drive the day loop's timing.
 */
#include "onboarding/HeroPhotos.h"

#include "model/AboutContent.h"
#include "onboarding/HeroClock.h"
#include "platform/system/Translations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lunessa {

namespace {

// The pictures are our own artwork, drawn by the generator in the sources:
// every credit names the project and links to its sources.
PhotoCreditInfo projectCredit()
{
    return {lunessa::tr("the Lunessa contributors"), AboutContent::authorURL(), AboutContent::repositoryURL()};
}

} // namespace

ImageResource resource(HeroPhoto photo)
{
    return photo == HeroPhoto::day ? ImageResource::heroBeach : ImageResource::heroBeachNight;
}

PhotoCreditInfo credit(HeroPhoto)
{
    return projectCredit();
}

double appearanceCreditOpacity(HeroPhoto photo, double t)
{
    const double b = appearanceBlend(t);
    const double v = photo == HeroPhoto::night ? b : 1 - b;
    // A night opacity of 0.25 gives the day credit 0.5 and the night credit 0; at 0.5 both are 0,
    // so the two texts never overlap.
    return std::clamp((v - 0.5) * 2, 0.0, 1.0);
}

const QList<HeroDayPhoto>& HeroDayPhoto::all()
{
    // Hours must ascend: dynamicBlend() takes the first entry as the earliest start and searches
    // from the back.
    static const QList<HeroDayPhoto> photos{
        {6, ImageResource::heroDay1, projectCredit()},
        {12, ImageResource::heroDay2, projectCredit()},
        {18, ImageResource::heroDay3, projectCredit()},
        {23, ImageResource::heroDay4, projectCredit()},
    };
    return photos;
}

double HeroDayPhoto::midday()
{
    static const double value = [] {
        const QList<HeroDayPhoto>& photos = all();
        if (photos.isEmpty())
            return 0.0;
        const HeroDayPhoto* best = &photos.first();
        for (const HeroDayPhoto& photo : photos) {
            // The strict comparison keeps the earlier of two equally near photos; 12 o'clock wins
            // here and gives 6 s.
            if (std::abs(photo.hour - 12) < std::abs(best->hour - 12))
                best = &photo;
        }
        return best->start();
    }();
    return value;
}

QString photoServiceName()
{
    return QStringLiteral("Lunessa");
}

} // namespace lunessa
