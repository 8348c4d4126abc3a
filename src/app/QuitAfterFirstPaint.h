#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Start-up measurements (bench/compare.sh): installed on a main window, it
// ends the event loop once the window has painted for the first time. The
// app installs it when TOLVAREN_EXIT_AFTER_FIRST_PAINT is set; the minimal
// yardstick program of the comparison uses the same one.
class QuitAfterFirstPaint final : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }
};
