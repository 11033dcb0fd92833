/*
 * Covers a host widget with a dimmed backdrop and a centred card, and keeps input inside. The
 * content is stacked in m_column by addTitle() and addButtonRow(), in call order. The first show
 * starts two animations: the entrance drives m_progress, which sets the card's opacity, scale,
 * rise and shadow, and the other fades the backdrop. A press outside the card or Escape emits
 * cancelled(); Return calls returnPressed(). An event filter follows the host's size and takes
 * these keys from registered fields.
 */
#include "ui/ModalSheet.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Easing.h"
#include "ui/HoverReader.h"
#include "ui/ModalCard.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lunessa {

namespace {

constexpr qreal kCardRadius = 12;
constexpr qreal kShadowRadius = 80;
constexpr QPointF kShadowOffset{0, 30};
constexpr int kEntranceRise = 6;
constexpr qreal kEntranceScale = 0.97;

// Goes from 0.97 at progress 0 through 0.985 at 0.5 to 1 at the end.
qreal entranceScale(qreal progress)
{
    return kEntranceScale + (1 - kEntranceScale) * progress;
}

// Scaling 400 x 200 by 0.97 gives 388 x 194, moved in by 6 at the left and 3 at the top.
QRectF scaledAboutCentre(const QRectF& rect, qreal scale)
{
    const QSizeF size = rect.size() * scale;
    return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Draws the card faded and grown about its centre as the entrance goes on.
class EntranceEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        // The pixmap's size is in device pixels; dividing by its ratio gives the logical size that
        // the painter works in.
        const QRectF card(QPointF(offset), QSizeF(source.size()) / source.devicePixelRatio());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * m_progress);
        painter->drawPixmap(scaledAboutCentre(card, entranceScale(m_progress)), source, QRectF(source.rect()));
        painter->restore();
    }

private:
    qreal m_progress = 0;
};

} // namespace

ModalSheet::ModalSheet(int cardWidth, QWidget* host)
    : QWidget(host)
    , m_cardWidth(cardWidth)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);

    m_card = new ModalCard(kCardRadius, this);
    m_card->setFixedWidth(cardWidth);
    m_column = new QVBoxLayout(m_card);
    m_column->setContentsMargins(22, 22, 22, 22);
    m_column->setSpacing(14);

    m_entrance = new QVariantAnimation(this);
    m_entrance->setObjectName(QStringLiteral("entrance"));
    m_entrance->setDuration(entranceMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Rises steeply, then settles; both control points have heights within 0 to 1, so progress
    // never overshoots.
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.25, 1.0), QPointF(1, 1));
    m_entrance->setEasingCurve(curve);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        // The effect exists only from the first show to the end of the entrance. EntranceEffect
        // has no Q_OBJECT, so qobject_cast cannot be used for it.
        if (auto* effect = dynamic_cast<EntranceEffect*>(m_card->graphicsEffect()))
            effect->setProgress(m_progress);
        placeCard();
        update();
    });
    connect(m_entrance, &QVariantAnimation::finished, this, [this] {
        m_progress = 1;
        // Deletes the effect, so the card paints directly again instead of through a pixmap.
        m_card->setGraphicsEffect(nullptr);
        placeCard();
        update();
    });
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
}

void ModalSheet::addTitle(const QString& title, const QString& detail)
{
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    QLabel* heading =
        modalCardLabel(title, TextStyle::title3, QFont::DemiBold, CoolDarkPalette::textPrimary, m_card);
    heading->setWordWrap(true);
    block->addWidget(heading);
    if (!detail.isEmpty()) {
        QLabel* line = modalCardLabel(detail, TextStyle::callout, QFont::Normal, CoolDarkPalette::textTertiary, m_card);
        line->setWordWrap(true);
        block->addWidget(line);
    }
    m_column->addLayout(block);
}

CoolDarkButton* ModalSheet::makeButton(const QString& text, bool primary)
{
    return new CoolDarkButton(text, CoolDarkButtonStyle{primary, false, CoolDarkButtonStyle::Size::compact}, m_card);
}

QHBoxLayout* ModalSheet::addButtonRow(const QList<QAbstractButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (QAbstractButton* button : buttons) {
        button->setParent(m_card);
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            // Keeps a push button from claiming Return as a default button; the sheet answers
            // Return itself.
            push->setAutoDefault(false);
            push->setDefault(false);
        }
        // Tab reaches the buttons, but a click leaves the focus where it was, such as in a text
        // field.
        button->setFocusPolicy(Qt::TabFocus);
        row->addWidget(button);
    }
    m_column->addLayout(row);
    return row;
}

// Return, Enter and Escape typed in the field go to the sheet first; other keys stay with the
// field.
void ModalSheet::takeKeysOf(QWidget* field)
{
    field->installEventFilter(this);
}

void ModalSheet::placeCard()
{
    m_card->adjustSize();
    // Wrapped labels make the height depend on the width; without such content heightForWidth()
    // gives -1 and the size hint is used.
    const int height = m_card->heightForWidth(m_cardWidth) > 0 ? m_card->heightForWidth(m_cardWidth)
                                                                : m_card->sizeHint().height();
    const QSize size(m_cardWidth, height);
    // The rise shrinks from 6 through 3 at half progress to 0. In a 1000 x 700 sheet a 440 x 200
    // card starts at (280, 256) and ends at (280, 250).
    const int rise = qRound((1 - m_progress) * kEntranceRise);
    m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (this->height() - size.height()) / 2 + rise), size));
}

void ModalSheet::resizeEvent(QResizeEvent*)
{
    placeCard();
}

void ModalSheet::hideEvent(QHideEvent*)
{
    // The controls under the pointer get no enter of their own.
    HoverReader::pointerMayHaveMoved();
}

void ModalSheet::showEvent(QShowEvent*)
{
    // The sheet now lies between the pointer and what it covers.
    HoverReader::pointerMayHaveMoved();
    placeCard();
    // Later shows only recheck the hover and place the card; the animations and the focus change
    // belong to the first one.
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    m_card->setGraphicsEffect(new EntranceEffect(m_card));
    m_entrance->start();
    auto* backdrop = new QVariantAnimation(this);
    backdrop->setDuration(insertionMs);
    backdrop->setEasingCurve(Easing::easeInOut());
    backdrop->setStartValue(0.0);
    backdrop->setEndValue(1.0);
    connect(backdrop, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_backdropOpacity = v.toReal();
        update();
    });
    backdrop->start(QAbstractAnimation::DeleteWhenStopped);
    // The keyboard goes into the sheet at once.
    QTimer::singleShot(0, this, [this] {
        // The sheet may have been hidden before this turn of the event loop.
        if (!isVisible())
            return;
        QWidget* target = initialFocus();
        if (!target)
            target = this;
        target->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(target))
            edit->selectAll();
    });
}

void ModalSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The backdrop stands in for the dimmed, blurred material behind the card;
    // it fades in as the sheet is inserted.
    p.setOpacity(m_backdropOpacity);
    p.fillRect(rect(), CoolDarkPalette::black55);
    // Replaces the backdrop's opacity rather than multiplying it, so the shadow follows the
    // entrance alone.
    p.setOpacity(m_progress);
    // Uses the same scale as EntranceEffect, since the card's geometry stays full size and only
    // its drawn image grows.
    ShadowPainter::paint(p,
                         continuousRoundedRect(scaledAboutCentre(QRectF(m_card->geometry()), entranceScale(m_progress)),
                                               kCardRadius),
                         CoolDarkPalette::black60, kShadowRadius, kShadowOffset);
}

void ModalSheet::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint()))
        Q_EMIT cancelled();
}

void ModalSheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        returnPressed();
        return;
    case Qt::Key_Escape:
        event->accept();
        Q_EMIT cancelled();
        return;
    default:
        // Keys never reach the window below while the sheet is open.
        event->accept();
    }
}

bool ModalSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // The host must still handle its own resize.
        return false;
    }
    if (watched != parent() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lunessa
