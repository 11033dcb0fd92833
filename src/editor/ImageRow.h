#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QString>

#include <optional>

class QVariantAnimation;

namespace lunessa {

class HoverReader;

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
    QVariantAnimation* m_hoverAnimation = nullptr;
    qreal m_hoverProgress = 0;
};

} // namespace lunessa
