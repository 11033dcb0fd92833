#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace lunessa {

class CoolDarkButton;

// The application's in-window modal: it covers its host widget (and follows
// its size) with a dimmed backdrop and shows a dark card in the middle that
// rises and fades into place. A subclass fills the card's column and says
// what Return does; Escape and a click on the backdrop cancel, a click on the
// card does nothing, and no key reaches the window below while it is open.
// It never closes itself: the presenter removes it after its answer.
class ModalSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int entranceMs = 240;
    static constexpr int insertionMs = 180;

    ModalSheet(int cardWidth, QWidget* host);

    QWidget* card() const { return m_card; }
    // 0 before the entrance, 1 once the card has risen into place.
    qreal entranceProgress() const { return m_progress; }

Q_SIGNALS:
    void cancelled();

protected:
    // The card's column: 22 points inside the card, 14 between blocks.
    QVBoxLayout* column() const { return m_column; }
    // A title in title3 semibold and, when given, a wrapped detail line below.
    void addTitle(const QString& title, const QString& detail = {});
    // A right-aligned row of buttons at the bottom of the card. The buttons
    // are reached with Tab and are never pressed by Return on their own.
    QHBoxLayout* addButtonRow(const QList<QAbstractButton*>& buttons);
    // A compact button in the look of the interface.
    CoolDarkButton* makeButton(const QString& text, bool primary);
    // Return and Enter anywhere in the sheet (also in a text field of it).
    virtual void returnPressed() = 0;
    // The widget that takes the keyboard when the sheet appears (none: the sheet).
    virtual QWidget* initialFocus() const { return nullptr; }
    // Return and Escape typed into `field` are the sheet's, handled once.
    void takeKeysOf(QWidget* field);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCard();

    int m_cardWidth;
    QWidget* m_card = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVariantAnimation* m_entrance = nullptr;
    qreal m_progress = 0;
    bool m_hasAppeared = false;
    qreal m_backdropOpacity = 0;
};

} // namespace lunessa
