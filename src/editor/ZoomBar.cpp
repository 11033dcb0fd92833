/*
 * Lays out four icon buttons and a percentage label in a row and paints the rounded bar behind
 * them. The bar keeps no zoom state of its own: a click reads the current scale or mirror flag
 * from the model and hands the new value back, and the model's changed signal runs refresh(),
 * which copies the model into the widgets. The model is held by reference, so it has to live as
 * long as the bar can be clicked.
 */
#include "editor/ZoomBar.h"

#include "editor/EditorButton.h"
#include "editor/EditorModel.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace lunessa {

namespace {

constexpr qreal kBarRadius = 10;

EditorButton* hudButton(AppIcon icon, const QString& accessibleName, QWidget* parent)
{
    EditorButton::Label label;
    label.icon = icon;
    label.iconSize = QSizeF(14, 14);
    label.fixedSize = QSize(30, 30);
    auto* button = new EditorButton(EditorButtonStyle::hud, label, parent);
    button->setAccessibleName(accessibleName);
    return button;
}

} // namespace

ZoomBar::ZoomBar(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // paintEvent() fills only the rounded shape, so the corners must stay free of a widget
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 5, 6, 5);
    row->setSpacing(2);
    m_zoomOut = hudButton(AppIcon::minus, lunessa::tr("Zoom out"), this);
    m_percent = new QLabel(this);
    m_percent->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    m_percent->setMinimumWidth(44);
    m_percent->setAlignment(Qt::AlignCenter);
    QPalette pal = m_percent->palette();
    pal.setColor(QPalette::WindowText, CoolDarkPalette::textPrimary);
    m_percent->setPalette(pal);
    m_zoomIn = hudButton(AppIcon::plus, lunessa::tr("Zoom in"), this);
    auto* separator = new QWidget(this);
    separator->setFixedSize(1, 16);
    // A plain QWidget fills itself with its Window colour only when this is on; without it the
    // separator would not show.
    separator->setAutoFillBackground(true);
    QPalette sepPal = separator->palette();
    sepPal.setColor(QPalette::Window, CoolDarkPalette::white6);
    separator->setPalette(sepPal);
    m_fit = hudButton(AppIcon::arrowsOutSimple, lunessa::tr("Fit to canvas"), this);
    m_flip = hudButton(AppIcon::arrowsLeftRight, lunessa::tr("Flip horizontally"), this);

    row->addWidget(m_zoomOut);
    row->addWidget(m_percent);
    row->addWidget(m_zoomIn);
    row->addSpacing(4);
    row->addWidget(separator);
    row->addSpacing(4);
    row->addWidget(m_fit);
    row->addWidget(m_flip);

    connect(m_zoomOut, &QAbstractButton::clicked, this,
            [this] { m_model.zoomSelected(steppedScale(m_model.selectedScale(), -kStep)); });
    connect(m_zoomIn, &QAbstractButton::clicked, this,
            [this] { m_model.zoomSelected(steppedScale(m_model.selectedScale(), kStep)); });
    connect(m_fit, &QAbstractButton::clicked, this, [this] { m_model.fitToCanvas(); });
    connect(m_flip, &QAbstractButton::clicked, this,
            [this] { m_model.setSelectedIsFlipped(!m_model.selectedIsFlipped()); });
    connect(&m_model, &EditorModel::changed, this, &ZoomBar::refresh);
    // The signal reports later changes only, so the first state is copied by hand.
    refresh();
}

QString ZoomBar::percentText(double scale)
{
    // Binary fractions can fall just short: 0.29 * 100 is 28.999999999999996, which rounds to 29
    // but would truncate to 28.
    const long long percent = std::llround(scale * 100);
    return lunessa::tr("%1%").arg(percent);
}

double ZoomBar::steppedScale(double scale, double step)
{
    // 2.95 + 0.1 stops at 3.0, and 0.15 - 0.1 stops at 0.1.
    return std::min(std::max(scale + step, kMinimumScale), kMaximumScale);
}

QString ZoomBar::shownPercent() const
{
    return m_percent->text();
}

void ZoomBar::refresh()
{
    // Without a selected image the buttons are disabled, while the label still shows whatever
    // selectedScale() returns.
    const bool hasImage = m_model.selectedImage().has_value();
    for (EditorButton* b : {m_zoomOut, m_zoomIn, m_fit, m_flip})
        b->setEnabled(hasImage);
    m_flip->setActive(m_model.selectedIsFlipped());
    m_percent->setText(percentText(m_model.selectedScale()));
}

void ZoomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = rect();
    const QPainterPath shape = continuousRoundedRect(bar, kBarRadius);
    // The translucent fill stands in for the thin material behind it.
    p.fillPath(shape, CoolDarkPalette::canvasBackground);
    p.fillPath(shape, CoolDarkPalette::withOpacity(CoolDarkPalette::fieldBackground, 0.72));
    p.setPen(QPen(CoolDarkPalette::white6, 1));
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke
    // inside the widget.
    p.drawPath(continuousRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), kBarRadius));
}

} // namespace lunessa
