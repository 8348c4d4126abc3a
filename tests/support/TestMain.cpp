// The main() of every test program: an offscreen QApplication (widgets can be
// built and rendered), a temporary home for the XDG folders, then GoogleTest.
#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never touch the user's own settings or store. Static, so the folder
    // also goes when a death test's child ends with std::exit, which destroys
    // static objects but none of main's.
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    // A child a test starts as "the app, started again" may be handed the test's own data folder.
    const QString dataHome = qEnvironmentVariable("TOLVAREN_TEST_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dataHome.isEmpty() ? home.path() + QStringLiteral("/data") : dataHome).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());

    QApplication app(argc, argv);
    // The tests' expected texts are American English ("1,003", "French (France)"), whatever
    // the language of the machine they run on (CI runs them in German); a test of another
    // region's texts sets that region's locale itself.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationName(QStringLiteral("Tolvaren"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
