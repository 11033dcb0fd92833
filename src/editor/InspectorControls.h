#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace lunessa {

class HoverReader;

// The inspector's own small dark-theme controls.

// One labelled row: the label, the control and an optional hint, 28 points
// of space below.
class InspectorField : public QWidget {
    Q_OBJECT
public:
    InspectorField(const QString& label, QWidget* control, QWidget* hint = nullptr, QWidget* parent = nullptr);
    QWidget* control() const { return m_control; }
    QWidget* hint() const { return m_hint; }

private:
    QWidget* m_control;
    QWidget* m_hint;
};

// The 1-point separator between groups of rows, 22 points of space below.
class InspectorDivider : public QWidget {
    Q_OBJECT
public:
    explicit InspectorDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A wrapping hint text (callout, tertiary).
QLabel* inspectorHint(const QString& text, QWidget* parent = nullptr);

// A select field showing the title of the selected option; a click opens a
// list of the options, and choosing one emits chosen() and closes the list.
class NativeSelect : public QWidget {
    Q_OBJECT
public:
    using Options = QList<QPair<QVariant, QString>>;

    explicit NativeSelect(QWidget* parent = nullptr);

    void setOptions(const Options& options);
    const Options& options() const { return m_options; }
    void setSelection(const QVariant& value);
    QVariant selection() const { return m_selection; }
    // The title of the first option equal to the selection; empty when none is.
    QString currentTitle() const;
    bool isOpen() const { return !m_popup.isNull() && m_popup->isVisible(); }
    void toggleOpen();
    // Writes the value (also the one already selected) and closes the list.
    void choose(const QVariant& value);
    QWidget* popup() const { return m_popup; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Options m_options;
    QVariant m_selection;
    QPointer<QWidget> m_popup;
};

// A slider over a closed range: a press or drag at x writes
// lower + clamp(x / width) x (upper - lower).
class NativeRange : public QWidget {
    Q_OBJECT
public:
    NativeRange(double lower, double upper, QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    // The drawn fraction: below the range 0, at or above it (or NaN) 1.
    static double fraction(double value, double lower, double upper);
    // The value written for a pointer at x on a track of the width.
    static double valueAt(double x, double width, double lower, double upper);

    QSize sizeHint() const override { return QSize(120, 18); }

Q_SIGNALS:
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    static constexpr qreal kInset = 9;
    qreal trackWidth() const { return std::max<qreal>(1, width() - 2 * kInset); }

    double m_lower;
    double m_upper;
    double m_value = 0;
};

// A check box with its label; the whole row width is clickable.
class NativeCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit NativeCheckbox(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One row of an image list: thumbnail (or a dashed placeholder), title over
// subtitle, selected and hover looks, and optionally "Remove" in its menu.
class ImageRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageRow(QWidget* parent = nullptr);

    void setThumb(const std::optional<QImage>& thumb);
    void setTexts(const QString& title, const QString& subtitle);
    void setSelected(bool selected);
    void setDeletable(bool deletable);
    QString shownTitle() const;
    QString subtitle() const { return m_subtitle; }
    bool isSelected() const { return m_selected; }
    bool isDeletable() const { return m_deletable; }
    bool hasThumb() const { return m_thumb.has_value(); }

    QSize sizeHint() const override { return QSize(260, 52); }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<QImage> m_thumb;
    QImage m_thumbSmall;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
    bool m_deletable = false;
    HoverReader* m_hover = nullptr;
};

} // namespace lunessa
