#pragma once

#include "model/WallpaperType.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace lunessa {

// The creation modal's last row: a dot and the number of connected displays
// on the left, Cancel and "Continue with <type>" on the right.
class Footer : public QWidget {
    Q_OBJECT
public:
    Footer(int displayCount, WallpaperType selectedType, std::function<void()> onCancel,
           std::function<void()> onContinue, QWidget* parent = nullptr);

    int displayCount() const { return m_displayCount; }
    void setDisplayCount(int count);
    WallpaperType selectedType() const { return m_type; }
    void setSelectedType(WallpaperType type);

    QString statusText() const;
    // Green with a glow while a display is connected, grey without otherwise.
    QColor dotColour() const;
    bool dotGlows() const { return m_displayCount >= 1; }

    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* continueButton() const { return m_continue; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    int m_displayCount;
    WallpaperType m_type;
    QAbstractButton* m_cancel;
    QAbstractButton* m_continue;
};

} // namespace lunessa
