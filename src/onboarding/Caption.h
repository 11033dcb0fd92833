#pragma once

#include "model/WallpaperType.h"

#include <QWidget>

class QTextDocument;

namespace lunessa {

// One centred sentence naming the selected type and what it does: its label
// and a full stop in the primary text colour, then its summary in the
// secondary colour; at least 52 points high.
class Caption : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumCaptionHeight = 52;

    explicit Caption(WallpaperType type, QWidget* parent = nullptr);

    WallpaperType type() const { return m_type; }
    void setType(WallpaperType type);
    // The sentence as plain text.
    QString text() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    WallpaperType m_type;
    QTextDocument* m_document;
};

} // namespace lunessa
