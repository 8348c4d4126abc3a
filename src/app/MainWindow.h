#pragma once

#include <QMainWindow>

// The main window ("main"): the product's title at 1200 × 780.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};
