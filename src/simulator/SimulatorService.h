#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class QProcess;

// One simulator as the device list reports it, whatever its state.
struct BootedDevice {
    QString udid;
    QString name;
    QString runtime;      // the full runtime identifier, as simctl lists it
    QString deviceType;   // empty when simctl names no device type
    QString state;

    bool operator==(const BootedDevice &) const = default;
};

size_t qHash(const BootedDevice &device, size_t seed = 0);

class SimulatorError : public std::exception {
public:
    enum class Kind {
        commandFailed,       // the tool ended with an error, or didn't finish in time
        xcrunMissing,        // the tool couldn't be started
        unreadableDeviceList // the device list isn't the JSON simctl prints
    };

    SimulatorError(Kind kind, QString message = {});

    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

// A screen recording in progress. simctl finishes the movie file and exits
// when it is interrupted; destroying a recording that still runs interrupts it
// too, so closing the screen or the app never leaves a recorder behind.
class SimulatorRecording {
public:
    explicit SimulatorRecording(std::unique_ptr<QProcess> process);
    ~SimulatorRecording();
    SimulatorRecording(const SimulatorRecording &) = delete;
    SimulatorRecording &operator=(const SimulatorRecording &) = delete;

    bool isRunning() const;
    qint64 processId() const;

    // Sends SIGINT when the recorder still runs and waits for it to end
    // (killed after `grace`). Returns whether a signal was sent.
    QCoro::Task<bool> stop(std::chrono::milliseconds grace = std::chrono::seconds(15));

private:
    void interrupt();

    std::unique_ptr<QProcess> m_process;
};

// Drives the iOS simulators through `xcrun simctl`. Every command is started
// directly with an argument list, never through a shell, and is stopped when it
// hasn't finished within the service's timeout.
class SimulatorService {
public:
    static constexpr auto defaultXcrunPath = "/usr/bin/xcrun";
    static constexpr auto defaultOpenPath = "/usr/bin/open";
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(120);
    // The largest device list read, and the most any command's output is read;
    // simctl's list of a well-stocked machine is far below it.
    static constexpr qsizetype maxDeviceListBytes = 16 * 1024 * 1024;

    // outputLimit: the most read of a command's output (each pipe); a command
    // that writes more is stopped and fails. Tests make it small.
    explicit SimulatorService(QString xcrunPath = QString::fromLatin1(defaultXcrunPath),
                              QString openPath = QString::fromLatin1(defaultOpenPath),
                              std::chrono::milliseconds timeout = defaultTimeout, qint64 outputLimit = maxDeviceListBytes);

    QString xcrunPath() const { return m_xcrunPath; }
    // Whether the tool exists as an executable file at its path.
    bool isXcrunAvailable() const;

    // Available devices, booted first, then by runtime (descending) and name.
    QCoro::Task<QList<BootedDevice>> listDevices() const;
    // Bundle identifiers of the installed apps, ascending.
    QCoro::Task<QStringList> listApps(QString udid) const;
    // Boots the device, then brings the Simulator application to the front
    // (that second step's outcome is ignored). Fails when the boot fails.
    QCoro::Task<> boot(QString udid) const;
    QCoro::Task<> push(QString udid, QString bundleId, QString payload) const;
    QCoro::Task<> openURL(QString udid, QString url) const;

    QCoro::Task<> clearStatusBar(QString udid) const;
    QCoro::Task<> overrideStatusBar(QString udid, QString time, QString batteryState, int batteryLevel,
                                    int cellularBars, int wifiBars, std::optional<QString> operatorName) const;
    QCoro::Task<> setLocation(QString udid, double latitude, double longitude) const;
    QCoro::Task<> clearLocation(QString udid) const;
    QCoro::Task<> setAppearance(QString udid, bool dark) const;
    // `category` is one of the UICTContentSizeCategory… identifiers the screen offers.
    QCoro::Task<> setContentSize(QString udid, QString category) const;
    QCoro::Task<> setIncreaseContrast(QString udid, bool on) const;
    QCoro::Task<> setReduceMotion(QString udid, bool on) const;
    QCoro::Task<> setLanguage(QString udid, QStringList codes) const;
    QCoro::Task<> setLocale(QString udid, QString locale) const;
    QCoro::Task<> screenshot(QString udid, QString path) const;
    // Starts recording into `path` (a QuickTime movie) and returns at once.
    // Throws SimulatorError (xcrunMissing) when the recorder can't be started.
    std::unique_ptr<SimulatorRecording> startRecording(const QString &udid, const QString &path) const;

    // Pure helpers, public for the screens and the tests.
    static QList<BootedDevice> parseDeviceList(const QByteArray &json);
    static QStringList parseAppList(const QString &output);
    static QString formatCoordinate(double value);
    // simctl's word for a content-size category; empty for an unknown one.
    static QString contentSizeWord(const QString &category);
    static QString urlSchemeMessage(const QString &url);

private:
    struct CommandResult {
        QString stdoutText;
        QString stderrText;
    };
    // Runs one tool; it touches no member, so a command outlives the service that started it.
    static QCoro::Task<CommandResult> runTool(QString program, std::chrono::milliseconds timeout, qint64 outputLimit,
                                              QStringList arguments);
    QCoro::Task<CommandResult> simctl(QStringList arguments) const;

    QString m_xcrunPath;
    QString m_openPath;
    std::chrono::milliseconds m_timeout;
    qint64 m_outputLimit;
};
