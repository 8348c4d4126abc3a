/*
 * Keeps the state of the simulator companion screen and turns its actions into commands of
 * SimulatorService. Actions such as a push or a location go through performOnSelected(), which
 * needs a selected simulator, to perform(), which counts the running command and puts its outcome
 * in the status line. The signal changed() tells the view to read the state again. Coroutines here
 * can outlive the model, so after a wait they check a QPointer before they touch a member. The App
 * Store Connect apps load on their own path, where a generation number drops outdated answers.
 */
#include "simulator/SimulatorCompanionModel.h"

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"
#include "connect/ASCService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace std::chrono_literals;

// Built at the first call and kept for the run, like the other tables below, so the returned
// reference stays valid.
const QList<SimulatorCompanionModel::TabInfo> &SimulatorCompanionModel::tabs() {
    static const QList<TabInfo> list{
        {Tab::push, QStringLiteral("Push"), QStringLiteral("bell.badge.fill"), QStringLiteral("Send push notification")},
        {Tab::deepLink, QStringLiteral("Deep link"), QStringLiteral("link"), QStringLiteral("Open URL / deep link")},
        {Tab::statusBar, QStringLiteral("Status bar"), QStringLiteral("wifi"), QStringLiteral("Status bar overrides")},
        {Tab::location, QStringLiteral("Location"), QStringLiteral("location.fill"), QStringLiteral("GPS location")},
        {Tab::appearance, QStringLiteral("Appearance & A11y"), QStringLiteral("circle.lefthalf.filled"),
         QStringLiteral("Appearance & accessibility")},
        {Tab::language, QStringLiteral("Language"), QStringLiteral("globe"), QStringLiteral("Language & locale")},
        {Tab::capture, QStringLiteral("Capture"), QStringLiteral("camera.fill"), QStringLiteral("Screenshots & video")},
    };
    return list;
}

// The pairs are latitude, then longitude. The custom entry has none, which makes
// setLocationPreset() leave the entered numbers alone.
const QList<SimulatorCompanionModel::LocationPresetInfo> &SimulatorCompanionModel::locationPresets() {
    static const QList<LocationPresetInfo> list{
        {LocationPreset::sanFrancisco, QStringLiteral("San Francisco"), std::pair{37.7749, -122.4194}},
        {LocationPreset::newYork, QStringLiteral("New York"), std::pair{40.7128, -74.006}},
        {LocationPreset::london, QStringLiteral("London"), std::pair{51.5074, -0.1278}},
        {LocationPreset::tokyo, QStringLiteral("Tokyo"), std::pair{35.6762, 139.6503}},
        {LocationPreset::sydney, QStringLiteral("Sydney"), std::pair{-33.8688, 151.2093}},
        {LocationPreset::custom, QStringLiteral("Custom"), std::nullopt},
    };
    return list;
}

// The label comes first, then the identifier of the size. Of the accessibility sizes only AX 1 and
// AX 5 are offered.
const QList<SimulatorCompanionModel::ContentSize> &SimulatorCompanionModel::contentSizes() {
    static const QList<ContentSize> list{
        {QStringLiteral("XS"), QStringLiteral("UICTContentSizeCategoryXS")},
        {QStringLiteral("S"), QStringLiteral("UICTContentSizeCategoryS")},
        {QStringLiteral("M"), QStringLiteral("UICTContentSizeCategoryM")},
        {QStringLiteral("L (default)"), QStringLiteral("UICTContentSizeCategoryL")},
        {QStringLiteral("XL"), QStringLiteral("UICTContentSizeCategoryXL")},
        {QStringLiteral("XXL"), QStringLiteral("UICTContentSizeCategoryXXL")},
        {QStringLiteral("XXXL"), QStringLiteral("UICTContentSizeCategoryXXXL")},
        {QStringLiteral("AX 1 (Accessibility M)"), QStringLiteral("UICTContentSizeCategoryAccessibilityM")},
        {QStringLiteral("AX 5 (largest)"), QStringLiteral("UICTContentSizeCategoryAccessibilityXXXL")},
    };
    return list;
}

// Label, language and locale. The two codes are written differently, "zh-Hans" with a script but
// "zh_CN" with a region, and they go out in separate commands, so neither can be derived from the
// other.
const QList<SimulatorCompanionModel::LanguagePreset> &SimulatorCompanionModel::languagePresets() {
    static const QList<LanguagePreset> list{
        {QStringLiteral("EN-US"), QStringLiteral("en"), QStringLiteral("en_US")},
        {QStringLiteral("FR-FR"), QStringLiteral("fr"), QStringLiteral("fr_FR")},
        {QStringLiteral("DE-DE"), QStringLiteral("de"), QStringLiteral("de_DE")},
        {QStringLiteral("JA-JP"), QStringLiteral("ja"), QStringLiteral("ja_JP")},
        {QStringLiteral("ZH-CN"), QStringLiteral("zh-Hans"), QStringLiteral("zh_CN")},
        {QStringLiteral("AR"), QStringLiteral("ar"), QStringLiteral("ar_SA")},
    };
    return list;
}

const QList<std::pair<QString, QString>> &SimulatorCompanionModel::batteryStates() {
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("Charged"), QStringLiteral("charged")},
        {QStringLiteral("Charging"), QStringLiteral("charging")},
        {QStringLiteral("Discharging"), QStringLiteral("discharging")},
    };
    return list;
}

// An empty ascBaseUrl selects the client's default address.
SimulatorCompanionModel::SimulatorCompanionModel(SimulatorService service, QUrl ascBaseUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_service(std::move(service)),
      m_ascService(std::make_unique<ASCService>(ascBaseUrl.isEmpty() ? ASCService::defaultBaseUrl() : ascBaseUrl, clock)) {
    // Read, changed and written back, so that the limits other than the deadline keep their
    // values.
    auto limits = m_ascService->limits();
    limits.requestDeadline = 30s;
    m_ascService->setLimits(limits);
    // A recording still running when the application quits is finished, not cut off.
    if (auto *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &SimulatorCompanionModel::stopRecordingNow);
    }
}

// Destroying the last holder of a running recording interrupts it (SimulatorRecording).
SimulatorCompanionModel::~SimulatorCompanionModel() = default;

QList<BootedDevice> SimulatorCompanionModel::bootedRows() const {
    QList<BootedDevice> rows;
    for (const auto &device : devices) {
        // Tested before a device is added, so the result never exceeds maxBootedRows; booted
        // devices further down the list get no row.
        if (rows.size() == maxBootedRows) break;
        if (isBooted(device)) rows.append(device);
    }
    return rows;
}

QList<BootedDevice> SimulatorCompanionModel::shutdownRows() const {
    QList<BootedDevice> rows;
    for (const auto &device : devices) {
        if (rows.size() == maxShutdownRows) break;
        if (!isBooted(device)) rows.append(device);
    }
    return rows;
}

// There is one status line for all outcomes, so a new report replaces the one before. A text that
// was cut is maxStatusLength characters long plus the ellipsis.
void SimulatorCompanionModel::report(const QString &text, bool isError) {
    // A tool can print megabytes on failure; the status line needs its start.
    status = text.size() > maxStatusLength ? text.left(maxStatusLength) + u'\u2026' : text;
    statusIsError = isError;
    emit changed();
}

// A failed listing keeps the former devices. An existing selection is kept; without one the first
// booted simulator is chosen, or else the first in the list. Apps are loaded here only for a
// booted one it has just chosen.
QCoro::Task<> SimulatorCompanionModel::refreshDevices() {
    // Becomes null when the model is destroyed, which can happen during any co_await; after that
    // no member may be touched.
    QPointer self(this);
    QList<BootedDevice> listed;
    try {
        auto listing = m_service.listDevices();
        listed = co_await std::move(listing);
    } catch (const SimulatorError &error) {
        if (self) report(error.description(), true);
        co_return;
    }
    if (!self) co_return;
    devices = listed;
    // A copy of its own, because whoever handles changed() below may alter the selection or the
    // list before the apps are loaded.
    std::optional<QString> loadFor;
    if (!selectedUDID) {
        const auto booted = std::find_if(devices.begin(), devices.end(), &SimulatorCompanionModel::isBooted);
        if (booted != devices.end()) {
            selectedUDID = booted->udid;
            loadFor = booted->udid;
        } else if (!devices.isEmpty()) {
            selectedUDID = devices.first().udid;
        }
    }
    // Sent before the apps are loaded, so the devices appear without waiting for them.
    emit changed();
    if (loadFor) {
        auto loading = loadInstalledApps(*loadFor);
        co_await std::move(loading);
    }
}

// The identifier is taken by value, since the coroutine goes on after the caller's string may be
// gone. A failed listing empties the app list and reports nothing.
QCoro::Task<> SimulatorCompanionModel::loadInstalledApps(QString udid) {
    QPointer self(this);
    QStringList apps;
    try {
        auto listing = m_service.listApps(udid);
        apps = co_await std::move(listing);
    } catch (const SimulatorError &) {
        apps.clear();
    }
    if (!self) co_return;
    // A slower answer for a simulator that is no longer selected is dropped.
    if (selectedUDID != udid) co_return;
    installedApps = apps;
    emit changed();
}

void SimulatorCompanionModel::selectDevice(const BootedDevice &device) {
    selectedUDID = device.udid;
    emit changed();
    // Not waited for: the result arrives through installedApps and changed(), so the callback has
    // nothing to do.
    QCoro::connect(loadInstalledApps(device.udid), this, [] {});
}

// Follows a command to its end and reports the outcome. A QCoro::Task starts when its coroutine is
// called, so the command is already under way here, and a SimulatorError it throws comes out at
// the co_await. The result is false after such an error, and also when the model is gone.
QCoro::Task<bool> SimulatorCompanionModel::perform(QString successText, QCoro::Task<> command) {
    QPointer self(this);
    // A count rather than a flag, because commands can overlap: with two running, the end of the
    // first leaves 1.
    ++m_running;
    emit changed();
    bool succeeded = false;
    QString message;
    try {
        co_await std::move(command);
        succeeded = true;
        message = successText;
    } catch (const SimulatorError &error) {
        message = error.description();
    }
    if (!self) co_return false;   // the screen closed while the command ran
    // Lowered before report() emits changed(), so the view sees the outcome and the ended command
    // together.
    --m_running;
    report(message, !succeeded);
    co_return succeeded;
}

// Does nothing and reports nothing when no simulator is selected. The command is called at once
// with the current identifier, so selecting another simulator later doesn't redirect it.
QCoro::Task<> SimulatorCompanionModel::performOnSelected(QString successText,
                                                         std::function<QCoro::Task<>(const QString &)> command) {
    if (!selectedUDID) co_return;
    auto running = perform(std::move(successText), command(*selectedUDID));
    co_await std::move(running);
}

QCoro::Task<> SimulatorCompanionModel::bootDevice(BootedDevice device) {
    auto booting = perform(QStringLiteral("Booted ") + device.name, m_service.boot(device.udid));
    QPointer self(this);
    co_await std::move(booting);
    if (!self) co_return;
    // Also after a failure (say, the device was already booted elsewhere) the list shows its real state;
    // a successful refresh leaves the boot's message in place.
    auto refreshing = refreshDevices();
    co_await std::move(refreshing);
    if (!self) co_return;
    // Set after the refresh, which may have chosen another booted simulator when nothing was
    // selected; the one asked for takes its place.
    selectedUDID = device.udid;
    emit changed();
    auto loading = loadInstalledApps(device.udid);
    co_await std::move(loading);
}

// For example "+5" gives 5 and "-3" gives -3, while an empty text, a lone sign, "5a" and " 5" give
// 0.
qint64 SimulatorCompanionModel::badgeValue(const QString &text) {
    // An optional sign, then ASCII digits only, within 64 bits; anything else is 0.
    const auto bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    const bool negative = begin != end && *begin == '-';
    const char *digits = begin != end && (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    // This also turns down "+-5", which from_chars would read as -5 once the plus sign is skipped.
    if (digits == end || !std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    qint64 value = 0;
    // from_chars reads a minus sign but no plus sign.
    const char *first = negative ? begin : digits;
    const auto [position, error] = std::from_chars(first, end, value);
    // 9223372036854775808 is one more than 64 bits hold with a sign; from_chars reports it as out
    // of range, so it gives 0.
    if (error != std::errc() || position != end) return 0;
    return value;
}

// Built as JSON objects, so quotes and line breaks in the entered texts are escaped. The badge is
// written as a number, the other entries as strings.
QString SimulatorCompanionModel::formPayload() const {
    const QJsonObject alert{{QStringLiteral("title"), pushTitle}, {QStringLiteral("body"), pushBody}};
    const QJsonObject aps{{QStringLiteral("alert"), alert},
                          {QStringLiteral("sound"), pushSound},
                          {QStringLiteral("badge"), badgeValue(pushBadge)}};
    const QJsonObject payload{{QStringLiteral("aps"), aps}, {QStringLiteral("Simulator Target Bundle"), bundleID}};
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Indented));
}

QCoro::Task<> SimulatorCompanionModel::sendPush() {
    // Settled before the command starts and copied into it. Custom JSON goes out as it was typed,
    // without the form's fields.
    const auto payload = usingCustomJSON ? pushCustomJSON : formPayload();
    return performOnSelected(QStringLiteral("Push sent to ") + bundleID, [this, payload](const QString &udid) {
        return m_service.push(udid, bundleID, payload);
    });
}

QCoro::Task<> SimulatorCompanionModel::openDeepLink() {
    return performOnSelected(QStringLiteral("Opened ") + deepLinkURL,
                             [this](const QString &udid) { return m_service.openURL(udid, deepLinkURL); });
}

QCoro::Task<> SimulatorCompanionModel::loadASCApps(ASCCredentials credentials) {
    if (!credentials.isComplete()) co_return;
    QPointer self(this);
    // Each load that starts and each clear takes a new number, and only the holder of the newest
    // may store its apps. If load 4 answers after clearASCApps() has moved on to 5, its answer is
    // dropped, so the apps don't come back.
    const int generation = ++m_ascGeneration;
    QList<ASCApp> apps;
    try {
        auto listing = m_ascService->listAppsReusing(credentials);
        apps = co_await std::move(listing);
    } catch (const ASCError &) {
        co_return;   // the push tab simply offers no App Store Connect apps
    }
    if (!self || generation != m_ascGeneration) co_return;
    QList<AscApp> pairs;
    pairs.reserve(apps.size());
    // The client writes an em dash for an app without a bundle identifier.
    for (const auto &app : apps) {
        if (app.bundleId != u"\u2014") pairs.append({app.name, app.bundleId});
    }
    setAscApps(std::move(pairs));
}

void SimulatorCompanionModel::clearASCApps() {
    ++m_ascGeneration;
    setAscApps({});
}

void SimulatorCompanionModel::setAscApps(QList<AscApp> apps) {
    // Without a bundle identifier an app can't be the target of a push, so it is left out.
    apps.removeIf([](const AscApp &app) { return app.bundle.isEmpty(); });
    // Compared case by case, so "Zebra" stands before "apple". Apps of the same name keep the
    // order in which they came.
    std::stable_sort(apps.begin(), apps.end(), [](const AscApp &a, const AscApp &b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    ascApps = std::move(apps);
    emit changed();
}

// "com.apple.CoreSimulator.SimRuntime.iOS-17-2" becomes "iOS-17-2"; a text without the prefix
// stays as it is. The copy is needed because remove() changes its string in place.
QString SimulatorCompanionModel::runtimeLabel(const QString &runtime) {
    return QString(runtime).remove(QStringLiteral("com.apple.CoreSimulator.SimRuntime."));
}

// MARK: - Status bar

QCoro::Task<> SimulatorCompanionModel::applyStatusBarOverrides() {
    // Slider values are whole numbers; a fraction would be cut off.
    const auto whole = [](double value) { return std::isfinite(value) ? static_cast<int>(std::trunc(value)) : 0; };
    // A level of 99.9 is sent as 99, and a value that isn't finite as 0, since converting it to
    // int would be undefined. An empty operator is passed as absent, not as an empty name.
    return performOnSelected(QStringLiteral("Status bar overrides applied"), [=, this](const QString &udid) {
        return m_service.overrideStatusBar(udid, sbTime, sbBatteryState, whole(sbBatteryLevel), whole(sbCellularBars),
                                           whole(sbWifiBars),
                                           sbOperator.isEmpty() ? std::nullopt : std::optional<QString>(sbOperator));
    });
}

QCoro::Task<> SimulatorCompanionModel::clearStatusBarOverrides() {
    return performOnSelected(QStringLiteral("Status bar overrides cleared"),
                             [this](const QString &udid) { return m_service.clearStatusBar(udid); });
}

// Only fills in the fields; nothing reaches the simulator until applyStatusBarOverrides() runs.
void SimulatorCompanionModel::applyAppleStylePreset() {
    sbTime = QString::fromLatin1(defaultTime);
    sbBatteryLevel = defaultBatteryLevel;
    sbBatteryState = QString::fromLatin1(defaultBatteryState);
    sbWifiBars = defaultWifiBars;
    sbCellularBars = defaultCellularBars;
    sbOperator = QString::fromLatin1(defaultOperator);
    emit changed();
}

// MARK: - Location

void SimulatorCompanionModel::setLocationPreset(LocationPreset preset) {
    // Choosing the current preset again doesn't overwrite numbers edited since.
    if (preset == locationPreset) return;
    locationPreset = preset;
    for (const auto &info : locationPresets()) {
        if (info.preset != preset || !info.coordinate) continue;
        // Stored as text, because lat and lon are the editable entries that applyLocation()
        // parses.
        lat = SimulatorService::formatCoordinate(info.coordinate->first);
        lon = SimulatorService::formatCoordinate(info.coordinate->second);
    }
    emit changed();
}

namespace {

// The tool's own form: "." as the point, an optional sign and exponent, ASCII only.
std::optional<double> toolsForm(const QString &text) {
    for (const auto c : text) {
        if (c.unicode() > 0x7f) return std::nullopt;
    }
    // Every character is ASCII by now, so the conversion loses nothing.
    auto bytes = text.toLatin1();
    // from_chars takes no plus sign, so one is removed: "+37.5" gives 37.5. A second sign is
    // refused, or "+-5" would pass as -5.
    if (bytes.startsWith('+')) {
        bytes.remove(0, 1);
        if (bytes.startsWith('+') || bytes.startsWith('-')) return std::nullopt;
    }
    double value = 0;
    const auto *end = bytes.constData() + bytes.size();
    // from_chars stops at the first character it can't use. In "37,7749" that is the comma, so
    // position isn't the end and the text is refused here instead of being read as 37.
    const auto [position, error] = std::from_chars(bytes.constData(), end, value, std::chars_format::general);
    // Infinity and not-a-number aren't places; the tool would only misread them.
    if (error != std::errc() || position != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}

NumberEntry::Reading SimulatorCompanionModel::parseCoordinate(const QString &text) {
    // Tried first, so that "37.7749" means the same in every region, also where the point
    // separates thousands.
    if (const auto value = toolsForm(text)) return {value, {}};
    // Else as the user's region writes it ("37,7749"); a coordinate is never grouped.
    return NumberEntry::read(text, QLocale(), {.wholeNumber = false, .grouped = false, .units = {}});
}

QCoro::Task<> SimulatorCompanionModel::applyLocation() {
    // Checked here as well as in performOnSelected(), so that without a simulator not even an
    // unreadable number is reported.
    if (!selectedUDID) co_return;
    const auto latitude = parseCoordinate(lat).value;
    const auto longitude = parseCoordinate(lon).value;
    if (!latitude || !longitude) {
        // When both are unreadable, only the latitude is named.
        report(!latitude ? QStringLiteral("Latitude: ") + parseCoordinate(lat).problem
                         : QStringLiteral("Longitude: ") + parseCoordinate(lon).problem,
               true);
        co_return;
    }
    const auto message = QStringLiteral("Location set to %1, %2")
                             .arg(SimulatorService::formatCoordinate(*latitude), SimulatorService::formatCoordinate(*longitude));
    auto running = performOnSelected(message, [this, latitude, longitude](const QString &udid) {
        return m_service.setLocation(udid, *latitude, *longitude);
    });
    co_await std::move(running);
}

QCoro::Task<> SimulatorCompanionModel::clearLocation() {
    return performOnSelected(QStringLiteral("Location cleared"),
                             [this](const QString &udid) { return m_service.clearLocation(udid); });
}

// MARK: - Appearance and accessibility

namespace {
QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }
}

// The new value is stored and announced before the command goes out, so the view needn't wait for
// the simulator. An unchanged value returns early and sends no second command; the three setters
// below work the same way.
void SimulatorCompanionModel::setDark(bool on) {
    if (on == dark) return;
    dark = on;
    emit changed();
    QCoro::connect(applyDarkMode(on), this, [] {});
}

void SimulatorCompanionModel::setContentSize(const QString &identifier) {
    if (identifier == contentSize) return;
    contentSize = identifier;
    emit changed();
    QCoro::connect(applyContentSize(identifier), this, [] {});
}

void SimulatorCompanionModel::setIncreaseContrast(bool on) {
    if (on == increaseContrast) return;
    increaseContrast = on;
    emit changed();
    QCoro::connect(applyIncreaseContrast(on), this, [] {});
}

void SimulatorCompanionModel::setReduceMotion(bool on) {
    if (on == reduceMotion) return;
    reduceMotion = on;
    emit changed();
    QCoro::connect(applyReduceMotion(on), this, [] {});
}

QCoro::Task<> SimulatorCompanionModel::applyDarkMode(bool on) {
    return performOnSelected(QStringLiteral("Appearance: ") + (on ? QStringLiteral("Dark") : QStringLiteral("Light")),
                             [this, on](const QString &udid) { return m_service.setAppearance(udid, on); });
}

QCoro::Task<> SimulatorCompanionModel::applyContentSize(QString identifier) {
    return performOnSelected(QStringLiteral("Dynamic Type updated"), [this, identifier](const QString &udid) {
        return m_service.setContentSize(udid, identifier);
    });
}

QCoro::Task<> SimulatorCompanionModel::applyIncreaseContrast(bool on) {
    return performOnSelected(QStringLiteral("Increase Contrast: ") + onOff(on),
                             [this, on](const QString &udid) { return m_service.setIncreaseContrast(udid, on); });
}

QCoro::Task<> SimulatorCompanionModel::applyReduceMotion(bool on) {
    return performOnSelected(QStringLiteral("Reduce Motion: ") + onOff(on),
                             [this, on](const QString &udid) { return m_service.setReduceMotion(udid, on); });
}

// MARK: - Language

void SimulatorCompanionModel::fillLanguagePreset(const QString &language, const QString &locale) {
    // Only fills in the codes; applyLanguageAndLocale() sends them.
    languageCode = language;
    localeCode = locale;
    emit changed();
}

QCoro::Task<> SimulatorCompanionModel::applyLanguageAndLocale() {
    return performOnSelected(QStringLiteral("Language set to %1, locale %2").arg(languageCode, localeCode),
                             [this](const QString &udid) { return sendLanguageAndLocale(udid); });
}

// Two commands that perform() counts and reports as one. If the language fails, its exception
// leaves through the co_await, the locale isn't tried, and perform() shows the error.
QCoro::Task<> SimulatorCompanionModel::sendLanguageAndLocale(QString udid) {
    // Copied first: the screen may close while the language is being set.
    const auto service = m_service;
    QPointer self(this);
    auto language = service.setLanguage(udid, QStringList{languageCode});
    co_await std::move(language);
    // The locale as it stands now, after any edit made meanwhile.
    const auto locale = self ? localeCode : QString();
    if (!self) co_return;
    auto setting = service.setLocale(udid, locale);
    co_await std::move(setting);
}

// MARK: - Capture

QString SimulatorCompanionModel::proposedFileName(const QString &extension, qint64 unixSeconds) {
    // For example "Simulator-1700000000.png"; the seconds keep names apart that are proposed at
    // different seconds.
    return QStringLiteral("Simulator-%1.%2").arg(unixSeconds).arg(extension);
}

QCoro::Task<> SimulatorCompanionModel::takeScreenshot(QString path) {
    // The message shows only the part after the last slash; the command gets the whole path.
    const auto name = path.section(u'/', -1);
    return performOnSelected(QStringLiteral("Screenshot saved to ") + name,
                             [this, path](const QString &udid) { return m_service.screenshot(udid, path); });
}

void SimulatorCompanionModel::startRecording(const QString &path) {
    if (!selectedUDID) return;
    try {
        // Doesn't go through perform(), which reports when a command ends, while a recording runs
        // on until it is stopped. If starting throws, m_recording keeps its former value.
        m_recording = m_service.startRecording(*selectedUDID, path);
    } catch (const SimulatorError &error) {
        report(error.description(), true);
        return;
    }
    // Set only after the recorder has started, so a failure leaves the former path.
    videoURL = path;
    report(QStringLiteral("Recording\u2026"), false);
}

QCoro::Task<> SimulatorCompanionModel::stopRecording() {
    // A second call while the first still waits for the recorder does nothing.
    if (!m_recording || m_stopping) co_return;
    m_stopping = true;
    QPointer self(this);
    const auto recording = m_recording;   // kept alive until the recorder has ended
    co_await recording->stop();
    if (!self) co_return;
    m_stopping = false;
    // Another recording may have been started during the wait; that one must not be let go here.
    if (m_recording == recording) m_recording.reset();
    report(QStringLiteral("Recording saved."), false);
}

// Runs at aboutToQuit, when a coroutine could no longer count on the event loop to finish it, so
// it blocks instead. If stopRecording() is waiting at that moment, its own copy still holds the
// recording.
void SimulatorCompanionModel::stopRecordingNow() {
    // The last holder interrupts the recorder and waits for it to finish its file.
    m_recording.reset();
}
