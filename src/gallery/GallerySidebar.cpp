/*
 * Builds a fixed-width column of filter rows over a Settings button and keeps the rows in step
 * with the gallery model. A click on a row only writes the filter's index to the model; the rows
 * are repainted from the model's answer, when its list signal calls sync. The model is held by
 * reference, so it must outlive the sidebar.
 */
#include "gallery/GallerySidebar.h"

#include "gallery/FilterRow.h"
#include "gallery/GalleryModel.h"
#include "gallery/PaintedButton.h"
#include "platform/system/Translations.h"
#include "ui/AppIcon.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace lunessa {

namespace P = CoolDarkPalette;

GallerySidebar::GallerySidebar(GalleryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The right margin of 1 keeps the children off the last pixel column, where paintEvent draws
    // the border.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    column->addSpacing(40);

    auto* heading = new QLabel(lunessa::tr("LIBRARY"), this);
    QFont headingFont = Typography::font(TextStyle::subheadline, QFont::DemiBold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    heading->setFont(headingFont);
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, P::textTertiary);
    heading->setPalette(headingPalette);
    heading->setContentsMargins(20, 4, 20, 14);
    column->addWidget(heading);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(10, 0, 10, 0);
    rows->setSpacing(1);
    for (GalleryFilter filter : allGalleryFilters) {
        auto* row = new FilterRow(filter, this);
        rows->addWidget(row);
        m_rows.append(row);
        // The filter is captured by value because the loop variable is gone by the time a click
        // arrives.
        connect(row, &QAbstractButton::clicked, this, [this, filter] { m_model.setFilterIndex(rawValue(filter)); });
    }
    column->addLayout(rows);
    column->addStretch(1);

    PaintedButton::Look look;
    look.fill = P::surface;
    look.border = P::border;
    look.cornerRadius = 7;
    look.icon = iconImage(AppIcon::gear);
    look.iconSize = {13, 13};
    look.iconTint = P::textSecondary;
    look.spacing = 8;
    look.font = Typography::font(TextStyle::callout, QFont::Medium);
    look.textColour = P::textSecondary;
    look.horizontalPadding = 10;
    look.verticalPadding = 8;
    look.leading = true;
    m_settings = new PaintedButton(lunessa::tr("Settings"), look, this);
    m_settings->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(16, 0, 16, 12);
    foot->addWidget(m_settings);
    column->addLayout(foot);
    connect(m_settings, &QAbstractButton::clicked, this, &GallerySidebar::settingsClicked);

    connect(&m_model, &GalleryModel::listChanged, this, &GallerySidebar::sync);
    // The signal reports only later changes, so the first selection and counts have to be fetched
    // here.
    sync();
}

void GallerySidebar::sync()
{
    // Selection is worked out afresh for each row, so the row that loses it is cleared in the same
    // pass.
    for (FilterRow* row : m_rows)
        row->setState(m_model.filterIndex() == rawValue(row->filter()), m_model.countFor(row->filter()));
}

void GallerySidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), P::panel);
    // Drawn after the panel fill, which would otherwise cover it. With a width of 220 the line
    // takes column 219.
    painter.fillRect(QRectF(width() - 1, 0, 1, height()), P::border);
}

} // namespace lunessa
