#pragma once

#include "direct/SparkleService.h"
#include "store/SparkleConfig.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Clock;
class ObjectStore;

// The state of the Sparkle screen: the update-signing key in the keyring, the
// one feed record, the signing of a release and the appcast made from the
// record. Lives on the main thread; every action reports through one status line.
class SparkleModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SparkleModel)
public:
    enum class KeyState {
        loading,      // the keyring hasn't answered yet
        none,         // no key stored
        usable,       // a key that signs
        unusable,     // something stored that isn't the Base64 of 32 bytes
        readFailed,   // the keyring failed: nothing is known, nothing is replaced
    };

    struct Options {
        QString keychainService;        // empty: the app's
        const Clock *clock = nullptr;   // empty: the system clock
    };

    SparkleModel(ObjectStore *store, Options options, QObject *parent = nullptr);

    KeyState keyState() const { return m_keyState; }
    bool hasStoredKey() const { return m_keyState == KeyState::usable || m_keyState == KeyState::unusable; }
    QString keyReadError() const { return m_keyReadError; }
    const std::optional<QString> &publicKeyDisplay() const { return m_publicKey; }
    const std::optional<SparkleService::KeyPair> &generatedJustNow() const { return m_generated; }
    void dismissGenerated();
    const std::optional<QString> &statusMessage() const { return m_status; }
    bool isSigning() const { return m_signing; }
    bool isBusy() const { return m_signing || m_keyWork > 0; }

    // The one feed record (created with its defaults when the store has none).
    const SparkleConfig &config() const { return m_config; }
    // Writes one text field of the record and stamps updatedAt.
    void setField(QString SparkleConfig::*field, const QString &value);
    // The stored appcast names another signature than the record's: the
    // archive was signed again after the appcast was made.
    bool isAppcastStale() const;

    // `<key>SUPublicEDKey</key>` and `<string>…</string>`; empty without a public key.
    QString plistSnippet() const;

    QCoro::Task<> refreshPublicKey();
    QCoro::Task<> generateKey();
    // Reads a private key text from the file; refuses anything but the Base64 of
    // 32 bytes, and asks confirmReplace before replacing a stored key.
    QCoro::Task<> importPrivateKey(QString path, std::function<bool()> confirmReplace);
    QCoro::Task<> signRelease(QString path);
    void generateAppcast();
    void saveAppcast(const QString &path);

signals:
    void changed();

private:
    void loadConfig();
    void saveConfig();
    void setStatus(const QString &text);
    QDateTime now() const;

    ObjectStore *m_store;
    Options m_options;
    SparkleConfig m_config;
    KeyState m_keyState = KeyState::loading;
    QString m_keyReadError;
    std::optional<QString> m_publicKey;
    std::optional<SparkleService::KeyPair> m_generated;
    std::optional<QString> m_status;
    bool m_signing = false;
    int m_keyWork = 0;
    int m_refreshGeneration = 0;
};
