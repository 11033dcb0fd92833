#pragma once

#include "ui/IconImage.h"

#include <QColor>
#include <QWidget>

class QHBoxLayout;

namespace lunessa {

class ElidedText;
class PaintedButton;

// A one-message strip above the gallery's content: an icon, the text (at
// most two lines), an optional action button and a close button, on a tinted
// fill with a rule along the bottom. Used for the error banner and the
// thumbnail-failure banner.
class GalleryBanner : public QWidget {
    Q_OBJECT

public:
    GalleryBanner(IconImage icon, QColor iconTint, QSizeF iconSize, QColor fill, const QString& closeLabel,
                  QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // Adds the action button between the text and the close button.
    PaintedButton* addActionButton(const QString& text);
    PaintedButton* actionButton() const { return m_action; }
    PaintedButton* closeButton() const { return m_close; }

Q_SIGNALS:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    ElidedText* m_text = nullptr;
    PaintedButton* m_action = nullptr;
    PaintedButton* m_close = nullptr;
    QHBoxLayout* m_row = nullptr;
};

} // namespace lunessa
