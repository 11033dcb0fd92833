#include "editor/SaveDialog.h"

#include "editor/ModalCard.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/CoolDarkTextField.h"
#include "ui/Easing.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"
#include "platform/Translations.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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

qreal entranceScale(qreal progress)
{
    return kEntranceScale + (1 - kEntranceScale) * progress;
}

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

SaveDialog::SaveDialog(bool applyOnSave, const QString& initialName, QWidget* parent)
    : QWidget(parent)
    , m_applyOnSave(applyOnSave)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);

    m_card = new ModalCard(kCardRadius, this);
    m_card->setFixedWidth(cardWidth);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(6);
    titleBlock->addWidget(modalCardLabel(lunessa::tr("Save wallpaper"), TextStyle::title3, QFont::DemiBold,
                                         CoolDarkPalette::textPrimary, m_card));
    QLabel* detail = modalCardLabel(lunessa::tr("Give this wallpaper a name so you can find it later."),
                                    TextStyle::callout, QFont::Normal, CoolDarkPalette::textTertiary, m_card);
    detail->setWordWrap(true);
    titleBlock->addWidget(detail);
    column->addLayout(titleBlock);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(6);
    nameBlock->addWidget(modalCardLabel(lunessa::tr("Name"), TextStyle::callout, QFont::Medium,
                                        CoolDarkPalette::textSecondary, m_card));
    m_field = new CoolDarkTextField(QString(), m_card);
    m_field->setText(initialName);
    m_field->lineEdit()->setAccessibleName(lunessa::tr("Wallpaper name"));
    m_field->lineEdit()->installEventFilter(this);
    nameBlock->addWidget(m_field);
    column->addLayout(nameBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new CoolDarkButton(lunessa::tr("Cancel"),
                                  CoolDarkButtonStyle{false, false, CoolDarkButtonStyle::Size::compact}, m_card);
    m_confirm = new CoolDarkButton(applyOnSave ? lunessa::tr("Save & Apply") : lunessa::tr("Save"),
                                   CoolDarkButtonStyle{true, false, CoolDarkButtonStyle::Size::compact}, m_card);
    for (CoolDarkButton* b : {m_cancel, m_confirm}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &SaveDialog::cancelled);
    connect(m_confirm, &QAbstractButton::clicked, this, &SaveDialog::submit);
    connect(m_field, &CoolDarkTextField::textChanged, this, &SaveDialog::refreshConfirm);
    refreshConfirm();

    m_entrance = new QVariantAnimation(this);
    m_entrance->setObjectName(QStringLiteral("entrance"));
    m_entrance->setDuration(entranceMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.25, 1.0), QPointF(1, 1));
    m_entrance->setEasingCurve(curve);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        if (auto* effect = dynamic_cast<EntranceEffect*>(m_card->graphicsEffect()))
            effect->setProgress(m_progress);
        placeCard();
        update();
    });
    connect(m_entrance, &QVariantAnimation::finished, this, [this] {
        m_progress = 1;
        m_card->setGraphicsEffect(nullptr);
        placeCard();
        update();
    });
    if (parent)
        setGeometry(parent->rect());
}

QString SaveDialog::name() const
{
    return m_field->text();
}

void SaveDialog::setName(const QString& name)
{
    m_field->setText(name);
}

bool SaveDialog::canSave() const
{
    return !name().trimmed().isEmpty();
}

void SaveDialog::submit()
{
    if (!canSave())
        return;
    Q_EMIT saved(name().trimmed());
}

void SaveDialog::refreshConfirm()
{
    m_confirm->setEnabled(canSave());
}

void SaveDialog::placeCard()
{
    m_card->adjustSize();
    const QSize size(cardWidth, m_card->heightForWidth(cardWidth) > 0 ? m_card->heightForWidth(cardWidth)
                                                                        : m_card->sizeHint().height());
    const int rise = qRound((1 - m_progress) * kEntranceRise);
    m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2 + rise), size));
}

void SaveDialog::resizeEvent(QResizeEvent*)
{
    placeCard();
}

void SaveDialog::showEvent(QShowEvent*)
{
    placeCard();
    if (!m_hasAppeared) {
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
        // The caret goes into the name field at once.
        QTimer::singleShot(0, m_field->lineEdit(), [edit = m_field->lineEdit()] {
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
        });
    }
}

void SaveDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The backdrop stands in for the dimmed, blurred material behind the card;
    // it fades in as the dialog is inserted.
    p.setOpacity(m_backdropOpacity);
    p.fillRect(rect(), CoolDarkPalette::black55);
    p.setOpacity(m_progress);
    ShadowPainter::paint(p,
                         continuousRoundedRect(scaledAboutCentre(QRectF(m_card->geometry()), entranceScale(m_progress)),
                                               kCardRadius),
                         CoolDarkPalette::black60, kShadowRadius, kShadowOffset);
}

void SaveDialog::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint()))
        Q_EMIT cancelled();
}

void SaveDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        submit();
        event->accept();
        return;
    case Qt::Key_Escape:
        Q_EMIT cancelled();
        event->accept();
        return;
    default:
        // Keys never reach the editor below while the dialog is open.
        event->accept();
    }
}

bool SaveDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Escape in the field are the dialog's, handled once, here.
    if (watched == m_field->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lunessa
