/*
 * Marks a QAction through a dynamic property and recolours its item when the menu prepares the
 * style option, so the mark belongs to the action, not to one menu.
 */
#include "ui/ActionMenu.h"

#include "ui/CoolDarkPalette.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace lunessa {

namespace {

constexpr const char* kDestructive = "destructive";

} // namespace

ActionMenu::ActionMenu(QWidget* parent)
    : QMenu(parent)
{
}

void ActionMenu::markDestructive(QAction* action)
{
    action->setProperty(kDestructive, true);
}

bool ActionMenu::isDestructive(const QAction* action)
{
    return action && action->property(kDestructive).toBool();
}

void ActionMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    // The base call fills in the palette, so it must run before the colours are replaced. Disabled
    // items keep their usual look.
    QMenu::initStyleOption(option, action);
    if (!isDestructive(action) || !action->isEnabled())
        return;
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, CoolDarkPalette::danger);
}

} // namespace lunessa
