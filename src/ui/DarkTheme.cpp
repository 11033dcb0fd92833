#include "ui/DarkTheme.h"

#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include <functional>
#include <optional>

namespace lunessa {

namespace {

// An icon made on its first use. Fusion's toolbar-extension icons are PNG
// files, and the first PNG read makes Qt load every image-format plugin to ask
// each whether it reads PNG: tens of milliseconds that every menu bar would
// otherwise pay when it is made, though its extension button shows only when
// the menus do not fit.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Known to exist without reading it: a button asks this when its icon is set.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    QIcon& icon()
    {
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

// Fusion, with the icons no first screen shows made when they are first drawn.
class DarkThemeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        // Only the layout direction of the option matters to these icons.
        const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
        const QPointer<QStyle> base = baseStyle();
        return QIcon(new DeferredIconEngine([base, icon, direction] {
            if (!base)
                return QIcon();
            QStyleOption made;
            made.direction = direction;
            return base->standardIcon(icon, &made, nullptr);
        }));
    }
};

} // namespace

QPalette darkPalette()
{
    namespace P = CoolDarkPalette;
    QPalette pal;
    auto both = [&](QPalette::ColorRole role, const QColor& colour) {
        pal.setColor(QPalette::Active, role, colour);
        pal.setColor(QPalette::Inactive, role, colour);
        pal.setColor(QPalette::Disabled, role, colour);
    };
    both(QPalette::Window, P::fieldBackground);
    both(QPalette::WindowText, P::textPrimary);
    both(QPalette::Base, P::fieldBackground);
    both(QPalette::AlternateBase, P::panel);
    both(QPalette::ToolTipBase, P::surface);
    both(QPalette::ToolTipText, P::textPrimary);
    both(QPalette::PlaceholderText, P::textTertiary);
    both(QPalette::Text, P::textPrimary);
    both(QPalette::Button, P::surface);
    both(QPalette::ButtonText, P::textPrimary);
    both(QPalette::BrightText, P::white);
    both(QPalette::Light, P::borderStrong);
    both(QPalette::Midlight, P::surfaceAlt);
    both(QPalette::Mid, P::border);
    both(QPalette::Dark, P::canvasBackground);
    both(QPalette::Shadow, P::black);
    both(QPalette::Highlight, P::accent);
    both(QPalette::HighlightedText, P::textPrimary);
    both(QPalette::Link, P::accent);
    both(QPalette::LinkVisited, P::accent);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, P::textTertiary);
    pal.setColor(QPalette::Disabled, QPalette::Highlight, P::surfaceAlt);
    return pal;
}

void applyDarkTheme(QApplication& app)
{
    Typography::loadFonts();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new DarkThemeStyle(fusion));
    const QPalette pal = darkPalette();
    QApplication::setPalette(pal);
    QToolTip::setPalette(pal);
    QApplication::setFont(Typography::font(TextStyle::body));
    Q_UNUSED(app);
}

} // namespace lunessa
