#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace lunessa {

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

} // namespace lunessa
