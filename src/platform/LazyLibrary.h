#pragma once

#include <QString>

// Libraries that only some screens use (charts, image analysis, text
// recognition) are built as module libraries of their own,
// libtolvaren_<name>.so, and opened the first time a screen needs them, so
// start-up never loads them. Each exposes a few extern "C" functions over Qt
// types; the screen reaches them through a narrow header of its module and
// resolve() here (cmake/LazyLibrary.cmake builds them).
namespace LazyLibrary {

// The address of `symbol` in libtolvaren_<name>.so, opening the library on
// first use (it then stays loaded). Looked for in $TOLVAREN_LIBRARY_DIR when
// that is set (and only there), otherwise in lib/ beside the program (the
// build folder's program), in the installed library folder relative to the
// program (<prefix>/lib/tolvaren or <prefix>/lib/<arch>/tolvaren beside
// <prefix>/bin, whatever the prefix), and, for a program inside the build
// tree (tests, benchmarks), in the build tree's lib/. Nothing, with the reason
// in `error`, when it can't be found or opened or lacks the symbol. Safe to
// call from any thread.
void *resolve(const QString &name, const char *symbol, QString *error = nullptr);

template <class Function>
Function *function(const QString &name, const char *symbol, QString *error = nullptr) {
    return reinterpret_cast<Function *>(resolve(name, symbol, error));
}

// Whether the library has been opened in this process (tests, start-up checks).
bool isLoaded(const QString &name);

}
