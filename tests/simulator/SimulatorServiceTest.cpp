#include "simulator/SimulatorService.h"

#include "FakeSimctl.h"

#include "platform/ProcessRunner.h"
#include "support/AwaitSync.h"
#include "support/FakeTool.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Shaped like `simctl list devices available -j` on a machine with three runtimes.
const QByteArray recordedDeviceList = R"json({
  "devices" : {
    "com.apple.CoreSimulator.SimRuntime.iOS-18-2" : [
      {"lastBootedAt" : "2026-11-02T09:12:44Z", "dataPath" : "/Users/dev/Library/Developer/CoreSimulator/Devices/A1/data",
       "dataPathSize" : 1210000, "logPath" : "/Users/dev/Library/Logs/CoreSimulator/A1",
       "udid" : "A1", "isAvailable" : true, "deviceTypeIdentifier" : "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro",
       "state" : "Shutdown", "name" : "iPhone 16 Pro"},
      {"udid" : "A2", "isAvailable" : true, "deviceTypeIdentifier" : "com.apple.CoreSimulator.SimDeviceType.iPad-Air-11-inch-M2",
       "state" : "Booted", "name" : "iPad Air"},
      {"udid" : "A3", "isAvailable" : false, "availabilityError" : "runtime profile not found",
       "deviceTypeIdentifier" : "com.apple.CoreSimulator.SimDeviceType.iPhone-15", "state" : "Shutdown", "name" : "iPhone 15"},
      {"udid" : "A4", "isAvailable" : true, "state" : "Shutdown", "name" : "iPhone 16 Pro"},
      {"udid" : "A5", "state" : "Shutdown", "name" : "iPhone 16", "deviceTypeIdentifier" : null}
    ],
    "com.apple.CoreSimulator.SimRuntime.iOS-9-3" : [
      {"udid" : "B1", "isAvailable" : true, "state" : "Booted", "name" : "iPhone 6s", "deviceTypeIdentifier" : "com.apple.CoreSimulator.SimDeviceType.iPhone-6s"},
      {"udid" : "B2", "isAvailable" : true, "state" : "booted", "name" : "iPhone 5s"}
    ],
    "com.apple.CoreSimulator.SimRuntime.watchOS-11-2" : [
      {"udid" : "C1", "isAvailable" : true, "state" : "Shutdown", "name" : "Apple Watch Series 10 (46mm)"}
    ],
    "com.apple.CoreSimulator.SimRuntime.tvOS-18-2" : []
  }
})json";

// Keeps the order of the devices, so one list comparison checks both which devices are present and
// how they are sorted.
QStringList udids(const QList<BootedDevice> &devices) {
    QStringList list;
    for (const auto &device : devices) list << device.udid;
    return list;
}

// Consumes the task and catches SimulatorError alone, so an exception of another type still
// escapes and fails the test. If nothing is thrown, the returned commandFailed error is just a
// filler: a caller expecting that kind would match it, but ADD_FAILURE has already marked the test
// as failed.
SimulatorError errorOf(QCoro::Task<> &&task) {
    try {
        awaitSync(std::move(task));
    } catch (const SimulatorError &error) {
        return error;
    }
    ADD_FAILURE() << "the command didn't fail";
    return SimulatorError(SimulatorError::Kind::commandFailed, {});
}

// Lets tasks that carry a result use the check above by dropping the result. QCoro::Task<> picks
// the non-template overload, so the call in the body doesn't come back here.
template<typename T>
SimulatorError errorOf(QCoro::Task<T> &&task) {
    // The task is passed as a parameter and not captured because a coroutine keeps its parameters
    // in its own frame, while captures stay in the lambda object. The inner task therefore lives
    // as long as the wrapper awaiting it.
    return errorOf([](QCoro::Task<T> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(task)));
}

// Nothing exists at this path, so the start itself fails. That is a different outcome from a tool
// that starts and then exits with an error.
QString missingTool() { return QStringLiteral("/nonexistent/tolvaren-test/xcrun"); }

}

TEST(SimulatorService, ListsAvailableDevicesBootedFirstThenRuntimeDescendingThenName) {
    // A5 has no isAvailable key and is still expected, so a missing key counts as available; only
    // A3 says false. Among the devices that aren't booted, C1 leads because "watchOS" sorts above
    // "iOS" as text, then B2 because "iOS-9-3" sorts above "iOS-18-2". Within iOS-18-2, A5 "iPhone
    // 16" comes before the two named "iPhone 16 Pro".
    const auto devices = SimulatorService::parseDeviceList(recordedDeviceList);
    // Booted "B1" (runtime iOS-9-3 sorts above iOS-18-2 as text) before booted "A2"; "booted" in
    // lower case isn't booted; watchOS above iOS; equal names keep the tool's order (A1 before A4);
    // the unavailable A3 is left out.
    EXPECT_EQ(udids(devices), (QStringList{"B1", "A2", "C1", "B2", "A5", "A1", "A4"}));
    const auto &first = devices.first();
    EXPECT_EQ(first.name, QStringLiteral("iPhone 6s"));
    EXPECT_EQ(first.runtime, QStringLiteral("com.apple.CoreSimulator.SimRuntime.iOS-9-3"));
    EXPECT_EQ(first.deviceType, QStringLiteral("com.apple.CoreSimulator.SimDeviceType.iPhone-6s"));
    EXPECT_EQ(first.state, QStringLiteral("Booted"));
    EXPECT_TRUE(devices[4].deviceType.isEmpty());   // A5: null device type
    // An empty devices object is a valid answer meaning no devices. A missing devices key is an
    // error, as the next test shows.
    EXPECT_TRUE(SimulatorService::parseDeviceList(R"({"devices":{}})").isEmpty());
}

TEST(SimulatorService, RejectsDeviceListsThatAreNotSimctlJson) {
    // Wrong types are refused even for optional keys: isAvailable may be absent, but when present
    // it has to be a boolean. The last entry is one byte longer than the parser's cap.
    const QByteArray cases[] = {
        "",
        "No devices found",
        R"({"devices":{"r":[{"udid":"A","name":"n"}]}})",                       // no state
        R"({"devices":{"r":[{"udid":7,"name":"n","state":"Booted"}]}})",         // udid not text
        R"({"devices":{"r":[{"udid":"A","name":"n","state":"Booted","isAvailable":"yes"}]}})",
        R"({"devices":{"r":{"udid":"A"}}})",                                     // runtime not an array
        R"({"devices":[]})",
        R"({"runtimes":{}})",
        R"([{"devices":{}}])",
        R"({"devices":{"r":[{"udid":"A","name":"n","state":"Booted"})",           // truncated
        QByteArray(SimulatorService::maxDeviceListBytes + 1, ' '),
    };
    // Every case has to throw the same kind, whether the input is empty, truncated, wrongly shaped
    // or too long. The failure text is cut to 80 bytes because the last case is megabytes of
    // spaces.
    for (const auto &json : cases) {
        try {
            SimulatorService::parseDeviceList(json);
            ADD_FAILURE() << "accepted: " << json.left(80).constData();
        } catch (const SimulatorError &error) {
            EXPECT_EQ(error.kind(), SimulatorError::Kind::unreadableDeviceList) << json.left(80).constData();
        }
    }
    // Through the service: output that isn't JSON is a decoding failure, not a failed command.
    FakeTool xcrun(QStringLiteral("xcrun"), {.stdoutText = "== Devices ==\n-- iOS 18.2 --\n"});
    // The fake sets no exit code here, so the error has to come from reading its output and not
    // from its exit status.
    SimulatorService service(xcrun.path());
    EXPECT_EQ(errorOf(service.listDevices()).kind(), SimulatorError::Kind::unreadableDeviceList);
    EXPECT_EQ(xcrun.invocations(), (QList<QStringList>{{"simctl", "list", "devices", "available", "-j"}}));
}

TEST(SimulatorService, PassesEachCommandItsExactArgumentsInFormsTheToolAccepts) {
    TempFolder folder;
    FakeSimctl xcrun(deviceJson({{"iPhone 16", "Booted"}}));   // refuses any form simctl doesn't know
    FakeTool open(QStringLiteral("open"));
    SimulatorService service(xcrun.tool.path(), open.path());
    // The shell syntax in this identifier has to reach the tool unchanged, which it does only if
    // no shell expands the arguments. The space in the screenshot path below likewise checks that
    // a path stays one argument.
    const QString udid = QStringLiteral("5A1B-$(id)");
    const QString shot = folder.path(QStringLiteral("home screen.png"));
    // The command is held as a function because a QCoro task starts running as soon as it is
    // created. Building the tasks in the table would start them together, and the last invocation
    // would no longer belong to the case being checked. The arguments leave out the leading
    // "simctl", which the loop adds.
    struct Case {
        std::function<QCoro::Task<>()> command;
        QStringList arguments;
    };
    // Wraps a task that has a result, such as the device or app list, into a plain QCoro::Task<>
    // so that it fits the function type in Case.
    const auto run = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
    // The expected forms show the translations the service makes. An empty operator name drops the
    // --operatorName option altogether, where "Carrier; rm" is passed on as one argument. Content
    // size categories become simctl's own words, for example UICTContentSizeCategoryXS becomes
    // "extra-small". Booleans become dark/light, enabled/disabled or 1/0 depending on the command.
    const Case cases[] = {
        {[&] { return run(service.listDevices()); }, {"list", "devices", "available", "-j"}},
        {[&] { return run(service.listApps(udid)); }, {"listapps", udid}},
        {[&] { return service.boot(udid); }, {"boot", udid}},
        {[&] { return service.openURL(udid, "myapp://item?id=1&x='y'"); }, {"openurl", udid, "myapp://item?id=1&x='y'"}},
        {[&] { return service.clearStatusBar(udid); }, {"status_bar", udid, "clear"}},
        {[&] { return service.overrideStatusBar(udid, "9:41", "charged", 100, 4, 3, QString()); },
         {"status_bar", udid, "override", "--time", "9:41", "--batteryState", "charged", "--batteryLevel", "100",
          "--cellularBars", "4", "--wifiBars", "3"}},
        {[&] { return service.overrideStatusBar(udid, "09:05", "discharging", 7, 0, 1, QStringLiteral("Carrier; rm")); },
         {"status_bar", udid, "override", "--time", "09:05", "--batteryState", "discharging", "--batteryLevel", "7",
          "--cellularBars", "0", "--wifiBars", "1", "--operatorName", "Carrier; rm"}},
        {[&] { return service.setLocation(udid, 37.7749, -122.4194); },
         {"location", udid, "set", "37.7749,-122.4194"}},
        {[&] { return service.setLocation(udid, 0, 0); }, {"location", udid, "set", "0.0,0.0"}},
        {[&] { return service.setLocation(udid, 0.00001, -1e-7); }, {"location", udid, "set", "1e-05,-1e-07"}},
        {[&] { return service.clearLocation(udid); }, {"location", udid, "clear"}},
        {[&] { return service.setAppearance(udid, true); }, {"ui", udid, "appearance", "dark"}},
        {[&] { return service.setAppearance(udid, false); }, {"ui", udid, "appearance", "light"}},
        {[&] { return service.setContentSize(udid, "UICTContentSizeCategoryXS"); },
         {"ui", udid, "content_size", "extra-small"}},
        {[&] { return service.setContentSize(udid, "UICTContentSizeCategoryL"); },
         {"ui", udid, "content_size", "large"}},
        {[&] { return service.setContentSize(udid, "UICTContentSizeCategoryXXXL"); },
         {"ui", udid, "content_size", "extra-extra-extra-large"}},
        {[&] { return service.setContentSize(udid, "UICTContentSizeCategoryAccessibilityM"); },
         {"ui", udid, "content_size", "accessibility-medium"}},
        {[&] { return service.setContentSize(udid, "UICTContentSizeCategoryAccessibilityXXXL"); },
         {"ui", udid, "content_size", "accessibility-extra-extra-extra-large"}},
        {[&] { return service.setIncreaseContrast(udid, true); }, {"ui", udid, "increase_contrast", "enabled"}},
        {[&] { return service.setIncreaseContrast(udid, false); }, {"ui", udid, "increase_contrast", "disabled"}},
        {[&] { return service.setReduceMotion(udid, true); },
         {"spawn", udid, "defaults", "write", "com.apple.Accessibility", "ReduceMotionEnabled", "-int", "1"}},
        {[&] { return service.setReduceMotion(udid, false); },
         {"spawn", udid, "defaults", "write", "com.apple.Accessibility", "ReduceMotionEnabled", "-int", "0"}},
        {[&] { return service.setLanguage(udid, {"de"}); },
         {"spawn", udid, "defaults", "write", "NSGlobalDomain", "AppleLanguages", "-array", "de"}},
        {[&] { return service.setLanguage(udid, {"de", "fr"}); },
         {"spawn", udid, "defaults", "write", "NSGlobalDomain", "AppleLanguages", "-array", "de", "fr"}},
        {[&] { return service.setLocale(udid, "de_DE"); },
         {"spawn", udid, "defaults", "write", "NSGlobalDomain", "AppleLocale", "-string", "de_DE"}},
        {[&] { return service.screenshot(udid, shot); }, {"io", udid, "screenshot", "--type=png", shot}},
    };
    for (const auto &c : cases) {
        awaitSync(c.command());   // the fake accepted the form: a refusal would throw here
        // Fatal on purpose, since last() on the next line must not be called on an empty list.
        ASSERT_FALSE(xcrun.tool.invocations().isEmpty());
        EXPECT_EQ(xcrun.tool.invocations().last(), QStringList{"simctl"} + c.arguments);
    }
    // Equal counts mean that each command ran simctl exactly once. The extra step of booting goes
    // to the separate `open` fake and so doesn't add to this number.
    EXPECT_EQ(xcrun.tool.invocations().size(), std::size(cases));
    // Booting brings the Simulator application forward on that device.
    EXPECT_EQ(open.invocations(), (QList<QStringList>{{"-a", "Simulator", "--args", "-CurrentDeviceUDID", udid}}));

    // The push names the payload file last; the recording runs until stopped.
    awaitSync(service.push(udid, QStringLiteral("com.example.demo"), QStringLiteral("{}")));
    // Only the first four arguments can be compared literally, because the payload file gets a new
    // name for each push. Its folder is known, though: it lies directly in the temporary
    // directory.
    const auto push = xcrun.tool.invocations().last();
    EXPECT_EQ(push.mid(0, 4), (QStringList{"simctl", "push", udid, "com.example.demo"}));
    EXPECT_EQ(QFileInfo(push.value(4)).dir(), QDir(QDir::tempPath()));
    const auto movie = folder.path(QStringLiteral("clip.mov"));
    auto recording = service.startRecording(udid, movie);
    // The recorder runs in the background, so the test waits for its file before stopping it.
    // qWaitFor keeps the event loop turning meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(movie); }, patientMs));
    awaitSync(recording->stop());
    EXPECT_EQ(xcrun.tool.invocations().last(), (QStringList{"simctl", "io", udid, "recordVideo", "--codec=h264", movie}));

    // The fake does check: the literal forms the tool doesn't take are refused.
    const QStringList refused[] = {
        {"simctl", "ui", udid, "content_size", "UICTContentSizeCategoryL"},
        {"simctl", "spawn", udid, "defaults", "write", "NSGlobalDomain", "AppleLanguages", "-array", "\"de\""},
        {"simctl", "spawn", udid, "defaults", "write", "com.apple.Accessibility", "DarkenSystemColors", "-int", "1"},
        {"simctl", "location", udid, "set", "nan,0.0"},
        {"simctl", "status_bar", udid, "override", "--batteryLevel", "101"},
        {"simctl", "io", udid, "recordVideo", "--codec=mpeg4", movie},
    };
    // These go straight to the fake through ProcessRunner, because the service isn't expected to
    // produce them. The fake answers a form it refuses with exit code 64. Battery level 101, for
    // example, is refused here, while 100 was accepted in the table above.
    for (const auto &arguments : refused) {
        const auto result = awaitSync(ProcessRunner::run(xcrun.tool.path(), arguments, 10s));
        EXPECT_EQ(result.exitCode, 64) << arguments.join(u' ').toStdString();
    }
}

TEST(SimulatorService, ReportsTheToolsMessageOrItsExitCode) {
    struct Case {
        FakeTool::Behaviour behaviour;
        QString message;   // empty: succeeds
    };
    // Success depends on the exit code alone, so a warning on standard error with code 0 isn't a
    // failure. On failure the trimmed standard error is preferred, and standard output is used
    // when standard error is empty. A standard error holding just a newline still wins over the
    // usage text, trims to nothing and so leaves "Exit code 1". A tool ended by a signal reports
    // the signal's number, 15 for TERM.
    const Case cases[] = {
        {{.stdoutText = "", .stderrText = "warning: slow disk\n", .exitCode = 0}, {}},
        {{.exitCode = 2}, QStringLiteral("Exit code 2")},
        {{.stdoutText = "Usage: simctl boot <device>\n", .stderrText = "\n", .exitCode = 1}, QStringLiteral("Exit code 1")},
        {{.stdoutText = "   Invalid device: X1\n", .exitCode = 1}, QStringLiteral("Invalid device: X1")},
        {{.stdoutText = "out", .stderrText = "\tUnable to boot device in current state: Booted\n", .exitCode = 149},
         QStringLiteral("Unable to boot device in current state: Booted")},
        {{.extraScript = "kill -TERM $$"}, QStringLiteral("Exit code 15")},
    };
    for (const auto &c : cases) {
        FakeTool xcrun(QStringLiteral("xcrun"), c.behaviour);
        SimulatorService service(xcrun.path());
        // For the success case awaitSync is enough, because an error would be thrown out of it and
        // fail the test.
        if (c.message.isEmpty()) {
            awaitSync(service.clearLocation(QStringLiteral("U")));
            continue;
        }
        const auto error = errorOf(service.clearLocation(QStringLiteral("U")));
        EXPECT_EQ(error.kind(), SimulatorError::Kind::commandFailed);
        EXPECT_EQ(error.description(), c.message);
    }

    // A tool that can't be started, whatever its path: the fixed message.
    SimulatorService missing(missingTool());
    EXPECT_FALSE(missing.isXcrunAvailable());
    // A failed start has its own kind, so callers can tell a missing tool from a command that ran
    // and failed.
    const auto error = errorOf(missing.listDevices());
    EXPECT_EQ(error.kind(), SimulatorError::Kind::xcrunMissing);
    EXPECT_EQ(error.description(), QStringLiteral("xcrun is not available. Install Xcode from the App Store, then "
                                                  "run `xcode-select --install`."));
}

TEST(SimulatorService, StopsACommandThatOutlivesItsTimeout) {
    TempFolder folder;
    const auto finished = folder.path(QStringLiteral("finished"));   // written only if the tool ran to its end
    FakeTool xcrun(QStringLiteral("xcrun"), {.sleepSeconds = 30, .extraScript = "touch '" + finished.toUtf8() + "'"});
    // The last argument is the time limit for a command. 300 ms against a sleep of 30 s leaves the
    // tool no chance to finish first.
    SimulatorService service(xcrun.path(), QStringLiteral("/usr/bin/open"), 300ms);
    const auto error = errorOf(service.screenshot(QStringLiteral("U"), QStringLiteral("/tmp/x.png")));
    EXPECT_EQ(error.kind(), SimulatorError::Kind::commandFailed);
    EXPECT_TRUE(error.description().contains(QStringLiteral("didn't finish"))) << error.what();
    EXPECT_FALSE(QFileInfo::exists(finished));   // the error came without waiting for the tool
}

// A tool that floods its output and then hangs: reading stops at the limit
// (the device list's own cap unless the service is given another), the tool
// is stopped and the command fails at once saying why, long before its timeout.
TEST(SimulatorService, StopsReadingAFloodAtTheOutputLimit) {
    // The written amount is always above the limit in force: 1 MB against 64 KB (64 * 1024 bytes),
    // and one byte more than the cap for the default. The opening JSON text the script prints
    // comes on top of that.
    const struct {
        const char *name;
        qint64 limit;           // 0: the service's default
        qint64 written;
        const char *says;
    } cases[] = {
        {"an injected limit", 64 * 1024, 1024 * 1024, "wrote more than 64 KB to its standard output and was stopped."},
        {"the default limit", 0, SimulatorService::maxDeviceListBytes + 1, "wrote more than 16 MB to its standard output and was stopped."},
    };
    // The output begins like a device list and goes on with spaces, which JSON allows, so nothing
    // in it looks wrong before the limit is reached. `exec` puts the sleep in the shell's own
    // process, so stopping the tool stops the sleep as well. The 600 s sleep outlasts the 120 s
    // timeout, so without the limit the command would end with a timeout error.
    for (const auto &c : cases) {
        FakeTool xcrun(QStringLiteral("xcrun"),
                       {.extraScript = R"(printf '{"devices":{"r":[' ; head -c )" + QByteArray::number(c.written) +
                                       R"( /dev/zero | tr '\000' ' '; exec sleep 600)"});
        const SimulatorService service = c.limit > 0 ? SimulatorService(xcrun.path(), QStringLiteral("/usr/bin/open"), 120s, c.limit)
                                                     : SimulatorService(xcrun.path(), QStringLiteral("/usr/bin/open"), 120s);
        const auto error = errorOf(service.listDevices());
        EXPECT_EQ(error.kind(), SimulatorError::Kind::commandFailed) << c.name;
        // Comparing the whole description, tool path included, tells this stop apart from a
        // timeout, which has the same error kind.
        EXPECT_EQ(error.description(), xcrun.path() + u' ' + QLatin1String(c.says)) << c.name;
    }
}

TEST(SimulatorService, BootFailsWhenTheToolRefusesButStillShowsTheSimulator) {
    TempFolder folder;
    FakeTool xcrun(QStringLiteral("xcrun"), {.stderrText = "Invalid device: X1\n", .exitCode = 148});
    FakeTool open(QStringLiteral("open"), {.exitCode = 1});
    SimulatorService service(xcrun.path(), open.path());
    const auto error = errorOf(service.boot(QStringLiteral("X1")));
    // Both tools fail here, and the error reported is the one from simctl. The `open` step still
    // has to run, with the same arguments as after a good boot.
    EXPECT_EQ(error.description(), QStringLiteral("Invalid device: X1"));
    EXPECT_EQ(open.invocations(),
              (QList<QStringList>{{"-a", "Simulator", "--args", "-CurrentDeviceUDID", "X1"}}));

    // A failing or missing second step doesn't fail a good boot.
    FakeTool good(QStringLiteral("xcrun"));
    // The temporary service lives until the end of the full expression, and awaitSync returns
    // within it, so the task never outlives the service it belongs to.
    awaitSync(SimulatorService(good.path(), open.path()).boot(QStringLiteral("X1")));
    awaitSync(SimulatorService(good.path(), missingTool()).boot(QStringLiteral("X1")));
    // Two boots reached simctl, one with an `open` that fails and one with an `open` that can't be
    // started. Neither call threw.
    EXPECT_EQ(good.invocations().size(), 2);
}

TEST(SimulatorService, PushWritesThePayloadToAFreshFileAndRemovesItAfterwards) {
    TempFolder folder;
    const auto seen = folder.path(QStringLiteral("seen.apns"));
    // The letters outside ASCII show that the file is written as UTF-8.
    const QString payload = QStringLiteral(R"({"aps":{"alert":"Grüße — ✓","badge":1}})");
    // Runs once with success and once with failure, because the payload file has to be removed
    // either way. The file is gone by the time push ends, so the fake copies it while it runs:
    // "$5" is the path, after simctl, push, the device and the bundle identifier. The script then
    // appends the file's octal permissions to the copy.
    for (const int exitCode : {0, 64}) {
        FakeTool xcrun(QStringLiteral("xcrun"), {.stderrText = exitCode ? "Invalid JSON payload\n" : "",
                                                 .exitCode = exitCode,
                                                 .extraScript = "cp \"$5\" '" + seen.toUtf8() + "'; stat -c %a \"$5\" >> '" +
                                                                seen.toUtf8() + "'"});
        SimulatorService service(xcrun.path());
        // Without this, the second pass could read the copy left by the first.
        QFile::remove(seen);
        if (exitCode == 0) {
            awaitSync(service.push(QStringLiteral("U"), QStringLiteral("com.example.demo"), payload));
        } else {
            EXPECT_EQ(errorOf(service.push(QStringLiteral("U"), QStringLiteral("com.example.demo"), payload)).description(),
                      QStringLiteral("Invalid JSON payload"));
        }
        ASSERT_EQ(xcrun.invocations().size(), 1);
        const auto arguments = xcrun.invocations().first();
        // Fatal, because the checks below index into the list.
        ASSERT_EQ(arguments.size(), 5);
        EXPECT_EQ(arguments.mid(0, 4), (QStringList{"simctl", "push", "U", "com.example.demo"}));
        const QFileInfo file(arguments[4]);
        EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("tolvaren-push-")));
        EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".apns")));
        // The prefix "tolvaren-push-" takes 14 characters and ".apns" takes 5, which leaves 36 for
        // the part that makes the name unique. The next check requires that part to hold no
        // lower-case letters.
        EXPECT_EQ(file.fileName().size(), 14 + 36 + 5);
        EXPECT_EQ(file.fileName().mid(14, 36), file.fileName().mid(14, 36).toUpper());
        EXPECT_FALSE(file.exists()) << "left behind: " << arguments[4].toStdString();
        QFile copy(seen);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), payload.toUtf8() + "600\n");   // the payload, readable by the user only
    }
}

TEST(SimulatorService, OpenURLNamesTheSchemeNoAppHandles) {
    FakeTool xcrun(QStringLiteral("xcrun"),
                   {.stderrText = "An error was encountered processing the command (domain=NSOSStatusErrorDomain, "
                                  "code=-10814):\nSimulator device failed to open myapp://item.\n",
                    .exitCode = 1});
    // The tool's own text is replaced by advice that names the scheme, taken from the URL up to
    // "://".
    const auto error = errorOf(SimulatorService(xcrun.path()).openURL(QStringLiteral("U"), QStringLiteral("myapp://item")));
    EXPECT_EQ(error.description(),
              QStringLiteral("No app on this simulator handles the \u201Cmyapp://\u201D scheme. Install the app that "
                             "declares this URL scheme (or LSApplicationQueriesSchemes / Universal Link) first, then "
                             "try again. Built-in schemes like https:// always work because Safari handles them."));
    // Text without a scheme separator is used whole as the scheme name.
    EXPECT_TRUE(SimulatorService::urlSchemeMessage(QStringLiteral("noscheme")).contains(u"\u201Cnoscheme://\u201D"));

    FakeTool other(QStringLiteral("xcrun"), {.stderrText = "Invalid device: U\n", .exitCode = 1});
    // This fake also exits with 1, so the advice depends on what the tool wrote and not on its
    // exit code. Other messages pass through unchanged, and a missing tool keeps its own kind.
    EXPECT_EQ(errorOf(SimulatorService(other.path()).openURL(QStringLiteral("U"), QStringLiteral("myapp://x"))).description(),
              QStringLiteral("Invalid device: U"));
    EXPECT_EQ(errorOf(SimulatorService(missingTool()).openURL(QStringLiteral("U"), QStringLiteral("myapp://x"))).kind(),
              SimulatorError::Kind::xcrunMissing);
}

TEST(SimulatorService, ListsInstalledAppsFromThePropertyListOrItsBundleLines) {
    const QString plist = QStringLiteral(R"({
    "com.apple.Bridge" =     {
        ApplicationType = System;
        Bundle = "file:///Library/Developer/CoreSimulator/Bridge.app/";
        CFBundleDisplayName = Watch;
        CFBundleIdentifier = "com.apple.Bridge";
        GroupContainers =         {
            "group.com.apple.bridge" = "file:///data/Containers/Shared/AppGroup/1F/";
        };
        UIDeviceFamily =         (
            1, 2
        );
    };
    "com.example.demo" =     {
        ApplicationType = User;
        CFBundleIdentifier = "com.example.demo";
        Path = "/data/Bundle/Application/Demo.app";
    };
    "com.apple.mobilesafari" =     {
        CFBundleIdentifier = "com.apple.mobilesafari";
    };
}
)");
    // The result is sorted and not in file order: com.example.demo comes second in the input and
    // last here. The nested dictionary and array inside the first entry add no names of their own.
    EXPECT_EQ(SimulatorService::parseAppList(plist),
              (QStringList{"com.apple.Bridge", "com.apple.mobilesafari", "com.example.demo"}));

    // Not a property list: the bundle lines, with or without quoted keys, duplicates kept.
    const QString lines = QStringLiteral("garbage {\n  CFBundleIdentifier = \"com.z.app\";\n"
                                         "  \"CFBundleIdentifier\" = \"com.a.app\";\n"
                                         "  CFBundleIdentifier = \"com.z.app\";\n");
    EXPECT_EQ(SimulatorService::parseAppList(lines), (QStringList{"com.a.app", "com.z.app", "com.z.app"}));
    // Empty text gives an empty list and no error.
    EXPECT_TRUE(SimulatorService::parseAppList(QString()).isEmpty());
    // Deep nesting is refused rather than followed.
    const QString deep = QStringLiteral("{ a = ") + QString(10000, u'(') + QStringLiteral("x") + QString(10000, u')') +
                         QStringLiteral("; }");
    // The text has no CFBundleIdentifier line either, so the fallback to bundle lines finds
    // nothing and the list stays empty.
    EXPECT_TRUE(SimulatorService::parseAppList(deep).isEmpty());

    FakeTool xcrun(QStringLiteral("xcrun"), {.stdoutText = plist.toUtf8()});
    EXPECT_EQ(awaitSync(SimulatorService(xcrun.path()).listApps(QStringLiteral("U"))).size(), 3);
    EXPECT_EQ(xcrun.invocations().first(), (QStringList{"simctl", "listapps", "U"}));
}

TEST(SimulatorService, WritesCoordinatesInTheirShortestFormAndRefusesNonNumbers) {
    // Each value is written with the fewest digits that read back as the same double, so 1/3 needs
    // sixteen. Whole numbers keep a ".0", and small values switch to an exponent between 0.0001
    // and 0.00001.
    const std::pair<double, const char *> cases[] = {
        {0.0, "0.0"}, {37.7749, "37.7749"}, {-122.4194, "-122.4194"}, {51.0, "51.0"},
        {0.00001, "1e-05"}, {0.0001, "0.0001"}, {-90.0, "-90.0"}, {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const auto &[value, text] : cases) EXPECT_EQ(SimulatorService::formatCoordinate(value), QLatin1String(text));

    FakeTool xcrun(QStringLiteral("xcrun"));
    SimulatorService service(xcrun.path());
    // Each bad value is tried as latitude and, negated, as longitude. Negating infinity also
    // covers the negative one, while a negated NaN is still NaN.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(errorOf(service.setLocation(QStringLiteral("U"), bad, 0)).kind(), SimulatorError::Kind::commandFailed);
        EXPECT_EQ(errorOf(service.setLocation(QStringLiteral("U"), 0, -bad)).kind(), SimulatorError::Kind::commandFailed);
    }
    EXPECT_EQ(errorOf(service.setContentSize(QStringLiteral("U"), QStringLiteral("huge"))).kind(),
              SimulatorError::Kind::commandFailed);
    // No invocation was recorded, so the bad coordinates and the unknown content size were refused
    // before the tool was started.
    EXPECT_TRUE(xcrun.invocations().isEmpty());
}

// The fake's script sets its trap before it creates the file, and that order matters: the test
// takes the file's existence as the sign that an interrupt may be sent. With the order reversed,
// an early interrupt could end the shell before it wrote "finished". The sleep is short because a
// shell runs a trap only after its current command ends. "$6" is the movie path, the sixth
// argument.
TEST(SimulatorService, RecordingStopsWithAnInterruptAndTheToolFinishesItsFile) {
    TempFolder folder;
    const auto movie = folder.path(QStringLiteral("Simulator-1.mov"));
    // Like the recorder: writes until interrupted, then completes the file and exits.
    FakeTool xcrun(QStringLiteral("xcrun"),
                   {.extraScript = "trap 'echo finished >> \"$6\"; exit 0' INT\necho started > \"$6\"\n"
                                   "while :; do sleep 0.05; done"});
    SimulatorService service(xcrun.path());

    auto recording = service.startRecording(QStringLiteral("U"), movie);
    ASSERT_TRUE(recording);
    EXPECT_TRUE(recording->isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(movie); }, patientMs));
    // True means this call stopped a running recorder. The second call below gets false because
    // nothing is left to stop.
    EXPECT_TRUE(awaitSync(recording->stop()));
    EXPECT_FALSE(recording->isRunning());
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The "finished" line is written only by the interrupt trap, so its presence shows that the
    // tool was interrupted and allowed to complete, not killed.
    EXPECT_EQ(file.readAll(), QByteArray("started\nfinished\n"));
    EXPECT_EQ(xcrun.invocations().first(),
              (QStringList{"simctl", "io", "U", "recordVideo", "--codec=h264", movie}));
    // Stopping again sends nothing.
    EXPECT_FALSE(awaitSync(recording->stop()));

    // Closing the screen with a recording running interrupts it too.
    const auto second = folder.path(QStringLiteral("second.mov"));
    auto running = service.startRecording(QStringLiteral("U"), second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(second); }, patientMs));
    // Destroying the handle has to wait for the tool to exit. The file is read right afterwards,
    // with no event loop in between, and must already hold the "finished" line.
    running.reset();
    QFile secondFile(second);
    ASSERT_TRUE(secondFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(secondFile.readAll(), QByteArray("started\nfinished\n"));

    // startRecording isn't a coroutine and throws straight from the call, so a plain try block
    // takes the place of errorOf.
    try {
        SimulatorService(missingTool()).startRecording(QStringLiteral("U"), movie);
        ADD_FAILURE() << "a recorder that can't start was handed out";
    } catch (const SimulatorError &error) {
        EXPECT_EQ(error.kind(), SimulatorError::Kind::xcrunMissing);
    }
}
