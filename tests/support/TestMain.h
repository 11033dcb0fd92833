#pragma once

#include "support/TestEnvironment.h"
#include "platform/system/Translations.h"

#include <gmock/gmock.h>
#include <QString>
#include <QtGlobal>

namespace lunessa::test {

// The body of every test program's main: private user folders, the offscreen
// platform unless one is asked for, then the application object (App is
// QGuiApplication or QApplication) with the app's name and translations.
template<typename App>
int runTestMain(int argc, char** argv)
{
    isolateUserFolders();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    App app(argc, argv);
    app.setApplicationName(QStringLiteral("Lunessa"));
    installTranslations();
    return RUN_ALL_TESTS();
}

} // namespace lunessa::test
