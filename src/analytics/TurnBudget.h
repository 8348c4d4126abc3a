#pragma once

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

// The share of one turn of the UI thread's event loop that work done a piece
// at a time may take (the crashes screen's held apps and its rows): every
// such piece in the turn counts against one budget, so two pieces that fall
// in the same turn don't add up to a turn that holds the window, and the
// layout and painting they lead to still fit in a frame. A turn ends when the
// event loop waits for more events or wakes up again.
class TurnBudget {
public:
    static constexpr qint64 budgetMs = 3;

    // A piece of work: while it lasts, its time counts against the turn.
    class Piece {
    public:
        Piece() {
            TurnBudget::watchTurns();
            TurnBudget::spentNs();   // a turn begins with the first piece, if the loop hasn't begun one
            m_since.start();
        }
        ~Piece() { turn().spent += m_since.nsecsElapsed(); }
        Piece(const Piece &) = delete;
        Piece &operator=(const Piece &) = delete;
        // The turn has room for more of this piece's work.
        bool hasRoom() const { return TurnBudget::spentNs() + m_since.nsecsElapsed() < budgetMs * 1000 * 1000; }

    private:
        QElapsedTimer m_since;
    };

    // The current turn has room for a piece.
    static bool hasRoom() {
        watchTurns();
        return spentNs() < budgetMs * 1000 * 1000;
    }

    // Waits for a turn with room: the rest of the work goes on there.
    static QCoro::Task<> nextRoom() {
        do {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        } while (!hasRoom());
    }
    // Waits a frame, then for a turn with room: what this turn set off (the
    // first paint of a page made in it) has the next frame to itself.
    static QCoro::Task<> nextFrame() {
        co_await QCoro::sleepFor(std::chrono::milliseconds(frameMs));
        while (!hasRoom()) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    static constexpr int frameMs = 16;

private:
    struct Turn {
        qint64 spent = 0;          // nanoseconds of pieces in this turn
        QElapsedTimer since;       // when the turn began
        bool watching = false;
        bool signalled = false;    // the loop has said a turn ended
    };
    static Turn &turn() {
        static thread_local Turn current;
        return current;
    }
    // What the pieces took of this turn. While the loop has never said a
    // turn ended (no event loop runs yet), one counts as over after 100 ms,
    // so the work never stops for good.
    static qint64 spentNs() {
        Turn &now = turn();
        if (!now.since.isValid() || (!now.signalled && now.since.elapsed() > 100)) beginTurn();
        return now.spent;
    }
    static void beginTurn() {
        turn().spent = 0;
        turn().since.start();
    }
    static void turnEnded() {
        turn().signalled = true;
        beginTurn();
    }
    static void watchTurns() {
        Turn &now = turn();
        if (now.watching) return;
        auto *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) return;
        now.watching = true;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, &TurnBudget::turnEnded);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, &TurnBudget::turnEnded);
    }
};
