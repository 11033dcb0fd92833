/*
 * Runs the tests through runTestMain with a QGuiApplication, which supports no widgets.
 */
#include "support/TestMain.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    return lunessa::test::runTestMain<QGuiApplication>(argc, argv);
}
