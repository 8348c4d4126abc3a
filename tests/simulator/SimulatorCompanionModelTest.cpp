/*
 * Drives the model behind the simulator tools without a window, with a fake simctl on the other
 * end. A test writes the device list, awaits one of the model's actions to its end, and then
 * checks both sides: the model's public fields and the commands the fake has logged. The log is
 * cumulative, so later checks skip the runs of earlier steps or look at the last one. Since the
 * fake never changes its own device list, a test that expects a new state writes it before the
 * action that reloads.
 */
#include "simulator/SimulatorCompanionModel.h"

#include "FakeSimctl.h"

#include "support/AwaitSync.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>



TEST(SimulatorCompanionModel, FirstRefreshSelectsTheFirstBootedDeviceAndLoadsItsApps) {
    FakeSimctl simctl(deviceJson({{"iPhone 16", "Shutdown"}, {"iPad Air", "Booted"}, {"iPhone SE", "Booted"}}));
    SimulatorCompanionModel model(SimulatorService(simctl.tool.path()));
    awaitSync(model.refreshDevices());
    EXPECT_EQ(model.devices.size(), 3);
    // U1 and U2 are both booted; U1 comes first in the file and by name. U0 is passed over because
    // it is shut down.
    EXPECT_EQ(model.selectedUDID, QStringLiteral("U1"));
    EXPECT_EQ(model.installedApps, QStringList{"com.example.demo"});
    // The app list is asked for last, as the device to ask about is known only once the device
    // list has been read.
    EXPECT_EQ(simctl.tool.invocations().last(), (QStringList{"simctl", "listapps", "U1"}));
    EXPECT_TRUE(model.status.isEmpty());

    // A selection stays through later refreshes, even when its simulator is gone.
    simctl.write("devices.json", deviceJson({{"iPhone 15", "Shutdown"}}));
    // The new list holds U0 alone, so U1 is no longer in it.
    awaitSync(model.refreshDevices());
    EXPECT_EQ(model.devices.size(), 1);
    EXPECT_EQ(model.selectedUDID, QStringLiteral("U1"));
}

TEST(SimulatorCompanionModel, WithoutABootedDeviceTheFirstIsSelectedAndNoAppsAreLoaded) {
    FakeSimctl simctl(deviceJson({{"iPhone 16", "Shutdown"}, {"iPhone 15", "Shutdown"}}));
    SimulatorCompanionModel model(SimulatorService(simctl.tool.path()));
    awaitSync(model.refreshDevices());
    EXPECT_EQ(model.selectedUDID, QStringLiteral("U1"));   // "iPhone 15" comes first by name
    EXPECT_TRUE(model.installedApps.isEmpty());
    // Exactly one run: a listapps for the shut down device would show here as a second entry.
    EXPECT_EQ(simctl.subcommands(), QStringList{"list"});

    // A list without runtimes is a valid answer, so it leaves the selection unset and raises no
    // error.
    FakeSimctl empty(R"({"devices":{}})");
    SimulatorCompanionModel none(SimulatorService(empty.tool.path()));
    awaitSync(none.refreshDevices());
    EXPECT_FALSE(none.selectedUDID.has_value());
    EXPECT_TRUE(none.status.isEmpty());
}

TEST(SimulatorCompanionModel, AFailedRefreshKeepsTheListAndSaysWhy) {
    FakeSimctl simctl(deviceJson({{"iPhone 16", "Booted"}}));
    SimulatorCompanionModel model(SimulatorService(simctl.tool.path()));
    awaitSync(model.refreshDevices());
    // The fake still exits with 0 here. What fails is the parsing, and the device read before must
    // survive it.
    simctl.write("devices.json", "not json");
    awaitSync(model.refreshDevices());
    EXPECT_EQ(model.devices.size(), 1);
    EXPECT_TRUE(model.statusIsError);
    EXPECT_TRUE(model.status.startsWith(QStringLiteral("The simulator list couldn't be read"))) << model.status.toStdString();

    // Here the process can't even start. The working state has to end on this path too.
    SimulatorCompanionModel missing(SimulatorService(QStringLiteral("/nonexistent/xcrun")));
    awaitSync(missing.refreshDevices());
    EXPECT_TRUE(missing.devices.isEmpty());
    EXPECT_TRUE(missing.statusIsError);
    EXPECT_TRUE(missing.status.startsWith(QStringLiteral("xcrun is not available.")));
    EXPECT_FALSE(missing.isWorking());
}

TEST(SimulatorCompanionModel, ListsEveryBootedDeviceAndTheFirstEightOthers) {
    QList<std::pair<QString, QString>> devices;
    for (int i = 0; i < 12; ++i) {
        // Two digits keep the order by name equal to the order by number; without the zero,
        // "Device 10" would sort before "Device 2".
        devices.append({QStringLiteral("Device %1").arg(i, 2, 10, QLatin1Char('0')),
                        i == 3 || i == 9 ? QStringLiteral("Booted") : QStringLiteral("Shutdown")});
    }
    FakeSimctl simctl(deviceJson(devices));
    SimulatorCompanionModel model(SimulatorService(simctl.tool.path()));
    awaitSync(model.refreshDevices());
    ASSERT_EQ(model.bootedRows().size(), 2);
    EXPECT_EQ(model.bootedRows()[1].name, QStringLiteral("Device 09"));
    const auto others = model.shutdownRows();
    ASSERT_EQ(others.size(), SimulatorCompanionModel::maxShutdownRows);
    EXPECT_EQ(others.first().name, QStringLiteral("Device 00"));
    // Devices 03 and 09 are booted, so the eight others are 00, 01, 02, 04, 05, 06, 07 and 08.
    EXPECT_EQ(others.last().name, QStringLiteral("Device 08"));

    EXPECT_EQ(SimulatorCompanionModel::runtimeLabel(QStringLiteral("com.apple.CoreSimulator.SimRuntime.iOS-18-2")),
              QStringLiteral("iOS-18-2"));
    // A runtime without the long prefix comes back unchanged.
    EXPECT_EQ(SimulatorCompanionModel::runtimeLabel(QStringLiteral("visionOS-2-0")), QStringLiteral("visionOS-2-0"));
}

TEST(SimulatorCompanionModel, BootingReportsSelectsAndReloads) {
    FakeSimctl simctl(deviceJson({{"iPhone 16", "Booted"}, {"iPhone 15", "Shutdown"}}));
    // The second path leads nowhere, and the boot must still count as a success.
    SimulatorCompanionModel model(SimulatorService(simctl.tool.path(), QStringLiteral("/nonexistent/open")));
    awaitSync(model.refreshDevices());
    // Booted devices stand before the others, so iPhone 16 is at 0 and the shut down iPhone 15,
    // U1, at 1, although its name sorts first.
    const auto target = model.devices[1];
    // The fake's boot changes nothing by itself, so the list as it will be after the boot is
    // written beforehand.
    simctl.write("devices.json", deviceJson({{"iPhone 16", "Booted"}, {"iPhone 15", "Booted"}}));
    awaitSync(model.bootDevice(target));
    EXPECT_EQ(model.status, QStringLiteral("Booted iPhone 15"));
    EXPECT_FALSE(model.statusIsError);
    EXPECT_EQ(model.selectedUDID, QStringLiteral("U1"));
    EXPECT_EQ(model.bootedRows().size(), 2);
    // The first refresh logged two runs, list and listapps; mid(2) leaves those of the boot.
    EXPECT_EQ(simctl.subcommands().mid(2), (QStringList{"boot", "list", "listapps"}));
    EXPECT_FALSE(model.isWorking());

    // A boot that fails says so, and the list still shows the simulators as they are now.
    simctl.write("fail-boot", "Unable to boot device in current state: Booted\n");
    simctl.write("devices.json", deviceJson({{"iPhone 16", "Booted"}, {"iPhone 15", "Shutdown"}, {"iPad", "Booted"}}));
    // Moves the selection away from the target, so that finding U1 selected below proves that a
    // failed boot selects it as well.
    model.selectedUDID = QStringLiteral("U0");
    awaitSync(model.bootDevice(target));
    EXPECT_TRUE(model.statusIsError);
    // The tool's own text becomes the status, without its final line break.
    EXPECT_EQ(model.status, QStringLiteral("Unable to boot device in current state: Booted"));
    EXPECT_EQ(model.devices.size(), 3);
    EXPECT_EQ(model.selectedUDID, QStringLiteral("U1"));
    // Two runs of the first refresh and three of the first boot come before: 2 + 3 = 5.
    EXPECT_EQ(simctl.subcommands().mid(5), (QStringList{"boot", "list", "listapps"}));
    EXPECT_FALSE(model.isWorking());
}

TEST(SimulatorCompanionModel, SendsTheFormAsAnApnsPayloadOrTheRawTextUnchanged) {
    FakeSimctl simctl(deviceJson({{"iPhone 16", "Booted"}}));
    SimulatorCompanionModel model(SimulatorService(simctl.tool.path()));
    awaitSync(model.sendPush());   // nothing selected: nothing runs
    EXPECT_TRUE(simctl.tool.invocations().isEmpty());

    awaitSync(model.refreshDevices());
    model.bundleID = QStringLiteral("com.example.demo");
    // An emptied title must stay in the alert as "title":"", not drop out of it. The body isn't
    // set here, so the check below sees the model's default.
    model.pushTitle = QString();
    model.pushBadge = QStringLiteral("+7");
    awaitSync(model.sendPush());
    EXPECT_EQ(model.status, QStringLiteral("Push sent to com.example.demo"));
    EXPECT_FALSE(model.statusIsError);
    // "pushed" is the copy the fake took of the payload file while the command ran.
    const auto sent = QJsonDocument::fromJson(simctl.read("pushed")).object();
    const auto aps = sent.value(QStringLiteral("aps")).toObject();
    EXPECT_EQ(aps.value(QStringLiteral("alert")).toObject(),
              (QJsonObject{{"title", ""}, {"body", "Your daily summary is ready."}}));
    EXPECT_EQ(aps.value(QStringLiteral("badge")).toInteger(), 7);
    EXPECT_EQ(aps.value(QStringLiteral("sound")).toString(), QStringLiteral("default"));
    EXPECT_EQ(sent.value(QStringLiteral("Simulator Target Bundle")).toString(), QStringLiteral("com.example.demo"));
    // The fifth argument, the path of the payload file, isn't known to the test and is left out.
    EXPECT_EQ(simctl.tool.invocations().last().mid(0, 4), (QStringList{"simctl", "push", "U0", "com.example.demo"}));

    model.usingCustomJSON = true;
    // Leading blanks, a character of several bytes, broken JSON and a final line break: raw text
    // must arrive byte for byte, without being parsed or trimmed.
    model.pushCustomJSON = QStringLiteral("  {not json ✓\n");
    awaitSync(model.sendPush());
    EXPECT_EQ(simctl.read("pushed"), QStringLiteral("  {not json ✓\n").toUtf8());
}

TEST(SimulatorCompanionModel, ReadsTheBadgeOnlyWhenItIsAWholeNumber) {
    // One sign and ASCII digits make a number, up to the largest qint64. Blanks, a second sign, a
    // fraction, a digit of another script or a value of 20 digits that overflows give 0.
    const std::pair<const char *, qint64> cases[] = {
        {"7", 7}, {"+7", 7}, {"-1", -1}, {"007", 7}, {"9223372036854775807", 9223372036854775807LL},
        {"", 0}, {"+", 0}, {"-", 0}, {" 7", 0}, {"7 ", 0}, {"7a", 0}, {"3.5", 0}, {"+-5", 0}, {"--5", 0},
        {"12345678901234567890", 0}, {"٣", 0},
    };
    for (const auto &[text, value] : cases) {
        EXPECT_EQ(SimulatorCompanionModel::badgeValue(QString::fromUtf8(text)), value) << text;
    }
}

TEST(SimulatorCompanionModel, OpensTheLinkAsTypedAndReportsTheOutcome) {
    FakeSimctl simctl(deviceJson({{"iPhone 16", "Booted"}}));
    SimulatorCompanionModel model(SimulatorService(simctl.tool.path()));
    awaitSync(model.refreshDevices());
    model.deepLinkURL = QString::fromLatin1(SimulatorCompanionModel::mapsLink);
    awaitSync(model.openDeepLink());
    EXPECT_EQ(model.status, QStringLiteral("Opened maps://?q=Apple+Park"));
    EXPECT_EQ(simctl.tool.invocations().last(), (QStringList{"simctl", "openurl", "U0", "maps://?q=Apple+Park"}));

    simctl.write("fail-openurl", "An error was encountered processing the command (code=-10814)\n");
    model.deepLinkURL = QStringLiteral("  myapp://path");
    awaitSync(model.openDeepLink());
    EXPECT_TRUE(model.statusIsError);
    // The scheme is quoted as far as "://", with the two leading blanks still there: the link
    // isn't trimmed, neither in the message nor in the command.
    EXPECT_TRUE(model.status.startsWith(u"No app on this simulator handles the \u201C  myapp://\u201D scheme."))
        << model.status.toStdString();
    EXPECT_EQ(simctl.tool.invocations().last().last(), QStringLiteral("  myapp://path"));
    EXPECT_FALSE(model.isWorking());

    // Megabytes of complaint are cut for the status line.
    simctl.write("fail-openurl", QByteArray(2 * 1024 * 1024, 'x'));
    awaitSync(model.openDeepLink());
    EXPECT_TRUE(model.statusIsError);
    // The one character above the limit is the ellipsis that marks the cut.
    EXPECT_EQ(model.status.size(), SimulatorCompanionModel::maxStatusLength + 1);
    EXPECT_TRUE(model.status.endsWith(u'\u2026'));
}

TEST(SimulatorCompanionModel, OffersOnlyAppsWithABundleSortedByName) {
    SimulatorCompanionModel model(SimulatorService(QStringLiteral("/nonexistent/xcrun")));
    // The order goes by character code, so "Zeta" stands before "beta". The two named "Alpha" with
    // a bundle keep the order they came in.
    model.setAscApps({{"beta", "com.b"}, {"Zeta", "com.z"}, {"Alpha", ""}, {"Alpha", "com.a1"}, {"Alpha", "com.a2"}});
    QStringList bundles;
    for (const auto &app : model.ascApps) bundles << app.bundle;
    EXPECT_EQ(bundles, (QStringList{"com.a1", "com.a2", "com.z", "com.b"}));
}
