#include "support/TestEnvironment.h"
#include "platform/Translations.h"

#include <gmock/gmock.h>
#include <QApplication>

int main(int argc, char** argv)
{
    lunessa::test::isolateUserFolders();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Lunessa"));
    lunessa::installTranslations();
    return RUN_ALL_TESTS();
}
