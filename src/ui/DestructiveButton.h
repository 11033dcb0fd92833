#pragma once

#include "ui/CoolDarkButton.h"

namespace lunessa {

// A compact secondary button whose label is drawn in the danger colour: the
// form's button for an action that removes something.
class DestructiveButton : public CoolDarkButton {
    Q_OBJECT
public:
    explicit DestructiveButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lunessa
