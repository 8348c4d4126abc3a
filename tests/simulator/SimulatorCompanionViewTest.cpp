// Renders the Simulator Tools screen with a fake device list and without the
// tool. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "simulator/SimulatorCompanionModel.h"
#include "simulator/views/SimulatorCompanionView.h"

#include "FakeSimctl.h"

#include "support/AppPickerChecks.h"
#include "support/FakeTool.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The fixed size gives these pictures the same layout on each run.
QImage capture(QWidget &widget, const QString &name) {
    widget.resize(1100, 760);
    return Screenshot::capture(widget, name);
}

// Collects what a user could read. isVisibleTo asks whether a label would show if root were shown,
// so labels on a hidden tab drop out even when the window itself isn't on screen.
QStringList visibleTexts(const QWidget &root) {
    QStringList texts;
    for (const auto *label : root.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

// Finds a button by its accessible name or its text and returns the first match, or nullptr.
// Hidden buttons are found too, so a caller who cares about that has to check isVisible itself.
QAbstractButton *button(const QWidget &root, const QString &accessibleName) {
    for (auto *candidate : root.findChildren<QAbstractButton *>()) {
        if (candidate->accessibleName() == accessibleName || candidate->text() == accessibleName) return candidate;
    }
    return nullptr;
}

// Events keep being processed during the wait, which lets the commands started by the view finish.
// It returns as soon as the condition holds, and false when the time runs out.
bool waitFor(const std::function<bool()> &condition) {
    return QTest::qWaitFor(condition, patientMs);
}

}

TEST(SimulatorCompanionView, ShowsTheSimulatorsBootedFirstAndEnablesTheirActions) {
    FakeTool xcrun(QStringLiteral("xcrun"),
                   {.stdoutText = R"json({"devices":{
                       "com.apple.CoreSimulator.SimRuntime.iOS-18-2":[
                         {"udid":"A","name":"iPhone 16 Pro","state":"Booted","isAvailable":true},
                         {"udid":"B","name":"iPad Air 11-inch (M2)","state":"Shutdown","isAvailable":true}],
                       "com.apple.CoreSimulator.SimRuntime.iOS-17-5":[
                         {"udid":"C","name":"iPhone 15","state":"Shutdown","isAvailable":true}]}})json"});
    SimulatorCompanionView view{SimulatorService(xcrun.path())};
    capture(view, QStringLiteral("simulator-before-load"));
    // The test never asks for a refresh: the view loads the list by itself.
    ASSERT_TRUE(waitFor([&] { return view.model()->devices.size() == 3; }));
    settleEvents();
    const auto image = capture(view, QStringLiteral("simulator-devices"));
    EXPECT_FALSE(image.isNull());

    const auto texts = visibleTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("BOOTED")));
    EXPECT_TRUE(texts.contains(QStringLiteral("SHUTDOWN")));
    EXPECT_TRUE(texts.contains(QStringLiteral("iOS-17-5")));
    EXPECT_FALSE(texts.contains(QStringLiteral("No simulators found")));
    // Booted devices have no boot button; the others do.
    EXPECT_EQ(button(view, QStringLiteral("Boot iPhone 16 Pro")), nullptr);
    EXPECT_NE(button(view, QStringLiteral("Boot iPhone 15")), nullptr);

    // The first booted device is selected: the deep link opens, the push waits for a target.
    auto *open = button(view, QStringLiteral("Open in simulator"));
    auto *send = button(view, QStringLiteral("Send push"));
    ASSERT_TRUE(open && send);
    EXPECT_EQ(view.model()->selectedUDID, QStringLiteral("A"));
    EXPECT_TRUE(open->isEnabled());
    // A device alone isn't enough for a push; it also needs the bundle it is meant for, which is
    // still empty.
    EXPECT_FALSE(send->isEnabled());
    view.model()->bundleID = QStringLiteral("com.example.demo");
    // Assigning a plain field tells nobody. touch() makes the view look at the model again, and
    // the button follows at once, without a wait.
    view.model()->touch();
    EXPECT_TRUE(send->isEnabled());
}

TEST(SimulatorCompanionView, SaysPlainlyWhenTheToolIsMissing) {
    SimulatorCompanionView view{SimulatorService(QStringLiteral("/nonexistent/tolvaren-test/xcrun"))};
    capture(view, QStringLiteral("simulator-missing"));
    // A status text is the sign that the load has ended, here by failing.
    ASSERT_TRUE(waitFor([&] { return !view.model()->status.isEmpty(); }));
    capture(view, QStringLiteral("simulator-missing-status"));
    const auto texts = visibleTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("No simulators found")));
    // The text the view returns must also be on the screen, hence the second check against the
    // visible labels.
    EXPECT_TRUE(view.emptyStateText().startsWith(QStringLiteral("xcrun doesn't exist on this computer.")));
    EXPECT_TRUE(texts.contains(view.emptyStateText()));
    EXPECT_TRUE(view.model()->statusIsError);
    EXPECT_FALSE(button(view, QStringLiteral("Open in simulator"))->isEnabled());
}

TEST(SimulatorCompanionView, EachTabShowsItsControlsAndTheStatusRowKeepsTwoLines) {
    QList<std::pair<QString, QString>> devices{{"iPhone 16 Pro", "Booted"}, {"iPad Pro 13-inch (M4)", "Booted"}};
    // Ten shut down devices, two more than the column shows. With the two booted ones the model
    // holds 12.
    for (int i = 0; i < 10; ++i) devices.append({QStringLiteral("iPhone SE (%1rd generation)").arg(i), "Shutdown"});
    FakeSimctl simctl(deviceJson(devices));
    TempFolder folder;
    SimulatorCompanionView view{SimulatorService(simctl.tool.path())};
    QStringList proposed;
    // Takes the place of the file dialog, which would wait for a user. It notes the proposed name
    // but answers with its own: "capture.png" for a picture, "capture.mov" for a video.
    view.setSavePathChooser([&](const QString &name, const QString &suffix) {
        proposed << name;
        return folder.path(QStringLiteral("capture.") + suffix);
    });
    auto &model = *view.model();
    view.resize(1180, 820);
    Screenshot::capture(view, QStringLiteral("simulator-push"));
    // Waiting for the app as well as the devices makes sure that listapps has been logged.
    // Otherwise it could turn up later and upset the count of invocations taken below.
    ASSERT_TRUE(waitFor([&] { return model.devices.size() == 12 && model.installedApps.size() == 1; }));

    // Booted rows, then the first eight others.
    const auto rows = visibleTexts(view);
    // Numbers 0 to 7 are the first eight, so 7 is the last row shown and 8 is cut.
    EXPECT_TRUE(rows.contains(QStringLiteral("iPhone SE (7rd generation)")));
    EXPECT_FALSE(rows.contains(QStringLiteral("iPhone SE (8rd generation)")));

    // Switches to a tab by clicking its button and returns the texts visible afterwards. A missing
    // tab is reported, but the test goes on.
    const auto show = [&](const QString &tab) {
        // The leading :: is needed, because the plain name would mean the variable being declared
        // here.
        auto *button = ::button(view, tab);
        EXPECT_NE(button, nullptr) << tab.toStdString();
        if (button) button->click();
        return visibleTexts(view);
    };
    auto texts = show(QStringLiteral("Deep link"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Open URL / deep link")));
    // A preset fills the field without opening anything.
    const auto before = simctl.tool.invocations().size();
    button(view, QStringLiteral("Maps"))->click();
    QLineEdit *url = nullptr;
    for (auto *field : view.findChildren<QLineEdit *>()) {
        // Tells the link field from the other line edits by the end of its placeholder, and passes
        // over fields on hidden tabs.
        if (field->isVisibleTo(&view) && field->placeholderText().endsWith(u" or myapp://path")) url = field;
    }
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->text(), QStringLiteral("maps://?q=Apple+Park"));
    // The count is unchanged, so the click on the preset ran no command.
    EXPECT_EQ(simctl.tool.invocations().size(), before);
    Screenshot::capture(view, QStringLiteral("simulator-deep-link"));

    texts = show(QStringLiteral("Status bar"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Status bar overrides")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Battery: 100%")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Wi-Fi bars: 3")));
    // The sliders are taken by position, the battery's first. A new slider or another order in the
    // view has to be followed here.
    auto sliders = view.findChildren<QSlider *>();
    ASSERT_EQ(sliders.size(), 3);
    // Step 3 stands for 3 × 5 = 15 percent in the model and in the label.
    sliders[0]->setValue(3);   // the battery slider moves in fives
    EXPECT_EQ(model.sbBatteryLevel, 15);
    EXPECT_TRUE(visibleTexts(view).contains(QStringLiteral("Battery: 15%")));
    button(view, QStringLiteral("Apply overrides"))->click();
    ASSERT_TRUE(waitFor([&] { return model.status == u"Status bar overrides applied"; }));
    // Skips eight arguments: simctl, status_bar, the device and override, then two options with
    // their values. Index 8 is the battery option and 9 its value.
    EXPECT_EQ(simctl.tool.invocations().last().mid(8, 2), (QStringList{"--batteryLevel", "15"}));
    Screenshot::capture(view, QStringLiteral("simulator-status-bar"));

    texts = show(QStringLiteral("Location"));
    EXPECT_TRUE(texts.contains(QStringLiteral("GPS location")));
    QComboBox *preset = nullptr;
    for (auto *combo : view.findChildren<QComboBox *>()) {
        // The combo box has no name to go by, so it is known by its first entry.
        if (combo->itemText(0) == u"San Francisco") preset = combo;
    }
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(preset->isVisibleTo(&view));
    EXPECT_EQ(preset->currentText(), QStringLiteral("San Francisco"));
    preset->setCurrentIndex(3);
    // setCurrentIndex doesn't emit activated, which Qt keeps for a choice made by the user. The
    // test sends it by hand, so that the view copies the coordinates into the model.
    emit preset->activated(3);
    EXPECT_EQ(model.lat, QStringLiteral("35.6762"));
    Screenshot::capture(view, QStringLiteral("simulator-location"));

    texts = show(QStringLiteral("Appearance & A11y"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Appearance & accessibility")));
    QCheckBox *dark = nullptr;
    for (auto *box : view.findChildren<QCheckBox *>()) {
        if (box->text() == u"Dark mode") dark = box;
    }
    ASSERT_NE(dark, nullptr);
    dark->click();
    ASSERT_TRUE(waitFor([&] { return model.status == u"Appearance: Dark"; }));
    // Both devices are booted, so the expected device is taken from the model instead of being
    // written out here.
    EXPECT_EQ(simctl.tool.invocations().last(), (QStringList{"simctl", "ui", *model.selectedUDID, "appearance", "dark"}));
    Screenshot::capture(view, QStringLiteral("simulator-appearance"));

    texts = show(QStringLiteral("Language"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Language & locale")));
    button(view, QStringLiteral("FR-FR"))->click();
    // The button is labelled with a hyphen, the locale code has an underscore.
    EXPECT_EQ(model.localeCode, QStringLiteral("fr_FR"));
    Screenshot::capture(view, QStringLiteral("simulator-language"));

    texts = show(QStringLiteral("Capture"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Screenshots & video")));
    button(view, QStringLiteral("Take screenshot"))->click();
    // The status names the file the chooser returned, not the name proposed to it.
    ASSERT_TRUE(waitFor([&] { return model.status == u"Screenshot saved to capture.png"; }));
    ASSERT_FALSE(proposed.isEmpty());
    EXPECT_TRUE(proposed.first().startsWith(QStringLiteral("Simulator-")) && proposed.first().endsWith(u".png"));
    button(view, QStringLiteral("Start recording"))->click();
    // The recording state holds right after the click, before the tool has had time to write
    // anything.
    ASSERT_TRUE(model.isRecording());
    auto *stop = button(view, QStringLiteral("Stop recording"));
    ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled());
    // The start button still exists but is hidden, so the lookup finds it and the pointer can be
    // used.
    EXPECT_FALSE(button(view, QStringLiteral("Start recording"))->isVisible());
    EXPECT_TRUE(visibleTexts(view).contains(QStringLiteral("capture.mov")));
    Screenshot::capture(view, QStringLiteral("simulator-capture-recording"));
    // The fake creates the file after it has set its handler for SIGINT. Stopping before the file
    // exists could end the script without the handler, and the recording would not be finished.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(folder.path(QStringLiteral("capture.mov"))); }));
    stop->click();
    ASSERT_TRUE(waitFor([&] { return model.status == u"Recording saved."; }));

    // A long failure is cut after its second line, with an ellipsis.
    model.selectedUDID = QStringLiteral("U0");
    // The sentence thirty times over is far more than two lines of the status row can hold.
    simctl.write("fail-io", QByteArray("An error was encountered processing the command. ").repeated(30) + "\n");
    button(view, QStringLiteral("Take screenshot"))->click();
    // The message before this was a success, so the error flag can only come from the failed
    // screenshot.
    ASSERT_TRUE(waitFor([&] { return model.statusIsError; }));
    auto *message = view.findChild<QLabel *>(QStringLiteral("statusMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().endsWith(u'\u2026')) << message->text().toStdString();
    // Measures the text as it wraps in the label's own width. The height of 10000 is ample room,
    // so the result is the height the text really needs.
    const auto shown = message->fontMetrics().boundingRect(QRect(0, 0, message->contentsRect().width(), 10000),
                                                           Qt::TextWordWrap, message->text());
    EXPECT_LE(shown.height(), 2 * message->fontMetrics().lineSpacing());
    Screenshot::capture(view, QStringLiteral("simulator-capture-error"));
}

// The push tab's target list with a large account: the shared list of apps,
// the installed apps first, "Type manually…" kept at its end whatever is typed.
TEST(SimulatorCompanionView, TheTargetListOfALargeAccountScrollsTakesTypingAndFitsTheSmallestWindow) {
    FakeSimctl simctl(deviceJson({{"iPhone 16 Pro", "Booted"}}));
    SimulatorCompanionView view{SimulatorService(simctl.tool.path())};
    auto &model = *view.model();
    view.resize(AppPickerChecks::smallestWindow);
    view.show();
    ASSERT_TRUE(waitFor([&] { return model.installedApps == QStringList{QStringLiteral("com.example.demo")}; }));
    // The apps go straight into the model's list, so no account or server is needed. Names have
    // three digits, "App 021", while bundles have none added, "com.example.app21".
    for (int i = 1; i <= AppPickerChecks::largeAccount; ++i)
        model.ascApps.append({QStringLiteral("App %1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("com.example.app%1").arg(i)});
    model.touch();
    auto *target = button(view, QStringLiteral("Choose an app…"));
    ASSERT_TRUE(target);

    // The full list has two entries besides the account's apps: the installed app, which comes
    // first, and "Type manually…". Typing "app 21" leaves App 210 to App 219, ten entries, and
    // "Type manually…" as the eleventh. "App 021" doesn't match because of its zero.
    AppPickerChecks::expectLargeListTakesTypingAndEnter(
        view, *target, [&] { return view.targetPicker(); },
        {AppPickerChecks::largeAccount + 2, QStringLiteral("com.example.demo"), QStringLiteral("app 21"), 10 + 1,
         QStringLiteral("App 210 \u2014 com.example.app210"), QStringLiteral("simulator-target-list")});
    // App 210 heads the narrowed list, and the app chosen is the one after it.
    EXPECT_EQ(model.bundleID, QStringLiteral("com.example.app211"));

    // "Type manually…" stays at the end of a narrowed list, reached by the keys alone.
    view.showTargetPicker();
    ASSERT_TRUE(waitFor([&] { return view.targetPicker() && view.targetPicker()->isVisible(); }));
    AppPickerPopup &list = *view.targetPicker();
    QTest::keyClicks(&list.filterField(), QStringLiteral("demo"));
    // None of the account's apps contains "demo", so the installed app is the single match, and
    // the last entry stays although it doesn't match.
    EXPECT_EQ(list.visibleEntries(), (QStringList{QStringLiteral("com.example.demo"), QStringLiteral("Type manually…")}));
    // One step down leads from the match to "Type manually…".
    QTest::keyClick(&list.filterField(), Qt::Key_Down);
    QTest::keyClick(&list.filterField(), Qt::Key_Return);
    // The popup goes away after the key press has been handled, so this has to be waited for.
    EXPECT_TRUE(waitFor([&] { return !view.targetPicker(); }));
    // Choosing to type clears com.example.app211, the target set above, and leaves an empty field
    // to type in.
    EXPECT_TRUE(model.bundleID.isEmpty());
}

TEST(SimulatorCompanionView, AHostileDeviceListStaysPlainAndBounded) {
    // Thousands of booted devices with names meant to break a row: markup, line
    // breaks, a right-to-left override, and a name of 20,000 characters.
    QByteArray json = R"({"devices":{"com.apple.CoreSimulator.SimRuntime.<b>iOS</b>-99":[)";
    for (int i = 0; i < 5000; ++i) {
        if (i) json += ',';
        const QByteArray name = i == 0   ? "A" + QByteArray(20000, 'W')
                                : i == 2 ? R"(<img src=x onerror=alert(1)>)"
                                : i == 4 ? R"(Aline\nbreak\u202eevil)"
                                         : "Device " + QByteArray::number(i);
        // Even numbers are booted, 2500 of the 5000, so both groups are far larger than what may
        // be shown.
        json += R"({"udid":"U)" + QByteArray::number(i) + R"(","name":")" + name + R"(","state":")" +
                (i % 2 ? "Shutdown" : "Booted") + R"("})";
    }
    json += "]}}";
    FakeSimctl simctl(json);
    SimulatorCompanionView view{SimulatorService(simctl.tool.path())};
    view.resize(1100, 760);
    Screenshot::capture(view, QStringLiteral("simulator-hostile"));
    ASSERT_TRUE(waitFor([&] { return view.model()->devices.size() == 5000; }));
    settleEvents();
    Screenshot::capture(view, QStringLiteral("simulator-hostile-loaded"));

    // At most 32 booted rows and 8 others are built, however many the list holds.
    int rows = 0;
    for (auto *candidate : view.findChildren<QPushButton *>()) {
        // Device rows are recognised as checkable buttons whose tooltip repeats their accessible
        // name, which sets them apart from the tabs and other buttons.
        if (candidate->isCheckable() && candidate->accessibleName().size() > 0 && candidate->toolTip() == candidate->accessibleName()) ++rows;
    }
    EXPECT_EQ(rows, SimulatorCompanionModel::maxBootedRows + SimulatorCompanionModel::maxShutdownRows);
    // Names are text, never markup, and stay on one line within the column.
    int hostile = 0;
    for (const auto *label : view.findChildren<QLabel *>()) {
        if (label->text().startsWith(u"<img")) {
            ++hostile;
            // The label holds the markup as it came. The plain text format is what stops Qt from
            // reading it as rich text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        if (label->text().startsWith(u"AWWW") || label->text().startsWith(u"Aline")) {
            ++hostile;
            // A name of 20,001 characters would ask for far more than 300 pixels and stretch the
            // column if it went into the layout uncut.
            EXPECT_LT(label->sizeHint().width(), 300);
            EXPECT_FALSE(label->text().contains(u'\n'));
        }
    }
    // One label for each of the three names. Without this count the checks above would pass even
    // if no such label existed.
    EXPECT_EQ(hostile, 3);
}

TEST(SimulatorCompanionView, TheStatusRowShowsTheSpinnerBesideTheLastMessageWhileACommandRuns) {
    FakeSimctl simctl(deviceJson({{"iPhone 16 Pro", "Booted"}}));
    SimulatorCompanionView view{SimulatorService(simctl.tool.path())};
    view.resize(1100, 760);
    Screenshot::capture(view, QStringLiteral("simulator-idle"));
    // Waits for the first load to end completely, as the checks on the spinner need an idle start.
    ASSERT_TRUE(waitFor([&] { return view.model()->selectedUDID.has_value() && !view.model()->isWorking(); }));
    auto *spinner = view.findChild<QProgressBar *>();
    auto *message = view.findChild<QLabel *>(QStringLiteral("statusMessage"));
    ASSERT_TRUE(spinner && message);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(message->isVisible());   // nothing to say yet

    // A slow command before any message: the spinner alone; its buttons wait.
    simctl.tool.setBehaviour({.extraScript = "sleep 0.5"});
    button(view, QStringLiteral("Location"))->click();
    auto *set = button(view, QStringLiteral("Set location"));
    ASSERT_TRUE(set && set->isEnabled());
    set->click();
    // No events are processed between the click and these checks: the spinner has to appear and
    // the button has to be disabled within the click itself.
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(message->isVisible());
    EXPECT_FALSE(set->isEnabled());
    Screenshot::capture(view, QStringLiteral("simulator-working"));
    ASSERT_TRUE(waitFor([&] { return !view.model()->isWorking(); }));
    EXPECT_FALSE(spinner->isVisible());
    // The message row appears only now that there is a text to show, and the spinner gives way to
    // it.
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Location set to 37.7749, -122.4194"));
    EXPECT_TRUE(set->isEnabled());

    // The next one: spinner and the earlier message together until it ends.
    set->click();
    EXPECT_TRUE(spinner->isVisible());
    // Starting a command must not clear the earlier message; it stays until the new outcome
    // replaces it.
    EXPECT_EQ(message->text(), QStringLiteral("Location set to 37.7749, -122.4194"));
    // Lets the command finish before the view and the fake tool are destroyed at the end of the
    // test.
    ASSERT_TRUE(waitFor([&] { return !view.model()->isWorking(); }));
}
