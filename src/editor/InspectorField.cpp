/*
 * Builds the inspector's static parts: a field that stacks label, control and optional hint in a
 * column, a thin divider, and a wrapping hint label. InspectorField adopts the widgets it is
 * given, so a hint made without a parent can be passed straight to it.
 */
#include "editor/InspectorField.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lunessa {

namespace {

void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    // Qt labels draw their text in the WindowText role.
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

} // namespace

InspectorField::InspectorField(const QString& label, QWidget* control, QWidget* hint, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
    , m_hint(hint)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 28);
    column->setSpacing(10);
    auto* title = new QLabel(label, this);
    title->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    setTextColour(title, CoolDarkPalette::textSecondary);
    column->addWidget(title);
    // Dereferenced without a check, so every field needs a control.
    control->setParent(this);
    column->addWidget(control);
    if (hint) {
        hint->setParent(this);
        // Narrows the gap of 10 above the hint by 2.
        column->addSpacing(-2);
        column->addWidget(hint);
    }
}

InspectorDivider::InspectorDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1 + 22);
}

void InspectorDivider::paintEvent(QPaintEvent*)
{
    // Only the top row is filled; the remaining 22 are spacing.
    QPainter(this).fillRect(QRect(0, 0, width(), 1), CoolDarkPalette::border);
}

QLabel* inspectorHint(const QString& text, QWidget* parent)
{
    auto* hint = new QLabel(text, parent);
    hint->setWordWrap(true);
    hint->setFont(Typography::font(TextStyle::callout));
    setTextColour(hint, CoolDarkPalette::textTertiary);
    return hint;
}

} // namespace lunessa
