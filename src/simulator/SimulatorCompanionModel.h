#pragma once

#include "simulator/SimulatorService.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The state of the Simulator Tools screen and the actions of its device
// column, push tab and deep-link tab. It lives on the main thread, keeps
// nothing between screens and reports every outcome through one status line.
class SimulatorCompanionModel : public QObject {
    Q_OBJECT
public:
    enum class Tab { push, deepLink, statusBar, location, appearance, language, capture };
    struct TabInfo {
        Tab tab;
        QString label;
        QString symbol;
        QString panelTitle;
    };
    static const QList<TabInfo> &tabs();

    // How many non-booted simulators the device column lists.
    static constexpr int maxShutdownRows = 8;
    // The longest status text kept; longer messages are cut with an ellipsis.
    static constexpr qsizetype maxStatusLength = 1000;
    static constexpr auto safariLink = "https://www.apple.com";
    static constexpr auto appStoreLink = "https://apps.apple.com/";
    static constexpr auto mapsLink = "maps://?q=Apple+Park";

    struct AscApp {
        QString name;
        QString bundle;
    };

    explicit SimulatorCompanionModel(SimulatorService service, QObject *parent = nullptr);

    const SimulatorService &service() const { return m_service; }

    // State, read by the screen. Setters of the fields the user edits follow.
    QList<BootedDevice> devices;
    std::optional<QString> selectedUDID;
    Tab tab = Tab::push;
    QString status;
    bool statusIsError = false;
    QList<AscApp> ascApps;
    QString bundleID;
    QStringList installedApps;
    QString pushTitle = QStringLiteral("Welcome back");
    QString pushBody = QStringLiteral("Your daily summary is ready.");
    QString pushBadge = QStringLiteral("1");
    QString pushSound = QStringLiteral("default");
    QString pushCustomJSON;
    bool usingCustomJSON = false;
    QString deepLinkURL = QString::fromLatin1(safariLink);

    // True while any command runs; several may run at once.
    bool isWorking() const { return m_running > 0; }

    // The devices the column shows: every booted one, then the first few others.
    QList<BootedDevice> bootedRows() const;
    QList<BootedDevice> shutdownRows() const;

    // Actions. Each reports through `status` and emits changed() when its state moves.
    QCoro::Task<> refreshDevices();
    QCoro::Task<> loadInstalledApps(QString udid);
    void selectDevice(const BootedDevice &device);
    QCoro::Task<> bootDevice(BootedDevice device);
    QCoro::Task<> sendPush();
    QCoro::Task<> openDeepLink();
    // Keeps the apps that have a bundle identifier, by name in character-code order.
    void setAscApps(QList<AscApp> apps);
    // Notifies the screen after a field was edited directly.
    void touch() { emit changed(); }

    // The payload the form describes, as pretty-printed JSON.
    QString formPayload() const;
    static qint64 badgeValue(const QString &text);
    // A runtime identifier without its common prefix.
    static QString runtimeLabel(const QString &runtime);
    static bool isBooted(const BootedDevice &device) { return device.state == u"Booted"; }

signals:
    void changed();

private:
    // Runs one command against the service: busy while it runs, then the
    // success text or the error's description in the status line.
    QCoro::Task<bool> perform(QString successText, QCoro::Task<> command);
    void report(const QString &text, bool isError);

    SimulatorService m_service;
    int m_running = 0;
};
