#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <utility>

// A temporary folder that lives as long as the test.
struct TempFolder {
    QTemporaryDir dir;
    QString path(const QString &name = {}) const { return name.isEmpty() ? dir.path() : dir.filePath(name); }
};

// Ends a death test's child with the code `body` returns, once what `body`
// holds is gone: std::exit destroys no local object, so a TempFolder held
// where the child ends would stay behind.
template <class Body>
[[noreturn]] void exitWithResultOf(Body &&body) {
    const int code = std::forward<Body>(body)();
    std::exit(code);
}
