#pragma once

#include "settings/ArrangementTest.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPainter;

namespace lunessa {

class CoolDarkButton;

// What one window of the arrangement test shows for its display: a grid on
// the global 100-point lattice, green bars where the display touches a
// neighbour, light blue lines through the pointer, an amber border when the
// display is selected, and a panel naming the display with "Cancel" and
// "Keep Arrangement". A window whose display has gone is plain black.
//
// The pattern is drawn in points of the display's frame (y down from its top
// edge); when the widget's size differs from the frame's (a scaled session),
// the drawing is scaled to fill it.
class ArrangementPatternView : public QWidget {
    Q_OBJECT
public:
    ArrangementPatternView(ArrangementTest& test, DisplayID displayID, QWidget* parent = nullptr);

    ArrangementTest& test() const { return m_test; }
    DisplayID displayID() const { return m_displayID; }

    // Whether the window fills a screen Qt knows (shown full screen) rather
    // than a rectangle of its own.
    bool coversQtScreen() const { return m_coversQtScreen; }
    void setCoversQtScreen(bool covers) { m_coversQtScreen = covers; }

    // This display's entry of the test's screens, if it is still connected.
    std::optional<ArrangementTest::Screen> screen() const;

    // The panel's status: "Main display", "Selected" or "Click to select".
    static QString statusText(const ArrangementTest::Screen& screen, std::optional<DisplayID> selectedID);
    // "W × H points", the frame's size in whole points.
    static QString sizeText(const ArrangementTest::Screen& screen);

    // Draws grid, shared-edge bars and pointer lines of `screen` into a canvas
    // of `size` points, local y pointing down from the display's top edge.
    // `screens` are all displays of the test (the screen itself is left out).
    static void drawPattern(QPainter& painter, const ArrangementTest::Screen& screen, QSizeF size,
                            const QList<ArrangementTest::Screen>& screens, QPointF pointer);

    // The panel, for layout checks.
    QWidget* infoPanel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshPanel();
    void placePanel();

    ArrangementTest& m_test;
    DisplayID m_displayID = 0;
    bool m_coversQtScreen = false;

    QWidget* m_panel = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_size = nullptr;
    CoolDarkButton* m_cancel = nullptr;
    CoolDarkButton* m_keep = nullptr;
};

} // namespace lunessa
