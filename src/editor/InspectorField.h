#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace lunessa {

// One labelled row of the inspector: the label, the control and an optional hint, 28 points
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

} // namespace lunessa
