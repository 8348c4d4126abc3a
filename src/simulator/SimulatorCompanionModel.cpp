#include "simulator/SimulatorCompanionModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <charconv>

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

SimulatorCompanionModel::SimulatorCompanionModel(SimulatorService service, QObject *parent)
    : QObject(parent), m_service(std::move(service)) {}

QList<BootedDevice> SimulatorCompanionModel::bootedRows() const {
    QList<BootedDevice> rows;
    for (const auto &device : devices) {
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

void SimulatorCompanionModel::report(const QString &text, bool isError) {
    // A tool can print megabytes on failure; the status line needs its start.
    status = text.size() > maxStatusLength ? text.left(maxStatusLength) + u'\u2026' : text;
    statusIsError = isError;
    emit changed();
}

QCoro::Task<> SimulatorCompanionModel::refreshDevices() {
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
    emit changed();
    if (loadFor) {
        auto loading = loadInstalledApps(*loadFor);
        co_await std::move(loading);
    }
}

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
    QCoro::connect(loadInstalledApps(device.udid), this, [] {});
}

QCoro::Task<bool> SimulatorCompanionModel::perform(QString successText, QCoro::Task<> command) {
    QPointer self(this);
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
    --m_running;
    report(message, !succeeded);
    co_return succeeded;
}

QCoro::Task<> SimulatorCompanionModel::bootDevice(BootedDevice device) {
    auto booting = perform(QStringLiteral("Booted ") + device.name, m_service.boot(device.udid));
    QPointer self(this);
    if (!co_await std::move(booting)) co_return;
    auto refreshing = refreshDevices();
    co_await std::move(refreshing);
    if (!self) co_return;
    selectedUDID = device.udid;
    emit changed();
    auto loading = loadInstalledApps(device.udid);
    co_await std::move(loading);
}

qint64 SimulatorCompanionModel::badgeValue(const QString &text) {
    // An optional sign, then ASCII digits only, within 64 bits; anything else is 0.
    const auto bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    const bool negative = begin != end && *begin == '-';
    const char *digits = begin != end && (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (digits == end || !std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    qint64 value = 0;
    // from_chars reads a minus sign but no plus sign.
    const char *first = negative ? begin : digits;
    const auto [position, error] = std::from_chars(first, end, value);
    if (error != std::errc() || position != end) return 0;
    return value;
}

QString SimulatorCompanionModel::formPayload() const {
    const QJsonObject alert{{QStringLiteral("title"), pushTitle}, {QStringLiteral("body"), pushBody}};
    const QJsonObject aps{{QStringLiteral("alert"), alert},
                          {QStringLiteral("sound"), pushSound},
                          {QStringLiteral("badge"), badgeValue(pushBadge)}};
    const QJsonObject payload{{QStringLiteral("aps"), aps}, {QStringLiteral("Simulator Target Bundle"), bundleID}};
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Indented));
}

QCoro::Task<> SimulatorCompanionModel::sendPush() {
    if (!selectedUDID) co_return;
    const auto payload = usingCustomJSON ? pushCustomJSON : formPayload();
    auto sending = perform(QStringLiteral("Push sent to ") + bundleID, m_service.push(*selectedUDID, bundleID, payload));
    co_await std::move(sending);
}

QCoro::Task<> SimulatorCompanionModel::openDeepLink() {
    if (!selectedUDID) co_return;
    auto opening = perform(QStringLiteral("Opened ") + deepLinkURL, m_service.openURL(*selectedUDID, deepLinkURL));
    co_await std::move(opening);
}

void SimulatorCompanionModel::setAscApps(QList<AscApp> apps) {
    apps.removeIf([](const AscApp &app) { return app.bundle.isEmpty(); });
    std::stable_sort(apps.begin(), apps.end(), [](const AscApp &a, const AscApp &b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    ascApps = std::move(apps);
    emit changed();
}

QString SimulatorCompanionModel::runtimeLabel(const QString &runtime) {
    return QString(runtime).remove(QStringLiteral("com.apple.CoreSimulator.SimRuntime."));
}
