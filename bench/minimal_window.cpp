// The yardstick of the start-up comparison: a Qt Widgets program that shows
// one empty 1200 × 780 main window and quits once it has painted it.
#include "app/QuitAfterFirstPaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1200, 780);
    QuitAfterFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return QApplication::exec();
}
