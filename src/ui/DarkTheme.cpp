#include "ui/DarkTheme.h"

#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace lunessa {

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
        QApplication::setStyle(fusion);
    const QPalette pal = darkPalette();
    QApplication::setPalette(pal);
    QToolTip::setPalette(pal);
    QApplication::setFont(Typography::font(TextStyle::body));
    Q_UNUSED(app);
}

} // namespace lunessa
