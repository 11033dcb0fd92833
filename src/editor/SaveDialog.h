#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace lunessa {

class CoolDarkButton;
class CoolDarkTextField;

// The in-window modal that asks for a wallpaper's name before the editor
// saves it. It covers its parent with a dimmed backdrop and shows a card with
// the name field; it never closes itself: the presenter removes it after
// cancelled() or saved().
//
// The card fades in, grows from 97 % and rises 6 points into place when shown.
// Return (in the field or anywhere in the dialog) confirms once, Escape, the
// Cancel button and a click on the backdrop cancel; a click on the card does
// nothing.
class SaveDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 380;
    static constexpr int entranceMs = 240;
    static constexpr int insertionMs = 180;

    SaveDialog(bool applyOnSave, const QString& initialName, QWidget* parent);

    bool applyOnSave() const { return m_applyOnSave; }
    QString name() const;
    void setName(const QString& name);
    // The name trimmed of whitespace and newlines is not empty.
    bool canSave() const;
    // Confirms with the trimmed name when canSave(); otherwise nothing.
    void submit();

    QWidget* card() const { return m_card; }
    CoolDarkTextField* nameField() const { return m_field; }
    CoolDarkButton* confirmButton() const { return m_confirm; }
    CoolDarkButton* cancelButton() const { return m_cancel; }
    // 0 before the entrance, 1 once the card has risen into place.
    qreal entranceProgress() const { return m_progress; }

Q_SIGNALS:
    void cancelled();
    void saved(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCard();
    void refreshConfirm();

    bool m_applyOnSave;
    QWidget* m_card = nullptr;
    CoolDarkTextField* m_field = nullptr;
    CoolDarkButton* m_cancel = nullptr;
    CoolDarkButton* m_confirm = nullptr;
    QVariantAnimation* m_entrance = nullptr;
    qreal m_progress = 0;
    bool m_hasAppeared = false;
    qreal m_backdropOpacity = 0;
};

} // namespace lunessa
