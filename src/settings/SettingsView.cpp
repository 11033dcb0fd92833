#include "settings/SettingsView.h"

#include "engine/WallpaperManager.h"
#include "platform/system/Translations.h"
#include "settings/DisplaysSettingsTab.h"
#include "settings/GeneralSettingsTab.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/IconImage.h"
#include "ui/SystemSymbol.h"
#include "ui/Typography.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace lunessa {

namespace {

// One tab of the window's tab row: a line icon over its label, on a rounded
// highlight while selected.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString& label, IconImage icon, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(std::move(icon))
    {
        setText(label);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setFont(Typography::font(TextStyle::subheadline, QFont::Medium));
        setFixedSize(72, SettingsView::tabBarHeight - 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected)
            p.fillPath(continuousRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6), CoolDarkPalette::surfaceAlt);
        const QColor tint = selected ? CoolDarkPalette::accentLight : CoolDarkPalette::textSecondary;
        const qreal iconSize = 20;
        m_icon.paint(p, QRectF((width() - iconSize) / 2, 6, iconSize, iconSize), tint);
        p.setPen(selected ? CoolDarkPalette::textPrimary : CoolDarkPalette::textSecondary);
        p.setFont(font());
        p.drawText(QRectF(0, 29, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, text());
    }

private:
    IconImage m_icon;
};

} // namespace

SettingsView::SettingsView(WallpaperManager& manager, Updates& updates, QWidget* parent)
    : SettingsView(manager, updates, SettingsHooks::standard(), parent)
{
}

SettingsView::SettingsView(WallpaperManager& manager, Updates& updates, const SettingsHooks& hooks, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(tabBarHeight);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 5, 0, 5);
    barLayout->setSpacing(4);
    barLayout->addStretch(1);
    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);
    const std::pair<QString, IconImage> tabs[] = {
        {lunessa::tr("General"), IconImage(QStringLiteral("ph-gear"))},
        {lunessa::tr("Displays"), symbolImage(SystemSymbol::display2)},
    };
    int id = 0;
    for (const auto& [label, icon] : tabs) {
        auto* button = new TabButton(label, icon, bar);
        m_buttons->addButton(button, id++);
        barLayout->addWidget(button);
    }
    barLayout->addStretch(1);
    layout->addWidget(bar);

    m_general = new GeneralSettingsTab(manager, updates, hooks, this);
    m_displays = new DisplaysSettingsTab(manager, hooks.makeArrangementTest, this);
    m_pages = {m_general, m_displays};
    for (QWidget* page : m_pages) {
        page->hide();
        layout->addWidget(page);
    }
    layout->addStretch(1);

    connect(m_buttons, &QButtonGroup::idClicked, this, &SettingsView::setCurrentIndex);
    connect(m_general, &GeneralSettingsTab::fixedHeightChanged, this, &SettingsView::updateSize);
    m_current = -1;
    setCurrentIndex(0);
}

QAbstractButton* SettingsView::tabButton(int index) const
{
    return m_buttons->button(index);
}

void SettingsView::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_pages.size())
        return;
    if (QAbstractButton* button = m_buttons->button(index))
        button->setChecked(true);
    if (index == m_current)
        return;
    // The page that goes hides first, so a change the Displays tab waits on
    // is reverted before anything else happens.
    if (m_current >= 0)
        m_pages.at(m_current)->hide();
    m_current = index;
    m_pages.at(index)->show();
    updateSize();
}

QSize SettingsView::windowSize() const
{
    const QWidget* page = m_current >= 0 ? m_pages.at(m_current) : nullptr;
    return QSize(fixedWidth, tabBarHeight + (page ? page->minimumHeight() : 0));
}

void SettingsView::updateSize()
{
    const QSize size = windowSize();
    if (this->size() == size && minimumSize() == size && maximumSize() == size)
        return;
    setFixedSize(size);
    if (QWidget* top = window(); top != this && top->layout() && top->layout()->count() == 1)
        top->setFixedSize(size);
    Q_EMIT windowSizeChanged(size);
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), CoolDarkPalette::canvasBackground);
    p.fillRect(QRect(0, 0, width(), tabBarHeight), CoolDarkPalette::panel);
    p.setPen(CoolDarkPalette::border);
    p.drawLine(0, tabBarHeight - 1, width(), tabBarHeight - 1);
}

} // namespace lunessa
