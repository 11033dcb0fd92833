#pragma once

#include <QScrollArea>

#include <functional>

class QAction;
class QLabel;

namespace lunessa {

// The content of the About window: the application's icon, name, version
// line and tagline, then the credits, the acknowledgements and the licence,
// in a scroll view of exactly 460 x 560 on the darkest background.
class AboutView : public QScrollArea {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);

    static constexpr int fixedWidth = 460;
    static constexpr int fixedHeight = 560;

    // The licence the application is published under, as shown.
    static QString licenseText();

    QLabel* versionLabel() const { return m_version; }
    QLabel* licenseLabel() const { return m_license; }

private:
    QLabel* m_version = nullptr;
    QLabel* m_license = nullptr;
};

// The "About Lunessa" menu command; triggering it calls openWindow.
QAction* makeAboutMenuItem(QObject* parent, std::function<void()> openWindow);

} // namespace lunessa
