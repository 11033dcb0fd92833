#pragma once

#include <QMenu>

namespace lunessa {

// A context menu whose destructive actions (markDestructive) are drawn in the
// danger colour, so an item that removes something stands apart from the rest.
class ActionMenu : public QMenu {
    Q_OBJECT
public:
    explicit ActionMenu(QWidget* parent = nullptr);

    static void markDestructive(QAction* action);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace lunessa
