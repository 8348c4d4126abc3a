// Stands in for the installed program in the install test: copied into
// <prefix>/bin/, it opens module libraries the way the program does and prints,
// one line each, the file the symbol was found in.
//   tolvaren_library_probe <library name>:<symbol>...
#include "platform/LazyLibrary.h"

#include <QCoreApplication>

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);   // the program's folder, as the program sees it
    for (const auto &argument : QCoreApplication::arguments().mid(1)) {
        const auto name = argument.section(QLatin1Char(':'), 0, 0);
        const auto symbol = argument.section(QLatin1Char(':'), 1).toUtf8();
        QString error;
        void *address = LazyLibrary::resolve(name, symbol.constData(), &error);
        Dl_info info{};
        if (!address || !dladdr(address, &info) || !info.dli_fname) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(argument), qPrintable(error));
            return 1;
        }
        std::printf("%s\n", info.dli_fname);
    }
    return 0;
}
