#pragma once

#include <QWidget>

namespace lunessa {

// A plain screen in the palette with a title and one line, standing in for a
// screen or window that is not part of this build yet.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, const QString& detail, QWidget* parent = nullptr);

    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_detail;
};

} // namespace lunessa
