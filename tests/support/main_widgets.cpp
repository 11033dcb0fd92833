/*
 * Runs the tests through runTestMain with a QApplication, which QWidget needs.
 */
#include "support/TestMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return lunessa::test::runTestMain<QApplication>(argc, argv);
}
