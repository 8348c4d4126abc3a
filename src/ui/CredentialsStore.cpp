#include "ui/CredentialsStore.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "ui/KeyringSecret.h"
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

}

CredentialsStore::CredentialsStore(Defaults &defaults, QString keychainService, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_service(std::move(keychainService)) {
    readPublicRecords();
    m_key = new KeyringSecret(m_service, account, this,
                              m_legacyKeyText ? KeyringSecret::FirstRead::later : KeyringSecret::FirstRead::now);
    connect(m_key, &KeyringSecret::textChanged, this, &CredentialsStore::takeKeyringText);
    connect(m_key, &KeyringSecret::loaded, this, &CredentialsStore::loaded);
    connect(m_key, &KeyringSecret::errorChanged, this, &CredentialsStore::keychainErrorChanged);
    connect(m_key, &KeyringSecret::idle, this, [this] {
        if (isIdle()) Q_EMIT idle();
    });
    if (m_legacyKeyText) moveLegacyKey();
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

bool CredentialsStore::isLoaded() const { return m_key->isLoaded(); }
bool CredentialsStore::isIdle() const { return !m_moving && m_key->isIdle(); }
void CredentialsStore::retryIfReadFailed() { m_key->retryIfReadFailed(); }

QString CredentialsStore::keychainError() const {
    // The keyring's own failure first; else a move of the older record's key that didn't succeed.
    return m_key->error().isEmpty() ? m_moveError : m_key->error();
}

void CredentialsStore::takeKeyringText() {
    if (m_key->text() == m_credentials.privateKeyPEM) return;
    m_credentials.privateKeyPEM = m_key->text();
    Q_EMIT credentialsChanged();
}

void CredentialsStore::moveLegacyKey() {
    m_moving = true;
    auto task = [](QPointer<CredentialsStore> self, QString service, QString legacyKeyText) -> QCoro::Task<> {
        // An older all-in-one record: its key goes into the keyring first.
        bool moved = legacyKeyText.isEmpty();
        QString problem;
        if (!moved) {
            try {
                co_await Keychain::save(service, account, legacyKeyText.toUtf8());
                moved = co_await Keychain::read(service, account) == legacyKeyText.toUtf8();
                if (!moved) problem = QStringLiteral("the keyring didn't give the key back.");
            } catch (const KeychainError &error) {
                problem = error.description();
            }
        }
        if (!self) co_return;
        self->writePublicPart();
        if (moved) {
            // Only now that the keyring holds the key is the old record (and its copy of the key) removed.
            self->m_defaults.remove(UIKeys::ascCredentialsLegacy);
            self->m_legacyKeyText.reset();
        } else {
            self->m_moveError = QStringLiteral("Couldn't move the private key into the system keyring: ") + problem;
            Q_EMIT self->keychainErrorChanged();
        }
        self->m_moving = false;
        self->m_key->load();
    };
    task(QPointer(this), m_service, *m_legacyKeyText);
}

void CredentialsStore::setCredentials(const ASCCredentials &credentials) {
    const bool changed = credentials != m_credentials;
    const bool keyChanged = credentials.privateKeyPEM != m_credentials.privateKeyPEM;
    m_credentials = credentials;
    writePublicPart();
    if (keyChanged) m_key->setText(credentials.privateKeyPEM);
    if (changed) Q_EMIT credentialsChanged();
}
