#pragma once

#include <QAbstractButton>

namespace lunessa {

// The on/off switch of the settings forms: a capsule track, accent-filled
// while on, with a round knob at the end of the current state. Checkable;
// clicking or Space flips it and emits toggled().
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& accessibleName = {}, QWidget* parent = nullptr);

    // Shows a state without emitting toggled() (a bound value changed elsewhere).
    void showState(bool on);

    QSize sizeHint() const override { return {34, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lunessa
