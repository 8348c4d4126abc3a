#pragma once

#include "support/InChildProcess.h"

#include <QTemporaryDir>

// Module libraries stay loaded once a test of the program has opened them, so a
// test of what a screen does without them runs again, alone, in a child process
// of the same test program whose library folder is empty. In the parent this
// starts the child and checks that its test passed, and returns false; in the
// child it returns true and the test goes on.
inline bool runWithoutLazyLibraries() {
    if (qEnvironmentVariableIsSet("TOLVAREN_TEST_WITHOUT_LIBRARIES")) return true;
    QTemporaryDir empty;
    return runInChildProcess(QStringLiteral("TOLVAREN_TEST_WITHOUT_LIBRARIES"), {{QStringLiteral("TOLVAREN_LIBRARY_DIR"), empty.path()}});
}
