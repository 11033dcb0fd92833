// Draws the three starter wallpapers of Lunessa: abstract pictures wide enough
// to span three displays side by side.
//
//   wallpaper-art OUTPUT_FOLDER [WIDTH HEIGHT]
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

// Adds light: the layer itself and a wide glow of it.
void addGlow(QImage& canvas, const QImage& layer, int blurFactor, double glowStrength)
{
    // Plus mode sums the three passes channel by channel and clips at full brightness, so a layer
    // can only lighten the canvas. With factor 6 and strength 0.9, the passes are factor 6 at 0.9,
    // factor 24 at 0.63 and the sharp layer at 1.0.
    QPainter p(&canvas);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setOpacity(glowStrength);
    p.drawImage(0, 0, blurred(layer, blurFactor));
    p.setOpacity(glowStrength * 0.7);
    p.drawImage(0, 0, blurred(layer, blurFactor * 4));
    // Opacity is painter state, so without this reset the sharp layer would be dimmed like the
    // glow.
    p.setOpacity(1.0);
    p.drawImage(0, 0, layer);
}

// Stops run from 0 at the top to 1 at the bottom. Each picture calls this first, because a QImage
// built from a size starts with undefined pixels and these opaque colours overwrite all of them.
void verticalGradient(QImage& canvas, const std::vector<std::pair<double, QColor>>& stops)
{
    QPainter p(&canvas);
    QLinearGradient g(0, 0, 0, canvas.height());
    for (const auto& [at, colour] : stops)
        g.setColorAt(at, colour);
    p.fillRect(canvas.rect(), g);
}

// ---- Tree in Data Rain ---------------------------------------------------------------------------

void branch(QPainter& p, Random& rnd, QPointF from, double angle, double length, double width, int depth,
            std::vector<QPointF>& tips)
{
    // Screen y grows downwards, hence the minus: an angle of pi/2 points straight up.
    const QPointF to = from + QPointF(std::cos(angle) * length, -std::sin(angle) * length);
    // Falls from 1.0 at the trunk to about 0.41 at depth 10. It scales both the colour and its
    // alpha, so fine twigs dim twice over.
    const double glow = 0.35 + 0.65 * (1.0 - depth / 11.0);
    p.setPen(QPen(QColor::fromRgbF(0.3 * glow, 0.9 * glow, 0.8 * glow, glow), width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // Ends the recursion and records the end point for the caller's halos. At a height of 2160 the
    // trunk is 540 pixels and ten steps of at least 0.68 leave over 11, so depth is what stops it;
    // the 6 pixel limit matters on small canvases.
    if (depth >= 10 || length < 6) {
        tips.push_back(to);
        return;
    }
    // The first two forks are always pairs, which keeps the base of the crown simple. The chance
    // is not drawn for them, so changing the condition shifts all later random values.
    const int children = depth < 2 ? 2 : (rnd.chance(0.25) ? 3 : 2);
    for (int i = 0; i < children; ++i) {
        const double spread = rnd.uniform(0.25, 0.55);
        // Two children lean to -1 and 1; three take -1, 0 and 1, so the middle one goes nearly
        // straight on apart from the jitter.
        const double side = children == 2 ? (i == 0 ? -1.0 : 1.0) : (i - 1.0);
        branch(p, rnd, to, angle + side * spread + rnd.uniform(-0.12, 0.12), length * rnd.uniform(0.68, 0.8),
               std::max(1.0, width * 0.68), depth + 1, tips);
    }
}

QImage treeInDataRain(QSize size)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    verticalGradient(canvas, {{0.0, QColor(2, 6, 14)}, {0.55, QColor(3, 16, 26)}, {1.0, QColor(4, 30, 36)}});
    const double w = size.width();
    const double h = size.height();
    // Rain and tree share this one sequence, rain first. Adding or removing a draw in the rain
    // therefore changes the shape of the tree too.
    Random rnd(0x7a11);

    // The rain: columns of falling glyph blocks with a bright head.
    QImage rain = transparentLayer(size);
    {
        // The block closes this painter before addGlow reads the layer. The other layers are
        // scoped the same way.
        QPainter p(&rain);
        p.setRenderHint(QPainter::Antialiasing);
        // Ties the glyph size to the height, so the density survives other sizes: 2160 gives 24
        // pixel cells, and a width of 7680 gives 320 columns.
        const double cell = h / 90.0;
        const int columns = int(w / cell);
        for (int c = 0; c < columns; ++c) {
            // A column that rains gets one to three drops; three is rare, as only draws from 2.0
            // up give it.
            const int drops = rnd.chance(0.55) ? 1 + int(rnd.uniform(0, 2.2)) : 0;
            for (int d = 0; d < drops; ++d) {
                const double x = c * cell + cell * 0.15;
                // Heads may lie up to a tenth of the height outside the picture, so some trails
                // are cut by the top or bottom edge.
                const double head = rnd.uniform(-0.1, 1.1) * h;
                const int length = int(rnd.uniform(6, 42));
                const double depth = rnd.uniform(0.25, 1.0);
                // Steps upwards from the head at k = 0, so the trail hangs above it.
                for (int k = 0; k < length; ++k) {
                    const double y = head - k * cell;
                    if (y < -cell || y > h)
                        continue;
                    if (rnd.chance(0.18))
                        continue;  // gaps read as glyphs
                    // Halfway up a trail, 0.5 to the power 1.6 leaves about 0.33, so the tail dies
                    // away faster than linearly. Depth then dims the whole drop, head included.
                    const double fade = std::pow(1.0 - double(k) / length, 1.6) * depth;
                    QColor colour = k == 0 ? QColor::fromRgbF(0.8, 1.0, 0.95, depth)
                                           : QColor::fromRgbF(0.1, 0.85, 0.6, 0.75 * fade);
                    const double gw = cell * rnd.uniform(0.35, 0.7);
                    const double gh = cell * rnd.uniform(0.45, 0.8);
                    // The offset centres the block in a strip 0.7 cells wide, which keeps a gap
                    // between neighbouring columns even at the greatest width.
                    p.fillRect(QRectF(x + (cell * 0.7 - gw) / 2, y, gw, gh), colour);
                }
            }
        }
    }
    addGlow(canvas, rain, 6, 0.9);

    // The tree: a glowing fractal in the middle, rooted at the bottom edge.
    QImage tree = transparentLayer(size);
    std::vector<QPointF> tips;
    {
        QPainter p(&tree);
        p.setRenderHint(QPainter::Antialiasing);
        // The root lies just below the bottom edge, which hides the trunk's round end. The halos
        // wait until the recursion is done and so lie over the branches.
        branch(p, rnd, QPointF(w / 2, h * 1.02), kPi / 2, h * 0.25, h * 0.03, 0, tips);
        for (const QPointF& tip : tips) {
            const double r = h * rnd.uniform(0.0015, 0.004);
            QRadialGradient g(tip, r * 3);
            g.setColorAt(0, QColor::fromRgbF(0.6, 0.9, 0.45, 0.45));
            g.setColorAt(1, QColor::fromRgbF(0.2, 1.0, 0.6, 0.0));
            // The pen of the last branch is still set and would outline each halo.
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(tip, r * 3, r * 3);
        }
    }
    addGlow(canvas, tree, 8, 0.45);

    // Ground haze.
    QPainter p(&canvas);
    // Runs over the same span as the filled rectangle and starts at alpha 0, so the haze has no
    // visible upper edge.
    QLinearGradient haze(0, h * 0.8, 0, h);
    haze.setColorAt(0, QColor(0, 40, 40, 0));
    haze.setColorAt(1, QColor(10, 90, 80, 110));
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.fillRect(QRectF(0, h * 0.8, w, h * 0.2), haze);
    return canvas;
}

// ---- Network Horizon ----------------------------------------------------------------------------

QImage networkHorizon(QSize size)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    const double w = size.width();
    const double h = size.height();
    // Must stay equal to the 0.64 stop in the gradient below. The next stop, 0.6401, is a fraction
    // of a pixel further down and makes the sharp line between sky and plain.
    const double horizon = h * 0.64;
    verticalGradient(canvas, {{0.0, QColor(8, 6, 34)},
                              {0.35, QColor(36, 14, 78)},
                              {0.55, QColor(132, 38, 110)},
                              {0.64, QColor(255, 128, 92)},
                              {0.6401, QColor(14, 6, 30)},
                              {1.0, QColor(4, 2, 12)}});
    Random rnd(0x4e70);

    // The sun sitting on the horizon.
    QImage light = transparentLayer(size);
    {
        QPainter p(&light);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(w / 2, horizon);
        const double r = h * 0.2;
        QRadialGradient sun(centre, r);
        sun.setColorAt(0, QColor(255, 236, 180, 255));
        sun.setColorAt(0.55, QColor(255, 150, 90, 230));
        sun.setColorAt(1, QColor(255, 80, 120, 0));
        p.setBrush(sun);
        p.setPen(Qt::NoPen);
        // The sun is centred on the horizon, so the clip leaves only its upper half.
        p.setClipRect(QRectF(0, 0, w, horizon));
        p.drawEllipse(centre, r, r);
        // Bands cut through the lower half of the sun.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // DestinationOut erases by the alpha of the source, so black merely means fully opaque.
        // The cuts thin out going up: the first starts 0.08 r above the horizon and is 0.084 r
        // thick, the last starts at 0.53 r and is 0.012 r thick.
        for (int i = 0; i < 7; ++i) {
            const double y = horizon - r * 0.08 - i * r * 0.075;
            p.fillRect(QRectF(centre.x() - r, y, 2 * r, r * 0.012 * (7 - i)), Qt::black);
        }
    }
    addGlow(canvas, light, 10, 1.0);

    // The grid of the plain, running to the sun.
    QImage grid = transparentLayer(size);
    {
        QPainter p(&grid);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF vanish(w / 2, horizon);
        // Lines with i = -12 and 12 end in the bottom corners. Those beyond leave through the
        // sides and fill the plain left and right near the horizon.
        for (int i = -90; i <= 90; ++i) {
            const double x = w / 2 + i * w / 24.0;
            p.setPen(QPen(QColor(255, 70, 200, 150), h * 0.0018));
            p.drawLine(vanish, QPointF(x, h * 1.0));
        }
        for (int k = 1; k < 26; ++k) {
            // The power crowds the lines towards the horizon as perspective does: k = 12 lies only
            // about a fifth of the way down, k = 25 on the bottom edge.
            const double t = std::pow(double(k) / 25.0, 2.2);
            const double y = horizon + (h - horizon) * t;
            p.setPen(QPen(QColor(80, 200, 255, int(60 + 140 * t)), h * (0.001 + 0.002 * t)));
            p.drawLine(QPointF(0, y), QPointF(w, y));
        }
        // The grid fades into the haze of the horizon.
        QLinearGradient fade(0, horizon, 0, h);
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(0.35, QColor(0, 0, 0, 255));
        // DestinationIn multiplies what is already drawn by the alpha of the fade, so it has to
        // come after both sets of lines. They reach full strength 35 percent of the way down.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(0, horizon, w, h - horizon), fade);
    }
    addGlow(canvas, grid, 6, 0.6);

    // The network in the sky: nodes linked to their near neighbours.
    QImage net = transparentLayer(size);
    {
        QPainter p(&net);
        p.setRenderHint(QPainter::Antialiasing);
        std::vector<QPointF> nodes;
        for (int i = 0; i < 420; ++i) {
            // The power favours the upper sky: a draw of 0.5 lands near 0.23 h. The factor 0.56
            // keeps the nodes above the horizon at 0.64 h.
            const double y = h * std::pow(rnd.uniform(0.0, 1.0), 1.3) * 0.56;
            nodes.emplace_back(rnd.uniform(0, w), y);
        }
        const double reach = h * 0.16;
        for (size_t i = 0; i < nodes.size(); ++i) {
            int links = 0;
            // Looking only at later nodes draws no pair twice. The limit takes the first four
            // within reach in list order, not the nearest, and a node can still receive further
            // links from earlier ones.
            for (size_t j = i + 1; j < nodes.size() && links < 4; ++j) {
                const QPointF d = nodes[j] - nodes[i];
                const double dist = std::hypot(d.x(), d.y());
                if (dist > reach)
                    continue;
                ++links;
                // A link fades to nothing as its length nears the reach, so there is no visible
                // cut-off; at half the reach its alpha is 0.25.
                const double a = 1.0 - dist / reach;
                p.setPen(QPen(QColor::fromRgbF(0.55, 0.8, 1.0, 0.5 * a), h * 0.0009));
                p.drawLine(nodes[i], nodes[j]);
            }
        }
        // Nodes come after the links so that they cover the line ends.
        p.setPen(Qt::NoPen);
        for (const QPointF& n : nodes) {
            const double r = h * rnd.uniform(0.0015, 0.005);
            QRadialGradient g(n, r * 2.5);
            g.setColorAt(0, QColor(220, 240, 255, 255));
            g.setColorAt(0.3, QColor(130, 200, 255, 200));
            g.setColorAt(1, QColor(80, 120, 255, 0));
            p.setBrush(g);
            p.drawEllipse(n, r * 2.5, r * 2.5);
        }
    }
    addGlow(canvas, net, 5, 0.9);
    return canvas;
}

// ---- Sea of Clouds ------------------------------------------------------------------------------

QImage seaOfClouds(QSize size)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    const double w = size.width();
    const double h = size.height();
    verticalGradient(canvas, {{0.0, QColor(3, 5, 18)}, {0.45, QColor(12, 22, 54)}, {0.7, QColor(40, 62, 110)},
                              {1.0, QColor(70, 90, 140)}});
    Random rnd(0x5ea0);

    // Stars, and a web linking the brighter ones.
    QImage stars = transparentLayer(size);
    {
        QPainter p(&stars);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 5000; ++i) {
            const QPointF s(rnd.uniform(0, w), h * std::pow(rnd.uniform(0, 1), 1.4) * 0.7);
            const double r = h * rnd.uniform(0.0003, 0.0011);
            p.setBrush(QColor::fromRgbF(0.85, 0.9, 1.0, rnd.uniform(0.3, 0.95)));
            p.drawEllipse(s, r, r);
        }
        std::vector<QPointF> bright;
        for (int i = 0; i < 160; ++i)
            bright.emplace_back(rnd.uniform(0, w), h * rnd.uniform(0.04, 0.5));
        const double reach = h * 0.22;
        for (size_t i = 0; i < bright.size(); ++i) {
            // Two nearest neighbours each: constellations rather than a mesh.
            std::vector<std::pair<double, size_t>> near;
            for (size_t j = 0; j < bright.size(); ++j) {
                if (j == i)
                    continue;
                const QPointF d = bright[j] - bright[i];
                near.emplace_back(std::hypot(d.x(), d.y()), j);
            }
            // Pairs sort by distance first, then index. The sort needs at least two entries, so
            // the list of bright stars must never have fewer than three.
            std::partial_sort(near.begin(), near.begin() + 2, near.end());
            for (int k = 0; k < 2; ++k) {
                if (near[k].first > reach)
                    continue;
                // Two stars that pick each other draw the line twice, and it comes out stronger.
                p.setPen(QPen(QColor::fromRgbF(0.6, 0.75, 1.0, 0.35), h * 0.0008));
                p.drawLine(bright[i], bright[near[k].second]);
            }
        }
        p.setPen(Qt::NoPen);
        for (const QPointF& b : bright) {
            const double r = h * rnd.uniform(0.002, 0.004);
            QRadialGradient g(b, r * 3);
            g.setColorAt(0, QColor(255, 255, 255, 255));
            g.setColorAt(0.25, QColor(190, 210, 255, 220));
            g.setColorAt(1, QColor(120, 150, 255, 0));
            p.setBrush(g);
            p.drawEllipse(b, r * 3, r * 3);
        }
    }
    addGlow(canvas, stars, 4, 0.8);

    // Moonlight above the clouds.
    {
        QPainter p(&canvas);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        // Drawn before the clouds so that they cover it. Past the radius the last stop, fully
        // transparent, continues and adds nothing.
        QRadialGradient moon(QPointF(w * 0.68, h * 0.5), h * 0.7);
        moon.setColorAt(0, QColor(70, 80, 110, 255));
        moon.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(canvas.rect(), moon);
    }

    // Layers of cloud, far and hazy to near and bright-topped.
    const int layers = 7;
    // Painted back to front, each layer over the one before. The tops sink from 0.5 h to 0.95 h
    // while t goes from 0 to 1.
    for (int layer = 0; layer < layers; ++layer) {
        const double t = double(layer) / (layers - 1);
        const double top = h * (0.5 + 0.075 * layer);
        QImage clouds = transparentLayer(size);
        {
            QPainter p(&clouds);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            const double phase = rnd.uniform(0, 2 * kPi);
            const double puff = h * (0.05 + 0.05 * t);
            // Starts and ends a puff outside the picture so the edges are filled. Steps are at
            // most 0.7 puffs, while an ellipse reaches at least 0.91 to each side, so neighbours
            // overlap without gaps.
            for (double x = -puff; x < w + puff; x += puff * rnd.uniform(0.35, 0.7)) {
                const double wave = std::sin(x / w * 2 * kPi * (2 + layer) + phase) * h * 0.025
                    + std::sin(x / w * 2 * kPi * 7.3 + phase * 2) * h * 0.01;
                const double cy = top + wave + rnd.uniform(-0.3, 0.3) * puff;
                const double r = puff * rnd.uniform(0.7, 1.4);
                // The bright centre sits above the middle of the puff, which lights its top and
                // leaves the underside darker.
                QRadialGradient g(QPointF(x - r * 0.2, cy - r * 0.5), r * 1.6);
                const double lit = 0.75 + 0.25 * t;
                g.setColorAt(0, QColor::fromRgbF(0.74 * lit, 0.8 * lit, 0.95 * lit, 1.0));
                g.setColorAt(0.6, QColor::fromRgbF(0.46 * lit, 0.53 * lit, 0.74 * lit, 1.0));
                g.setColorAt(1, QColor::fromRgbF(0.34 * lit, 0.4 * lit, 0.62 * lit, 1.0));
                p.setBrush(g);
                p.drawEllipse(QPointF(x, cy), r * 1.3, r * 0.6);
            }
            // The body of the layer below its puffs.
            QLinearGradient body(0, top, 0, h);
            const double lit = 0.75 + 0.25 * t;
            // The same colour as the rim of the puffs, so the body joins them without a seam. It
            // is painted after them and covers their lower parts.
            body.setColorAt(0, QColor::fromRgbF(0.34 * lit, 0.4 * lit, 0.62 * lit, 1.0));
            body.setColorAt(1, QColor::fromRgbF(0.3 * lit, 0.36 * lit, 0.58 * lit, 1.0));
            p.fillRect(QRectF(0, top + h * 0.02, w, h), body);
        }
        QPainter p(&canvas);
        // The farthest layer is drawn at 0.55, letting sky and stars through; the nearest is
        // opaque.
        p.setOpacity(0.55 + 0.45 * t);
        // Drawn normally rather than through addGlow, because clouds must cover what lies behind
        // them, not add light. The two farthest layers get the larger blur factor.
        p.drawImage(0, 0, blurred(clouds, layer < 2 ? 14 : 8));
    }
    return canvas;
}

} // namespace

// Hands over the default size and a table pairing each image name with its drawing function. Each
// function takes a size, returns a finished image and seeds its own Random, so the entries do not
// affect one another.
int main(int argc, char** argv)
{
    return runArtGenerator(argc, argv, QSize(7680, 2160), 86,
                           {
                               {"tarnwick_baum-datenregen", treeInDataRain},
                               {"tarnwick_horizont-netzwerk", networkHorizon},
                               {"tarnwick_wolkenmeer-sternennetz", seaOfClouds},
                           });
}
