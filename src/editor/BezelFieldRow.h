#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace lunessa {

class NativeRange;

// One bezel field row: label, slider over 0...150, number field and "pt".
// Reads and writes through the given functions; the number field commits when
// editing finishes and is not overwritten while it has the focus.
class BezelFieldRow : public QWidget {
    Q_OBJECT
public:
    BezelFieldRow(const QString& label, std::function<double()> read, std::function<void(double)> write,
                  QWidget* parent = nullptr);
    void refresh();
    NativeRange* slider() const { return m_slider; }
    QLineEdit* field() const { return m_field; }

private:
    std::function<double()> m_read;
    std::function<void(double)> m_write;
    NativeRange* m_slider = nullptr;
    QLineEdit* m_field = nullptr;
};

} // namespace lunessa
