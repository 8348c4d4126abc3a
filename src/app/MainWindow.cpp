/*
 * The constructor does all the work: it gives the window a centred label, which Qt deletes with
 * it.
 */
#include "app/MainWindow.h"

#include <QLabel>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tolvaren"));
    resize(1200, 780);
    auto *placeholder = new QLabel(QStringLiteral("Select a tool"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}
