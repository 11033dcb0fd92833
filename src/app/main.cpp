#include "platform/Translations.h"

#include <QApplication>
#include <QMainWindow>
#include <QPalette>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lunessa"));
    QApplication::setOrganizationName(QStringLiteral("Lunessa"));
    QApplication::setDesktopFileName(QStringLiteral("lunessa"));
    lunessa::installTranslations();

    // Placeholder shell until the application shell lands: an empty dark window.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lunessa"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x14, 0x18));
    window.setPalette(palette);
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
