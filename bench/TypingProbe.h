#pragma once

// One keystroke typed into a screen as a user types it, timed: the UI thread's
// CPU time from the key until the widget that shows the text (a preview, a
// counter) has painted it, and the wall time until then. The key goes through
// the application's event delivery to the focused editor; the wait runs the
// event loop as the app's own loop runs it (timers, posted events, painting).
#include "OffscreenMain.h"
#include "ThreadTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>

class TypingProbe : public QObject {
public:
    // `shows` is the widget whose paint shows the typed text.
    TypingProbe(QWidget *editor, QWidget *shows) : m_editor(editor), m_shows(shows) { shows->installEventFilter(this); }

    static double threadMilliseconds() { return threadCpuMilliseconds(); }

    // Waits until the screen has settled: nothing left to paint or to run.
    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    // Types one key (a letter, or Backspace to take the last one back) and
    // waits until `shows` painted after it. Returns the wall milliseconds.
    double type(int key, const QString &text) {
        m_painted = false;
        const double cpuBefore = threadMilliseconds();
        QElapsedTimer wall;
        wall.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(m_editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(m_editor, &release);
        const double handled = threadMilliseconds();
        while (!m_painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = wall.nsecsElapsed() / 1e6;
        const double cpu = threadMilliseconds() - cpuBefore;
        m_keyHandler += handled - cpuBefore;
        m_uiThread += cpu;
        m_uiThreadMax = std::max(m_uiThreadMax, cpu);
        m_shownMax = std::max(m_shownMax, elapsed);
        ++m_keys;
        return elapsed;
    }

    // Alternates a letter and Backspace, so the text keeps its length however long the run.
    double typeNext() {
        const bool letter = m_keys % 2 == 0;
        return letter ? type(Qt::Key_E, QStringLiteral("e")) : type(Qt::Key_Backspace, QString());
    }

    void report(benchmark::State &state) const {
        if (m_keys == 0) return;
        state.counters["ui_ms"] = m_uiThread / m_keys;
        state.counters["ui_max_ms"] = m_uiThreadMax;
        state.counters["key_handler_ms"] = m_keyHandler / m_keys;
        state.counters["shown_max_ms"] = m_shownMax;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_shows && event->type() == QEvent::Paint) m_painted = true;
        return false;
    }

private:
    QWidget *m_editor;
    QWidget *m_shows;
    bool m_painted = false;
    int m_keys = 0;
    double m_uiThread = 0;
    double m_uiThreadMax = 0;
    double m_keyHandler = 0;
    double m_shownMax = 0;
};

// Shows the screen at 1200 × 780, puts the cursor at the end of `field` and
// types into it until the run ends; `shows` is what must paint each key.
inline void typeInto(benchmark::State &state, QWidget &screen, QWidget *field, QWidget *shows) {
    if (!field || !shows) {
        state.SkipWithError("the screen has no such field");
        return;
    }
    screen.resize(1200, 780);
    screen.show();
    field->setFocus();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(field)) edit->moveCursor(QTextCursor::End);
    if (auto *edit = qobject_cast<QLineEdit *>(field)) edit->end(false);
    TypingProbe probe(field, shows);
    probe.settle();
    for (auto _ : state) state.SetIterationTime(probe.typeNext() / 1e3);
    probe.report(state);
}

