#pragma once

#include <QComboBox>
#include <QList>

#include <functional>

namespace lunessa {

class DecorationEffect;

// One popup menu of the time-of-day field: integer values with titles, a
// closed state drawn in the dark theme (title, small up/down arrows, darkest
// fill, 1-point outline), 36 high. Items are rebuilt only when their titles
// change, and picking an item calls onSelect with its value.
// Its graphics-effect slot holds the DecorationEffect that draws these looks.
class ClockMenu : public QComboBox {
    Q_OBJECT
public:
    explicit ClockMenu(QWidget* parent = nullptr);

    // Replaces the items when the titles differ from the current ones, then
    // selects `selected` when it is among the values (else the selection stays).
    void setItems(const QList<int>& values, int selected, const std::function<QString(int)>& title);
    void setOnSelect(std::function<void(int)> onSelect) { m_onSelect = std::move(onSelect); }
    // Draws digits of the title in equal-width cells.
    void setMonospacedDigits(bool on);

    QList<int> values() const;
    QStringList titles() const;
    int selectedValue() const; // -1 when nothing is selected
    // How often the items were rebuilt (a rebuild replaces every item).
    int rebuildCount() const { return m_rebuilds; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int padding = 11;
    static constexpr int fixedHeight = 36;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal titleWidth(const QString& title) const;

    std::function<void(int)> m_onSelect;
    DecorationEffect* m_decoration = nullptr;
    bool m_monospacedDigits = false;
    int m_rebuilds = 0;
};

} // namespace lunessa
