#pragma once

#include <QJsonObject>
#include <QString>

// What a write to App Store Connect is, told to the client before it is sent
// (ASCService::claim): the record of unconfirmed writes (UnansweredWrite::Writes)
// holds it under `key` from before its request leaves until an answer proves
// what became of it, so a quit, a crash or a screen closed while it is out
// leaves it to be read back first.
struct WriteClaim {
    QString key;          // the screen's key of the write ("create:<app>\n<name>"); empty: none was told
    QString item;         // what it writes to ("review:<id>"): no other write to it goes while this one is out
    QString attempt;      // what it does, naming its item and app ("create the event “Summer Sale” in Pebble Journal")
    QJsonObject detail;   // what its screen needs to read it back and name it later (kept on disk with it)
    // A step of an operation that records the whole of itself as one write (an upload: its
    // reservation, parts and commit): the step's request is neither recorded nor settled alone.
    bool heldByOperation = false;
    bool isEmpty() const { return key.isEmpty(); }
};
