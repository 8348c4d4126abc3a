// The build's check that every program it links can be loaded
// (scripts/check-programs-load.sh), run on small programs compiled here: one that
// loads, one whose library is gone, and one the check knows no harmless way to start.
#include "support/Temp.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The result of one child process. An exitCode of -1 means there is no usable code: the program
// never started, ran past the time limit or crashed.
struct Ran {
    int exitCode = -1;
    QString output;
};

Ran runProgram(const QString &program, const QStringList &arguments) {
    QProcess process;
    // The loader writes its complaints to standard error, so both streams are merged; otherwise
    // the output the tests search would lack them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The limit is 180,000 ms, or three minutes. The exit status is checked too, because a crashed
    // process also counts as finished but its exit code means nothing.
    const bool finished = process.waitForFinished(180'000) && process.exitStatus() == QProcess::NormalExit;
    return {finished ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAll())};
}

// Compiles a C program into folder/name; `library`, when given, is a shared library it
// links against (built beside it and named lib<library>.so).
void compile(const TempFolder &folder, const QString &name, const QString &library = {}) {
    const QString source = folder.path(name + QStringLiteral(".c"));
    QFile file(source);
    // A failed ASSERT only returns from this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // With a library, main really calls helper, so the program can't load without it. A library
    // that is merely named could be dropped by a linker that keeps only what is needed.
    file.write(library.isEmpty() ? "int main(void) { return 0; }\n"
                                 : "int helper(void);\nint main(void) { return helper(); }\n");
    // Closing flushes the buffered text to disk before cc reads it.
    file.close();
    QStringList arguments{source, QStringLiteral("-o"), folder.path(name)};
    if (!library.isEmpty()) {
        const QString libSource = folder.path(library + QStringLiteral(".c"));
        QFile lib(libSource);
        ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
        lib.write("int helper(void) { return 0; }\n");
        lib.close();
        const auto built = runProgram(QStringLiteral("cc"), {QStringLiteral("-shared"), QStringLiteral("-fPIC"), libSource,
                                                             QStringLiteral("-o"), folder.path(QStringLiteral("lib%1.so").arg(library))});
        ASSERT_EQ(built.exitCode, 0) << built.output.toStdString();
        // The rpath stores the folder in the program, so the loader finds the library there
        // without any environment variable. The -l option follows the source because some linkers
        // search a library only for symbols already wanted.
        arguments << QStringLiteral("-L") + folder.path() << QStringLiteral("-Wl,-rpath,") + folder.path()
                  << QStringLiteral("-l") + library;
    }
    const auto built = runProgram(QStringLiteral("cc"), arguments);
    ASSERT_EQ(built.exitCode, 0) << built.output.toStdString();
    QFile::remove(source);
}

// Going through bash means the script needs no executable permission. The folder is its only
// argument.
Ran check(const TempFolder &folder) {
    return runProgram(QStringLiteral("bash"), {QStringLiteral(TOLVAREN_SOURCE_DIR "/scripts/check-programs-load.sh"), folder.path()});
}

}  // namespace

TEST(ProgramsLoad, PassesWhenEveryProgramAndLibraryLoads) {
    TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(compile(folder, QStringLiteral("tolvaren")));
    ASSERT_NO_FATAL_FAILURE(compile(folder, QStringLiteral("tolvaren_demo_tests"), QStringLiteral("demo")));
    const auto ran = check(folder);
    EXPECT_EQ(ran.exitCode, 0) << ran.output.toStdString();
    // The three are tolvaren, tolvaren_demo_tests and libdemo.so, so the library counts as an
    // entry of its own.
    EXPECT_TRUE(ran.output.contains(QStringLiteral("all 3 programs and libraries"))) << ran.output.toStdString();
}

TEST(ProgramsLoad, NamesAProgramTheLoaderRefusesAndOneItCantStart) {
    TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(compile(folder, QStringLiteral("tolvaren")));
    ASSERT_NO_FATAL_FAILURE(compile(folder, QStringLiteral("tolvaren_demo_tests"), QStringLiteral("demo")));
    ASSERT_NO_FATAL_FAILURE(compile(folder, QStringLiteral("stranger")));
    // The library has to exist while linking, so it is removed only after compile has succeeded.
    ASSERT_TRUE(QFile::remove(folder.path(QStringLiteral("libdemo.so"))));   // the test program can't load now

    const auto ran = check(folder);
    EXPECT_EQ(ran.exitCode, 1);
    // 127 is the status the dynamic loader exits with when a needed library can't be found; main
    // is never reached.
    EXPECT_TRUE(ran.output.contains(folder.path(QStringLiteral("tolvaren_demo_tests")) + QStringLiteral(" --gtest_list_tests ended with 127")))
        << ran.output.toStdString();
    EXPECT_TRUE(ran.output.contains(QStringLiteral("error while loading shared libraries"))) << ran.output.toStdString();
    EXPECT_TRUE(ran.output.contains(folder.path(QStringLiteral("stranger")) + QStringLiteral(": no harmless way to start it is known")))
        << ran.output.toStdString();
    // tolvaren still loads, so its start command must not turn up among the failures.
    EXPECT_FALSE(ran.output.contains(folder.path(QStringLiteral("tolvaren")) + QStringLiteral(" --version"))) << ran.output.toStdString();
    // With libdemo.so gone, three entries remain: tolvaren, tolvaren_demo_tests and stranger. The
    // last two fail.
    EXPECT_TRUE(ran.output.contains(QStringLiteral("2 of 3 programs and libraries"))) << ran.output.toStdString();
}
