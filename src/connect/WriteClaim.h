#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

// What a write to App Store Connect is, handed to the client's writing method
// with the call (its first argument): the record of unconfirmed writes (UnansweredWrite::Writes)
// holds it under `key` from before its request leaves until an answer proves
// what became of it, so a quit, a crash or a screen closed while it is out
// leaves it to be read back first.
struct WriteClaim {
    QString key;          // the screen's key of the write ("create:<app>\n<name>"); empty: none was told
    QString item;         // what it writes to ("review:<id>"): no other write to it goes while this one is out
    QString attempt;      // what it does, naming its item and app ("create the event “Summer Sale” in Pebble Journal")
    QJsonObject detail;   // what its screen needs to read it back and name it later (kept on disk with it)
    // A step of an operation that records the whole of itself as one write (ASCService::HeldWrite: an
    // upload's reservation, parts and commit): the step's request is neither recorded nor settled alone.
    bool heldByOperation = false;
    // How such an operation's steps that write went, as the client saw them: the operation learns from it
    // what became of the whole when its service went before a step's caller resumed.
    struct Steps {
        int status = -2;     // the last step that writes: -2 none went, -1 out, 0 no answer, else its HTTP status
        bool last = false;   // that step is the operation's last (its answer proves the whole)
        // What an earlier step made stands alone when nothing after it went (a reservation without its
        // file), where the operation doesn't take it up itself when it runs again (an open submission).
        bool earlierStepsStand = false;
    };
    std::shared_ptr<Steps> steps;
    bool isEmpty() const { return key.isEmpty(); }
};
