#pragma once

#include "launch/TestFlightTexts.h"

#include <QList>
#include <QString>

// The label and colour of every App Store version state the submissions
// tracker knows, in the order its status guide lists them.
struct StateInfo {
    QString state;   // upper case, as App Store Connect names it
    QString label;
    TestFlightTexts::Tone tint;

    static const QList<StateInfo> &all();
    // The row of the upper-cased name; for a name the table doesn't hold, the
    // name as given, labelled with "_" as spaces and every word capitalised, in gray.
    static StateInfo lookup(const QString &state);
};
