#pragma once

#include "connect/ASCService.h"
#include "launch/PreFlightChecks.h"
#include "platform/Clock.h"
#include "store/Schema.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CredentialsStore;
class CredentialsWatch;
class Defaults;
class ObjectStore;

// The pre-flight validator: what the local store, the defaults, the App Store
// Connect credentials and the keyring say about a release, as the facts the
// checks are built from, plus the connection test.
//
// The facts are kept, not recomputed per repaint: each part is refreshed when
// its records change (icons and screenshots decode on a worker thread, only
// images not seen before in this run), the Sparkle key is read from the
// keyring when the screen asks, the update feeds or the outside-store setting
// change, and the credentials' completeness is read live. The connection outcome is dropped
// when the credentials change, and a test of older credentials publishes
// nothing. Main thread only; nothing throws.
class PreFlightModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreFlightModel)
public:
    static constexpr const char *sparkleKeyAccount = "SparkleEdDSAPrivateKey";

    PreFlightModel(ObjectStore &store, Defaults &defaults, CredentialsStore &credentials, QString keychainService,
                   QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~PreFlightModel() override;

    const Clock &clock() const { return m_clock; }
    // The facts as they stand, the credentials read now.
    PreFlightFacts facts() const;
    QList<PreFlightCheck> checks() const { return PreFlight::runChecks(facts()); }
    SeverityCounts counts() const { return PreFlight::severityCounts(checks()); }

    std::optional<bool> ascValid() const { return m_ascValid; }
    bool isTesting() const { return m_testsRunning > 0; }
    bool isRunning() const { return m_isRunning; }
    std::optional<QDateTime> lastRun() const { return m_lastRun; }
    // No image decoding and no keyring read is outstanding.
    bool isSettled() const { return !m_imagesPending && !m_keyReading; }

    // "Run pre-flight check": tests the connection and stamps lastRun; an app
    // list read a moment ago with the same credentials passes the test
    // (ASCService::listAppsReusing).
    QCoro::Task<> runPreflight();
    // "Test ASC only": one request for the apps list with complete credentials
    // (unless `readAnew` is false: then as runPreflight).
    QCoro::Task<> testASC(bool readAnew = true);
    // Reads the Sparkle key again (when the screen comes into view).
    void refreshKeyring();

Q_SIGNALS:
    void changed();
    void settled();

private:
    void onStoreChanged(ModelType type);
    void refreshDrafts();
    void refreshChecklist();
    void refreshSparkle();
    QCoro::Task<> refreshImages();
    QCoro::Task<> readKeyring();
    void notifySettled();

    ObjectStore &m_store;
    Defaults &m_defaults;
    CredentialsStore &m_credentials;
    CredentialsWatch *m_watch = nullptr;
    QString m_keychainService;
    const Clock &m_clock;
    std::unique_ptr<ASCService> m_service;

    PreFlightFacts m_facts;
    int m_imageGeneration = 0;
    bool m_imagesPending = false;
    bool m_keyReading = false;
    bool m_keyReadAgain = false;

    std::optional<bool> m_ascValid;
    int m_credentialsGeneration = 0;
    int m_testsRunning = 0;
    bool m_isRunning = false;
    std::optional<QDateTime> m_lastRun;
};
