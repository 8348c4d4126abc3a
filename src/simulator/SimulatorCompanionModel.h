#pragma once

#include "platform/Clock.h"
#include "simulator/SimulatorService.h"
#include "ui/NumberEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ASCService;
struct ASCCredentials;

// The state of the Simulator Tools screen and the actions of its device
// column and its seven tabs. It lives on the main thread, keeps nothing
// between screens and reports every outcome through one status line.
class SimulatorCompanionModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatorCompanionModel)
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
    // How many booted ones it lists: more than a machine can run, fewer than a hostile list holds.
    static constexpr int maxBootedRows = 32;
    // The longest status text kept; longer messages are cut with an ellipsis.
    static constexpr qsizetype maxStatusLength = 1000;
    static constexpr auto safariLink = "https://www.apple.com";
    static constexpr auto appStoreLink = "https://apps.apple.com/";
    static constexpr auto mapsLink = "maps://?q=Apple+Park";

    struct AscApp {
        QString name;
        QString bundle;
    };

    enum class LocationPreset { sanFrancisco, newYork, london, tokyo, sydney, custom };
    struct LocationPresetInfo {
        LocationPreset preset;
        QString name;
        std::optional<std::pair<double, double>> coordinate;   // latitude, longitude; none for Custom
    };
    static const QList<LocationPresetInfo> &locationPresets();

    // A Dynamic Type size: the picker's label and the category identifier kept and sent.
    struct ContentSize {
        QString label;
        QString identifier;
    };
    static const QList<ContentSize> &contentSizes();

    struct LanguagePreset {
        QString chip;
        QString language;
        QString locale;
    };
    static const QList<LanguagePreset> &languagePresets();

    // The battery states the status bar can show: segment label and value.
    static const QList<std::pair<QString, QString>> &batteryStates();

    // ascBaseUrl: where this screen's App Store Connect client sends its requests.
    // clock: the service's "now" (a wait for App Store Connect's allowance is said in its zone).
    explicit SimulatorCompanionModel(SimulatorService service, QUrl ascBaseUrl = {}, const Clock &clock = Clock::system(),
                                     QObject *parent = nullptr);
    ~SimulatorCompanionModel() override;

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

    static constexpr auto defaultTime = "9:41";
    static constexpr double defaultBatteryLevel = 100;
    static constexpr auto defaultBatteryState = "charged";
    static constexpr double defaultWifiBars = 3;
    static constexpr double defaultCellularBars = 4;
    static constexpr auto defaultOperator = "Tolvaren";
    QString sbTime = QString::fromLatin1(defaultTime);
    double sbBatteryLevel = defaultBatteryLevel;   // slider values, whole numbers in use
    QString sbBatteryState = QString::fromLatin1(defaultBatteryState);
    double sbWifiBars = defaultWifiBars;
    double sbCellularBars = defaultCellularBars;
    QString sbOperator = QString::fromLatin1(defaultOperator);

    QString lat = QStringLiteral("37.7749");   // as typed
    QString lon = QStringLiteral("-122.4194");
    LocationPreset locationPreset = LocationPreset::sanFrancisco;

    QString languageCode = QStringLiteral("en");
    QString localeCode = QStringLiteral("en_US");

    // What this screen last set; nothing is read back from the simulator.
    bool dark = false;
    bool increaseContrast = false;
    bool reduceMotion = false;
    QString contentSize = QStringLiteral("UICTContentSizeCategoryL");

    // The file of the latest recording that started.
    std::optional<QString> videoURL;
    bool isRecording() const { return m_recording != nullptr; }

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
    // Lists the developer's apps when the credentials are complete; silent on failure.
    QCoro::Task<> loadASCApps(ASCCredentials credentials);
    // The credentials were cleared or replaced: the old account's apps go, and
    // a load still under way for it publishes nothing.
    void clearASCApps();
    // Keeps the apps that have a bundle identifier, by name in character-code order.
    void setAscApps(QList<AscApp> apps);

    // Status bar tab.
    QCoro::Task<> applyStatusBarOverrides();
    QCoro::Task<> clearStatusBarOverrides();
    void applyAppleStylePreset();

    // Location tab. Choosing another preset fills in its coordinates.
    void setLocationPreset(LocationPreset preset);
    QCoro::Task<> applyLocation();
    QCoro::Task<> clearLocation();
    // A finite number in the tool's form ("." as the point, an optional sign
    // and exponent) or as the user's region writes it, never grouped; else
    // the line that says why not.
    static NumberEntry::Reading parseCoordinate(const QString &text);

    // Appearance tab. Each setter sends its command when the value changes.
    void setDark(bool on);
    void setContentSize(const QString &identifier);
    void setIncreaseContrast(bool on);
    void setReduceMotion(bool on);
    QCoro::Task<> applyDarkMode(bool on);
    QCoro::Task<> applyContentSize(QString identifier);
    QCoro::Task<> applyIncreaseContrast(bool on);
    QCoro::Task<> applyReduceMotion(bool on);

    // Language tab.
    void fillLanguagePreset(const QString &language, const QString &locale);
    QCoro::Task<> applyLanguageAndLocale();

    // Capture tab. The paths are where the user chose to save.
    QCoro::Task<> takeScreenshot(QString path);
    void startRecording(const QString &path);
    // Interrupts the recorder and reports once it has finished its file.
    QCoro::Task<> stopRecording();
    // "Simulator-<seconds since 1970>.<extension>", as the save dialog proposes it.
    static QString proposedFileName(const QString &extension, qint64 unixSeconds);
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
    // perform() against the selected simulator; nothing happens while none is selected.
    QCoro::Task<> performOnSelected(QString successText, std::function<QCoro::Task<>(const QString &udid)> command);
    QCoro::Task<> sendLanguageAndLocale(QString udid);
    void report(const QString &text, bool isError);
    void stopRecordingNow();

    SimulatorService m_service;
    std::unique_ptr<ASCService> m_ascService;
    // Shared with a stop in progress, which must outlive the screen that started it.
    std::shared_ptr<SimulatorRecording> m_recording;
    bool m_stopping = false;
    int m_running = 0;
    int m_ascGeneration = 0;
};
