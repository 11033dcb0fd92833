#pragma once

#include <QWidget>

class QLineEdit;
class QVariantAnimation;

namespace lunessa {

class DecorationEffect;

// The single-line text field of the dark theme: body text on the darkest
// fill, a 1-point outline that turns accent while focused and a soft accent
// ring around the field while focused. The outline and ring are drawn around
// the widget without taking room in the layout; the field is at least 36 high.
// Its graphics-effect slot holds the DecorationEffect that draws these looks.
class CoolDarkTextField : public QWidget {
    Q_OBJECT
public:
    explicit CoolDarkTextField(const QString& placeholder = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Shown as given while the text is empty (pass text that is already localized).
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);

    QLineEdit* lineEdit() const { return m_edit; }
    bool isFocused() const { return m_focused; }
    // 0 unfocused, 1 focused; runs between them in 0.12 s when focus changes.
    qreal focusProgress() const { return m_focusProgress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);
    void focusedChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setFocused(bool focused);

    QLineEdit* m_edit = nullptr;
    DecorationEffect* m_decoration = nullptr;
    QVariantAnimation* m_animation = nullptr;
    bool m_focused = false;
    qreal m_focusProgress = 0;
};

} // namespace lunessa
