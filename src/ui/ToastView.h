#pragma once

#include <QWidget>

namespace lunessa {

class DecorationEffect;

// The short notice card: callout medium text on the surface fill, rounded,
// outlined and with a soft shadow below it. The text wraps when the card is
// narrower than the text; give the card its width and ask heightForWidth().
// Its graphics-effect slot holds the DecorationEffect that draws these looks.
class ToastView : public QWidget {
    Q_OBJECT
public:
    explicit ToastView(const QString& message = {}, QWidget* parent = nullptr);

    QString message() const { return m_message; }
    void setMessage(const QString& message);

    // Fades the card and its shadow together (used by the overlay's transition).
    void setPresentationOpacity(qreal opacity);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int horizontalPadding = 14;
    static constexpr int verticalPadding = 8;
    static constexpr qreal cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    DecorationEffect* m_decoration = nullptr;
};

} // namespace lunessa
