// The real program on a real X server (Xvfb) with a real system tray (trayer,
// an XEmbed tray): closing the main window with Ctrl+W leaves the app running
// behind its tray icon, and without a tray the same close ends it.
#include "support/Patience.h"
#include "support/Temp.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// An X server of its own on a free display, which it names once it takes connections.
// It never resets: a server resets as its last client goes (each xdotool run), and a
// client that connects meanwhile (the tray, the program) is turned away. The display
// is picked at random far above the usual ones and the server ends cleanly, taking
// its lock and socket with it: a server killed outright leaves a
// stale lock that two servers starting at once can both take for their own, one
// then answering the other's clients (or none).
struct XServer {
    QProcess process;
    QString display;

    XServer() {
        const int first = QRandomGenerator::global()->bounded(1000, 30000);
        for (int number = first; number < first + 20 && display.isEmpty(); ++number) {
            process.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x900x24"),
                                                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
            QByteArray said;
            QTest::qWaitFor([&] {
                said += process.readAllStandardOutput();
                return said.contains('\n') || process.state() == QProcess::NotRunning;
            }, patientMs);
            if (said.contains('\n') && process.state() == QProcess::Running) display = QLatin1Char(':') + QString::fromLatin1(said.trimmed());
            // A server that named its display but doesn't answer a client on it (it went, or another took
            // its socket) is no server of ours: the next display.
            if (!display.isEmpty() && !run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")})) display.clear();
            if (display.isEmpty()) stop();   // the display was taken: the next one
        }
    }
    ~XServer() { stop(); }
    void stop() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(patientMs)) {
            process.kill();
            process.waitForFinished(patientMs);
        }
    }
    QProcessEnvironment environment() const {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        return environment;
    }
    // What an X tool prints (xdotool); nothing when it fails.
    std::optional<QString> run(const QString &tool, const QStringList &arguments) const {
        QProcess child;
        child.setProcessEnvironment(environment());
        child.start(tool, arguments);
        if (!child.waitForFinished(patientMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return std::nullopt;
        return QString::fromUtf8(child.readAllStandardOutput());
    }
    // The program's windows on show, by id, with the width of each.
    QList<std::pair<QString, int>> windows() const {
        QList<std::pair<QString, int>> shown;
        const QStringList ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                 QStringLiteral("--class"), QStringLiteral("^tolvaren$")})
                                    .value_or(QString())
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        static const QRegularExpression widthLine(QStringLiteral("WIDTH=(\\d+)"));
        for (const QString &id : ids) {
            const auto width = widthLine.match(
                run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).value_or(QString()));
            if (width.hasMatch()) shown.append({id, width.captured(1).toInt()});
        }
        return shown;
    }
    // The main window on show (wider than any tray icon), if it is.
    std::optional<QString> mainWindow() const {
        for (const auto &[id, width] : windows())
            if (width > trayIconWidest) return id;
        return std::nullopt;
    }
    bool showsTrayIcon() const {
        const auto shown = windows();
        return std::any_of(shown.begin(), shown.end(), [](const auto &window) { return window.second <= trayIconWidest; });
    }
    // Ctrl+W, typed into the window as a user would.
    bool closeWithKeys(const QString &window) const {
        return run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) &&
               run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+w")});
    }
    static constexpr int trayIconWidest = 64;
};

// The program on that server, with a profile of its own.
struct Program {
    const XServer &server;
    TempFolder folder;

    std::unique_ptr<QProcess> start() const {
        auto process = std::make_unique<QProcess>();
        auto environment = server.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path(QStringLiteral("config")));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(TOLVAREN_BINARY), {});
        return process;
    }
};

bool ended(const QProcess &process) { return process.state() == QProcess::NotRunning; }
bool running(const QProcess &process) { return process.state() == QProcess::Running; }

}

// With a tray the close hides the window behind the icon and the app goes on
// (its event loop answers a second start, which brings the window back).
TEST(TrayLife, WithATrayClosingTheWindowLeavesTheAppRunningBehindItsIcon) {
    XServer server;
    ASSERT_FALSE(server.display.isEmpty()) << "Xvfb didn't start";
    QProcess tray;
    tray.setProcessEnvironment(server.environment());
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                                          QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted(patientMs)) << "trayer didn't start";
    const bool shown = QTest::qWaitFor([&] {
        return tray.state() == QProcess::NotRunning ||
               server.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("^trayer$")}).has_value();
    }, patientMs);
    ASSERT_EQ(tray.state(), QProcess::Running) << "trayer ended (" << tray.exitCode() << ") on " << server.display.toStdString() << ": "
                                               << tray.readAllStandardError().toStdString();
    ASSERT_TRUE(shown) << "trayer shows no window on " << server.display.toStdString() << " (the display answers: "
                       << server.run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}).value_or(QStringLiteral("nothing")).toStdString()
                       << "): " << tray.readAllStandardError().toStdString();

    Program program{server};
    auto app = program.start();
    std::optional<QString> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*app) || (window = server.mainWindow()); }, patientMs));
    ASSERT_TRUE(window) << app->readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*app) || server.showsTrayIcon(); }, patientMs));
    ASSERT_TRUE(running(*app));

    ASSERT_TRUE(server.closeWithKeys(*window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*app) || !server.mainWindow(); }, patientMs));
    EXPECT_TRUE(running(*app)) << app->readAllStandardError().toStdString();
    EXPECT_TRUE(server.showsTrayIcon());

    // A second start hands over to the first, whose window comes back: it lives.
    auto second = program.start();
    ASSERT_TRUE(second->waitForFinished(patientMs));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.mainWindow().has_value(); }, patientMs));
    EXPECT_TRUE(running(*app));

    app->kill();
    app->waitForFinished(patientMs);
    tray.kill();
    tray.waitForFinished(patientMs);
}

// Without a tray nothing would bring the window back: the close ends the app.
TEST(TrayLife, WithoutATrayClosingTheWindowEndsTheApp) {
    XServer server;
    ASSERT_FALSE(server.display.isEmpty()) << "Xvfb didn't start";
    Program program{server};
    auto app = program.start();
    std::optional<QString> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*app) || (window = server.mainWindow()); }, patientMs));
    ASSERT_TRUE(window) << app->readAllStandardError().toStdString();

    ASSERT_TRUE(server.closeWithKeys(*window));
    ASSERT_TRUE(app->waitForFinished(patientMs)) << "still running after its window closed";
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
}
