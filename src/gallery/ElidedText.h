#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace lunessa {

// Wrapped text cut after a number of lines, the last shown line ending in an
// ellipsis when text was left out. Height follows the width; given more
// height, the lines are centred in it.
class ElidedText : public QWidget {
    Q_OBJECT

public:
    ElidedText(const QFont& font, QColor colour, int maxLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The lines as drawn at a width.
    QStringList linesFor(qreal width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
    int m_maxLines;
};

} // namespace lunessa
