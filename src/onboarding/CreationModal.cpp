/*
 * Shows the type-choosing card over a blurred, dimmed picture of the widgets around it. A choice
 * comes from the pills or from step(), and setSelectedType() passes it to the illustration,
 * caption and footer before pulseMonitors() animates. Both transitions are read against one clock,
 * and a single timer calls tick() until neither is running. While the card appears, CardEffect
 * draws it together with its shadow; after that the effect is removed and paintEvent() draws the
 * shadow. Confirming and dismissing only call the navigation object.
 */
#include "onboarding/CreationModal.h"

#include "engine/WallpaperManager.h"
#include "model/AppNavigation.h"
#include "onboarding/Caption.h"
#include "onboarding/CentredLabel.h"
#include "onboarding/CloseButton.h"
#include "onboarding/Footer.h"
#include "onboarding/HeroView.h"
#include "onboarding/KeyboardHandler.h"
#include "onboarding/MotionPreference.h"
#include "onboarding/PillPicker.h"
#include "platform/system/Clock.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>

namespace lunessa {

namespace {

// Shared by the panel, the rim, the shadow and the illustration's top corners, so that their
// outlines coincide.
constexpr qreal cardRadius = 18;

// Blurs by throwing detail away: the image is shrunk by the factor, halved again and stretched
// back to its first size. With factor 12, 1200 by 800 becomes 100 by 66, then 50 by 33, then 1200
// by 800 again.
QImage softened(const QImage& image, int factor)
{
    if (image.isNull())
        return image;
    // An image narrower than the factor would divide to 0, and scaling to an empty size gives a
    // null image, hence the minimum of 1.
    const QSize small(std::max(1, image.width() / factor), std::max(1, image.height() / factor));
    QImage s = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    s = s.scaled(std::max(1, small.width() / 2), std::max(1, small.height() / 2), Qt::IgnoreAspectRatio,
                 Qt::SmoothTransformation);
    return s.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The card's shape in its own coordinates.
QPainterPath cardShape(QSizeF size)
{
    return continuousRoundedRect(QRectF(QPointF(), size), cardRadius);
}

// The values 80 and (0, 30) appear again in CardEffect::boundingRectFor() and cardShadowRect().
// Change all three together, or the reach computed there no longer fits the shadow drawn here.
void paintCardShadow(QPainter& painter, const QRectF& card)
{
    ShadowPainter::paint(painter, continuousRoundedRect(card, cardRadius), CoolDarkPalette::black60, 80,
                         QPointF(0, 30));
}

// A widget's drawing kept as an image for its size and pixel ratio.
class CachedLook {
public:
    // Runs the paint callback only when there is no image yet or the size or pixel ratio has
    // changed. Whatever else the callback reads is not compared, so a change in it would not show
    // until the next resize. The returned reference is to the member image, which the next call
    // may replace.
    template<typename Paint>
    const QImage& of(const QWidget* widget, Paint paint)
    {
        const qreal dpr = widget->devicePixelRatioF();
        if (m_image.isNull() || m_size != widget->size() || m_dpr != dpr) {
            m_size = widget->size();
            m_dpr = dpr;
            m_image = QImage(m_size * dpr, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter opens, so that callbacks draw in widget units: at ratio 2 a
            // 600 wide widget gets 1200 pixels but is still drawn as 600.
            m_image.setDevicePixelRatio(dpr);
            // A new QImage holds undefined pixels, and the areas the callback leaves alone must
            // stay see-through.
            m_image.fill(Qt::transparent);
            QPainter painter(&m_image);
            paint(painter, QSizeF(m_size));
        }
        return m_image;
    }

private:
    QImage m_image;
    QSize m_size;
    qreal m_dpr = 0;
};

} // namespace

// The card's panel: the rounded fill its content sits on. Outside the rounded
// shape the card is transparent, so its corners show the backdrop.
// Both are drawn once for their size and copied from then on: they lie
// under and over the illustration and are repainted with each of its frames.
class CardPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(QPointF(), m_look.of(this, [](QPainter& painter, QSizeF size) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(cardShape(size), CoolDarkPalette::panel);
        }));
    }

private:
    CachedLook m_look;
};

// Drawn over the card's content: the rim, the top highlight and the line
// under the illustration. Takes no input.
class CardRim : public QWidget {
public:
    explicit CardRim(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(QPointF(), m_look.of(this, [](QPainter& painter, QSizeF size) {
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF local(QPointF(), size);
            // Fills the row from 259 to 260, the last one over the illustration.
            painter.fillRect(QRectF(0, CreationModal::heroHeight - 1, local.width(), 1), CoolDarkPalette::border);
            painter.setPen(QPen(CoolDarkPalette::border, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(continuousRoundedRect(local.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius));
            // The top highlight, one point high across the card.
            QLinearGradient top(0, 0, 0, 1);
            top.setColorAt(0, CoolDarkPalette::white6);
            top.setColorAt(1, QColor(255, 255, 255, 0));
            // Set after the rim is stroked, so it trims only the highlight to the rounded corners.
            painter.setClipPath(cardShape(size));
            painter.fillRect(QRectF(0, 0, local.width(), 1), top);
        }));
    }

private:
    CachedLook m_look;
};

// While the card appears: its shadow and the card itself, moved, scaled and
// faded by the appear animation. Once the card is in place the effect goes
// (an effect draws its widget again whole for any change inside it, which
// would make every frame of the illustration repaint the card) and the modal
// draws the shadow itself.
class CardEffect : public QGraphicsEffect {
public:
    // progress: where the appear animation stands now (0..1).
    CardEffect(std::function<qreal()> progress, QObject* parent)
        : QGraphicsEffect(parent)
        , m_progress(std::move(progress))
    {
    }

    // Tells Qt how far draw() paints beyond the card. The extra 10 leaves room for the downward
    // shift, which is 8 at progress 0.
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        const qreal reach = ShadowPainter::extent(80, QPointF(0, 30)) + 10;
        return rect.adjusted(-reach, -reach, reach, reach);
    }

protected:
    // Reads the progress at the moment of drawing, so each repaint shows the animation as it
    // stands then. At 0 the card is 8 units low, scaled to 0.985 and fully transparent; at 0.5 it
    // is 4 units low, scaled to 0.9925 and half opaque; at 1 it is unchanged.
    void draw(QPainter* painter) override
    {
        QPoint offset;
        // NoPad keeps the pixmap to the card itself; padding for the shadow would make the
        // rectangle below larger than the card.
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        // The pixmap's size is in device pixels, so it is divided by the ratio to match the
        // logical offset.
        const QRectF card(QPointF(offset), QSizeF(source.size()) / source.devicePixelRatio());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal progress = m_progress();
        const qreal scale = 0.985 + 0.015 * progress;
        const QPointF centre = card.center();
        painter->translate(0, 8 * (1 - progress));
        // Moving the centre to the origin and back makes the card scale about its middle rather
        // than its top left corner.
        painter->translate(centre);
        painter->scale(scale, scale);
        painter->translate(-centre);
        // Multiplied rather than set, so an opacity already on the painter is kept.
        painter->setOpacity(painter->opacity() * progress);
        paintCardShadow(*painter, card);
        painter->drawPixmap(card.topLeft(), source);
        painter->restore();
    }

private:
    std::function<qreal()> m_progress;
};

CreationModal::CreationModal(AppNavigation& navigation, WallpaperManager& manager, QWidget* parent)
    : CreationModal(navigation, manager, Options{}, parent)
{
}

// Navigation, manager and clock are held by reference and must outlive the modal. The desktop's
// motion setting is read even when the options supply a value, because the argument of value_or()
// is evaluated either way.
CreationModal::CreationModal(AppNavigation& navigation, WallpaperManager& manager, Options options, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_manager(manager)
    , m_clock(options.clock ? *options.clock : systemClock())
    , m_reduceMotion(options.reduceMotion.value_or(prefersReducedMotion()))
{
    // Qt then does not clear the background first, so paintEvent() has to cover the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_keys = new KeyboardHandler(KeyboardHandler::Actions{[this] { step(-1); }, [this] { step(1); },
                                                          [this] { confirmType(); }, [this] { dismissModal(); }},
                                 this);

    m_card = new CardPanel(this);
    m_card->setFixedWidth(cardWidth);
    // The card owns the effect once it is installed; m_cardEffect only observes it.
    m_cardEffect = new CardEffect([this] { return appearProgress(); }, m_card);
    m_card->setGraphicsEffect(m_cardEffect);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_hero = new HeroView(m_selectedType, m_reduceMotion, m_clock, m_card);
    m_hero->setFixedHeight(heroHeight);
    m_hero->setTopCornerRadius(cardRadius);
    column->addWidget(m_hero);

    auto* body = new QWidget(m_card);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(32, 26, 32, 26);
    stack->setSpacing(20);
    auto* header = new QWidget(body);
    auto* headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(0, 0, 0, 0);
    headerStack->setSpacing(6);
    QFont eyebrow = Typography::font(TextStyle::subheadline, QFont::DemiBold);
    eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    headerStack->addWidget(centredLabel(lunessa::tr("NEW WALLPAPER"), eyebrow,
                                        CoolDarkPalette::withOpacity(CoolDarkPalette::accent, 0.9), header));
    QFont title = Typography::font(TextStyle::largeTitle, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.48);
    headerStack->addWidget(
        centredLabel(lunessa::tr("Let's make something beautiful."), title, CoolDarkPalette::textPrimary, header));
    stack->addWidget(header);

    // The picker reports its own changes through this callback. setSelectedType() does not write
    // back to the picker, which is why step() sets it separately.
    m_pills = new PillPicker(m_selectedType, m_clock,
                             [this](WallpaperType from, WallpaperType to) {
                                 setSelectedType(to);
                                 pulseMonitors(from, to);
                             },
                             body);
    stack->addWidget(m_pills);
    m_caption = new Caption(m_selectedType, body);
    stack->addWidget(m_caption);
    m_footer = new Footer(int(m_manager.connectedScreens().size()), m_selectedType, [this] { dismissModal(); },
                          [this] { confirmType(); }, body);
    stack->addWidget(m_footer);
    column->addWidget(body);

    // The rim and the close button are children of the card but not in its layout; layoutCard()
    // places and stacks them.
    m_rim = new CardRim(m_card);

    m_close = new CloseButton(m_card);
    connect(m_close, &QAbstractButton::clicked, this, [this] { dismissModal(); });

    connect(&m_manager, &WallpaperManager::connectedScreensChanged, this,
            [this] { m_footer->setDisplayCount(int(m_manager.connectedScreens().size())); });

    // About 60 ticks a second. The timer sets only how often frames are drawn; the values come
    // from the clock, so a late tick does not slow an animation.
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &CreationModal::tick);
    if (parent)
        setGeometry(parent->rect());
    // Called directly because a hidden widget gets its resize event only when it is shown, and
    // without a parent no geometry was set above.
    layoutCard();
}

CreationModal::~CreationModal() = default;

qint64 CreationModal::nowMs() const
{
    return m_clock.monotonicMs();
}

qreal CreationModal::monitorScale() const
{
    return m_monitorScale.value(nowMs());
}

qreal CreationModal::appearProgress() const
{
    return m_appear.value(nowMs());
}

void CreationModal::setSelectedType(WallpaperType type)
{
    m_selectedType = type;
    m_hero->setSelectedType(type);
    m_caption->setType(type);
    m_footer->setSelectedType(type);
    // The new texts may change the card's height, so it is measured and centred again.
    layoutCard();
}

// Works on positions in the pill order, then updates the picker as well as everything
// setSelectedType() reaches.
void CreationModal::step(int delta)
{
    const auto& order = PillPicker::order;
    const int p = int(std::find(order.begin(), order.end(), m_selectedType) - order.begin());
    // In C++ the remainder of a negative number is negative, so 3 is added before the second
    // remainder. From position 0, a step of -1 gives -1, then 2; from position 2, a step of 1
    // gives 0.
    const int next = ((p + delta) % 3 + 3) % 3;
    // Kept now because setSelectedType() overwrites the member, and the pulse needs both types.
    const WallpaperType old = m_selectedType;
    const WallpaperType type = order[std::size_t(next)];
    m_pills->setSelection(type);
    setSelectedType(type);
    pulseMonitors(old, type);
}

// Drops the scale to 0.96 at once, then eases it back to 1 over 260 ms after a 10 ms delay. A
// further change during a pulse starts it again from 0.96.
void CreationModal::pulseMonitors(WallpaperType from, WallpaperType to)
{
    if (from == to || m_reduceMotion)
        return;
    m_monitorScale.jump(pulseScale);
    m_monitorScale.animate(1.0, nowMs(), pulseMs, Motion::easeOut(), pulseDelayMs);
    startFrames();
    // Hands the reduced scale to the illustration now instead of up to 16 ms later.
    tick();
}

void CreationModal::confirmType()
{
    m_navigation.beginCreation(m_selectedType, {});
}

// Only clears the flag in the navigation object; the modal neither hides nor deletes itself here.
void CreationModal::dismissModal()
{
    m_navigation.setShowCreationModal(false);
}

void CreationModal::startFrames()
{
    if (!m_frames.isActive())
        m_frames.start();
}

// Uses one time reading throughout, so both animations are judged at the same instant. The timer
// stops only when neither is running, since a pulse may begin while the card is still appearing.
void CreationModal::tick()
{
    const qint64 now = nowMs();
    m_hero->setMonitorScale(m_monitorScale.value(now));
    if (m_cardEffect) {
        if (m_appear.isRunning(now)) {
            m_cardEffect->update();
        } else {
            // In place: the card is drawn as it is from now on.
            m_card->setGraphicsEffect(nullptr);
            // Removing the effect deleted it, so the pointer must not be kept. Null is also what
            // makes paintEvent() draw the shadow.
            m_cardEffect = nullptr;
            // The shadow lies outside the card, in the modal's own area, so the modal must repaint
            // there.
            update(cardShadowRect());
        }
    }
    if (!m_monitorScale.isRunning(now) && !m_appear.isRunning(now))
        m_frames.stop();
}

// Sizes the card to its content and centres it: in a 1000 wide modal the 600 wide card starts at
// 200. In a modal narrower than the card the position turns negative and both sides are cut
// equally. The stacking order, from the bottom, is key handler, card content, rim, close button.
void CreationModal::layoutCard()
{
    m_keys->setGeometry(rect());
    m_keys->lower();
    m_card->adjustSize();
    // heightForWidth() returns -1 when nothing in the layout depends on the width, and the size
    // hint then gives the height.
    const QSize size(cardWidth, m_card->heightForWidth(cardWidth) > 0 ? m_card->heightForWidth(cardWidth)
                                                                         : m_card->sizeHint().height());
    m_card->resize(size);
    m_card->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    m_rim->setGeometry(m_card->rect());
    m_rim->raise();
    // With a width of 600 and a side of 28 this is x = 558, leaving 14 to the right edge.
    m_close->move(size.width() - 14 - CloseButton::side, 14);
    m_close->raise();
}

// Renders the visible sibling widgets into an image the size of the modal. Without a parent or an
// area the image is left null, and paintEvent() falls back to plain fills.
void CreationModal::captureBackdrop()
{
    QWidget* host = parentWidget();
    if (!host || size().isEmpty()) {
        m_backdrop = QImage();
        return;
    }
    // What lies below the modal, softened once: widgets cannot blur the
    // content behind a child widget while it is drawn.
    const qreal dpr = devicePixelRatioF();
    QImage below(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    below.setDevicePixelRatio(dpr);
    below.fill(CoolDarkPalette::fieldBackground);
    {
        // Its scope ends this painter before the image is read for softening.
        QPainter p(&below);
        for (QObject* child : host->children()) {
            // The modal itself is skipped so that it does not end up in its own backdrop; separate
            // windows are not part of the parent's surface.
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || widget == this || !widget->isVisible() || widget->isWindow())
                continue;
            // Siblings are placed relative to the modal: one at y = 40 under a modal at y = 10 is
            // drawn at 30.
            widget->render(&p, widget->geometry().topLeft() - geometry().topLeft(), QRegion(),
                           QWidget::DrawChildren);
        }
    }
    // Dimmed once here rather than at every repaint beneath the card.
    m_backdrop = softened(below, 12);
    QPainter dim(&m_backdrop);
    dim.fillRect(QRect(QPoint(), m_backdrop.size()), CoolDarkPalette::black55);
}

void CreationModal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Taken at every showing, as the widgets around may have changed since the last one.
    captureBackdrop();
    // The flag lets the appear animation run once; showing the widget again leaves the card in
    // place.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        m_appear.animate(1.0, nowMs(), appearMs, Motion::cubic(0.2, 0.9, 0.25, 1.0));
        startFrames();
        tick();
    }
}

void CreationModal::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCard();
    // The backdrop is drawn unscaled, so a new size needs a new picture. While hidden this can
    // wait, because showEvent() takes one.
    if (isVisible())
        captureBackdrop();
}

QRect CreationModal::cardShadowRect() const
{
    // Rounded up with one to spare, since a whole-number rectangle must not fall short of a
    // fractional reach.
    const int reach = int(std::ceil(ShadowPainter::extent(80, QPointF(0, 30)))) + 1;
    return m_card->geometry().adjusted(-reach, -reach, reach, reach);
}

// The shadow is skipped when the repainted region does not touch its reach, so small updates
// elsewhere cost only the backdrop.
void CreationModal::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (!m_backdrop.isNull()) {
        p.drawImage(QPointF(), m_backdrop);
    } else {
        p.fillRect(rect(), CoolDarkPalette::fieldBackground);
        p.fillRect(rect(), CoolDarkPalette::black55);
    }
    // The card's shadow, once the appear effect no longer draws it.
    if (!m_cardEffect && event->region().intersects(cardShadowRect())) {
        p.setRenderHint(QPainter::Antialiasing);
        paintCardShadow(p, QRectF(m_card->geometry()));
    }
}

// Returning true reports the focus move as handled although the focus stays put.
bool CreationModal::focusNextPrevChild(bool)
{
    // The keyboard stays with the modal: Tab must not carry it to the screen below.
    return true;
}

// Only remembers where the press fell; closing waits for the release.
void CreationModal::mousePressEvent(QMouseEvent* event)
{
    // Clicks that reach the modal itself fell on the backdrop, or on an empty
    // part of the card (which takes them without closing).
    m_backdropPressed = event->button() == Qt::LeftButton && !m_card->geometry().contains(event->position().toPoint());
    // An ignored mouse event would travel on to the parent widget.
    event->accept();
}

// Closes only when the left button was both pressed and released outside the card, so a drag from
// the card to the backdrop, or the reverse, does nothing. The flag is cleared at every release,
// and dismissModal() comes last so that no member is used after the navigation has reacted.
void CreationModal::mouseReleaseEvent(QMouseEvent* event)
{
    const bool pressed = m_backdropPressed;
    m_backdropPressed = false;
    event->accept();
    if (pressed && event->button() == Qt::LeftButton && !m_card->geometry().contains(event->position().toPoint()))
        dismissModal();
}

} // namespace lunessa
