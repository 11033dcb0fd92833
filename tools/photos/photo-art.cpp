// Draws the six illustration pictures of Lunessa: a beach by day and the same
// beach at night, and a mountain lake at four times of day. Each is a wide
// picture (4 : 1) that the illustrations stretch across a row of drawn
// monitors; pictures of one set share their composition so that cross-fades
// between them read as the light changing.
//
//   photo-art OUTPUT_FOLDER [WIDTH HEIGHT]
//
// Everything is drawn from fixed random seeds, so a run gives the same images.

#include "ArtKit.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <vector>

namespace {

// Blends the four channels separately, alpha included: t = 0 gives a and t = 1 gives b. Keep t
// within 0..1, since fromRgbF expects channels in that range. Blending towards transparent black
// both darkens and fades: t = 0.6 leaves 40 % of the colour and of its alpha.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The light of one moment: sky, the sun or moon, and how land and water look in it.
struct Light {
    // The moments below fill this struct by position, so a field added, removed or moved here has
    // to be matched in all six lists.
    QColor skyTop, skyMiddle, skyHorizon;
    QPointF body;          // sun or moon centre, as fractions of width and height
    double bodyRadius;     // fraction of height
    // The glow colour also tints the glitter on the water.
    QColor bodyColour, glowColour;
    // Used as the alpha at the centre of the glow, and as a factor on the alpha of the glitter
    // strokes.
    double glowStrength;   // 0..1
    // Switches the stars on, draws a moon with a shadow instead of a plain disc, and dims the foam
    // on the beach.
    bool isNight;
    QColor cloudLit, cloudShade;
    double cloudAmount;    // 0..1
    QColor waterTop, waterBottom;
    QColor landNear, landFar; // silhouettes and ground
    // The lake has no sand and uses these for its near shore and the reeds on it.
    QColor sandTop, sandBottom;
    // Read by the lake alone; 0 skips the windows altogether.
    double windowLights;   // 0..1: lit windows in the night
};

// The horizon as a fraction of the height, measured from the top: row 330 of a 600-pixel picture.
// Sky, water, ridges and the reflection are all placed by it, so they move together when it
// changes.
constexpr double kHorizon = 0.55;

void paintSky(QImage& canvas, const Light& light)
{
    const double w = canvas.width(), h = canvas.height();
    QPainter p(&canvas);
    QLinearGradient g(0, 0, 0, h * kHorizon);
    g.setColorAt(0, light.skyTop);
    g.setColorAt(0.6, light.skyMiddle);
    g.setColorAt(1, light.skyHorizon);
    // One extra pixel closes the seam when the horizon falls between two rows; the water is
    // painted over it later.
    p.fillRect(QRectF(0, 0, w, h * kHorizon + 1), g);
}

// An amount of 1 gives 1400 stars and 0.8 gives 1120. The random draws are taken in sequence, so
// adding one inside the loop shifts the stars that follow.
void paintStars(QImage& canvas, unsigned seed, double amount)
{
    if (amount <= 0)
        return;
    const double w = canvas.width(), h = canvas.height();
    Random rnd(seed);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < int(1400 * amount); ++i) {
        // The exponent crowds the stars towards the top: a draw of 0.5 becomes about 0.35 and
        // lands a third of the way down the sky. The factor 0.95 keeps them off the horizon.
        const double y = h * kHorizon * std::pow(rnd.uniform(0, 1), 1.5) * 0.95;
        const double r = h * rnd.uniform(0.0008, 0.0028);
        // Stars fade with their distance from the top, down to a twentieth of their alpha at the
        // lowest place they can take.
        p.setBrush(QColor::fromRgbF(0.9, 0.93, 1.0, rnd.uniform(0.25, 0.95) * (1.0 - y / (h * kHorizon)) ));
        p.drawEllipse(QPointF(rnd.uniform(0, w), y), r, r);
    }
}

// Draws glow and disc into a layer of their own so that both can be cut at the horizon without
// erasing the sky. The layer is then added once blurred, as a halo, and laid over once sharp.
void paintBody(QImage& canvas, const Light& light)
{
    const double w = canvas.width(), h = canvas.height();
    const QPointF c(light.body.x() * w, light.body.y() * h);
    const double r = light.bodyRadius * h;
    QImage glow = transparentLayer(canvas.size());
    {
        QPainter p(&glow);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(c, h * 0.9);
        QColor inner = light.glowColour;
        inner.setAlphaF(light.glowStrength);
        g.setColorAt(0, inner);
        // A quarter of the way out the glow is down to 40 % of its strength, at dusk from 0.85 to
        // 0.34, then it thins slowly to nothing at 0.9 of the height.
        g.setColorAt(0.25, mix(inner, QColor(0, 0, 0, 0), 0.6));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(glow.rect(), g);
        p.setPen(Qt::NoPen);
        p.setBrush(light.bodyColour);
        if (light.isNight) {
            // A moon a little past full: a disc with a soft shadow bite.
            QPainterPath disc;
            disc.addEllipse(c, r, r);
            QPainterPath bite;
            // The shadow circle is slightly smaller and sits to the upper right. What it leaves
            // free is drawn in full colour, and the overlap follows at a fifth of the alpha, so
            // the rest of the disc stays faintly visible.
            bite.addEllipse(c + QPointF(r * 0.45, -r * 0.15), r * 0.95, r * 0.95);
            p.drawPath(disc.subtracted(bite));
            p.setBrush(mix(light.bodyColour, QColor(0, 0, 0, 0), 0.8));
            p.drawPath(disc.intersected(bite));
        } else {
            p.drawEllipse(c, r, r);
        }
        // Erases the layer below the horizon, which lets a low sun look partly set. The fill
        // colour does not matter in this mode, only its alpha.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillRect(QRectF(0, h * kHorizon, w, h), Qt::black);
    }
    QPainter p(&canvas);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    // The inner painter has ended with its block, so the layer is complete before it is read here.
    p.drawImage(0, 0, blurred(glow, 3));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, glow);
}

void paintClouds(QImage& canvas, unsigned seed, const Light& light)
{
    if (light.cloudAmount <= 0)
        return;
    const double w = canvas.width(), h = canvas.height();
    Random rnd(seed);
    QImage clouds = transparentLayer(canvas.size());
    {
        QPainter p(&clouds);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Nine banks of fourteen flat ellipses each; the blur at the end melts the ellipses of a
        // bank into one cloud.
        for (int bank = 0; bank < 9; ++bank) {
            const double cx = rnd.uniform(0, w);
            // Keeps the clouds over the horizon: the lowest centre is at 0.43 of the height, and
            // with 0.02 of scatter and a half-height of up to 0.054 an ellipse ends at 0.504
            // before blurring, above 0.55.
            const double cy = h * rnd.uniform(0.08, kHorizon - 0.12);
            const double len = w * rnd.uniform(0.08, 0.2);
            for (int k = 0; k < 14; ++k) {
                const double x = cx + rnd.uniform(-len, len);
                const double y = cy + rnd.uniform(-0.02, 0.02) * h;
                const double rx = h * rnd.uniform(0.05, 0.12), ry = rx * rnd.uniform(0.25, 0.45);
                // The gradient spans this one ellipse, so each puff is lit from above and shaded
                // below.
                QLinearGradient g(0, y - ry, 0, y + ry);
                QColor lit = light.cloudLit, shade = light.cloudShade;
                lit.setAlphaF(0.85 * light.cloudAmount);
                shade.setAlphaF(0.85 * light.cloudAmount);
                g.setColorAt(0, lit);
                g.setColorAt(1, shade);
                p.setBrush(g);
                p.drawEllipse(QPointF(x, y), rx, ry);
            }
        }
    }
    QPainter p(&canvas);
    p.drawImage(0, 0, blurred(clouds, 5));
}

// The water from the horizon down to `bottom` (fraction of height), with the
// sun's or moon's path glittering on it.
void paintWater(QImage& canvas, unsigned seed, const Light& light, double bottom)
{
    // The swells and the glitter take their numbers from one generator, so changing the count of
    // swells also moves the glitter.
    const double w = canvas.width(), h = canvas.height();
    QPainter p(&canvas);
    QLinearGradient g(0, h * kHorizon, 0, h * bottom);
    g.setColorAt(0, light.waterTop);
    g.setColorAt(1, light.waterBottom);
    p.fillRect(QRectF(0, h * kHorizon, w, h * (bottom - kHorizon) + 1), g);
    // Long low swells.
    Random rnd(seed);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 160; ++i) {
        // The exponent gathers the swells near the horizon. Length and thickness grow with t,
        // which gives depth: half a swell is 0.01 of the width at the horizon and 0.07 at the
        // bottom edge.
        const double t = std::pow(rnd.uniform(0, 1), 1.6);
        const double y = h * (kHorizon + (bottom - kHorizon) * t);
        const double x = rnd.uniform(0, w);
        const double len = w * (0.01 + 0.06 * t);
        QColor c = mix(light.waterTop, QColor(255, 255, 255), 0.25);
        c.setAlphaF(0.18);
        p.setPen(QPen(c, h * (0.001 + 0.003 * t)));
        p.drawLine(QPointF(x - len, y), QPointF(x + len, y));
    }
    // The glitter path under the light.
    QImage glitter = transparentLayer(canvas.size());
    {
        QPainter q(&glitter);
        q.setRenderHint(QPainter::Antialiasing);
        const double cx = light.body.x() * w;
        for (int i = 0; i < 700; ++i) {
            const double t = rnd.uniform(0, 1);
            const double y = h * (kHorizon + (bottom - kHorizon) * t);
            // The path widens towards the viewer, from about 0.03 of the height to each side at
            // the horizon to 0.28 at the bottom, varied by up to 30 %.
            const double spread = h * (0.03 + 0.25 * t) * (1.0 + rnd.uniform(-0.3, 0.3));
            // Multiplying two draws puts most strokes near the middle, so the path is dense at its
            // centre and thins out at the sides.
            const double x = cx + spread * rnd.uniform(-1, 1) * rnd.uniform(0, 1);
            QColor c = light.glowColour;
            c.setAlphaF(light.glowStrength * rnd.uniform(0.3, 0.9));
            q.setPen(QPen(c, h * rnd.uniform(0.001, 0.003)));
            const double len = h * rnd.uniform(0.005, 0.03) * (0.5 + t);
            q.drawLine(QPointF(x - len, y), QPointF(x + len, y));
        }
    }
    // Adding the layer brightens the water instead of covering it, and channels stop at full
    // white.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.drawImage(0, 0, glitter);
}

// ---- The beach -----------------------------------------------------------------------------------

void palm(QPainter& p, QPointF base, double height, double lean, const QColor& colour)
{
    // The lean is a share of the palm's height, positive to the right; y grows downwards, so the
    // crown lies at minus the height.
    const QPointF top = base + QPointF(lean * height, -height);
    QPainterPath trunk;
    // Two curves run up one side and down the other, from a foot 0.05 of the height wide to a
    // point at the crown.
    trunk.moveTo(base + QPointF(-height * 0.025, 0));
    trunk.quadTo(base + QPointF(lean * height * 0.2, -height * 0.6), top);
    trunk.quadTo(base + QPointF(lean * height * 0.2 + height * 0.02, -height * 0.6), base + QPointF(height * 0.025, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(trunk);
    for (int i = 0; i < 7; ++i) {
        // Spreads the seven fronds from -0.1 pi to pi, so they fan across the top and a little
        // below on the right. The vertical shift lets the outer tips hang 0.16 of the height below
        // the crown, while the one nearest upright ends about level with it.
        const double a = -kPi * 0.05 + i * kPi * 1.1 / 6.0 - kPi * 0.05;
        const QPointF tip = top + QPointF(std::cos(a) * height * 0.42, -std::sin(a) * height * 0.16 + height * 0.16);
        const QPointF mid = top + QPointF(std::cos(a) * height * 0.2, -height * 0.06 - std::sin(a) * height * 0.05);
        QPainterPath frond;
        frond.moveTo(top);
        frond.quadTo(mid + QPointF(0, -height * 0.04), tip);
        frond.quadTo(mid + QPointF(0, height * 0.02), top);
        p.drawPath(frond);
    }
}

QImage beach(QSize size, const Light& light)
{
    // The new image has undefined pixels, so the sky, water and sand together must cover it
    // completely.
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    const double w = size.width(), h = size.height();
    paintSky(canvas, light);
    // The seeds are the same by day and night, so the clouds keep their places when one picture
    // fades into the other.
    paintStars(canvas, 0xbeac, light.isNight ? 1.0 : 0.0);
    paintBody(canvas, light);
    paintClouds(canvas, 0xc10d, light);
    // The water ends at 0.9 of the height because the sand painted later covers everything from
    // well above that line down.
    paintWater(canvas, 0x5ea, light, 0.9);

    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // A headland far off on the right.
    QPainterPath headland;
    // Starts one pixel below the horizon and is drawn after the water, so no gap shows at its
    // foot.
    headland.moveTo(w * 0.72, h * kHorizon + 1);
    headland.cubicTo(w * 0.78, h * (kHorizon - 0.05), w * 0.86, h * (kHorizon - 0.09), w * 1.0, h * (kHorizon - 0.08));
    headland.lineTo(w, h * kHorizon + 1);
    headland.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(light.landFar);
    p.drawPath(headland);

    // The sand: a wide curve of beach, with wet sand and a line of foam at the water.
    QPainterPath sand;
    sand.moveTo(0, h * 0.7);
    sand.cubicTo(w * 0.25, h * 0.66, w * 0.5, h * 0.74, w * 0.75, h * 0.76);
    sand.cubicTo(w * 0.88, h * 0.77, w * 0.95, h * 0.74, w, h * 0.72);
    sand.lineTo(w, h);
    sand.lineTo(0, h);
    sand.closeSubpath();
    QLinearGradient sg(0, h * 0.66, 0, h);
    sg.setColorAt(0, light.sandTop);
    sg.setColorAt(1, light.sandBottom);
    // The wet sand is the same shape moved up by 0.012 of the height and the dry sand moved down
    // by as much, which leaves a band 0.024 high, about 14 pixels of 600, in view between them.
    QPainterPath wet = sand.translated(0, -h * 0.012);
    p.setBrush(mix(light.sandTop, light.waterBottom, 0.55));
    p.drawPath(wet);
    QColor foam = mix(light.sandTop, QColor(255, 255, 255), light.isNight ? 0.25 : 0.7);
    p.setPen(QPen(foam, h * 0.005));
    p.setBrush(Qt::NoBrush);
    // Strokes the whole closed outline, bottom edge included; the dry sand drawn next hides that
    // edge, so the order matters.
    p.drawPath(wet.translated(0, -h * 0.002));
    p.setPen(Qt::NoPen);
    p.setBrush(sg);
    p.drawPath(sand.translated(0, h * 0.012));

    // Palms on the left, standing out against the sky.
    palm(p, QPointF(w * 0.08, h * 0.98), h * 0.72, 0.18, light.landNear);
    palm(p, QPointF(w * 0.14, h * 0.96), h * 0.52, -0.1, light.landNear);
    // Stands on the right and leans inwards; its crown reaches 0.4 of the height, above the
    // horizon and in front of the headland.
    palm(p, QPointF(w * 0.93, h * 1.0), h * 0.6, -0.2, light.landNear);
    return canvas;
}

// ---- The mountain lake ---------------------------------------------------------------------------

QPainterPath ridge(double w, double h, double base, double amplitude, unsigned seed)
{
    // Builds a closed silhouette from 49 points. Base and amplitude are fractions of the height,
    // and the same seed gives the same mountains in any light.
    Random rnd(seed);
    QPainterPath path;
    path.moveTo(0, h * kHorizon + 1);
    const int steps = 48;
    std::vector<double> phase(4);
    for (double& ph : phase)
        ph = rnd.uniform(0, 2 * kPi);
    for (int i = 0; i <= steps; ++i) {
        const double x = w * i / steps;
        const double u = double(i) / steps;
        // The three weights add up to 1, so the line stays between the base and the base minus the
        // amplitude: 0.55 to 0.25 for the far range. The absolute values turn the waves into
        // rounded tops with sharp notches between them.
        const double y = base - amplitude
            * (0.55 * std::abs(std::sin(u * kPi * 2.2 + phase[0])) + 0.3 * std::abs(std::sin(u * kPi * 5.3 + phase[1]))
               + 0.15 * std::abs(std::sin(u * kPi * 11.7 + phase[2])));
        path.lineTo(x, h * y);
    }
    path.lineTo(w, h * kHorizon + 1);
    path.closeSubpath();
    return path;
}

QImage lake(QSize size, const Light& light)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    const double w = size.width(), h = size.height();
    paintSky(canvas, light);
    paintStars(canvas, 0x1a4e, light.isNight ? 0.8 : 0.0);
    paintBody(canvas, light);
    paintClouds(canvas, 0xc1d5, light);

    // Ranges from far (hazy, close to the sky) to near (dark).
    QImage land = transparentLayer(size);
    // The ranges are drawn into their own layer because it is used twice, upright here and upside
    // down in the water. The far one goes first so that the near one overlaps it.
    QPainterPath far = ridge(w, h, kHorizon, 0.3, 11);
    QPainterPath near = ridge(w, h, kHorizon, 0.16, 23);
    {
        QPainter p(&land);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(light.landFar);
        p.drawPath(far);
        p.setBrush(light.landNear);
        p.drawPath(near);
    }
    {
        QPainter p(&canvas);
        p.drawImage(0, 0, land);
    }
    // Has to come after the land, whose foot it meets at the horizon, and before the reflection,
    // which it would otherwise cover.
    paintWater(canvas, 0x1a4e, light, 1.0);
    // The ranges mirrored in the still water, darker and soft.
    {
        QImage mirrored = land.mirrored(false, true);
        QPainter p(&canvas);
        p.setOpacity(0.55);
        // Flipping moves row y to h - y, but the mirror axis is the horizon, so the image is
        // shifted by 2 * 0.55h - h = 0.1h. At 600 pixels a peak at row 150 flips to 450 and lands
        // at 510, 180 below the horizon just as it was 180 above.
        p.drawImage(QPointF(0, 2 * h * kHorizon - h), blurred(mirrored, 2));
    }
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // Lit windows of a few cabins along the far shore at night.
    if (light.windowLights > 0) {
        Random rnd(0xcab1);
        for (int i = 0; i < 14; ++i) {
            // Sits just above the waterline, between 0.004 and 0.02 of the height over the
            // horizon. The lights are drawn after the reflection and so do not appear in it.
            const QPointF at(w * rnd.uniform(0.2, 0.8), h * (kHorizon - rnd.uniform(0.004, 0.02)));
            QRadialGradient g(at, h * 0.02);
            g.setColorAt(0, QColor(255, 210, 140, int(230 * light.windowLights)));
            g.setColorAt(1, QColor(255, 160, 80, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(at, h * 0.02, h * 0.02);
        }
    }
    // The near shore: a low bank of reeds and grass along the bottom.
    QPainterPath shore;
    shore.moveTo(0, h * 0.88);
    shore.cubicTo(w * 0.3, h * 0.84, w * 0.6, h * 0.93, w, h * 0.86);
    shore.lineTo(w, h);
    shore.lineTo(0, h);
    shore.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(light.sandBottom);
    p.drawPath(shore);
    Random rnd(0x4eed);
    for (int i = 0; i < 420; ++i) {
        const double x = rnd.uniform(0, w);
        // The reeds root at 0.88 of the height or lower and are up to 0.1 long, so their tips
        // reach no higher than 0.78.
        const double y = h * (0.88 + rnd.uniform(0.0, 0.12));
        const double len = h * rnd.uniform(0.03, 0.1);
        // At most 0.6 of the way to the lighter colour, so the reeds stay close to the tone of the
        // bank.
        p.setPen(QPen(mix(light.sandBottom, light.sandTop, rnd.uniform(0, 0.6)), h * 0.003));
        p.drawLine(QPointF(x, y), QPointF(x + rnd.uniform(-0.3, 0.3) * len, y - len));
    }
    return canvas;
}

// ---- The moments ---------------------------------------------------------------------------------

Light beachDay()
{
    // The body has the same centre as in beachNight, so the sun turns into the moon on the spot in
    // a cross-fade.
    return {QColor(38, 108, 196), QColor(96, 164, 226), QColor(196, 224, 240), {0.62, 0.16}, 0.055,
            QColor(255, 252, 236), QColor(255, 244, 210), 0.45, false, QColor(255, 255, 255), QColor(200, 214, 232), 0.6,
            QColor(58, 146, 190), QColor(40, 170, 176), QColor(28, 48, 34), QColor(92, 130, 150),
            QColor(236, 214, 170), QColor(214, 184, 134), 0};
}

Light beachNight()
{
    return {QColor(4, 8, 24), QColor(12, 24, 56), QColor(34, 52, 92), {0.62, 0.16}, 0.045,
            QColor(236, 240, 255), QColor(150, 180, 255), 0.35, true, QColor(70, 84, 120), QColor(24, 30, 52), 0.35,
            QColor(16, 30, 58), QColor(10, 22, 40), QColor(4, 6, 12), QColor(16, 22, 40),
            QColor(70, 76, 96), QColor(40, 44, 60), 0};
}

Light dawn()
{
    // The sun's lower rim would be at 0.56, just below the horizon at 0.55, so paintBody trims it
    // and it appears to be rising.
    return {QColor(54, 62, 128), QColor(214, 128, 150), QColor(255, 190, 140), {0.3, 0.5}, 0.06,
            QColor(255, 230, 190), QColor(255, 170, 120), 0.7, false, QColor(255, 190, 170), QColor(150, 100, 140), 0.55,
            QColor(196, 140, 160), QColor(90, 80, 128), QColor(48, 38, 70), QColor(130, 104, 150),
            QColor(120, 104, 96), QColor(52, 44, 60), 0};
}

Light midday()
{
    return {QColor(30, 100, 200), QColor(90, 160, 230), QColor(190, 222, 245), {0.5, 0.1}, 0.05,
            QColor(255, 255, 240), QColor(255, 248, 220), 0.4, false, QColor(255, 255, 255), QColor(206, 220, 238), 0.5,
            QColor(70, 140, 190), QColor(30, 90, 120), QColor(38, 78, 58), QColor(110, 146, 170),
            QColor(150, 170, 90), QColor(60, 96, 48), 0};
}

Light dusk()
{
    // The strongest glow of the six, with the sun cut more deeply than at dawn: its rim would
    // reach 0.57, so 12 of its 84 pixels are hidden at a height of 600.
    return {QColor(40, 30, 96), QColor(176, 72, 110), QColor(255, 142, 64), {0.7, 0.5}, 0.07,
            QColor(255, 210, 140), QColor(255, 120, 60), 0.85, false, QColor(255, 150, 100), QColor(110, 56, 100), 0.6,
            QColor(220, 120, 90), QColor(70, 40, 80), QColor(36, 20, 44), QColor(110, 60, 100),
            QColor(110, 70, 60), QColor(40, 24, 40), 0};
}

Light lateNight()
{
    // The one moment with lit windows, and the darkest sky of the lake set.
    return {QColor(2, 4, 14), QColor(8, 14, 36), QColor(20, 30, 60), {0.78, 0.18}, 0.04,
            QColor(230, 236, 255), QColor(140, 170, 255), 0.3, true, QColor(50, 60, 90), QColor(16, 20, 36), 0.25,
            QColor(16, 24, 48), QColor(4, 8, 18), QColor(4, 6, 12), QColor(14, 20, 36),
            QColor(30, 36, 44), QColor(8, 10, 16), 1.0};
}

} // namespace

int main(int argc, char** argv)
{
    // Without a size on the command line the pictures are 2400 by 600. Each name becomes a file
    // name with .jpg added, so renaming an entry renames its output. Positions and sizes are
    // fractions of the canvas, so another size keeps the composition.
    return runArtGenerator(argc, argv, QSize(2400, 600), 84,
                           {
                               {"HeroBeach", [](QSize s) { return beach(s, beachDay()); }},
                               {"HeroBeachNight", [](QSize s) { return beach(s, beachNight()); }},
                               {"HeroDay1", [](QSize s) { return lake(s, dawn()); }},
                               {"HeroDay2", [](QSize s) { return lake(s, midday()); }},
                               {"HeroDay3", [](QSize s) { return lake(s, dusk()); }},
                               {"HeroDay4", [](QSize s) { return lake(s, lateNight()); }},
                           });
}
