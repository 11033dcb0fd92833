#pragma once

#include <QLineEdit>

namespace lunessa {

// A small number field: shows its value in the number format of the user's
// current locale with a fixed count of fraction digits (again after a locale
// change), and parses what the user typed in the same format when editing
// ends (Return or leaving the field). A finite parsed number that differs from
// the value shown is handed to committed(); the owner decides what to store
// and shows it with setValue().
// Afterwards the field always shows its value again, so text that did not
// parse, or a value the owner refused, goes back to the stored value.
class NumberField : public QLineEdit {
    Q_OBJECT
public:
    NumberField(int fractionDigits, int width, const QString& accessibleName = {}, QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    int fractionDigits() const { return m_fractionDigits; }

    // The value as the field shows it, in the current locale.
    QString formatted(double value) const;
    // The typed text as a number in the current locale; none when it is not one.
    std::optional<double> parse(const QString& text) const;

Q_SIGNALS:
    void committed(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void commit();
    void showValue();

    int m_fractionDigits;
    double m_value = 0;
};

} // namespace lunessa
