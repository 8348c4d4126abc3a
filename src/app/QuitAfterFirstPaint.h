#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>

// Start-up measurements (bench/compare.sh): installed on a main window, it
// ends the process once the window's first frame is painted and flushed. The
// call it queues at the window's first paint event runs when that repaint is
// done, before anything the frame's own paint events queued behind it (work
// a screen defers until after its first frame), and ends the process at once:
// what is measured is start to first frame, not the teardown. The app
// installs it when TOLVAREN_EXIT_AFTER_FIRST_PAINT is set (the measurements,
// and the install test, which starts an installed copy to its first frame);
// the minimal yardstick program of the comparison uses the same one.
class QuitAfterFirstPaint final : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::fflush(stdout);
                    std::fflush(stderr);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_queued = false;
};
