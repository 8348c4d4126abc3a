// The Status bar, Location, Appearance, Language and Capture tabs of the
// Simulator Tools screen model, against the fake simctl.
#include "simulator/SimulatorCompanionModel.h"

#include "FakeSimctl.h"

#include "support/AwaitSync.h"
#include "support/DefaultLocale.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A model whose simulator "U0" (booted) is selected.
struct Screen {
    // One booted device in the fake's list; the tests below expect it under the identifier "U0".
    FakeSimctl simctl{deviceJson({{"iPhone 16 Pro", "Booted"}})};
    std::unique_ptr<SimulatorCompanionModel> model;

    // The timeout is a parameter so that a test can shorten it; the last test uses 2 s. The path
    // given for open doesn't exist, so no real program can be started through it.
    explicit Screen(std::chrono::milliseconds timeout = SimulatorService::defaultTimeout) {
        model = std::make_unique<SimulatorCompanionModel>(
            SimulatorService(simctl.tool.path(), QStringLiteral("/nonexistent/open"), timeout));
        // The refresh is what selects the device, and it costs two runs of the tool (the device
        // list and the apps). A new Screen therefore starts with runs() == 2, which is why later
        // tests compare against a count they took themselves.
        awaitSync(model->refreshDevices());
    }
    // With no runs yet the index is -1, and QList::value() answers that with an empty list where
    // operator[] would assert. A test then fails on the comparison instead of aborting.
    QStringList last() const { return simctl.tool.invocations().value(simctl.tool.invocations().size() - 1); }
    qsizetype runs() const { return simctl.tool.invocations().size(); }
    // Also demands that no command is running, so call it only after the action was awaited or
    // waitUntil() has seen the model become idle.
    void expectStatus(const QString &text, bool isError) const {
        EXPECT_EQ(model->status, text);
        EXPECT_EQ(model->statusIsError, isError);
        EXPECT_FALSE(model->isWorking());
    }
};

// Keeps the event loop turning while it polls, which the model's tasks need to make progress.
// Returns as soon as the condition holds and gives false once patientMs is over, so callers wrap
// it in ASSERT_TRUE.
bool waitUntil(const std::function<bool()> &condition) {
    return QTest::qWaitFor(condition, patientMs);
}

}

// The model is never refreshed here, so no simulator is selected. Each action has to return
// without running the tool and without leaving a message.
TEST(SimulatorTabs, EveryActionWaitsForASimulator) {
    FakeSimctl simctl;
    SimulatorCompanionModel model{SimulatorService(simctl.tool.path())};
    // The lambdas hold the model by reference and create their task when called, so the loop below
    // runs the actions one after another rather than all at once.
    const std::function<QCoro::Task<>()> actions[] = {
        [&] { return model.applyStatusBarOverrides(); }, [&] { return model.clearStatusBarOverrides(); },
        [&] { return model.applyLocation(); },           [&] { return model.clearLocation(); },
        [&] { return model.applyDarkMode(true); },       [&] { return model.applyContentSize("UICTContentSizeCategoryXS"); },
        [&] { return model.applyIncreaseContrast(true); }, [&] { return model.applyReduceMotion(true); },
        [&] { return model.applyLanguageAndLocale(); },  [&] { return model.takeScreenshot("/tmp/x.png"); },
    };
    for (const auto &action : actions) awaitSync(action());
    // These two calls return no task to wait for. settleEvents() gives a command they might have
    // started the chance to reach the log before the log is checked for being empty.
    model.setDark(true);
    model.startRecording(QStringLiteral("/tmp/never.mov"));
    settleEvents();
    EXPECT_TRUE(simctl.tool.invocations().isEmpty());
    EXPECT_TRUE(model.dark);   // the control keeps its new value
    EXPECT_TRUE(model.status.isEmpty());
    EXPECT_FALSE(model.isRecording());
    EXPECT_FALSE(model.videoURL.has_value());
}

// Follows the argument list through full, shortened and blank values. The four leading words plus
// six option pairs make 16 arguments; leaving the operator out takes one pair away and gives 14.
TEST(SimulatorTabs, StatusBarOverridesSendTheTabsValues) {
    Screen screen;
    auto &model = *screen.model;
    awaitSync(model.applyStatusBarOverrides());
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "status_bar", "U0", "override", "--time", "9:41", "--batteryState",
                                          "charged", "--batteryLevel", "100", "--cellularBars", "4", "--wifiBars", "3",
                                          "--operatorName", "Tolvaren"}));
    screen.expectStatus(QStringLiteral("Status bar overrides applied"), false);

    // No operator: 14 arguments; an empty time is sent as it is.
    model.sbOperator.clear();
    model.sbTime.clear();
    // Zero is a value of its own, not "unset": level 0 and 0 Wi-Fi bars must still be sent with
    // their options.
    model.sbBatteryLevel = 0;
    model.sbBatteryState = QStringLiteral("discharging");
    model.sbWifiBars = 0;
    awaitSync(model.applyStatusBarOverrides());
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "status_bar", "U0", "override", "--time", "", "--batteryState",
                                          "discharging", "--batteryLevel", "0", "--cellularBars", "4", "--wifiBars", "0"}));
    // Only an empty operator drops the option. Two spaces aren't trimmed, so the pair is back and
    // the count is 16 again.
    model.sbOperator = QStringLiteral("  ");
    awaitSync(model.applyStatusBarOverrides());
    EXPECT_EQ(screen.last().size(), 16);
    EXPECT_EQ(screen.last().last(), QStringLiteral("  "));

    awaitSync(model.clearStatusBarOverrides());
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "status_bar", "U0", "clear"}));
    screen.expectStatus(QStringLiteral("Status bar overrides cleared"), false);
    EXPECT_EQ(model.sbOperator, QStringLiteral("  "));   // clearing leaves the controls alone

    // The preset restores all six values and runs nothing.
    const auto runs = screen.runs();
    model.applyAppleStylePreset();
    EXPECT_EQ(model.sbTime, QStringLiteral("9:41"));
    EXPECT_EQ(model.sbBatteryLevel, 100);
    EXPECT_EQ(model.sbBatteryState, QStringLiteral("charged"));
    EXPECT_EQ(model.sbWifiBars, 3);
    EXPECT_EQ(model.sbCellularBars, 4);
    EXPECT_EQ(model.sbOperator, QStringLiteral("Tolvaren"));
    EXPECT_EQ(screen.runs(), runs);
    screen.expectStatus(QStringLiteral("Status bar overrides cleared"), false);

    // A value the tool refuses comes back as its own words, nothing before them.
    model.sbBatteryState = QStringLiteral("full");
    // The fake refuses "full", and its text has to arrive in the status row unchanged, marked as
    // an error.
    awaitSync(model.applyStatusBarOverrides());
    screen.expectStatus(QStringLiteral("Invalid battery state: full"), true);
}

TEST(SimulatorTabs, LocationPresetsFillTheFieldsAndSetSendsTheTypedNumbers) {
    Screen screen;
    auto &model = *screen.model;
    using Preset = SimulatorCompanionModel::LocationPreset;
    model.setLocationPreset(Preset::tokyo);
    EXPECT_EQ(std::pair(model.lat, model.lon), std::pair(QStringLiteral("35.6762"), QStringLiteral("139.6503")));
    // Choosing custom keeps the numbers of the preset before it, so the user can start editing
    // from there.
    model.setLocationPreset(Preset::custom);
    EXPECT_EQ(std::pair(model.lat, model.lon), std::pair(QStringLiteral("35.6762"), QStringLiteral("139.6503")));
    model.setLocationPreset(Preset::sydney);
    EXPECT_EQ(std::pair(model.lat, model.lon), std::pair(QStringLiteral("-33.8688"), QStringLiteral("151.2093")));
    model.setLocationPreset(Preset::newYork);
    EXPECT_EQ(model.lon, QStringLiteral("-74.006"));
    model.lat = QStringLiteral("1");
    model.setLocationPreset(Preset::newYork);   // the selection didn't change: the edit stays
    EXPECT_EQ(model.lat, QStringLiteral("1"));
    EXPECT_EQ(screen.runs(), 2);                // the first refresh's list and apps only

    // The text is parsed and written out again instead of being passed on: "40" becomes 40.0 and
    // "1e1" becomes 10.0. The tool gets the pair without a space after the comma, the status row
    // shows it with one.
    model.lat = QStringLiteral("40");
    model.lon = QStringLiteral("1e1");
    awaitSync(model.applyLocation());
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "location", "U0", "set", "40.0,10.0"}));
    screen.expectStatus(QStringLiteral("Location set to 40.0, 10.0"), false);

    // As the user's region writes it.
    model.lat = QStringLiteral("37,7749");
    // The lone comma is read as the decimal mark, giving 37.7749; the longitude is still "1e1".
    // This is the second set command, so the count goes from 2 to 4.
    awaitSync(model.applyLocation());
    screen.expectStatus(QStringLiteral("Location set to 37.7749, 10.0"), false);
    EXPECT_EQ(screen.runs(), 4);

    // Text that isn't one number: nothing runs, and the status row says why.
    for (const char *bad : {"", "inf", "-nan", "1e999", "0x10", "37,77,49"}) {
        // The list covers empty text, infinity, NaN, a number too large for a double, hexadecimal
        // and two decimal marks. The run count after the loop covers all six; the status check
        // sees only the message of the last one.
        model.lat = QString::fromLatin1(bad);
        awaitSync(model.applyLocation());
    }
    EXPECT_EQ(screen.runs(), 4);
    screen.expectStatus(QStringLiteral("Latitude: \u201C" "37,77,49\u201D isn't a number."), true);
    // The latitude has to be valid again, or its own message could hide the one for the longitude.
    // "1.234,5" is refused because it has two different marks.
    model.lat = QStringLiteral("40");
    model.lon = QStringLiteral("1.234,5");
    awaitSync(model.applyLocation());
    screen.expectStatus(QStringLiteral("Longitude: \u201C" "1.234,5\u201D isn't a number."), true);
    model.lon = QStringLiteral("1e1");

    // Clearing works on the simulator only; the typed longitude must survive it.
    awaitSync(model.clearLocation());
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "location", "U0", "clear"}));
    screen.expectStatus(QStringLiteral("Location cleared"), false);
    EXPECT_EQ(model.lon, QStringLiteral("1e1"));
}

// Runs the parser alone, without a model or the tool. An expected nullopt means that the text must
// be refused, not read in part: "1.2.3" may not become 1.2.
TEST(SimulatorTabs, ReadsACoordinateInTheToolsFormOrAsTheRegionWritesIt) {
    // -0.0 and 0.0 compare equal, so the "-0" case proves that the text is accepted but not that
    // the sign is kept. The space and newline cases show that blanks around the number are
    // ignored, while "1 234" with a blank inside is refused.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"37.7749", 37.7749}, {"-122.4194", -122.4194}, {"+5", 5.0}, {"1e1", 10.0}, {"-0", -0.0}, {".5", 0.5},
        // Three digits after a lone mark are a fraction too: a coordinate has no groups.
        {"-74.006", -74.006}, {"37,77", 37.77}, {"51,507", 51.507}, {" 1", 1.0}, {"1 ", 1.0}, {"1\n", 1.0},
        {"", std::nullopt}, {"+", std::nullopt}, {"+-5", std::nullopt}, {"++5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1,234.5", std::nullopt}, {"1 234", std::nullopt},
        {"infinity", std::nullopt}, {"1e400", std::nullopt}, {"0x1p3", std::nullopt}, {"1.2.3", std::nullopt},
    };
    // The two regions swap the roles of point and comma. Every text must give the same result in
    // both, so "37.7749" can't turn into 377749 where the point is the group mark.
    for (const char *region : {"en_US", "de_DE"}) {
        const DefaultLocale locale(region);
        for (const auto &[text, value] : cases) {
            EXPECT_EQ(SimulatorCompanionModel::parseCoordinate(QString::fromUtf8(text)).value, value) << region << " " << text;
        }
    }
}

// The setters start their commands themselves and return nothing to await, so this test polls the
// model's state where the others use awaitSync().
TEST(SimulatorTabs, AppearanceControlsSendTheirCommandWhenTheirValueChanges) {
    Screen screen;
    auto &model = *screen.model;
    model.setContentSize(QStringLiteral("UICTContentSizeCategoryAccessibilityXXXL"));
    // The status is empty until the first command has ended, so asking for a text as well keeps
    // the wait from ending before the command has reported.
    ASSERT_TRUE(waitUntil([&] { return !model.isWorking() && !model.status.isEmpty(); }));
    // The category name of the control is translated into the word the tool takes:
    // AccessibilityXXXL becomes accessibility-extra-extra-extra-large.
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "ui", "U0", "content_size", "accessibility-extra-extra-extra-large"}));
    screen.expectStatus(QStringLiteral("Dynamic Type updated"), false);

    const auto runs = screen.runs();
    // All three setters get the value the model already holds. settleEvents() then lets a command
    // started by mistake show up in the count.
    model.setContentSize(QStringLiteral("UICTContentSizeCategoryAccessibilityXXXL"));   // unchanged: nothing
    model.setDark(false);
    model.setIncreaseContrast(false);
    settleEvents();
    EXPECT_EQ(screen.runs(), runs);

    // On then off: two commands side by side, each in its own task; the one that ends last has the word.
    model.setReduceMotion(true);
    model.setReduceMotion(false);
    // Waits for both runs to be logged and for both to have ended, since either one alone could be
    // true too early.
    ASSERT_TRUE(waitUntil([&] { return screen.runs() == runs + 2 && !model.isWorking(); }));
    // The two processes may log in either order. Their last arguments are therefore sorted before
    // the comparison, and both status texts are accepted below.
    const auto all = screen.simctl.tool.invocations().mid(runs);
    QStringList values{all[0].last(), all[1].last()};
    values.sort();
    EXPECT_EQ(values, (QStringList{"0", "1"}));
    // mid(1, 7) leaves out "simctl" in front and the differing value at the end, so it holds for
    // whichever command came first.
    EXPECT_EQ(all[0].mid(1, 7), (QStringList{"spawn", "U0", "defaults", "write", "com.apple.Accessibility",
                                             "ReduceMotionEnabled", "-int"}));
    EXPECT_TRUE(model.status == u"Reduce Motion: off" || model.status == u"Reduce Motion: on") << model.status.toStdString();
    // The control follows the last call of the setter, whichever command ended last.
    EXPECT_FALSE(model.reduceMotion);

    // Called directly, the action sends its command even though the value is unchanged; the
    // comparison with the old value sits in setDark(), which ran nothing for false above.
    awaitSync(model.applyDarkMode(false));
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "ui", "U0", "appearance", "light"}));
    screen.expectStatus(QStringLiteral("Appearance: Light"), false);

    // Makes the fake's ui command fail with this text from now on. The line end doesn't reach the
    // status row.
    screen.simctl.write("fail-ui", "Unable to set increase contrast\n");
    model.setIncreaseContrast(true);
    // The status before this was not an error, so statusIsError can only come from the new
    // command.
    ASSERT_TRUE(waitUntil([&] { return !model.isWorking() && model.statusIsError; }));
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "ui", "U0", "increase_contrast", "enabled"}));
    screen.expectStatus(QStringLiteral("Unable to set increase contrast"), true);
    EXPECT_TRUE(model.increaseContrast);   // the control isn't set back
}

// Two writes belong together here: the language goes first, and the locale is sent only if that
// succeeded.
TEST(SimulatorTabs, LanguageThenLocaleAndTheFirstFailureStopsThem) {
    Screen screen;
    auto &model = *screen.model;
    const auto &presets = SimulatorCompanionModel::languagePresets();
    // An ASSERT, because a shorter list would make presets[4] below read past its end.
    ASSERT_EQ(presets.size(), 6);
    EXPECT_EQ(presets[4].chip, QStringLiteral("ZH-CN"));
    // Filling only sets the two fields; the commands go out with the apply call after it.
    model.fillLanguagePreset(presets[4].language, presets[4].locale);
    awaitSync(model.applyLanguageAndLocale());
    const auto all = screen.simctl.tool.invocations();
    // The languages are written as an array and the locale as a single string, hence the different
    // type options. Only the last two runs are compared, as the refresh logged its own before
    // them.
    EXPECT_EQ(all.mid(all.size() - 2),
              (QList<QStringList>{{"simctl", "spawn", "U0", "defaults", "write", "NSGlobalDomain", "AppleLanguages",
                                   "-array", "zh-Hans"},
                                  {"simctl", "spawn", "U0", "defaults", "write", "NSGlobalDomain", "AppleLocale",
                                   "-string", "zh_CN"}}));
    screen.expectStatus(QStringLiteral("Language set to zh-Hans, locale zh_CN"), false);

    // Typed codes go as they are; a code the tool refuses stops before the locale.
    model.languageCode = QStringLiteral("\"de\"");
    const auto runs = screen.runs();
    // Just one more run: the language write was refused, so the locale write never started. The
    // quotes are part of the typed code and are passed on with it.
    awaitSync(model.applyLanguageAndLocale());
    EXPECT_EQ(screen.runs(), runs + 1);
    screen.expectStatus(QStringLiteral("Quotes or commas stay in the value: \"de\""), true);

    model.languageCode = QStringLiteral(" ar ");
    model.localeCode.clear();
    // Every spawn command fails from here on. The empty locale doesn't hold the language write
    // back: it still runs, with the blanks around "ar" kept, and its failure is what gets
    // reported.
    screen.simctl.write("fail-spawn", "defaults write failed\n");
    awaitSync(model.applyLanguageAndLocale());
    EXPECT_EQ(screen.runs(), runs + 2);
    EXPECT_EQ(screen.last().last(), QStringLiteral(" ar "));
    screen.expectStatus(QStringLiteral("defaults write failed"), true);
}

// The paths come from the caller, and the status row shows only the file name, here home.png out
// of the full path.
TEST(SimulatorTabs, ScreenshotAndRecordingWriteWhereTheUserChose) {
    Screen screen;
    auto &model = *screen.model;
    TempFolder folder;
    const auto shot = folder.path(QStringLiteral("home.png"));
    awaitSync(model.takeScreenshot(shot));
    EXPECT_EQ(screen.last(), (QStringList{"simctl", "io", "U0", "screenshot", "--type=png", shot}));
    screen.expectStatus(QStringLiteral("Screenshot saved to home.png"), false);
    EXPECT_TRUE(QFileInfo(shot).size() > 0);

    const auto movie = folder.path(QStringLiteral("Simulator-1.mov"));
    // Returns at once while the recorder goes on running. A recording doesn't count as work in
    // progress, so isWorking() stays false and the other controls can be used meanwhile.
    model.startRecording(movie);
    ASSERT_TRUE(model.isRecording());
    EXPECT_EQ(model.videoURL, movie);
    EXPECT_EQ(model.status, QStringLiteral("Recording\u2026"));
    EXPECT_FALSE(model.isWorking());
    // The file shows that the recorder is up. Stopping it earlier could interrupt it before it has
    // written its first line.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(movie); }));

    // A screenshot during the recording: its message replaces "Recording…", the recording goes on.
    awaitSync(model.takeScreenshot(shot));
    EXPECT_TRUE(model.isRecording());

    // The task ends only when the recorder has ended, so the file can be read right after it
    // without another wait.
    awaitSync(model.stopRecording());
    EXPECT_FALSE(model.isRecording());
    EXPECT_EQ(model.videoURL, movie);
    screen.expectStatus(QStringLiteral("Recording saved."), false);
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("started\nfinished\n"));   // finished on SIGINT
    // The second screenshot was logged after the recorder started, so the recording is the last
    // entry but one.
    EXPECT_EQ(screen.simctl.tool.invocations()[screen.runs() - 2],
              (QStringList{"simctl", "io", "U0", "recordVideo", "--codec=h264", movie}));

    // The number goes into the name as it is, followed by the extension.
    EXPECT_EQ(SimulatorCompanionModel::proposedFileName(QStringLiteral("mov"), 1765650000),
              QStringLiteral("Simulator-1765650000.mov"));
}

// Covers the three ways a recording can go without an ordinary stop: the recorder exits first, the
// model is destroyed, or the recorder can't be started.
TEST(SimulatorTabs, ARecordingIsFinishedWhenItEndsByItselfOrTheScreenCloses) {
    TempFolder folder;
    // A recorder that stops on its own: stopping sends nothing and still reports the file.
    {
        Screen screen;
        const auto pidFile = folder.path(QStringLiteral("recorder.pid"));
        // $6 is the movie path, the sixth argument of the recordVideo command, and $$ is the
        // process id of the script. It's set after Screen was built, so the first refresh still
        // got the fake's normal answers.
        screen.simctl.tool.setBehaviour({.extraScript = "echo short > \"$6\"; echo $$ > '" + pidFile.toUtf8() + "'"});
        const auto movie = folder.path(QStringLiteral("short.mov"));
        screen.model->startRecording(movie);
        const auto recorderGone = [&] {
            QFile file(pidFile);
            // The file may be missing, or created but still empty, when this is polled. Both give
            // 0, and the wait goes on instead of asking about a wrong process.
            const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
            return QFileInfo::exists(movie) && pid > 0 && isProcessGone(pid);
        };
        ASSERT_TRUE(waitUntil(recorderGone));
        // By now the process is certainly gone, so there is nothing left to interrupt; the call
        // must neither hang nor report an error.
        awaitSync(screen.model->stopRecording());
        screen.expectStatus(QStringLiteral("Recording saved."), false);
    }
    // The screen closes while recording: the recorder is interrupted and finishes its file.
    const auto movie = folder.path(QStringLiteral("closing.mov"));
    {
        Screen screen;
        screen.model->startRecording(movie);
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(movie); }));
        // Destroys the model in the middle of a recording. The file is read after the block with
        // no further wait, so the recorder must have finished by the time the Screen is gone.
        screen.model.reset();
    }
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("started\nfinished\n"));

    // A recorder that can't be started: the reason, and the last file stays shown.
    SimulatorCompanionModel broken{SimulatorService(QStringLiteral("/nonexistent/xcrun"))};
    // Set by hand, because a refresh can't find a device without the tool, and with nothing
    // selected startRecording() would return before trying to start anything.
    broken.selectedUDID = QStringLiteral("U0");
    broken.videoURL = QStringLiteral("/tmp/earlier.mov");
    broken.startRecording(folder.path(QStringLiteral("never.mov")));
    EXPECT_FALSE(broken.isRecording());
    // The new path may replace the old one only once a recorder has really started.
    EXPECT_EQ(broken.videoURL, QStringLiteral("/tmp/earlier.mov"));
    EXPECT_TRUE(broken.statusIsError);
    EXPECT_TRUE(broken.status.startsWith(QStringLiteral("xcrun is not available.")));
}

// Overlaps two commands to show that the busy state counts all of them and isn't cleared by the
// first that ends.
TEST(SimulatorTabs, TheBusyStateLastsUntilEveryCommandHasEndedAndATimeoutSaysSo) {
    Screen screen(2s);   // long enough for the quick command on a busy machine
    auto &model = *screen.model;
    // The first command returns at once, the second hangs until the timeout stops it.
    screen.simctl.tool.setBehaviour({.extraScript = "[ \"$2\" = location ] && sleep 30; exit 0"});
    // A QCoro task begins to run when it is created, so both commands are under way before either
    // is awaited, and isWorking() is already true.
    auto hanging = model.clearLocation();
    auto quick = model.clearStatusBarOverrides();
    EXPECT_TRUE(model.isWorking());
    // Tasks can't be copied, so each is moved into the wait.
    awaitSync(std::move(quick));
    EXPECT_TRUE(model.isWorking());   // one command still runs
    EXPECT_EQ(model.status, QStringLiteral("Status bar overrides cleared"));
    awaitSync(std::move(hanging));
    EXPECT_FALSE(model.isWorking());
    EXPECT_TRUE(model.statusIsError);
    // The 2 s in the text is the timeout this Screen was built with; changing one means changing
    // the other.
    EXPECT_TRUE(model.status.contains(QStringLiteral("didn't finish within 2 s and was stopped"))) << model.status.toStdString();
}
