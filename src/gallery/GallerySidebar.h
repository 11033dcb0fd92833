#pragma once

#include <QList>
#include <QWidget>

namespace lunessa {

class FilterRow;
class GalleryModel;
class PaintedButton;

// The gallery's left column: the "LIBRARY" heading, one row per type filter
// with its count over the whole library, and the Settings button at the foot.
class GallerySidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 220;

    explicit GallerySidebar(GalleryModel& model, QWidget* parent = nullptr);

    const QList<FilterRow*>& rows() const { return m_rows; }
    // Brings the rows up to date with the model.
    void sync();

Q_SIGNALS:
    void settingsClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GalleryModel& m_model;
    QList<FilterRow*> m_rows;
    PaintedButton* m_settings = nullptr;
};

} // namespace lunessa
