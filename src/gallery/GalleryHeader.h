#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QAction;

namespace lunessa {

class GalleryModel;
class PaintedButton;

// The top row of the gallery's main column: the selected filter's name, the
// number of listed presets, the search field, the Share menu and the New
// Wallpaper button.
class GalleryHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 52;

    explicit GalleryHeader(GalleryModel& model, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QString countText() const { return m_countText; }
    QLineEdit* searchEdit() const { return m_search; }
    PaintedButton* clearSearchButton() const { return m_clear; }
    QAction* exportAllAction() const { return m_exportAllAction; }
    void sync();

Q_SIGNALS:
    void importChosen();
    void exportAllChosen();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SearchFrame;
    class CountView;

    GalleryModel& m_model;
    QLabel* m_title = nullptr;
    CountView* m_count = nullptr;
    QString m_countText;
    SearchFrame* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;
    PaintedButton* m_clear = nullptr;
    QToolButton* m_share = nullptr;
    QAction* m_importAction = nullptr;
    QAction* m_exportAllAction = nullptr;
    PaintedButton* m_newWallpaper = nullptr;
};

} // namespace lunessa
