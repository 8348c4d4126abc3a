#include "ui/CredentialsStore.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/TextUnits.h"
#include "ui/UIKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace {

const QString account = QString::fromLatin1(CredentialsStore::keychainAccount);

// A record kept as a JSON object, or (as older versions wrote it) as the text of one.
std::optional<QJsonObject> storedObject(const Defaults &defaults, const QString &key) {
    const auto value = defaults.value(key);
    if (value.isObject()) return value.toObject();
    if (value.isString()) {
        const auto document = QJsonDocument::fromJson(value.toString().toUtf8());
        if (document.isObject()) return document.object();
    }
    return std::nullopt;
}

struct PublicPart {
    QString issuerID, keyID, vendorNumber;
};

std::optional<PublicPart> decodePublicPart(const QJsonObject &object) {
    const auto issuer = object.value(QStringLiteral("issuerID"));
    const auto key = object.value(QStringLiteral("keyID"));
    const auto vendor = object.value(QStringLiteral("vendorNumber"));
    if (!issuer.isString() || !key.isString() || !vendor.isString()) return std::nullopt;
    return PublicPart{issuer.toString(), key.toString(), vendor.toString()};
}

struct ReadOutcome {
    enum class Kind { found, notFound, failed } kind = Kind::failed;
    QByteArray bytes;
    QString error;
};

QCoro::Task<ReadOutcome> readKey(QString service) {
    ReadOutcome outcome;
    try {
        outcome.bytes = co_await Keychain::read(service, account);
        outcome.kind = ReadOutcome::Kind::found;
    } catch (const KeychainError &error) {
        outcome.kind = error.isNotFound() ? ReadOutcome::Kind::notFound : ReadOutcome::Kind::failed;
        outcome.error = error.description();
    }
    co_return outcome;
}

}

CredentialsStore::CredentialsStore(Defaults &defaults, QString keychainService, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_service(std::move(keychainService)) {
    readPublicRecords();
    startLoad();
}

CredentialsStore &CredentialsStore::shared() {
    static CredentialsStore *instance = new CredentialsStore(Defaults::shared());   // lives for the whole run
    return *instance;
}

QString CredentialsStore::defaultService() { return Keychain::appService(); }

void CredentialsStore::readPublicRecords() {
    if (const auto legacy = storedObject(m_defaults, UIKeys::ascCredentialsLegacy)) {
        const auto json = QJsonDocument(*legacy).toJson(QJsonDocument::Compact);
        if (const auto record = ASCCredentials::fromJson(json)) {
            m_credentials = *record;
            m_legacyKeyText = record->privateKeyPEM;
            return;
        }
    }
    if (const auto object = storedObject(m_defaults, UIKeys::ascCredentialsPublic)) {
        if (const auto part = decodePublicPart(*object)) {
            m_credentials.issuerID = part->issuerID;
            m_credentials.keyID = part->keyID;
            m_credentials.vendorNumber = part->vendorNumber;
        }
    }
}

void CredentialsStore::writePublicPart() {
    QJsonObject object;
    object.insert(QStringLiteral("issuerID"), m_credentials.issuerID);
    object.insert(QStringLiteral("keyID"), m_credentials.keyID);
    object.insert(QStringLiteral("vendorNumber"), m_credentials.vendorNumber);
    m_defaults.setValue(UIKeys::ascCredentialsPublic, object);
}

void CredentialsStore::setKeychainError(const QString &error) {
    if (error == m_keychainError) return;
    m_keychainError = error;
    Q_EMIT keychainErrorChanged();
}

void CredentialsStore::startLoad() {
    m_reading = true;
    const int generation = ++m_generation;
    auto task = [](QPointer<CredentialsStore> self, QString service, std::optional<QString> legacyKeyText,
                   int generation) -> QCoro::Task<> {
        // An older all-in-one record: its key goes into the keyring first.
        if (legacyKeyText) {
            bool moved = legacyKeyText->isEmpty();
            QString problem;
            if (!moved) {
                try {
                    co_await Keychain::save(service, account, legacyKeyText->toUtf8());
                } catch (const KeychainError &error) {
                    problem = error.description();
                }
                if (problem.isEmpty()) {
                    const auto back = co_await readKey(service);
                    moved = back.kind == ReadOutcome::Kind::found && back.bytes == legacyKeyText->toUtf8();
                    if (!moved) problem = back.error.isEmpty() ? QStringLiteral("the keyring didn't give the key back.") : back.error;
                }
            }
            if (!self) co_return;
            self->writePublicPart();
            if (moved) {
                // Only now that the keyring holds the key is the old record (and its copy of the key) removed.
                self->m_defaults.remove(UIKeys::ascCredentialsLegacy);
                self->m_legacyKeyText.reset();
            } else {
                self->setKeychainError(QStringLiteral("Couldn't move the private key into the system keyring: ") + problem);
            }
        }

        const auto outcome = co_await readKey(service);
        if (!self || generation != self->m_generation) co_return;
        self->m_reading = false;
        const auto previous = self->m_credentials;
        switch (outcome.kind) {
        case ReadOutcome::Kind::found: {
            const auto text = TextUnits::decodeUtf8Strict(outcome.bytes);
            self->m_keychainHolds = text ? std::optional<QString>(*text) : std::nullopt;
            // A key the user set meanwhile wins over what was read.
            if (text && !self->m_keyEdited) self->m_credentials.privateKeyPEM = *text;
            self->m_readFailed = false;
            if (!self->m_legacyKeyText) self->setKeychainError({});
            break;
        }
        case ReadOutcome::Kind::notFound:
            self->m_keychainHolds = QString();
            self->m_readFailed = false;
            if (!self->m_legacyKeyText) self->setKeychainError({});
            break;
        case ReadOutcome::Kind::failed:
            self->m_keychainHolds.reset();
            self->m_readFailed = true;
            self->setKeychainError(QStringLiteral("Couldn't read the private key from the system keyring: ") + outcome.error);
            break;
        }
        const bool wasLoaded = self->m_loaded;
        self->m_loaded = true;
        if (self->m_credentials != previous) Q_EMIT self->credentialsChanged();
        if (!wasLoaded) Q_EMIT self->loaded();
        self->startWrites();
        self->finishIfIdle();
    };
    task(QPointer(this), m_service, m_legacyKeyText, generation);
}

void CredentialsStore::retryIfReadFailed() {
    if (!m_readFailed || m_reading) return;
    startLoad();
}

void CredentialsStore::setCredentials(const ASCCredentials &credentials) {
    const bool changed = credentials != m_credentials;
    const bool keyChanged = credentials.privateKeyPEM != m_credentials.privateKeyPEM;
    m_credentials = credentials;
    writePublicPart();
    if (keyChanged) {
        if (!m_loaded || m_reading) m_keyEdited = true;
        m_wantedKey = credentials.privateKeyPEM;
        startWrites();
    }
    if (changed) Q_EMIT credentialsChanged();
}

void CredentialsStore::startWrites() {
    if (!m_loaded || m_reading || m_writing || !m_wantedKey) return;
    m_writing = true;
    auto task = [](QPointer<CredentialsStore> self, QString service) -> QCoro::Task<> {
        // The latest key wins: keystrokes that arrive during a write are written after it.
        while (self && self->m_wantedKey && self->m_wantedKey != self->m_keychainHolds) {
            const QString target = *self->m_wantedKey;
            QString problem;
            try {
                if (target.isEmpty()) co_await Keychain::remove(service, account);
                else co_await Keychain::save(service, account, target.toUtf8());
            } catch (const KeychainError &error) {
                problem = error.description();
            }
            if (!self) co_return;
            if (!problem.isEmpty()) {
                self->m_keychainHolds.reset();
                self->setKeychainError(QStringLiteral("Couldn't save the private key in the system keyring: ") + problem);
                break;
            }
            self->m_keychainHolds = target;
            self->m_readFailed = false;
            if (!self->m_legacyKeyText) self->setKeychainError({});
        }
        if (!self) co_return;
        if (self->m_wantedKey == self->m_keychainHolds) self->m_wantedKey.reset();
        self->m_writing = false;
        self->finishIfIdle();
    };
    task(QPointer(this), m_service);
}

void CredentialsStore::finishIfIdle() {
    if (isIdle()) Q_EMIT idle();
}
