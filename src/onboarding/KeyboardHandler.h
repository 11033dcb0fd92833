#pragma once

#include <QWidget>

#include <functional>

namespace lunessa {

// An invisible view behind the whole creation modal that takes the keyboard
// focus and turns Left, Right, Return (also keypad Enter) and Escape into the
// modal's actions. Those keys end here even when their action is empty;
// every other key travels on to the parent as usual. Modifier keys are not
// looked at. Focus is asked for on the next turn of the event loop after it is
// made and after each time it is shown in a window.
class KeyboardHandler : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onLeft;
        std::function<void()> onRight;
        std::function<void()> onReturn;
        std::function<void()> onEscape;
    };

    explicit KeyboardHandler(Actions actions = {}, QWidget* parent = nullptr);

    // Replaces the four actions.
    void setActions(Actions actions) { m_actions = std::move(actions); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void requestFocus();

    Actions m_actions;
};

} // namespace lunessa
