// The yardstick of the start-up and memory comparisons: a Qt Widgets program
// that shows one empty 1200 × 780 main window; with
// TOLVAREN_EXIT_AFTER_FIRST_PAINT set (as for the app) it quits once it has
// painted it.
#include "app/QuitAfterFirstPaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1200, 780);
    QuitAfterFirstPaint quit;
    if (qEnvironmentVariableIsSet("TOLVAREN_EXIT_AFTER_FIRST_PAINT")) window.installEventFilter(&quit);
    window.show();
    return QApplication::exec();
}
